# The release archive: one zip of what cmake --install lays out for the
# Runtime and Development components (libraries, import libraries, headers,
# CMake packages, LICENSE and, on Windows, the host authors' README) under
# one top-level folder named like the archive; beside it, on Windows, a zip
# of the DLLs' debug information (component Debug: the MinGW builds' DWARF
# .dll.debug files, the MSVC-style builds' .pdb files). Tests, the example host
# and GoogleTest install nothing into these components.
#
#   cmake --build <build> --target release_zip
#     -> <build>/CorvaneLumedra-<version>-<system>[-demo][-signed].zip
#        <build>/CorvaneLumedra-<version>-<system>[-demo][-signed]-debug.zip
#        <build>/SHA256SUMS (both zips, for sha256sum -c)
#
# -demo marks libraries built with the published demonstration key, -signed
# signed DLLs; making one kind removes the zips of the other kinds left in
# the tree by an earlier build with other settings. Both zips are byte for
# byte the same for every build of one commit, unless time-stamped. With
# CORVANELUMEDRA_SIGN_CERT and CORVANELUMEDRA_SIGN_KEY (cmake/BuildSettings.cmake,
# with the pass file, PKCS#11 module and time-stamp server beside them)
# every DLL in the zip is signed (Authenticode, SHA-256, osslsigncode), with
# SOURCE_DATE_EPOCH as the signing time, so a rebuild signs to the same
# bytes, or with the time-stamp server's time, which no rebuild gives
# again; without them nothing is signed. Every zip holds BUILDINFO.txt.
#
# <build>/release-manifest.txt, written by the configure step, tells the
# scripts what release_zip makes, one "<kind> <path in the build tree>" a
# line: "zip" for each archive, "file" for each file of the build that they
# ship and for SHA256SUMS, "demo ON|OFF" for the key.

find_package(Python3 COMPONENTS Interpreter)

# corvanelumedra_check_template(<file> <text>): every @NAME@ of the
# template's text has a value: a misspelt or vanished name would otherwise
# leave a gap in the text.
function(corvanelumedra_check_template file text)
  string(REGEX MATCHALL "@[A-Za-z0-9_]+@" used "${text}")
  list(REMOVE_DUPLICATES used)
  foreach(name IN LISTS used)
    string(REPLACE "@" "" name ${name})
    if(NOT DEFINED ${name})
      message(FATAL_ERROR "${file} names @${name}@, which has no value")
    endif()
  endforeach()
endfunction()

# corvanelumedra_readme_fragment(<var> <fragment>...): the paragraphs
# packaging/README-host/<fragment>.txt.in, one line after the other, with
# their @NAME@ filled in, for the host authors' README.
function(corvanelumedra_readme_fragment var)
  set(text "")
  foreach(fragment IN LISTS ARGN)
    set(file ${PROJECT_SOURCE_DIR}/packaging/README-host/${fragment}.txt.in)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(READ ${file} paragraph)
    corvanelumedra_check_template(${file} "${paragraph}")
    string(CONFIGURE "${paragraph}" paragraph @ONLY)
    string(REGEX REPLACE "\n$" "" paragraph "${paragraph}")
    if(text STREQUAL "")
      set(text "${paragraph}")
    else()
      string(APPEND text "\n${paragraph}")
    endif()
  endforeach()
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# The archive's system (CorvaneLumedra_PACKAGE_SYSTEM) is a fact of the
# machine and toolchain, cmake/Machine.cmake.
# -demo for the published key, -signed for signed DLLs: a signed zip is
# never named like an unsigned one.
set(plain_name CorvaneLumedra-${PROJECT_VERSION}-${CorvaneLumedra_PACKAGE_SYSTEM})
set(CorvaneLumedra_ARCHIVE_NAME ${plain_name})
if(CorvaneLumedra_DEMO_KEY)
  string(APPEND CorvaneLumedra_ARCHIVE_NAME -demo)
endif()
if(CorvaneLumedra_SIGN)
  string(APPEND CorvaneLumedra_ARCHIVE_NAME -signed)
endif()
set(CorvaneLumedra_ARCHIVES "")
set(CorvaneLumedra_OTHER_ARCHIVES "")
foreach(name ${plain_name} ${plain_name}-signed ${plain_name}-demo ${plain_name}-demo-signed)
  set(zips ${name}.zip)
  if(WIN32)
    list(APPEND zips ${name}-debug.zip)
  endif()
  if(name STREQUAL CorvaneLumedra_ARCHIVE_NAME)
    list(APPEND CorvaneLumedra_ARCHIVES ${zips})
  else()
    list(APPEND CorvaneLumedra_OTHER_ARCHIVES ${zips})
  endif()
endforeach()
message(STATUS "Release archive: ${CorvaneLumedra_ARCHIVE_NAME}.zip")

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

