# Cross build for 32-bit Windows (PE32 i386) with MinGW-w64.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CorvaneLumedra_WINDOWS_MINGW_TRIPLE i686-w64-mingw32)
# The target of the MSVC-style programs that its tests build.
set(CorvaneLumedra_WINDOWS_MSVC_TRIPLE i686-pc-windows-msvc)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
