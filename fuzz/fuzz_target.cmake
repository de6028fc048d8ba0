# The libFuzzer targets' instrumentation and their registration, for
# fuzz/CMakeLists.txt.

# corvanelumedra_fuzz_target(<name> MODULE <object library> MAX_LEN <bytes> [LINK <libraries>])
# Builds fuzz_<name> from fuzz_<name>.cpp of the calling folder, instrumented
# with CorvaneLumedra_FUZZ_SANITIZERS, as a dependency of the target
# fuzz_targets, and registers a bounded run of CorvaneLumedra_FUZZ_SECONDS on
# the committed seeds (corpus/<name>) plus a corpus of its own in the build
# tree, where new inputs go; a crash or a failed check leaves its input in
# the build tree's artifacts/ folder.
set(CorvaneLumedra_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
function(corvanelumedra_fuzz_target name)
  cmake_parse_arguments(ARG "" "MODULE;MAX_LEN" "LINK" ${ARGN})
  set(target fuzz_${name})
  add_executable(${target} ${target}.cpp)
  corvanelumedra_warnings(${target})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer ${CorvaneLumedra_FUZZ_SANITIZERS})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer ${CorvaneLumedra_FUZZ_SANITIZERS})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  # The module's objects, headers and definitions.
  target_link_libraries(${target} PRIVATE ${ARG_MODULE} ${ARG_LINK})
  add_dependencies(fuzz_targets ${target})

  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus/${name})
  set(artifacts ${CMAKE_CURRENT_BINARY_DIR}/artifacts)
  file(MAKE_DIRECTORY ${corpus} ${artifacts})
  add_test(NAME ${target}
    COMMAND ${target} -max_total_time=${CorvaneLumedra_FUZZ_SECONDS} -max_len=${ARG_MAX_LEN} -timeout=10
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=${artifacts}/${name}-
      ${corpus} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  math(EXPR timeout "${CorvaneLumedra_FUZZ_SECONDS} + 300")  # the run, plus building a large corpus at start
  set_tests_properties(${target} PROPERTIES TIMEOUT ${timeout}
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
