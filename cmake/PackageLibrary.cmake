# What keylibs_shared_library adds so that a library can be shipped:
#  - on Windows, a VERSIONINFO resource made from version.rc.in with the
#    project's version (data only, no code);
#  - install rules in two components, Runtime (the DLL or .so) and
#    Development (import library, header, CMake package), and a CMake
#    package <name>Config.cmake with <name>ConfigVersion.cmake, so that an
#    outside project can find_package(<name>) and link <name>::<name>.

include(CMakePackageConfigHelpers)

set(KEYLIBS_PRODUCT_NAME "Corvane and Lumedra")
set(KEYLIBS_PACKAGE_TEMPLATES ${CMAKE_CURRENT_LIST_DIR})

# keylibs_version_resource(<target> <description>)
function(keylibs_version_resource target description)
  set(KEYLIBS_RC_NAME ${target})
  set(KEYLIBS_RC_FILE_NAME ${target}.dll)
  set(KEYLIBS_RC_DESCRIPTION "${description}")
  set(tweak 0)
  if(NOT "${PROJECT_VERSION_TWEAK}" STREQUAL "")
    set(tweak ${PROJECT_VERSION_TWEAK})
  endif()
  set(KEYLIBS_RC_VERSION_COMMAS
    "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${tweak}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${KEYLIBS_PACKAGE_TEMPLATES}/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# keylibs_install_library(<target> INCLUDE <header dir>)
function(keylibs_install_library target)
  cmake_parse_arguments(ARG "" "INCLUDE" "" ${ARGN})
  set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${target})
  install(TARGETS ${target} EXPORT ${target}Targets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
  install(DIRECTORY ${ARG_INCLUDE}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development
    FILES_MATCHING PATTERN "*.h")
  install(EXPORT ${target}Targets NAMESPACE ${target}:: DESTINATION ${package_dir} COMPONENT Development)

  set(KEYLIBS_PACKAGE ${target})
  set(config ${CMAKE_CURRENT_BINARY_DIR}/${target}Config.cmake)
  set(config_version ${CMAKE_CURRENT_BINARY_DIR}/${target}ConfigVersion.cmake)
  configure_package_config_file(${KEYLIBS_PACKAGE_TEMPLATES}/PackageConfig.cmake.in ${config}
    INSTALL_DESTINATION ${package_dir})
  write_basic_package_version_file(${config_version}
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${config} ${config_version} DESTINATION ${package_dir} COMPONENT Development)
endfunction()