# BUILDINFO.txt, in every archive: what was built from what, with which
# tools and settings (where each setting came from, never its value).
if(CorvaneLumedra_SOURCE_COMMIT)
  set(CorvaneLumedra_SOURCE_COMMIT_TEXT "${CorvaneLumedra_SOURCE_COMMIT}")
  set(commit_date "${CorvaneLumedra_SOURCE_COMMIT_DATE}")
else()
  set(CorvaneLumedra_SOURCE_COMMIT_TEXT "not built from a git checkout")
  set(commit_date "none")
endif()
# tool_version(<var> <program>): the first line of <program> --version.
function(tool_version var program)
  execute_process(COMMAND ${program} --version OUTPUT_VARIABLE out ERROR_QUIET)
  string(REGEX REPLACE "\n.*" "" out "${out}")
  if(out STREQUAL "")
    set(out "unknown")
  endif()
  set(${var} "${out}" PARENT_SCOPE)
endfunction()
tool_version(linker_version ${CMAKE_LINKER})
set(demo_text "no")
if(CorvaneLumedra_DEMO_KEY)
  set(demo_text "yes: the published key image and mask, for demonstration only")
endif()
set(signed_text "no")
if(CorvaneLumedra_SIGN_TIMESTAMPED)
  set(signed_text "yes: Authenticode, SHA-256, with an RFC 3161 time stamp")
elseif(CorvaneLumedra_SIGN)
  set(signed_text "yes: Authenticode, SHA-256, no time stamp")
endif()
set(buildinfo "Corvane and Lumedra ${PROJECT_VERSION}
Source commit: ${CorvaneLumedra_SOURCE_COMMIT_TEXT}
Commit date: ${commit_date}
Preset: ${CorvaneLumedra_PACKAGE_SYSTEM} (${CMAKE_BUILD_TYPE})
C compiler: ${CMAKE_C_COMPILER_ID} ${CMAKE_C_COMPILER_VERSION}
C++ compiler: ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}
Linker: ${linker_version}
Time stamps: ${CorvaneLumedra_SOURCE_DATE_EPOCH}
Demonstration key: ${demo_text}
Signed: ${signed_text}
Settings, where each came from:
")
get_property(settings GLOBAL PROPERTY CorvaneLumedra_SETTINGS)
list(REMOVE_DUPLICATES settings)
foreach(setting IN LISTS settings)
  get_property(from GLOBAL PROPERTY CorvaneLumedra_FROM_${setting})
  string(APPEND buildinfo "  ${setting}: ${from}\n")
