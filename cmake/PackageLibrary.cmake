# What corvanelumedra_shared_library adds so that a library can be shipped:
#  - on Windows, a VERSIONINFO resource made from version.rc.in with the
#    project's version (data only, no code);
#  - on Windows, both import libraries: <name>.lib for hosts linked with
#    the MSVC toolchain and <name>.dll.a for MinGW, one from the linker and
#    the other from the .def file with llvm-dlltool;
#  - install rules in two components, Runtime (the DLL or .so) and
#    Development (import libraries, header, CMake package), and a CMake
#    package <name>Config.cmake with <name>ConfigVersion.cmake, so that an
#    outside project can find_package(<name>) and link <name>::<name>.

include(CMakePackageConfigHelpers)

set(CorvaneLumedra_PRODUCT_NAME "Corvane and Lumedra")
set(CorvaneLumedra_COPYRIGHT "Copyright (c) 2026 The Corvane and Lumedra authors. MIT licence.")
set(CorvaneLumedra_PACKAGE_TEMPLATES ${CMAKE_CURRENT_LIST_DIR}/templates)
# A build with the published key says so in its version resource
# (VS_FF_SPECIALBUILD and this SpecialBuild text), so that a DLL copied out
# of its archive still tells; a release build has neither.
set(CorvaneLumedra_DEMO_SPECIAL_BUILD "Demonstration build: its key is published, not for real use")

# corvanelumedra_write_file(<file> <text>): <file> holds <text>, as it is
# (no @NAME@ or ${NAME} replaced), touched only when that changes it.
function(corvanelumedra_write_file file text)
  file(WRITE ${file}.new "${text}")
  file(COPY_FILE ${file}.new ${file} ONLY_IF_DIFFERENT)
  file(REMOVE ${file}.new)
endfunction()

# corvanelumedra_version_resource(<target> <description>)
function(corvanelumedra_version_resource target description)
  set(CorvaneLumedra_RC_NAME ${target})
  set(CorvaneLumedra_RC_FILE_NAME ${target}.dll)
  set(CorvaneLumedra_RC_DESCRIPTION "${description}")
  set(tweak 0)
  if(NOT "${PROJECT_VERSION_TWEAK}" STREQUAL "")
    set(tweak ${PROJECT_VERSION_TWEAK})
  endif()
  set(CorvaneLumedra_RC_VERSION_COMMAS
    "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${tweak}")
  set(CorvaneLumedra_RC_FILE_FLAGS 0)
  set(CorvaneLumedra_RC_SPECIAL_BUILD "")
  if(CorvaneLumedra_DEMO_KEY)
    set(CorvaneLumedra_RC_FILE_FLAGS VS_FF_SPECIALBUILD)
    set(CorvaneLumedra_RC_SPECIAL_BUILD "\n      VALUE \"SpecialBuild\", \"${CorvaneLumedra_DEMO_SPECIAL_BUILD}\"")
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${CorvaneLumedra_PACKAGE_TEMPLATES}/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# corvanelumedra_dlltool_command(<output> <def file> [KILL_AT]): a custom
# command that makes the import library <output> from a .def file with
# llvm-dlltool, for this build's machine (CorvaneLumedra_DLLTOOL_MACHINE,
# cmake/Machine.cmake). KILL_AT: the .def names carry the __stdcall @n,
# which the imported names do not.
function(corvanelumedra_dlltool_command output def_file)
  cmake_parse_arguments(ARG "KILL_AT" "" "" ${ARGN})
  corvanelumedra_llvm_tool(CorvaneLumedra_LLVM_DLLTOOL llvm-dlltool "which makes import libraries from .def files")
  set(kill_at "")
  if(ARG_KILL_AT)
    set(kill_at -k)
  endif()
  get_filename_component(name ${output} NAME)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CorvaneLumedra_LLVM_DLLTOOL} -m ${CorvaneLumedra_DLLTOOL_MACHINE} ${kill_at} -d ${def_file} -l ${output}
    DEPENDS ${def_file}
    COMMENT "Generating the import library ${name}"
    VERBATIM)
endfunction()

# corvanelumedra_import_libraries(<target> <def file>): both import libraries of a
# DLL, <target>.lib for the MSVC toolchain and <target>.dll.a for MinGW. The
# build's own linker makes the one of its family; the other is made from the
# .def file with llvm-dlltool beside it, brought up to date whenever <target>
# is built, and installed to lib/ (Development). The .def file is installed
# there too, for hosts that make an import library with their own tools. The
# exports are cdecl with plain names: on x86 each gets the symbols _Name and
# __imp__Name and is imported by the name without the underscore. The
# properties CorvaneLumedra_MSVC_IMPORT_LIBRARY, CorvaneLumedra_GNU_IMPORT_LIBRARY
# and CorvaneLumedra_DEF_FILE name the files.
function(corvanelumedra_import_libraries target def_file)
  get_target_property(dir ${target} ARCHIVE_OUTPUT_DIRECTORY)
  if(NOT dir)
    set(dir ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set_target_properties(${target} PROPERTIES
    CorvaneLumedra_MSVC_IMPORT_LIBRARY ${dir}/${target}.lib CorvaneLumedra_GNU_IMPORT_LIBRARY ${dir}/${target}.dll.a
    CorvaneLumedra_DEF_FILE ${def_file})
  if(MSVC)
    set(made ${dir}/${target}.dll.a)
  else()
    set(made ${dir}/${target}.lib)
  endif()
  corvanelumedra_dlltool_command(${made} ${def_file})
  add_custom_target(${target}_other_import_library ALL DEPENDS ${made})
  add_dependencies(${target} ${target}_other_import_library)
  install(FILES ${made} ${def_file} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
endfunction()

# corvanelumedra_install_library(<target> INCLUDE <header dir>)
function(corvanelumedra_install_library target)
  cmake_parse_arguments(ARG "" "INCLUDE" "" ${ARGN})
  set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${target})
  install(TARGETS ${target} EXPORT ${target}Targets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
  install(DIRECTORY ${ARG_INCLUDE}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development
    FILES_MATCHING PATTERN "*.h")
  install(EXPORT ${target}Targets NAMESPACE ${target}:: DESTINATION ${package_dir} COMPONENT Development)

  set(CorvaneLumedra_PACKAGE ${target})
  if(WIN32)
    set(CorvaneLumedra_PACKAGE_WINDOWS ON)
  else()
    set(CorvaneLumedra_PACKAGE_WINDOWS OFF)
  endif()
  set(config ${CMAKE_CURRENT_BINARY_DIR}/${target}Config.cmake)
  set(config_version ${CMAKE_CURRENT_BINARY_DIR}/${target}ConfigVersion.cmake)
  configure_package_config_file(${CorvaneLumedra_PACKAGE_TEMPLATES}/PackageConfig.cmake.in ${config}
    INSTALL_DESTINATION ${package_dir} PATH_VARS CMAKE_INSTALL_LIBDIR)
  write_basic_package_version_file(${config_version}
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${config} ${config_version} DESTINATION ${package_dir} COMPONENT Development)
endfunction()
