# Cross build for 32-bit Windows (PE32 i386) the way Visual Studio builds:
# clang-cl and lld-link for i686-pc-windows-msvc, against the Universal C
# Runtime (see clang-cl.cmake).
set(CMAKE_SYSTEM_PROCESSOR X86)
set(CorvaneLumedra_WINDOWS_MSVC_TRIPLE i686-pc-windows-msvc)
set(CorvaneLumedra_WINDOWS_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/clang-cl.cmake)
