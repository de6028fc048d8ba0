# The key scan of tests/lumedra.

# corvanelumedra_key_scan(<test> <file> <image> <mask> [<object file>...]): the
# key is nowhere in the built file or its object files; the key image is.
function(corvanelumedra_key_scan test file image mask)
  list(JOIN ARGN "," objects)
  add_test(NAME ${test}
    COMMAND ${CorvaneLumedra_BINARY_CHECK} key-scan --binary ${file} --image ${image} --mask ${mask} "--objects=${objects}")
endfunction()
