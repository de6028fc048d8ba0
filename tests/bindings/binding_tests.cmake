# The helpers of tests/bindings: the bindings' tests of the libraries in
# one folder, with the settings of one build_settings.h.

# What the tests expect besides the settings, and the Node.js runner.
set(published ${CMAKE_CURRENT_SOURCE_DIR}/published.txt)
set(run_node ${CMAKE_CURRENT_SOURCE_DIR}/node/run-node.sh)

# corvanelumedra_node_test(<name> <run-node.sh's runtime>... [MODULE <folder>]
#   LIBRARIES <folder> | FOUND_IN <folder>  SETTINGS <folder>):
# the Node.js binding's test, of the build's module unless MODULE names
# another, with the libraries of a folder (LIBRARIES), or with those the
# module finds itself, which must be FOUND_IN's; scratch files in this
# folder's build directory.
function(corvanelumedra_node_test name)
  cmake_parse_arguments(ARG "" "MODULE;LIBRARIES;FOUND_IN;SETTINGS" "" ${ARGN})
  if(NOT ARG_MODULE)
    set(ARG_MODULE ${CorvaneLumedra_BINDINGS_DIR}/node)
  endif()
  if(ARG_LIBRARIES)
    set(libraries --libraries ${ARG_LIBRARIES})
  else()
    set(libraries --found-in ${ARG_FOUND_IN})
  endif()
  add_test(NAME ${name}
    COMMAND ${run_node} ${ARG_UNPARSED_ARGUMENTS} ${CMAKE_CURRENT_SOURCE_DIR}/node/test.js
      --module ${ARG_MODULE} ${libraries}
      --settings ${ARG_SETTINGS}/build_settings.h --published ${published} --version ${CorvaneLumedra_PACKAGE_VERSION}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  # Node.js for Windows waits for its Wine prefix, which one run at a time
  # holds (node/run-node.sh).
  set(timeout 600)
  if(ARG_UNPARSED_ARGUMENTS MATCHES "^linux")
    set(timeout 60)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout})
endfunction()

# corvanelumedra_binding_tests(<suffix> <library folder> <settings folder>):
# the Python, C# and Node.js tests of a Linux build's libraries.
function(corvanelumedra_binding_tests suffix libraries settings)
  set(fixture ${ARGN})
  set(tests "")
  if(CorvaneLumedra_DEBIAN_PYTHON)
    add_test(NAME binding_python${suffix}
      COMMAND ${CorvaneLumedra_DEBIAN_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/python/test_corvanelumedra.py
        --module ${CorvaneLumedra_BINDINGS_DIR}/python --libraries ${libraries}
        --settings ${settings}/build_settings.h --published ${published} --version ${CorvaneLumedra_PYTHON_VERSION})
    list(APPEND tests binding_python${suffix})
  endif()
  if(TARGET binding_csharp_test)
    add_test(NAME binding_csharp${suffix}
      COMMAND ${CorvaneLumedra_MONO} ${CMAKE_CURRENT_BINARY_DIR}/BindingTest.exe --libraries ${libraries}
        --settings ${settings}/build_settings.h --published ${published} --runtime ${CorvaneLumedra_MONO})
    list(APPEND tests binding_csharp${suffix})
  endif()
  if(CorvaneLumedra_NODE)
    corvanelumedra_node_test(binding_node${suffix} linux ${CorvaneLumedra_NODE} LIBRARIES ${libraries}
      SETTINGS ${settings})
    list(APPEND tests binding_node${suffix})
  endif()
  if(tests)
    set_tests_properties(${tests} PROPERTIES TIMEOUT 60)
  endif()
  if(fixture AND tests)
    set_tests_properties(${tests} PROPERTIES FIXTURES_REQUIRED ${fixture})
  endif()
endfunction()
