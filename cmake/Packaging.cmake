# The release archive: one zip of what cmake --install lays out for the
# Runtime and Development components (libraries, import libraries, headers,
# CMake packages, LICENSE and, on Windows, the host authors' README) under
# one top-level folder named like the archive; beside it, on Windows, a zip
# of the DLLs' debug information (component Debug; MinGW builds, as the
# MSVC-style build makes no .pdb). Tests, the example host
# and GoogleTest install nothing into these components.
#
#   cmake --build <build> --target release_zip
#     -> <build>/CorvaneLumedra-<version>-<system>[-demo].zip
#        <build>/CorvaneLumedra-<version>-<system>[-demo]-debug.zip
#
# -demo marks libraries built with the published demonstration key. Both
# zips are byte for byte the same for every build of one commit.

find_package(Python3 COMPONENTS Interpreter)

# win32 and win64 (MinGW-w64, msvcrt.dll), win32-msvc (the MSVC toolchain,
# ucrtbase.dll).
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CorvaneLumedra_PACKAGE_SYSTEM win64)
  else()
    set(CorvaneLumedra_PACKAGE_SYSTEM win32)
  endif()
  if(MSVC)
    string(APPEND CorvaneLumedra_PACKAGE_SYSTEM -msvc)
  endif()
else()
  set(CorvaneLumedra_PACKAGE_SYSTEM linux)
endif()
set(CorvaneLumedra_ARCHIVE_NAME CorvaneLumedra-${PROJECT_VERSION}-${CorvaneLumedra_PACKAGE_SYSTEM})
if(CorvaneLumedra_DEMO_KEY)
  string(APPEND CorvaneLumedra_ARCHIVE_NAME -demo)
