# The machine that the build makes code for, and every fact that differs by
# machine, decided here once for the libraries, the packaging and the tests
# (read them, never CMAKE_SIZEOF_VOID_P or CMAKE_SYSTEM_PROCESSOR).
#
# The three Windows machines, as each tool names them:
#   CorvaneLumedra_WINDOWS_ARCH     i686, x86_64, aarch64 (the toolchain files'
#                                   names, cmake/toolchains/<family>-<arch>.cmake)
#   CorvaneLumedra_PE_MACHINE       i386, x86-64, arm64 (this build's own tests)
#   CorvaneLumedra_COFF_MACHINE     0x14C, 0x8664, 0xAA64 (the COFF header's
#                                   Machine, as the binary checks take it)
#   CorvaneLumedra_DLLTOOL_MACHINE  i386, i386:x86-64, arm64 (llvm-dlltool -m)
#   CorvaneLumedra_LIB_MACHINE      x86, x64, arm64 (lib and lld-link /machine:)
#   CorvaneLumedra_WINDOWS_MSVC_TRIPLE   <arch>-pc-windows-msvc (clang --target,
#                                        the test programs built MSVC-style)
#   CorvaneLumedra_WINDOWS_MINGW_TRIPLE  <arch>-w64-mingw32 (MinGW-w64's tools)
#                                        (both triples set by the toolchain
#                                        file, the arch taken from them)
#   CorvaneLumedra_OTHER_WIDTH_ARCH      the x86 machine of the other width
#                                        (i686 for x86_64 and back), whose
#                                        hosts cannot load these DLLs
# and in the host README's words:
#   CorvaneLumedra_MACHINE_NAME     x86, x64, ARM64
#   CorvaneLumedra_MACHINE_LABEL    32-bit, x86 / 64-bit, x64 / ARM64
#   CorvaneLumedra_MACHINE_WIDTH    32-bit, 64-bit, 64-bit Arm
#   CorvaneLumedra_PE_FORMAT        PE32, i386 / PE32+, x86-64 / PE32+, ARM64
# What differs between them:
#   CorvaneLumedra_POINTER_BITS     32 or 64 (Linux builds too)
#   CorvaneLumedra_PE_MAGIC         the optional header's magic: 0x10B (PE32)
#                                   on 32-bit machines, 0x20B (PE32+)
#   CorvaneLumedra_LOAD_CONFIG_SIZE the Size of the load config directory
#                                   (windows/load_config.c): the 32-bit
#                                   layout, 0x78, or the 64-bit one, 0xC0
#   CorvaneLumedra_DEFAULT_COOKIE   the loader's default stack cookie, which
#                                   the DLL's cookie starts at so that the
#                                   loader replaces it
#   CorvaneLumedra_HIGH_ENTROPY_VA  64-bit images take the full address space
#   CorvaneLumedra_UNWIND_TABLES    the machine unwinds through a frame only
#                                   with its unwind data (.pdata/.xdata); x86
#                                   unwinds by frame chain and needs none
#   CorvaneLumedra_CET              the machine has CET shadow stacks, so the
#                                   DLLs say they are compatible
#   CorvaneLumedra_NAME_DECORATION x86 decorates C names: a leading underscore
#                                   (cdecl), and @n behind __stdcall names
#   CorvaneLumedra_MSVCRT_STREAMS   msvcrt.dll's table of streams: the data
#                                   _iob on x86, the function __iob_func on
#                                   64-bit machines
#   CorvaneLumedra_WINDOWS_MIN_VERSION  the oldest Windows the DLLs are for,
#                                   as major.minor (the PE header's operating
#                                   system and subsystem versions), its name
#                                   CorvaneLumedra_WINDOWS_MIN_NAME, and the
#                                   Wine version that stands for it
#                                   (CorvaneLumedra_WINDOWS_MIN_WINE): by the
#                                   C runtime, docs/windows.md
#   CorvaneLumedra_PACKAGE_SYSTEM   the release archive's system: win32 and
#                                   win64 (MinGW-w64), win32-msvc, win64-msvc
#                                   and win-arm64 (the MSVC toolchain; ARM64
#                                   has no other build to tell it from),
#                                   linux-x86_64 and linux-aarch64
#   CorvaneLumedra_RUNTIME_ID       the .NET runtime identifier: win-x86,
#                                   win-x64, win-arm64, linux-x64, linux-arm64
#                                   (the NuGet package's runtimes/<rid>/native/)

