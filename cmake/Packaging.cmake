# The release archive: one zip of what cmake --install lays out for the
# Runtime and Development components (libraries, import libraries, headers,
# CMake packages, LICENSE and, on Windows, the host authors' README) under
# one top-level folder named like the archive; beside it, on Windows, a zip
# of the DLLs' debug information (component Debug: the MinGW builds' DWARF
# .dll.debug files, the MSVC-style builds' .pdb files). Tests, the example host
# and GoogleTest install nothing into these components.
#
#   cmake --build <build> --target release_zip
#     -> <build>/CorvaneLumedra-<version>-<system>[-demo].zip
#        <build>/CorvaneLumedra-<version>-<system>[-demo]-debug.zip
#        <build>/SHA256SUMS (both zips, for sha256sum -c)
#
# -demo marks libraries built with the published demonstration key; making
# one kind removes a zip of the other kind left in the tree by an earlier
# build with other settings. Both zips are byte for byte the same for every
# build of one commit. With
# CORVANELUMEDRA_SIGN_CERT and CORVANELUMEDRA_SIGN_KEY (cmake/BuildSettings.cmake)
# every DLL in the zip is signed (Authenticode, SHA-256, osslsigncode), with
# SOURCE_DATE_EPOCH as the signing time, so a rebuild signs to the same
# bytes; without them nothing is signed.
#
# <build>/release-manifest.txt, written by the configure step, tells the
# scripts what release_zip makes, one "<kind> <path in the build tree>" a
# line: "zip" for each archive, "file" for each file of the build that they
# ship and for SHA256SUMS, "demo ON|OFF" for the key.

find_package(Python3 COMPONENTS Interpreter)

# win32 and win64 (MinGW-w64, msvcrt.dll), win32-msvc, win64-msvc and
# win-arm64 (the MSVC toolchain, ucrtbase.dll; ARM64 has no other build to
# tell it from).
if(WIN32 AND CMAKE_SYSTEM_PROCESSOR STREQUAL "ARM64")
  set(CorvaneLumedra_PACKAGE_SYSTEM win-arm64)
elseif(WIN32)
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
set(plain_name CorvaneLumedra-${PROJECT_VERSION}-${CorvaneLumedra_PACKAGE_SYSTEM})
if(CorvaneLumedra_DEMO_KEY)
  set(CorvaneLumedra_ARCHIVE_NAME ${plain_name}-demo)
  set(CorvaneLumedra_OTHER_ARCHIVE_NAME ${plain_name})
else()
  set(CorvaneLumedra_ARCHIVE_NAME ${plain_name})
  set(CorvaneLumedra_OTHER_ARCHIVE_NAME ${plain_name}-demo)
endif()
message(STATUS "Release archive: ${CorvaneLumedra_ARCHIVE_NAME}.zip")
set(CorvaneLumedra_ARCHIVES ${CorvaneLumedra_ARCHIVE_NAME}.zip)
set(CorvaneLumedra_OTHER_ARCHIVES ${CorvaneLumedra_OTHER_ARCHIVE_NAME}.zip)
if(WIN32)
  list(APPEND CorvaneLumedra_ARCHIVES ${CorvaneLumedra_ARCHIVE_NAME}-debug.zip)
  list(APPEND CorvaneLumedra_OTHER_ARCHIVES ${CorvaneLumedra_OTHER_ARCHIVE_NAME}-debug.zip)
endif()

# The files of the build that the zips ship, <path in the zip>=<built file>:
# CorvaneLumedra_RELEASE_BINARIES the libraries and import libraries,
# CorvaneLumedra_DEBUG_BINARIES the DLLs' debug files.
set(CorvaneLumedra_RELEASE_BINARIES "")
set(CorvaneLumedra_DEBUG_BINARIES "")
foreach(library Corvane Lumedra)
  if(WIN32)
    list(APPEND CorvaneLumedra_RELEASE_BINARIES bin/${library}.dll=$<TARGET_FILE:${library}>
      lib/${library}.lib=$<TARGET_PROPERTY:${library},CorvaneLumedra_MSVC_IMPORT_LIBRARY>
      lib/${library}.dll.a=$<TARGET_PROPERTY:${library},CorvaneLumedra_GNU_IMPORT_LIBRARY>)
    if(MSVC)
      list(APPEND CorvaneLumedra_DEBUG_BINARIES bin/${library}.pdb=$<TARGET_PDB_FILE:${library}>)
    else()
      list(APPEND CorvaneLumedra_DEBUG_BINARIES bin/${library}.dll.debug=$<TARGET_FILE:${library}>.debug)
    endif()
  else()
    list(APPEND CorvaneLumedra_RELEASE_BINARIES lib/lib${library}.so.${PROJECT_VERSION}=$<TARGET_FILE:${library}>)
  endif()
