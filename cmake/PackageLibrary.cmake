# What keylibs_shared_library adds so that a library can be shipped:
#  - on Windows, a VERSIONINFO resource made from version.rc.in with the
#    project's version (data only, no code);
#  - on Windows, besides the MinGW import library <name>.dll.a, an import
#    library <name>.lib for hosts linked with the MSVC toolchain, made from
#    the .def file with llvm-dlltool;
#  - install rules in two components, Runtime (the DLL or .so) and
#    Development (import libraries, header, CMake package), and a CMake
#    package <name>Config.cmake with <name>ConfigVersion.cmake, so that an
#    outside project can find_package(<name>) and link <name>::<name>.

include(CMakePackageConfigHelpers)

set(KEYLIBS_PRODUCT_NAME "Corvane and Lumedra")
set(KEYLIBS_COPYRIGHT "Copyright (c) 2026 The Corvane and Lumedra authors. MIT licence.")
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

# keylibs_msvc_import_library(<target> <def file>): <target>.lib beside the
# target's <target>.dll.a, rebuilt when the .def file changes and brought up
# to date whenever <target> is built; installed to lib/ (Development). The
# exports are cdecl with plain names, so each gets the symbols _Name and
# __imp__Name and is imported by the name without the underscore.
function(keylibs_msvc_import_library target def_file)
  find_program(KEYLIBS_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 PATHS /usr/lib/llvm-14/bin
    DOC "llvm-dlltool, which makes the MSVC import libraries (<name>.lib)")
  if(NOT KEYLIBS_LLVM_DLLTOOL)
    message(FATAL_ERROR "llvm-dlltool not found: it makes the MSVC import libraries Corvane.lib and "
      "Lumedra.lib. Install Debian's llvm-14 package (scripts/setup.sh does), or set KEYLIBS_LLVM_DLLTOOL.")
  endif()
  get_target_property(dir ${target} ARCHIVE_OUTPUT_DIRECTORY)
  if(NOT dir)
    set(dir ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(lib ${dir}/${target}.lib)
  add_custom_command(OUTPUT ${lib}
    COMMAND ${KEYLIBS_LLVM_DLLTOOL} -m i386 -d ${def_file} -l ${lib}
    DEPENDS ${def_file}
    COMMENT "Generating the MSVC import library ${target}.lib"
    VERBATIM)
  add_custom_target(${target}_msvc_import_library ALL DEPENDS ${lib})
  add_dependencies(${target} ${target}_msvc_import_library)
  set_property(TARGET ${target} PROPERTY KEYLIBS_MSVC_IMPORT_LIBRARY ${lib})
  install(FILES ${lib} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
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
