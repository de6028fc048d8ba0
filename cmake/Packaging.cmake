# The release archive: one zip of what cmake --install lays out for the
# Runtime and Development components (libraries, import libraries, headers,
# CMake packages, LICENSE and, on Windows, the host authors' README) under
# one top-level folder named like the archive; beside it, on Windows, a zip
# of the DLLs' debug information (component Debug). Tests, the example host
# and GoogleTest install nothing into these components.
#
#   cmake --build <build> --target release_zip
#     -> <build>/Corvane-Lumedra-<version>-win32[-demo].zip
#        <build>/Corvane-Lumedra-<version>-win32[-demo]-debug.zip
#
# -demo marks libraries built with the published demonstration key. Both
# zips are byte for byte the same for every build of one commit.

find_package(Python3 COMPONENTS Interpreter)

if(WIN32)
  set(KEYLIBS_PACKAGE_SYSTEM win32)
else()
  set(KEYLIBS_PACKAGE_SYSTEM linux)
endif()
set(KEYLIBS_ARCHIVE_NAME Corvane-Lumedra-${PROJECT_VERSION}-${KEYLIBS_PACKAGE_SYSTEM})
if(KEYLIBS_DEMO_KEY)
  string(APPEND KEYLIBS_ARCHIVE_NAME -demo)
endif()
set(KEYLIBS_ARCHIVE_NAME ${KEYLIBS_ARCHIVE_NAME} CACHE INTERNAL "File name of the release zip, without .zip")
message(STATUS "Release archive: ${KEYLIBS_ARCHIVE_NAME}.zip")

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT Runtime)
if(WIN32)
  # The host authors' README: the published-key notice first when it
  # applies, and the load example from the file that the tests compile.
  if(KEYLIBS_DEMO_KEY)
    set(KEYLIBS_DEMO_NOTICE
      "DEMONSTRATION ONLY: these DLLs carry the published demonstration key; do not use them for real.\n\n")
  else()
    set(KEYLIBS_DEMO_NOTICE "")
  endif()
  file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/load_example.c example_lines)
  set(KEYLIBS_LOAD_EXAMPLE "")
  foreach(line IN LISTS example_lines)
    string(APPEND KEYLIBS_LOAD_EXAMPLE "    ${line}\n")
  endforeach()
  string(REGEX REPLACE " +\n" "\n" KEYLIBS_LOAD_EXAMPLE "${KEYLIBS_LOAD_EXAMPLE}")
  foreach(library Corvane Lumedra)
    get_target_property(imports ${library} KEYLIBS_WINDOWS_IMPORTS)
    list(JOIN imports " " KEYLIBS_IMPORTS_${library})
  endforeach()
  set(KEYLIBS_HOST_README ${PROJECT_BINARY_DIR}/README-host.txt)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/README-host.txt.in ${KEYLIBS_HOST_README} @ONLY
    NEWLINE_STYLE CRLF)
  install(FILES ${KEYLIBS_HOST_README} DESTINATION . COMPONENT Development)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT Debug)
endif()

set(stage ${PROJECT_BINARY_DIR}/release-stage)
set(zip ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_zip.py --epoch ${KEYLIBS_SOURCE_DATE_EPOCH})
set(install_to ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --config $<CONFIG>)
set(commands
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  COMMAND ${install_to} --prefix ${stage}/${KEYLIBS_ARCHIVE_NAME} --component Runtime
  COMMAND ${install_to} --prefix ${stage}/${KEYLIBS_ARCHIVE_NAME} --component Development
  COMMAND ${zip} ${PROJECT_BINARY_DIR}/${KEYLIBS_ARCHIVE_NAME}.zip ${stage} ${KEYLIBS_ARCHIVE_NAME})
if(WIN32)
  list(APPEND commands
    COMMAND ${install_to} --prefix ${stage}/${KEYLIBS_ARCHIVE_NAME}-debug --component Debug
    COMMAND ${zip} ${PROJECT_BINARY_DIR}/${KEYLIBS_ARCHIVE_NAME}-debug.zip ${stage} ${KEYLIBS_ARCHIVE_NAME}-debug)
endif()
if(Python3_FOUND)
  add_custom_target(release_zip ${commands}
    COMMENT "Making ${KEYLIBS_ARCHIVE_NAME}.zip"
    VERBATIM)
  add_dependencies(release_zip Corvane Lumedra)
endif()
