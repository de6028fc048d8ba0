# Cross build for 64-bit Arm Linux with Debian's aarch64 cross compiler
# (g++-aarch64-linux-gnu). Programs run under qemu-user-static with the
# cross libraries' root, so ctest runs the whole native suite.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CorvaneLumedra_LINUX_TRIPLE aarch64-linux-gnu)

set(CMAKE_C_COMPILER ${CorvaneLumedra_LINUX_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${CorvaneLumedra_LINUX_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${CorvaneLumedra_LINUX_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L /usr/${CorvaneLumedra_LINUX_TRIPLE})
