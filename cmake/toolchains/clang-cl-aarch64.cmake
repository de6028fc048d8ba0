# Cross build for 64-bit Arm Windows (PE32+ ARM64) the way Visual Studio
# builds: clang-cl and lld-link for aarch64-pc-windows-msvc, against the
# Universal C Runtime (see clang-cl.cmake). There is no MinGW-w64 toolchain
# for ARM64 in Debian (the MinGW triple is the one a host author's would
# have), so the object file reader is llvm-objdump (GNU objdump of the
# MinGW binutils does not know the machine).
set(CMAKE_SYSTEM_PROCESSOR ARM64)
set(CorvaneLumedra_WINDOWS_MSVC_TRIPLE aarch64-pc-windows-msvc)
set(CorvaneLumedra_WINDOWS_MINGW_TRIPLE aarch64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/clang-cl.cmake)
corvanelumedra_llvm_tool(CorvaneLumedra_LLVM_OBJDUMP llvm-objdump "the object file reader")
set(CMAKE_OBJDUMP ${CorvaneLumedra_LLVM_OBJDUMP})
# Programs run under arm64 Wine in an arm64 Debian root (made once, cached;
# scripts/arm64-wine-root.sh), with one prefix inside the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-arm64-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