endif()
set(CorvaneLumedra_ARCHIVE_NAME ${CorvaneLumedra_ARCHIVE_NAME} CACHE INTERNAL "File name of the release zip, without .zip")
message(STATUS "Release archive: ${CorvaneLumedra_ARCHIVE_NAME}.zip")

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT Runtime)
if(WIN32)
  # The host authors' README: the published-key notice first when it
  # applies, and the load example from the file that the tests compile.
  if(CorvaneLumedra_DEMO_KEY)
    set(CorvaneLumedra_DEMO_NOTICE
      "DEMONSTRATION ONLY: these DLLs carry the published demonstration key; do not use them for real.\n\n")
  else()
    set(CorvaneLumedra_DEMO_NOTICE "")
  endif()
  file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/load_example.c example_lines)
  set(CorvaneLumedra_LOAD_EXAMPLE "")
  foreach(line IN LISTS example_lines)
    string(APPEND CorvaneLumedra_LOAD_EXAMPLE "    ${line}\n")
  endforeach()
  string(REGEX REPLACE " +\n" "\n" CorvaneLumedra_LOAD_EXAMPLE "${CorvaneLumedra_LOAD_EXAMPLE}")
  # What differs between the Windows builds.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CorvaneLumedra_HOST_WIDTH 64-bit)
    set(CorvaneLumedra_HOST_HIGH_ENTROPY ", HIGH_ENTROPY_VA")
    set(CorvaneLumedra_HOST_FORMAT "PE32+, x86-64")
    set(CorvaneLumedra_HOST_MACHINE "64-bit, x64")
    set(CorvaneLumedra_HOST_MINGW x86_64-w64-mingw32)
    set(CorvaneLumedra_HOST_DECORATION "Corvane.lib defines\nPart1 and __imp_Part1 for Part1, and so on: x64 has one calling\nconvention and no decoration")
  else()
    set(CorvaneLumedra_HOST_WIDTH 32-bit)
    set(CorvaneLumedra_HOST_HIGH_ENTROPY "")
    set(CorvaneLumedra_HOST_FORMAT "PE32, i386")
    set(CorvaneLumedra_HOST_MACHINE "32-bit, x86")
    set(CorvaneLumedra_HOST_MINGW i686-w64-mingw32)
    set(CorvaneLumedra_HOST_DECORATION "Corvane.lib defines\n_Part1 and __imp__Part1 for Part1, and so on: the cdecl decoration")
  endif()
  if(MSVC)
    set(CorvaneLumedra_HOST_CRT ucrtbase.dll)
    set(CorvaneLumedra_HOST_STDOUT "A host built with Visual Studio 2015 or later (UCRT) shares that stdout
and sees its own output and the lines in order. A host built against
msvcrt.dll (MinGW-w64) has a stdout of its own: it should flush its own
output (fflush(stdout)) before calling, or the two may interleave out of
order.")
    set(CorvaneLumedra_HOST_DEBUG_INFO "This build ships no debug information (no .pdb files): a .pdb would
hold the paths of the machine that built it, and the DLLs are the same
bytes for every build of one commit.")
  else()
    set(CorvaneLumedra_HOST_CRT msvcrt.dll)
    set(CorvaneLumedra_HOST_STDOUT "A host built against msvcrt.dll (MinGW-w64) shares that stdout and sees
its own output and the lines in order. A host built with another C runtime
(UCRT: every program built with Visual Studio 2015 or later) has a stdout
of its own: it should flush its own output (fflush(stdout)) before
calling, or the two may interleave out of order.")
    set(CorvaneLumedra_HOST_DEBUG_INFO "Debug information for both DLLs is in the companion archive of the same
name ending in -debug.zip: bin/Corvane.dll.debug and bin/Lumedra.dll.debug
(DWARF). Put them beside the DLLs and GDB finds them through the DLLs'
.gnu_debuglink section; the shipped DLLs themselves are stripped.")
  endif()
  # The hardening of this build (docs/windows.md has the table).
  if(MSVC)
    set(CorvaneLumedra_HOST_HARDENING "This build also has Control Flow Guard (its load config holds the table of
valid call targets, every export among them)")
    if(CorvaneLumedra_CET)
      string(APPEND CorvaneLumedra_HOST_HARDENING " and is marked compatible\nwith CET shadow stacks (CETCOMPAT)")
    endif()
    string(APPEND CorvaneLumedra_HOST_HARDENING ".")
  else()
    set(CorvaneLumedra_HOST_HARDENING "GCC has no Control Flow Guard and GNU ld writes no CET marker: a host
that requires them takes the MSVC-style build.")
  endif()
  if(CorvaneLumedra_UNWIND_TABLES)
    string(APPEND CorvaneLumedra_HOST_HARDENING "\nEvery function carries unwind data (.pdata/.xdata), so a host's
__try/__except, a debugger or a profiler unwinds through the DLLs' frames.")
  endif()
  foreach(library Corvane Lumedra)
    get_target_property(imports ${library} CorvaneLumedra_WINDOWS_IMPORTS)
    list(JOIN imports " " CorvaneLumedra_IMPORTS_${library})
  endforeach()
  set(CorvaneLumedra_HOST_README ${PROJECT_BINARY_DIR}/README-host.txt)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/README-host.txt.in ${CorvaneLumedra_HOST_README} @ONLY
    NEWLINE_STYLE CRLF)
  install(FILES ${CorvaneLumedra_HOST_README} DESTINATION . COMPONENT Development)
  if(NOT MSVC)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT Debug)
  endif()
endif()

set(stage ${PROJECT_BINARY_DIR}/release-stage)
set(zip ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_zip.py --epoch ${CorvaneLumedra_SOURCE_DATE_EPOCH})
set(install_to ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --config $<CONFIG>)
set(commands
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  COMMAND ${install_to} --prefix ${stage}/${CorvaneLumedra_ARCHIVE_NAME} --component Runtime
  COMMAND ${install_to} --prefix ${stage}/${CorvaneLumedra_ARCHIVE_NAME} --component Development
  COMMAND ${zip} ${PROJECT_BINARY_DIR}/${CorvaneLumedra_ARCHIVE_NAME}.zip ${stage} ${CorvaneLumedra_ARCHIVE_NAME})
if(WIN32 AND NOT MSVC)
  list(APPEND commands
    COMMAND ${install_to} --prefix ${stage}/${CorvaneLumedra_ARCHIVE_NAME}-debug --component Debug
    COMMAND ${zip} ${PROJECT_BINARY_DIR}/${CorvaneLumedra_ARCHIVE_NAME}-debug.zip ${stage} ${CorvaneLumedra_ARCHIVE_NAME}-debug)
endif()
if(Python3_FOUND)
  add_custom_target(release_zip ${commands}
    COMMENT "Making ${CorvaneLumedra_ARCHIVE_NAME}.zip"
    VERBATIM)
  add_dependencies(release_zip Corvane Lumedra)
endif()
