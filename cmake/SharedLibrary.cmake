# One way to build our shared libraries, so that Corvane and Lumedra keep the
# same export discipline:
#  - the module-definition file is the one list of exports: on Windows it is
#    handed to the linker (names and ordinals), on Linux a version script is
#    made from it, and everything else stays hidden;
#  - no lib prefix on Windows (Corvane.dll), the GCC runtime linked in
#    statically, so the DLL imports only from KERNEL32.dll and msvcrt.dll;
#    with the MSVC toolchain (MSVC or clang-cl) no entry point and no
#    default libraries, so it imports only the C runtime functions our
#    code calls, from ucrtbase.dll;
#  - no exceptions, no RTTI, warnings are errors, each in the spelling of
#    the compiler family (MSVC under if(MSVC), GCC and clang otherwise);
#  - a version resource on Windows, both import libraries (<name>.lib and
#    <name>.dll.a), install rules and a CMake package
#    (cmake/PackageLibrary.cmake).

include(${CMAKE_CURRENT_LIST_DIR}/PackageLibrary.cmake)

if(MSVC)
  # Our code is built without exceptions (/EHs-c-, per target): CMake's
  # default /EHsc would meet it on the same command line.
  string(REPLACE "/EHsc" "" CMAKE_CXX_FLAGS "${CMAKE_CXX_FLAGS}")
endif()

# Compile options for all of our own code (libraries, tests, tools).
function(keylibs_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wcast-qual -Werror)
  endif()
endfunction()

# keylibs_ucrt_import_library(<out var>): the import library ucrtbase.lib
# for the MSVC toolchain's DLLs, made once per build from
# cmake/ucrtbase.def (there is no Visual Studio here to bring one); the
# target keylibs_ucrt brings it up to date.
function(keylibs_ucrt_import_library out_var)
  set(lib ${PROJECT_BINARY_DIR}/crt/ucrtbase.lib)
  if(NOT TARGET keylibs_ucrt)
    keylibs_dlltool_command(${lib} ${PROJECT_SOURCE_DIR}/cmake/ucrtbase.def)
    add_custom_target(keylibs_ucrt DEPENDS ${lib})
  endif()
  set(${out_var} ${lib} PARENT_SCOPE)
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
  if(MSVC)
    # /GS-: the stack cookie needs the C runtime's startup code, which a DLL
    # without an entry point never runs.
    target_compile_options(${target} PRIVATE /EHs-c- /GR- /GS-)
  else()
    target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
  endif()
  if(MINGW)
    # The C runtime's own printf, not MinGW's replacement (only while the
    # sources include no C++ library header, which would set it to 1).
    target_compile_definitions(${target} PRIVATE __USE_MINGW_ANSI_STDIO=0)
  endif()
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
    if(MSVC)
      set_target_properties(${name} PROPERTIES PREFIX "" IMPORT_PREFIX "")
      # No entry point and no default libraries: nothing runs when the DLL
      # loads, and the import table holds the ucrtbase.dll functions that
      # our code calls and nothing else. /Brepro: no time stamp.
      keylibs_ucrt_import_library(ucrt)
      target_link_libraries(${name} PRIVATE ${ucrt})
      add_dependencies(${name} keylibs_ucrt)
      target_link_options(${name} PRIVATE /NOENTRY /NODEFAULTLIB /DYNAMICBASE /NXCOMPAT /Brepro)
    else()
      set_target_properties(${name} PROPERTIES PREFIX "" IMPORT_PREFIX "" IMPORT_SUFFIX ".dll.a")
      target_link_options(${name} PRIVATE
        -static-libgcc -static-libstdc++
        -Wl,--no-undefined -Wl,--dynamicbase -Wl,--nxcompat
        $<$<CONFIG:Release,MinSizeRel>:-s>)
    endif()
    keylibs_import_libraries(${name} ${ARG_DEF})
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
