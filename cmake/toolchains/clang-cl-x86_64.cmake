# Cross build for 64-bit Windows (PE32+ x86-64) the way Visual Studio
# builds: clang-cl and lld-link for x86_64-pc-windows-msvc, against the
# Universal C Runtime (see clang-cl.cmake).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CorvaneLumedra_WINDOWS_MSVC_TRIPLE x86_64-pc-windows-msvc)
set(CorvaneLumedra_WINDOWS_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/clang-cl.cmake)
