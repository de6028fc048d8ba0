# One way to build our shared libraries, so that Corvane and Lumedra keep the
# same export discipline:
#  - the module-definition file is the one list of exports: on Windows it is
#    handed to the linker (names and ordinals), on Linux a version script is
#    made from it, and everything else stays hidden;
#  - no lib prefix on Windows (Corvane.dll), the GCC runtime linked in
#    statically, so the DLL imports only from KERNEL32.dll and msvcrt.dll;
#  - no exceptions, no RTTI, warnings are errors;
#  - a version resource on Windows, an MSVC import library <name>.lib
#    beside <name>.dll.a, install rules and a CMake package
#    (cmake/PackageLibrary.cmake).

include(${CMAKE_CURRENT_LIST_DIR}/PackageLibrary.cmake)

# Compile options for all of our own code (libraries, tests, tools).
function(keylibs_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wcast-qual -Werror)
endfunction()

# keylibs_def_exports(<def file> <out var>): the export names of a .def file.
function(keylibs_def_exports def_file out_var)
  file(STRINGS "${def_file}" lines REGEX "^[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]+@[0-9]+")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]+([A-Za-z_][A-Za-z0-9_]*).*" "\\1" name "${line}")
    list(APPEND names ${name})
  endforeach()
  set(${out_var} ${names} PARENT_SCOPE)
endfunction()

# keylibs_module(<target> SOURCES ...): the library's code as an object
# library, shared by the DLL and by the tests that reach internal routines.
function(keylibs_module target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEFINITIONS" ${ARGN})
  add_library(${target} OBJECT ${ARG_SOURCES})
  keylibs_warnings(${target})
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Per-function stack usage (.su) and the call graph with it (.ci) beside
    # each object file, for tools/stack_check.py.
    target_compile_options(${target} PRIVATE -fstack-usage -fcallgraph-info=su)
  endif()
  target_compile_definitions(${target} PUBLIC ${ARG_DEFINITIONS})
  set_target_properties(${target} PROPERTIES
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# keylibs_shared_library(<name> MODULE <object lib> DEF <file.def> INCLUDE <dir>
#                        [DESCRIPTION <text for the version resource>])
function(keylibs_shared_library name)
  cmake_parse_arguments(ARG "" "MODULE;DEF;INCLUDE;DESCRIPTION" "" ${ARGN})
  if(NOT ARG_DESCRIPTION)
    set(ARG_DESCRIPTION "${name} shared library")
  endif()
  add_library(${name} SHARED $<TARGET_OBJECTS:${ARG_MODULE}>)
  add_library(${name}::${name} ALIAS ${name})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${ARG_INCLUDE}> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
  keylibs_def_exports("${ARG_DEF}" exports)
  set_property(TARGET ${name} PROPERTY KEYLIBS_DEF "${ARG_DEF}")
  if(WIN32)
    target_sources(${name} PRIVATE ${ARG_DEF})
    keylibs_version_resource(${name} "${ARG_DESCRIPTION}")
    set_target_properties(${name} PROPERTIES PREFIX "" IMPORT_PREFIX "" IMPORT_SUFFIX ".dll.a")
    keylibs_msvc_import_library(${name} ${ARG_DEF})
    target_link_options(${name} PRIVATE
      -static-libgcc -static-libstdc++
      -Wl,--no-undefined -Wl,--dynamicbase -Wl,--nxcompat
      $<$<CONFIG:Release,MinSizeRel>:-s>)
  else()
    set(map "${CMAKE_CURRENT_BINARY_DIR}/${name}.map")
    list(JOIN exports ";\n    " globals)
    file(CONFIGURE OUTPUT "${map}" CONTENT "{\n  global:\n    ${globals};\n  local: *;\n};\n")
    set_target_properties(${name} PROPERTIES
      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
      LINK_DEPENDS "${map}")
    target_link_options(${name} PRIVATE
      "-Wl,--version-script=${map}" -Wl,--no-undefined -Wl,--as-needed
      -Wl,--exclude-libs,ALL -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
  endif()
  keylibs_install_library(${name} INCLUDE ${ARG_INCLUDE})
endfunction()