endforeach()

set(manifest "demo ${CorvaneLumedra_DEMO_KEY}\n")
foreach(archive IN LISTS CorvaneLumedra_ARCHIVES)
  string(APPEND manifest "zip ${archive}\n")
endforeach()
string(APPEND manifest "file SHA256SUMS\n")
foreach(pair IN LISTS CorvaneLumedra_RELEASE_BINARIES CorvaneLumedra_DEBUG_BINARIES)
  string(REGEX REPLACE "^[^=]*=" "" built "${pair}")
  string(APPEND manifest "file $<PATH:RELATIVE_PATH,${built},${PROJECT_BINARY_DIR}>\n")
endforeach()
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/release-manifest.txt CONTENT "${manifest}")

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
  # The sizes and limits, from the one place that defines them: each
  # "#define NAME <number>" of the public headers as the variable NAME
  # (CORVANE_PART1_MAX_KEY, CORVANE_PART3_OUT_SIZE, LUMEDRA_KEY_SIZE, ...),
  # and the numbers that follow from them.
  foreach(header corvane/include/corvane.h lumedra/include/lumedra.h)
    file(STRINGS ${PROJECT_SOURCE_DIR}/${header} defines REGEX "^#define [A-Z0-9_]+ [0-9]+$")
    foreach(define IN LISTS defines)
      string(REGEX REPLACE "^#define ([A-Z0-9_]+) ([0-9]+)$" "\\1;\\2" define "${define}")
      list(GET define 0 name)
      list(GET define 1 ${name})
    endforeach()
  endforeach()
  math(EXPR CorvaneLumedra_PART1_RESULT_MAX "${CORVANE_PART1_OUT_SIZE} - 1")
  math(EXPR CorvaneLumedra_PART1_KEY_READ "${CORVANE_PART1_MAX_KEY} + 1")
  math(EXPR CorvaneLumedra_PART2_TEXT_READ "${CORVANE_PART2_MAX_TEXT} + 1")
  # The longest key whose Part1 result Part2 takes.
  set(CorvaneLumedra_PART2_LONGEST_KEY ${CORVANE_PART1_MAX_KEY})
  foreach(n RANGE ${CORVANE_PART1_MAX_KEY} 0 -1)
    math(EXPR result "4 * ((4 * ((${n} + 2) / 3) + 2) / 3)")
    if(result LESS_EQUAL CORVANE_PART2_MAX_TEXT)
      set(CorvaneLumedra_PART2_LONGEST_KEY ${n})
      break()
    endif()
  endforeach()
  # What differs between the Windows builds.
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "ARM64")
    set(CorvaneLumedra_HOST_WIDTH "64-bit Arm")
    set(CorvaneLumedra_HOST_HIGH_ENTROPY ", HIGH_ENTROPY_VA")
    set(CorvaneLumedra_HOST_FORMAT "PE32+, ARM64")
    set(CorvaneLumedra_HOST_MACHINE "ARM64")
    set(CorvaneLumedra_HOST_LIB_MACHINE arm64)
    set(CorvaneLumedra_HOST_MINGW aarch64-w64-mingw32)
    set(CorvaneLumedra_HOST_DECORATION "Corvane.lib defines\nPart1 and __imp_Part1 for Part1, and so on: ARM64 has one calling\nconvention and no decoration")
  elseif(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CorvaneLumedra_HOST_WIDTH 64-bit)
    set(CorvaneLumedra_HOST_HIGH_ENTROPY ", HIGH_ENTROPY_VA")
    set(CorvaneLumedra_HOST_FORMAT "PE32+, x86-64")
    set(CorvaneLumedra_HOST_MACHINE "64-bit, x64")
    set(CorvaneLumedra_HOST_LIB_MACHINE x64)
    set(CorvaneLumedra_HOST_MINGW x86_64-w64-mingw32)
    set(CorvaneLumedra_HOST_DECORATION "Corvane.lib defines\nPart1 and __imp_Part1 for Part1, and so on: x64 has one calling\nconvention and no decoration")
  else()
    set(CorvaneLumedra_HOST_WIDTH 32-bit)
    set(CorvaneLumedra_HOST_HIGH_ENTROPY "")
    set(CorvaneLumedra_HOST_FORMAT "PE32, i386")
    set(CorvaneLumedra_HOST_MACHINE "32-bit, x86")
    set(CorvaneLumedra_HOST_LIB_MACHINE x86)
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
    set(CorvaneLumedra_HOST_DEBUG_INFO "Debug information for both DLLs is in the companion archive of the same
name ending in -debug.zip: bin/Corvane.pdb and bin/Lumedra.pdb. Each DLL
names its .pdb by file name alone: put them beside the DLLs, or on the
debugger's symbol path, and WinDbg or Visual Studio finds them. They name
the sources under C:\\CorvaneLumedra, which stands for the root of the
source tree: point the debugger's source path at a checkout of this
version.")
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
  if(CorvaneLumedra_SIGN)
    set(CorvaneLumedra_HOST_SIGNING "Both DLLs are signed (Authenticode, SHA-256); the signing time is the
release's source date, so every build of one commit signs to the same
bytes. Check a signature with osslsigncode verify, or in Explorer under
Properties > Digital Signatures.")
  else()
    set(CorvaneLumedra_HOST_SIGNING "The DLLs are not signed: this archive was built without a code-signing
certificate. A host under a code-integrity policy that admits signed
DLLs only will not load them; sign them yourself, or take a signed build.")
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
  set(template ${PROJECT_SOURCE_DIR}/packaging/README-host.txt.in)
  # Every @NAME@ of the template has a value: a misspelt or vanished macro
  # would otherwise leave a gap in the text.
  file(READ ${template} text)
  string(REGEX MATCHALL "@[A-Za-z0-9_]+@" used "${text}")
  list(REMOVE_DUPLICATES used)
  foreach(name IN LISTS used)
    string(REPLACE "@" "" name ${name})
    if(NOT DEFINED ${name})
      message(FATAL_ERROR "${template} names @${name}@, which has no value")
    endif()
  endforeach()
  configure_file(${template} ${CorvaneLumedra_HOST_README} @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CorvaneLumedra_HOST_README} DESTINATION . COMPONENT Development)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT Debug)
endif()

set(stage ${PROJECT_BINARY_DIR}/release-stage)
set(sums ${PROJECT_BINARY_DIR}/SHA256SUMS)
set(zip ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_zip.py --epoch ${CorvaneLumedra_SOURCE_DATE_EPOCH}
  --sums ${sums})
set(sign "")
if(CorvaneLumedra_SIGN)
  find_program(CorvaneLumedra_OSSLSIGNCODE osslsigncode DOC "osslsigncode, which signs the release DLLs")
  if(NOT CorvaneLumedra_OSSLSIGNCODE)
    message(FATAL_ERROR "osslsigncode not found (signing the release DLLs): install Debian's osslsigncode "
      "package (scripts/setup.sh does)")
  endif()
  set(sign --sign-cert ${CORVANELUMEDRA_SIGN_CERT} --sign-key ${CORVANELUMEDRA_SIGN_KEY}
    --osslsigncode ${CorvaneLumedra_OSSLSIGNCODE})
endif()
set(install_to ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --config $<CONFIG>)
list(TRANSFORM CorvaneLumedra_OTHER_ARCHIVES PREPEND ${PROJECT_BINARY_DIR}/ OUTPUT_VARIABLE other_archives)
set(commands
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage} ${sums} ${other_archives}
  COMMAND ${install_to} --prefix ${stage}/${CorvaneLumedra_ARCHIVE_NAME} --component Runtime
  COMMAND ${install_to} --prefix ${stage}/${CorvaneLumedra_ARCHIVE_NAME} --component Development
  COMMAND ${zip} ${sign} ${PROJECT_BINARY_DIR}/${CorvaneLumedra_ARCHIVE_NAME}.zip ${stage} ${CorvaneLumedra_ARCHIVE_NAME})
if(WIN32)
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
