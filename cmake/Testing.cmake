# What the tests share: the test programs, one program per library and each
# registered as one CTest entry, so that the Windows build starts Wine once
# per program rather than per case; and the binary checks.

# Every test program, for a build that makes only them (the MinGW build of
# the test programs beside an MSVC-style build, tests/CMakeLists.txt).
add_custom_target(corvanelumedra_test_programs)

# corvanelumedra_test_program(<name> SOURCES ... [LINK <targets>] [LIBRARIES <shared libs>]
#                      [DEFINITIONS <NAME=value>...])
# LIBRARIES are loaded at run time by the tests; each one's path reaches the
# program as the define <UPPER NAME>_LIBRARY. With CorvaneLumedra_TEST_LIBRARY_DIR
# set, they are the DLLs of another build in that folder, built against the
# C runtime named by CorvaneLumedra_TEST_LIBRARY_CRT (define CORVANELUMEDRA_LIBRARY_CRT).
# In an MSVC-style build the program comes from the MinGW build of the test
# programs (CorvaneLumedra_TEST_PROGRAMS_DIR); only the test is registered here,
# and nothing where there is no such build (ARM64).
function(corvanelumedra_test_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;LIBRARIES;DEFINITIONS" ${ARGN})
  if(MSVC)
    if(NOT CorvaneLumedra_TEST_PROGRAMS_DIR)
      # No MinGW-w64 build of the test programs for this machine (ARM64).
      return()
    endif()
    add_test(NAME ${name}
      COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${CorvaneLumedra_TEST_PROGRAMS_DIR}/${name}.exe --gtest_color=no)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  add_dependencies(corvanelumedra_test_programs ${name})
  corvanelumedra_warnings(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  if(WIN32)
    target_link_options(${name} PRIVATE -static)
  else()
    target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
  endif()
  if(CorvaneLumedra_TEST_LIBRARY_CRT)
    target_compile_definitions(${name} PRIVATE CORVANELUMEDRA_LIBRARY_CRT="${CorvaneLumedra_TEST_LIBRARY_CRT}")
  endif()
  foreach(library IN LISTS ARG_LIBRARIES)
    string(TOUPPER ${library} upper)
    if(CorvaneLumedra_TEST_LIBRARY_DIR)
      target_compile_definitions(${name} PRIVATE ${upper}_LIBRARY="${CorvaneLumedra_TEST_LIBRARY_DIR}/${library}.dll")
      continue()
    elseif(WIN32)
      # Beside the program, where the loader looks first.
      target_compile_definitions(${name} PRIVATE ${upper}_LIBRARY="$<TARGET_FILE_NAME:${library}>")
    else()
      target_compile_definitions(${name} PRIVATE ${upper}_LIBRARY="$<TARGET_FILE:${library}>")
    endif()
    add_dependencies(${name} ${library})
  endforeach()
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
endfunction()

# The one tool for the checks that read built binaries (subcommands exports,
# objects, key-scan, archive, import-library, version-resource, stack, pdb,
# hardening). What a binary must hold comes from the build: the exports
# from the library's CorvaneLumedra_EXPORTS property, which
# corvanelumedra_shared_library reads from the .def, its imports and
# hardening from its other properties, the machine from cmake/Machine.cmake.
# It reads PE images with pefile.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(CorvaneLumedra_BINARY_CHECK ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/binary_check.py)
if(WIN32)
  execute_process(COMMAND ${Python3_EXECUTABLE} -c "import pefile" RESULT_VARIABLE no_pefile OUTPUT_QUIET ERROR_QUIET)
  if(no_pefile)
    message(FATAL_ERROR "${Python3_EXECUTABLE} cannot import pefile, which the binary checks read the DLLs with: "
      "install Debian's python3-pefile (scripts/setup.sh does) or set Python3_EXECUTABLE to a Python that has it.")
  endif()
endif()

# corvanelumedra_exports_arg(<out var> <shared library>): --exports Name=ordinal,...
# of the library, for the binary checks.
function(corvanelumedra_exports_arg out_var library)
  set(${out_var} "--exports=$<JOIN:$<TARGET_PROPERTY:${library},CorvaneLumedra_EXPORTS>,,>" PARENT_SCOPE)
endfunction()

# corvanelumedra_binary_check(<shared library> <object library>): the built
# library's export and import tables and header (<library>_binary), nothing
# in its object files that runs at load (<library>_objects) and, on Windows,
# its hardening (<library>_hardening) and, in the MSVC-style builds, its
# .pdb (<library>_pdb).
function(corvanelumedra_binary_check library module)
  corvanelumedra_exports_arg(exports ${library})
  if(WIN32)
    get_property(imports TARGET ${library} PROPERTY CorvaneLumedra_WINDOWS_IMPORTS)
    get_target_property(crt ${library} CorvaneLumedra_WINDOWS_CRT)
    list(JOIN imports "," imports)
    set(args --format pe --machine ${CorvaneLumedra_COFF_MACHINE} --magic ${CorvaneLumedra_PE_MAGIC} --crt ${crt}
      --imports=${imports} --image-version ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  else()
    set(args --format elf --readelf ${CMAKE_READELF})
  endif()
  if(CorvaneLumedra_SANITIZE)
    # The sanitizer runtime adds symbols, dependencies and constructors.
    list(APPEND args --sanitized)
  else()
    add_test(NAME ${library}_objects
      COMMAND ${CorvaneLumedra_BINARY_CHECK} objects --objdump ${CMAKE_OBJDUMP}
        --objects "$<JOIN:$<TARGET_OBJECTS:${module}>,,>")
  endif()
  add_test(NAME ${library}_binary
    COMMAND ${CorvaneLumedra_BINARY_CHECK} exports ${args} --binary $<TARGET_FILE:${library}> ${exports})
  if(MSVC)
    # The .pdb beside the DLL: named by file name alone, matching, and free
    # of this build's paths.
    corvanelumedra_llvm_tool(CorvaneLumedra_LLVM_PDBUTIL llvm-pdbutil "which reads the .pdb files")
    add_test(NAME ${library}_pdb
      COMMAND ${CorvaneLumedra_BINARY_CHECK} pdb --binary $<TARGET_FILE:${library}> --pdb $<TARGET_PDB_FILE:${library}>
        --pdbutil ${CorvaneLumedra_LLVM_PDBUTIL}
        --no-path ${PROJECT_SOURCE_DIR},${PROJECT_BINARY_DIR} --source-root ${CorvaneLumedra_PDB_SOURCE_ROOT}
        --source-dir ${PROJECT_SOURCE_DIR} --compiled windows/load_config.c "--source-link=${CorvaneLumedra_SOURCE_LINK}")
  endif()
  if(MINGW)
    # The .debug file finds the sources from the checkout, and names
    # neither the checkout's path nor the build's.
    add_test(NAME ${library}_debug_sources
      COMMAND ${CorvaneLumedra_BINARY_CHECK} debug-sources --debug $<TARGET_FILE:${library}>.debug
        --nm ${CMAKE_NM} --addr2line ${CMAKE_ADDR2LINE} ${exports} --source-dir ${PROJECT_SOURCE_DIR}
        --no-path ${PROJECT_SOURCE_DIR},${PROJECT_BINARY_DIR})
  endif()
  if(WIN32)
    # The hardening that the library's link gives (its CorvaneLumedra_HARDENING).
    corvanelumedra_llvm_tool(CorvaneLumedra_LLVM_OBJDUMP llvm-objdump "which disassembles exports without unwind data")
    add_test(NAME ${library}_windows_version
      COMMAND ${CorvaneLumedra_BINARY_CHECK} windows-version
        --binary $<TARGET_FILE:${library}> --version ${CorvaneLumedra_WINDOWS_MIN_VERSION})
    get_target_property(hardening ${library} CorvaneLumedra_HARDENING)
    add_test(NAME ${library}_hardening
      COMMAND ${CorvaneLumedra_BINARY_CHECK} hardening ${hardening} --objdump ${CorvaneLumedra_LLVM_OBJDUMP}
        --binary $<TARGET_FILE:${library}> ${exports})
  endif()
endfunction()

# corvanelumedra_key_scan(<test> <file> <image> <mask> [<object file>...]): the
# key is nowhere in the built file or its object files; the key image is.
function(corvanelumedra_key_scan test file image mask)
  list(JOIN ARGN "," objects)
  add_test(NAME ${test}
    COMMAND ${CorvaneLumedra_BINARY_CHECK} key-scan --binary ${file} --image ${image} --mask ${mask} "--objects=${objects}")
endfunction()

# The tree that the package_install fixture (tests/package) installs the
# libraries into, for the tests that build hosts against it.
set(CorvaneLumedra_TEST_INSTALL_PREFIX ${PROJECT_BINARY_DIR}/consumer-install)

# corvanelumedra_installed_tree_test(<name> <script> <-D argument>...): a test
# run by a CMake script on the tree that package_install installs. Besides its
# own arguments the script gets that tree (PREFIX), the directory of the
# libraries' build_settings.h (SETTINGS_DIR), the PE reader (OBJDUMP) and
# the way to run a program of this build (EMULATOR, <build>/emulator).
function(corvanelumedra_installed_tree_test name script)
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} ${ARGN} -DPREFIX=${CorvaneLumedra_TEST_INSTALL_PREFIX}
      -DSETTINGS_DIR=${CorvaneLumedra_SETTINGS_DIR} -DOBJDUMP=${CMAKE_OBJDUMP} -DEMULATOR=${CorvaneLumedra_EMULATOR}
      -P ${script})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED package_installed)
