# Cross build for 64-bit Windows (PE32+ x86-64) with MinGW-w64; its programs
# need 64-bit Wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CorvaneLumedra_WINDOWS_MINGW_TRIPLE x86_64-w64-mingw32)
# The target of the MSVC-style programs that its tests build.
set(CorvaneLumedra_WINDOWS_MSVC_TRIPLE x86_64-pc-windows-msvc)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
