# The part of the MSVC-style cross toolchains that does not depend on the
# processor; clang-cl-i686.cmake, clang-cl-x86_64.cmake and
# clang-cl-aarch64.cmake set CMAKE_SYSTEM_PROCESSOR and the machine's
# triples (CorvaneLumedra_WINDOWS_MSVC_TRIPLE, the compiler's target, and
# CorvaneLumedra_WINDOWS_MINGW_TRIPLE, cmake/Machine.cmake), then include
# this.
#
# The compiler and linker are clang-cl and lld-link (Debian's clang and lld),
# which take the options of cl and link; the C runtime is the Universal C
# Runtime, as with Visual Studio. Its headers (UCRT-style) and the Windows
# headers come from Debian's libwine-dev. There is no Visual Studio here, so
# no C runtime startup code and no import libraries but those this project
# makes with llvm-dlltool (windows/ucrtbase.def): the DLLs need neither
# (/NOENTRY /NODEFAULTLIB), and a program built with this toolchain brings
# what it needs itself.
set(CMAKE_SYSTEM_NAME Windows)

# LLVM 16 (Debian's clang-16, clang-tools-16, lld-16, llvm-16): its
# clang-cl and lld-link write PDBs that are the same bytes from any build
# directory, which LLVM 14's do not. The LLVM tools that the build and the
# tests call besides (corvanelumedra_llvm_tool, cmake/Machine.cmake) come
# from the same version.
set(CorvaneLumedra_LLVM_VERSION 16)
include(${CMAKE_CURRENT_LIST_DIR}/llvm-tool.cmake)
corvanelumedra_llvm_tool(CorvaneLumedra_CLANG_CL clang-cl "the MSVC-style compiler")
corvanelumedra_llvm_tool(CorvaneLumedra_LLD_LINK lld-link "the MSVC-style linker")
corvanelumedra_llvm_tool(CorvaneLumedra_LLVM_RC llvm-rc "the resource compiler")
corvanelumedra_llvm_tool(CorvaneLumedra_LLVM_LIB llvm-lib "the librarian")
corvanelumedra_llvm_tool(CorvaneLumedra_LLVM_MT llvm-mt "the manifest tool")

set(CMAKE_C_COMPILER ${CorvaneLumedra_CLANG_CL})
set(CMAKE_CXX_COMPILER ${CorvaneLumedra_CLANG_CL})
set(CMAKE_C_COMPILER_TARGET ${CorvaneLumedra_WINDOWS_MSVC_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${CorvaneLumedra_WINDOWS_MSVC_TRIPLE})
set(CMAKE_LINKER ${CorvaneLumedra_LLD_LINK})
set(CMAKE_RC_COMPILER ${CorvaneLumedra_LLVM_RC})
set(CMAKE_AR ${CorvaneLumedra_LLVM_LIB})
set(CMAKE_MT ${CorvaneLumedra_LLVM_MT})
# The PE reader of the binary checks (GNU objdump's report format).
set(CMAKE_OBJDUMP ${CorvaneLumedra_WINDOWS_MINGW_TRIPLE}-objdump)

set(CorvaneLumedra_MSVC_HEADERS /usr/include/wine/wine)
if(NOT EXISTS ${CorvaneLumedra_MSVC_HEADERS}/msvcrt/corecrt.h)
  message(FATAL_ERROR "The MSVC-compatible C runtime headers are not in ${CorvaneLumedra_MSVC_HEADERS}/msvcrt: "
    "install Debian's libwine-dev package (scripts/setup.sh does)")
endif()
# -imsvc: system headers, as Visual Studio's are; /GS-: the stack cookie
# needs the C runtime's startup code and library, which only Visual Studio
# brings (our DLLs bring their own cookie and turn /GS on, see
# cmake/SharedLibrary.cmake).
# (The toolchain file is read more than once: set, do not append.)
foreach(lang C CXX)
  set(CMAKE_${lang}_FLAGS_INIT "-imsvc ${CorvaneLumedra_MSVC_HEADERS}/msvcrt -imsvc ${CorvaneLumedra_MSVC_HEADERS}/windows /GS-")
  # No system import libraries either: nothing is linked unless named.
  set(CMAKE_${lang}_STANDARD_LIBRARIES "" CACHE STRING "Libraries linked into every program and DLL")
endforeach()
set(CMAKE_RC_FLAGS_INIT "/I ${CorvaneLumedra_MSVC_HEADERS}/windows /I ${CorvaneLumedra_MSVC_HEADERS}/msvcrt")
# Nothing that needs a manifest is built here, and the configure checks
# compile without linking (there are no C runtime libraries to link with).
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "/MANIFEST:NO")
endforeach()
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Programs run under Wine with one prefix inside the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