endfunction()

# corvanelumedra_settings_test(<name> [TREE <dir>] [FRESH] [ENV <NAME=value>...]
#                              [SET <NAME=value>...] [UNSET <NAME>...] EXPECT <text>... [REJECT <text>])
# A configure of the whole project (configure only, nothing built) in
# <dir> (<name> unless given, then always fresh) below the calling folder's
# build directory, with none of the settings inherited from the environment
# of the test run. Passes when the configure output holds each EXPECT text
# (white space may be a line break, as cmake wraps its messages) and no
# REJECT text. The output ends with the #define lines of the settings header
# that the configure wrote (tests/settings/configure_tree.cmake).
function(corvanelumedra_settings_test name)
  cmake_parse_arguments(ARG "FRESH" "TREE;REJECT" "ENV;SET;UNSET;EXPECT" ${ARGN})
  if(NOT ARG_TREE)
    set(ARG_TREE ${name})
    set(ARG_FRESH ON)
  endif()
  # None of the settings (cmake/BuildSettings.cmake) from the test run's
  # environment.
  get_property(unset GLOBAL PROPERTY CorvaneLumedra_SETTINGS)
  list(TRANSFORM unset PREPEND --unset=)
  set(args "")
  if(ARG_FRESH)
    list(APPEND args --fresh)
  endif()
  foreach(setting IN LISTS ARG_SET)
    list(APPEND args -D${setting})
  endforeach()
  foreach(setting IN LISTS ARG_UNSET)
    list(APPEND args -U ${setting})
  endforeach()
  list(JOIN args "|" args)
  add_test(NAME settings_${name}
    COMMAND ${CMAKE_COMMAND} -E env ${unset} ${ARG_ENV}
      ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DTREE=${CMAKE_CURRENT_BINARY_DIR}/${ARG_TREE}
      -DGENERATOR=${CMAKE_GENERATOR} "-DARGS=${args}" -P ${PROJECT_SOURCE_DIR}/tests/settings/configure_tree.cmake)
  set(patterns "")
  foreach(text IN LISTS ARG_EXPECT)
    string(REGEX REPLACE "([][.*+?^$()|\\\\])" "\\\\\\1" pattern "${text}")
    string(REPLACE " " "[ \n]+" pattern "${pattern}")
    list(APPEND patterns "${pattern}")
  endforeach()
  # All the texts at once: in the order given, anywhere in the output ("."
  # takes a line break too; "(.|\n)*" would backtrack exponentially).
  list(JOIN patterns ".*" pattern)
  set_tests_properties(settings_${name} PROPERTIES PASS_REGULAR_EXPRESSION "${pattern}")
  if(ARG_REJECT)
    set_tests_properties(settings_${name} PROPERTIES FAIL_REGULAR_EXPRESSION "${ARG_REJECT}")
  endif()
endfunction()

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
endfunction()

# corvanelumedra_stack_fixture(<object library> <function suffix> <regular expression>):
# the stack check itself on the function fixture_<suffix> of the object
# library, whose output must match the expression (the one fault that
# function has, or its pass).
function(corvanelumedra_stack_fixture objects name expected)
  add_test(NAME stack_check_sees_${name}
    COMMAND ${CorvaneLumedra_BINARY_CHECK} stack --limit ${CorvaneLumedra_STACK_LIMIT}
      --objects "$<TARGET_OBJECTS:${objects}>" --exports fixture_${name})
  set_tests_properties(stack_check_sees_${name} PROPERTIES PASS_REGULAR_EXPRESSION "${expected}")
endfunction()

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
