# The stack check of tests/memory and the check's own fixtures.

# corvanelumedra_stack_check(<shared library> <object library>): the depth of
# every export of the library, at most CorvaneLumedra_STACK_LIMIT bytes, from
# GCC's per-function reports (-fstack-usage -fcallgraph-info=su) of the
# module's objects and, on Windows, the load config's (the stack check's
# failure routine).
function(corvanelumedra_stack_check library module)
  corvanelumedra_exports_arg(exports ${library})
  set(objects $<TARGET_OBJECTS:${module}>)
  if(WIN32)
    list(APPEND objects $<TARGET_OBJECTS:corvanelumedra_load_config>)
  endif()
  add_test(NAME ${library}_stack
    COMMAND ${CorvaneLumedra_BINARY_CHECK} stack --limit ${CorvaneLumedra_STACK_LIMIT}
      --objects "$<JOIN:${objects},,>" ${exports})
  set_tests_properties(${library}_stack PROPERTIES TIMEOUT 60)
endfunction()

# corvanelumedra_stack_fixture(<object library> <function suffix> <regular expression>):
# the stack check itself on the function fixture_<suffix> of the object
# library, whose output must match the expression (the one fault that
# function has, or its pass).
function(corvanelumedra_stack_fixture objects name expected)
  add_test(NAME stack_check_sees_${name}
    COMMAND ${CorvaneLumedra_BINARY_CHECK} stack --limit ${CorvaneLumedra_STACK_LIMIT}
      --objects "$<TARGET_OBJECTS:${objects}>" --exports fixture_${name})
  set_tests_properties(stack_check_sees_${name} PROPERTIES PASS_REGULAR_EXPRESSION "${expected}" TIMEOUT 60)
endfunction()
