# The key scan of tests/lumedra.

# corvanelumedra_key_scan(<test> <file> <settings dir> [<object file>...]): the
# key is nowhere in the built file or its object files; the key image is. The
# scan reads the image and mask from the build_settings.h in <settings dir>,
# so that neither stands on its command line or in the test log.
function(corvanelumedra_key_scan test file settings)
  list(JOIN ARGN "," objects)
  add_test(NAME ${test}
    COMMAND ${CorvaneLumedra_BINARY_CHECK} key-scan --binary ${file} --settings ${settings}/build_settings.h
      "--objects=${objects}")
  set_tests_properties(${test} PROPERTIES TIMEOUT 60)
endfunction()
