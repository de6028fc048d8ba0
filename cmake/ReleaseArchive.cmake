# The release archive: one zip (Windows) or .tar.gz (Linux, the .so links
# stored as links) of what cmake --install lays out for the Runtime and
# Development components (libraries, import libraries, C and C++ headers,
# CMake packages, on Linux pkg-config files, bindings, LICENSE,
# CHANGELOG.md, docs/compatibility.md and the host authors' README of
# cmake/HostReadme.cmake) under one top-level folder named like the
# archive; beside it, on Windows, a zip of the DLLs' debug information
# (component Debug: the MinGW builds' DWARF .dll.debug files, the
# MSVC-style builds' .pdb files). Tests, the example host and GoogleTest
# install nothing into these components.
#
#   cmake --build <build> --target release_zip
#     -> <build>/CorvaneLumedra-<version>-<system>[-demo][-signed].zip (.tar.gz on Linux)
#        <build>/CorvaneLumedra-<version>-<system>[-demo][-signed]-debug.zip (Windows)
#        <build>/SHA256SUMS (both, for sha256sum -c)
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
# ship and for SHA256SUMS, "demo ON|OFF" for the key; for the NuGet
# package "rid", "epoch", and where the C# assembly is built "nupkg",
# "nuget_version", "framework", "nuspec" and "assembly".

find_package(Python3 COMPONENTS Interpreter)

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
# CorvaneLumedra_ARCHIVE_SUFFIX: the release archive's kind.
if(WIN32)
  set(CorvaneLumedra_ARCHIVE_SUFFIX .zip)
else()
  set(CorvaneLumedra_ARCHIVE_SUFFIX .tar.gz)
endif()
set(CorvaneLumedra_ARCHIVES "")
set(CorvaneLumedra_OTHER_ARCHIVES "")
foreach(name ${plain_name} ${plain_name}-signed ${plain_name}-demo ${plain_name}-demo-signed)
  set(zips ${name}${CorvaneLumedra_ARCHIVE_SUFFIX})
  if(WIN32)
    list(APPEND zips ${name}-debug.zip)
  endif()
  if(name STREQUAL CorvaneLumedra_ARCHIVE_NAME)
    list(APPEND CorvaneLumedra_ARCHIVES ${zips})
  else()
    list(APPEND CorvaneLumedra_OTHER_ARCHIVES ${zips})
  endif()
endforeach()
message(STATUS "Release archive: ${CorvaneLumedra_ARCHIVE_NAME}${CorvaneLumedra_ARCHIVE_SUFFIX}")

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
# What scripts/release.sh packs into the NuGet package of every release
# tree (cmake/Bindings.cmake): the runtime, the .nuspec and the assembly.
string(APPEND manifest "rid ${CorvaneLumedra_RUNTIME_ID}\nepoch ${CorvaneLumedra_SOURCE_DATE_EPOCH}\n")
if(TARGET csharp_assembly)
  string(APPEND manifest "nupkg ${CorvaneLumedra_NUGET_NAME}\nnuget_version ${CorvaneLumedra_PACKAGE_VERSION}\n"
    "framework ${CorvaneLumedra_NUGET_FRAMEWORK}\n"
    "nuspec $<PATH:RELATIVE_PATH,${CorvaneLumedra_NUSPEC},${PROJECT_BINARY_DIR}>\n"
    "assembly $<PATH:RELATIVE_PATH,${CorvaneLumedra_CSHARP_ASSEMBLY},${PROJECT_BINARY_DIR}>\n")
endif()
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
# What each release changed, and what a version promises.
install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION . COMPONENT Runtime)
install(FILES ${PROJECT_SOURCE_DIR}/docs/compatibility.md DESTINATION docs COMPONENT Runtime)
if(WIN32)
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
  corvanelumedra_write_file(${PROJECT_BINARY_DIR}/signing.txt "${signing}" PRIVATE)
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
  COMMAND ${zip} ${sign} ${PROJECT_BINARY_DIR}/${CorvaneLumedra_ARCHIVE_NAME}${CorvaneLumedra_ARCHIVE_SUFFIX} ${stage}
    ${CorvaneLumedra_ARCHIVE_NAME})
if(WIN32)
  list(APPEND commands
    COMMAND ${install_to} --prefix ${stage}/${CorvaneLumedra_ARCHIVE_NAME}-debug --component Debug
    COMMAND ${zip} ${PROJECT_BINARY_DIR}/${CorvaneLumedra_ARCHIVE_NAME}-debug.zip ${stage} ${CorvaneLumedra_ARCHIVE_NAME}-debug)
endif()
if(Python3_FOUND)
  add_custom_target(release_zip ${commands}
    COMMENT "Making ${CorvaneLumedra_ARCHIVE_NAME}${CorvaneLumedra_ARCHIVE_SUFFIX}"
    VERBATIM)
  add_dependencies(release_zip Corvane Lumedra)
  if(TARGET csharp_assembly)
    add_dependencies(release_zip csharp_assembly)
  endif()
endif()
