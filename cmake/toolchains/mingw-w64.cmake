# The part of the MinGW-w64 cross toolchains that does not depend on the
# processor; mingw-w64-i686.cmake and mingw-w64-x86_64.cmake set
# CMAKE_SYSTEM_PROCESSOR and the machine's triples
# (CorvaneLumedra_WINDOWS_MINGW_TRIPLE, CorvaneLumedra_WINDOWS_MSVC_TRIPLE,
# cmake/Machine.cmake), then include this. Programs run under Wine through
# the emulator wrapper, so ctest runs the Windows tests.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${CorvaneLumedra_WINDOWS_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CorvaneLumedra_WINDOWS_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${CorvaneLumedra_WINDOWS_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${CorvaneLumedra_WINDOWS_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${CorvaneLumedra_WINDOWS_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs run under Wine with one prefix inside the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