math(EXPR CorvaneLumedra_POINTER_BITS "8 * ${CMAKE_SIZEOF_VOID_P}")

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(ARM64|aarch64)$")
  set(CorvaneLumedra_PE_MACHINE arm64)
  set(CorvaneLumedra_COFF_MACHINE 0xAA64)
  set(CorvaneLumedra_DLLTOOL_MACHINE arm64)
  set(CorvaneLumedra_LIB_MACHINE arm64)
  set(CorvaneLumedra_MACHINE_NAME ARM64)
  set(CorvaneLumedra_MACHINE_LABEL ARM64)
  set(CorvaneLumedra_MACHINE_WIDTH "64-bit Arm")
  set(CorvaneLumedra_PE_FORMAT "PE32+, ARM64")
  set(CorvaneLumedra_OTHER_WIDTH_ARCH "")
  set(CorvaneLumedra_CET OFF)
elseif(CorvaneLumedra_POINTER_BITS EQUAL 64)
  set(CorvaneLumedra_PE_MACHINE x86-64)
  set(CorvaneLumedra_COFF_MACHINE 0x8664)
  set(CorvaneLumedra_DLLTOOL_MACHINE i386:x86-64)
  set(CorvaneLumedra_LIB_MACHINE x64)
  set(CorvaneLumedra_MACHINE_NAME x64)
  set(CorvaneLumedra_MACHINE_LABEL "64-bit, x64")
  set(CorvaneLumedra_MACHINE_WIDTH 64-bit)
  set(CorvaneLumedra_PE_FORMAT "PE32+, x86-64")
  set(CorvaneLumedra_OTHER_WIDTH_ARCH i686)
  set(CorvaneLumedra_CET ON)
else()
  set(CorvaneLumedra_PE_MACHINE i386)
  set(CorvaneLumedra_COFF_MACHINE 0x14C)
  set(CorvaneLumedra_DLLTOOL_MACHINE i386)
  set(CorvaneLumedra_LIB_MACHINE x86)
  set(CorvaneLumedra_MACHINE_NAME x86)
  set(CorvaneLumedra_MACHINE_LABEL "32-bit, x86")
  set(CorvaneLumedra_MACHINE_WIDTH 32-bit)
  set(CorvaneLumedra_PE_FORMAT "PE32, i386")
  set(CorvaneLumedra_OTHER_WIDTH_ARCH x86_64)
  set(CorvaneLumedra_CET ON)
endif()
if(WIN32)
  string(REGEX REPLACE "-.*" "" CorvaneLumedra_WINDOWS_ARCH "${CorvaneLumedra_WINDOWS_MSVC_TRIPLE}")
  if(NOT CorvaneLumedra_WINDOWS_MSVC_TRIPLE STREQUAL "${CorvaneLumedra_WINDOWS_ARCH}-pc-windows-msvc"
      OR NOT CorvaneLumedra_WINDOWS_MINGW_TRIPLE STREQUAL "${CorvaneLumedra_WINDOWS_ARCH}-w64-mingw32")
    message(FATAL_ERROR "A Windows build is configured with a toolchain file of cmake/toolchains/ (the presets "
      "choose one), which names the machine's triples CorvaneLumedra_WINDOWS_MSVC_TRIPLE and "
      "CorvaneLumedra_WINDOWS_MINGW_TRIPLE")
  endif()
endif()