endforeach()
set(CorvaneLumedra_BUILDINFO ${PROJECT_BINARY_DIR}/BUILDINFO.txt)
corvanelumedra_write_file(${CorvaneLumedra_BUILDINFO} "${buildinfo}")
install(FILES ${CorvaneLumedra_BUILDINFO} DESTINATION . COMPONENT Runtime)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT Runtime)
if(WIN32)
  # The host authors' README (packaging/README-host.txt.in): the machine's
  # names from cmake/Machine.cmake (CorvaneLumedra_MACHINE_WIDTH, ...), the
  # load example from the file that the tests compile, and the paragraphs
  # that differ between the builds from packaging/README-host/, chosen here.
  if(CorvaneLumedra_DEMO_KEY)
    # First, when it applies.
    corvanelumedra_readme_fragment(demo_notice demo-notice)
    set(CorvaneLumedra_DEMO_NOTICE "${demo_notice}\n\n")
  else()
    set(CorvaneLumedra_DEMO_NOTICE "")
  endif()
  file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/load_example.c example_lines)
  set(CorvaneLumedra_LOAD_EXAMPLE "")
  foreach(line IN LISTS example_lines)
    string(APPEND CorvaneLumedra_LOAD_EXAMPLE "    ${line}\n")
  endforeach()
  string(REGEX REPLACE " +\n" "\n" CorvaneLumedra_LOAD_EXAMPLE "${CorvaneLumedra_LOAD_EXAMPLE}")
  # The sizes and limits, from the one place that defines them (the public
  # headers, read by cmake/Bindings.cmake), and the numbers that follow from
  # them.
  corvanelumedra_header_sizes()
  math(EXPR CorvaneLumedra_PART1_RESULT_MAX "${CORVANE_PART1_OUT_SIZE} - 1")
  math(EXPR CorvaneLumedra_PART1_KEY_READ "${CORVANE_PART1_MAX_KEY} + 1")
  math(EXPR CorvaneLumedra_PART2_TEXT_READ "${CORVANE_PART2_MAX_TEXT} + 1")
  # The longest key whose Part1 result Part2 takes.
  set(CorvaneLumedra_PART2_LONGEST_KEY ${CORVANE_PART1_MAX_KEY})
  while(CorvaneLumedra_PART2_LONGEST_KEY GREATER 0)
    math(EXPR result "4 * ((4 * ((${CorvaneLumedra_PART2_LONGEST_KEY} + 2) / 3) + 2) / 3)")
    if(result LESS_EQUAL CORVANE_PART2_MAX_TEXT)
      break()
    endif()
    math(EXPR CorvaneLumedra_PART2_LONGEST_KEY "${CorvaneLumedra_PART2_LONGEST_KEY} - 1")
  endwhile()
  get_target_property(CorvaneLumedra_HOST_CRT Corvane CorvaneLumedra_WINDOWS_CRT)
  set(CorvaneLumedra_HOST_HIGH_ENTROPY "")
  if(CorvaneLumedra_HIGH_ENTROPY_VA)
    set(CorvaneLumedra_HOST_HIGH_ENTROPY ", HIGH_ENTROPY_VA")
  endif()
  # The paragraphs of this build: by the C runtime (stdout-<crt>), the
  # toolchain family (debug-info-<family>, hardening-<family>), the
  # signing, the machine's name decoration and its unwind data.
  string(REGEX REPLACE "[.]dll$" "" crt ${CorvaneLumedra_HOST_CRT})
  set(family mingw)
  set(hardening hardening-mingw)
  if(MSVC)
    set(family msvc)
    # docs/windows.md has the table of each build's hardening.
    set(hardening hardening-msvc)
    if(CorvaneLumedra_CET)
      set(hardening hardening-msvc-cet)
    endif()
  endif()
  if(CorvaneLumedra_UNWIND_TABLES)
    list(APPEND hardening unwind)
  endif()
  set(signing unsigned)
  if(CorvaneLumedra_SIGN_TIMESTAMPED)
    set(signing signed-timestamped)
  elseif(CorvaneLumedra_SIGN)
    set(signing signed)
  endif()
  set(arm64_tested arm64-untested-none)
  if(CorvaneLumedra_PE_MACHINE STREQUAL "arm64")
    set(arm64_tested arm64-tested)
  endif()
  set(decoration decoration-none)
  if(CorvaneLumedra_NAME_DECORATION)
    set(decoration decoration-x86)
  endif()
  corvanelumedra_readme_fragment(CorvaneLumedra_HOST_STDOUT stdout-${crt})
  corvanelumedra_readme_fragment(CorvaneLumedra_HOST_DEBUG_INFO debug-info-${family})
  corvanelumedra_readme_fragment(CorvaneLumedra_HOST_HARDENING ${hardening})
  corvanelumedra_readme_fragment(CorvaneLumedra_HOST_SIGNING ${signing})
  corvanelumedra_readme_fragment(CorvaneLumedra_HOST_DECORATION ${decoration})
  corvanelumedra_readme_fragment(CorvaneLumedra_HOST_TIMESTAMP timestamp-${family})
  corvanelumedra_readme_fragment(CorvaneLumedra_HOST_ARM64_TESTED ${arm64_tested})
  if(NOT CorvaneLumedra_HOST_ARM64_TESTED STREQUAL "")
    string(APPEND CorvaneLumedra_HOST_ARM64_TESTED "\n\n")
  endif()
  foreach(library Corvane Lumedra)
    get_target_property(imports ${library} CorvaneLumedra_WINDOWS_IMPORTS)
    list(JOIN imports " " CorvaneLumedra_IMPORTS_${library})
  endforeach()
  set(CorvaneLumedra_HOST_README ${PROJECT_BINARY_DIR}/README-host.txt)
  set(template ${PROJECT_SOURCE_DIR}/packaging/README-host.txt.in)
  file(READ ${template} text)
  corvanelumedra_check_template(${template} "${text}")
  configure_file(${template} ${CorvaneLumedra_HOST_README} @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CorvaneLumedra_HOST_README} DESTINATION . COMPONENT Development)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${CorvaneLumedra_BUILDINFO} DESTINATION . COMPONENT Debug)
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
  # The signing settings reach make_zip.py in a file of the build tree, one
  # NAME=value a line, so that no command line (which ninja shows when a
  # step fails) holds them. Paths, a URI and a URL only: the key, the
  # passphrase and the PIN stay where the builder keeps them.
  set(signing "")
  foreach(var CORVANELUMEDRA_SIGN_CERT CORVANELUMEDRA_SIGN_KEY CORVANELUMEDRA_SIGN_PASS_FILE
      CORVANELUMEDRA_SIGN_PKCS11_MODULE CORVANELUMEDRA_SIGN_TIMESTAMP_URL)
    string(APPEND signing "${var}=${${var}}\n")
  endforeach()
  corvanelumedra_write_file(${PROJECT_BINARY_DIR}/signing.txt "${signing}")
  set(sign --signing ${PROJECT_BINARY_DIR}/signing.txt --osslsigncode ${CorvaneLumedra_OSSLSIGNCODE})
else()
  file(REMOVE ${PROJECT_BINARY_DIR}/signing.txt)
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
