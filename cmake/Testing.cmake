# Test programs: one program per library, registered as one CTest entry, so
# that the Windows build starts Wine once per program rather than per case.

set(KEYLIBS_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)

function(_keylibs_test_environment test)
  if(CMAKE_CROSSCOMPILING AND WIN32)
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "WINEPREFIX=${KEYLIBS_WINEPREFIX};WINEDEBUG=-all")
  endif()
endfunction()

# keylibs_test_program(<name> SOURCES ... [LINK <targets>] [LIBRARIES <shared libs>])
# LIBRARIES are loaded at run time by the tests; each one's path reaches the
# program as the define <UPPER NAME>_LIBRARY.
function(keylibs_test_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  keylibs_warnings(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest_main)
  if(WIN32)
    target_link_options(${name} PRIVATE -static)
  else()
    target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
  endif()
  foreach(library IN LISTS ARG_LIBRARIES)
    string(TOUPPER ${library} upper)
    if(WIN32)
      # Beside the program, where the loader looks first.
      target_compile_definitions(${name} PRIVATE ${upper}_LIBRARY="$<TARGET_FILE_NAME:${library}>")
    else()
      target_compile_definitions(${name} PRIVATE ${upper}_LIBRARY="$<TARGET_FILE:${library}>")
    endif()
    add_dependencies(${name} ${library})
  endforeach()
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  _keylibs_test_environment(${name})
endfunction()

# keylibs_binary_check(<shared library> <object library>): reads the built
# binary's export and import tables and compares them with the .def file.
function(keylibs_binary_check library module)
  get_target_property(def ${library} KEYLIBS_DEF)
  if(WIN32)
    get_target_property(imports ${library} KEYLIBS_WINDOWS_IMPORTS)
    list(JOIN imports "," imports)
    set(args --format pe --objdump ${CMAKE_OBJDUMP} --imports=${imports}
      --image-version ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  else()
    set(args --format elf --readelf ${CMAKE_READELF} --objdump ${CMAKE_OBJDUMP})
  endif()
  if(KEYLIBS_SANITIZE)
    # The sanitizer runtime adds symbols, dependencies and constructors.
    list(APPEND args --sanitized)
  else()
    list(APPEND args --objects "$<JOIN:$<TARGET_OBJECTS:${module}>,,>")
  endif()
  add_test(NAME ${library}_binary
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/check_binary.py ${args}
      --binary $<TARGET_FILE:${library}> --def ${def})
endfunction()