if(CorvaneLumedra_POINTER_BITS EQUAL 64)
  set(CorvaneLumedra_PE_MAGIC 0x20B)
  set(CorvaneLumedra_LOAD_CONFIG_SIZE 0xC0)
  set(CorvaneLumedra_DEFAULT_COOKIE 0x00002B992DDFA232)
  set(CorvaneLumedra_HIGH_ENTROPY_VA ON)
  set(CorvaneLumedra_UNWIND_TABLES ON)
  set(CorvaneLumedra_MSVCRT_STREAMS __iob_func)
else()
  set(CorvaneLumedra_PE_MAGIC 0x10B)
  set(CorvaneLumedra_LOAD_CONFIG_SIZE 0x78)
  set(CorvaneLumedra_DEFAULT_COOKIE 0xBB40E64E)
  set(CorvaneLumedra_HIGH_ENTROPY_VA OFF)
  set(CorvaneLumedra_UNWIND_TABLES OFF)
  set(CorvaneLumedra_MSVCRT_STREAMS _iob)
endif()
if(CorvaneLumedra_PE_MACHINE STREQUAL "i386")
  set(CorvaneLumedra_NAME_DECORATION ON)
else()
  set(CorvaneLumedra_NAME_DECORATION OFF)
endif()

if(CorvaneLumedra_PE_MACHINE STREQUAL "i386")
  set(rid x86)
elseif(CorvaneLumedra_PE_MACHINE STREQUAL "arm64")
  set(rid arm64)
else()
  set(rid x64)
endif()
if(WIN32)
  set(CorvaneLumedra_RUNTIME_ID win-${rid})
else()
  set(CorvaneLumedra_RUNTIME_ID linux-${rid})
endif()
if(NOT WIN32)
  if(CorvaneLumedra_PE_MACHINE STREQUAL "arm64")
    set(CorvaneLumedra_PACKAGE_SYSTEM linux-aarch64)
  else()
    set(CorvaneLumedra_PACKAGE_SYSTEM linux-x86_64)
  endif()
elseif(CorvaneLumedra_PE_MACHINE STREQUAL "arm64")
  set(CorvaneLumedra_PACKAGE_SYSTEM win-arm64)
else()
  if(CorvaneLumedra_POINTER_BITS EQUAL 64)
    set(CorvaneLumedra_PACKAGE_SYSTEM win64)
  else()
    set(CorvaneLumedra_PACKAGE_SYSTEM win32)
  endif()
  if(MSVC)
    string(APPEND CorvaneLumedra_PACKAGE_SYSTEM -msvc)
  endif()
endif()

# msvcrt.dll is in every Windows, so the MinGW builds go back to Vista,
# the first to apply their ASLR; ucrtbase.dll comes with Windows 10 and as
# an update (KB2999226) to 7 SP1, 8 and 8.1; Windows on ARM64 begins with 10.
if(CorvaneLumedra_PE_MACHINE STREQUAL "arm64")
  set(CorvaneLumedra_WINDOWS_MIN_VERSION 10.0)
  set(CorvaneLumedra_WINDOWS_MIN_NAME "Windows 10 on ARM64")
  set(CorvaneLumedra_WINDOWS_MIN_WINE win10)
elseif(MSVC)
  set(CorvaneLumedra_WINDOWS_MIN_VERSION 6.1)
  set(CorvaneLumedra_WINDOWS_MIN_NAME "Windows 7 SP1 with the Universal C Runtime update (KB2999226)")
  set(CorvaneLumedra_WINDOWS_MIN_WINE win7)
else()
  set(CorvaneLumedra_WINDOWS_MIN_VERSION 6.0)
  set(CorvaneLumedra_WINDOWS_MIN_NAME "Windows Vista")
  set(CorvaneLumedra_WINDOWS_MIN_WINE vista)
endif()

# The LLVM tool finder, corvanelumedra_llvm_tool (the MSVC-style toolchain
# has read it already, for its own tools).
include(${CMAKE_CURRENT_LIST_DIR}/toolchains/llvm-tool.cmake)
