# What the tests of several folders share: the test programs, one program
# per library and each registered as one CTest entry, so that the Windows
# build starts Wine once per program rather than per case; the binary
# checks; and the installed tree that hosts are built against. A helper of
# one folder lives in that folder.

# Every test has a TIMEOUT a few times its usual time on the slowest preset,
# and no less than a minute, so that a test that hangs fails in minutes
# rather than holding the run (the test presets' default, CMakePresets.json,
# is only the backstop). The test programs: a run under Wine takes up to
# about 20 s.
set(CorvaneLumedra_TEST_PROGRAM_TIMEOUT 180)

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
    set_tests_properties(${name} PROPERTIES TIMEOUT ${CorvaneLumedra_TEST_PROGRAM_TIMEOUT})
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
  set_tests_properties(${name} PROPERTIES TIMEOUT ${CorvaneLumedra_TEST_PROGRAM_TIMEOUT})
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
# .pdb (<library>_pdb). Each check's subcommand and options, without the
# file it reads, stay on the library as CorvaneLumedra_CHECK_<EXPORTS,
# OBJECTS, HARDENING, WINDOWS_VERSION, PDB, DEBUG_SOURCES>, for the test
# that runs the same checks on files made wrong (tests/tools).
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
    set(check objects --objdump ${CMAKE_OBJDUMP})
    set_property(TARGET ${library} PROPERTY CorvaneLumedra_CHECK_OBJECTS ${check})
    add_test(NAME ${library}_objects
      COMMAND ${CorvaneLumedra_BINARY_CHECK} ${check} --objects "$<JOIN:$<TARGET_OBJECTS:${module}>,,>")
  endif()
  set(check exports ${args} ${exports})
  set_property(TARGET ${library} PROPERTY CorvaneLumedra_CHECK_EXPORTS ${check})
  add_test(NAME ${library}_binary COMMAND ${CorvaneLumedra_BINARY_CHECK} ${check} --binary $<TARGET_FILE:${library}>)
  if(MSVC)
    # The .pdb beside the DLL: named by file name alone, matching, and free
    # of this build's paths.
    corvanelumedra_llvm_tool(CorvaneLumedra_LLVM_PDBUTIL llvm-pdbutil "which reads the .pdb files")
    set(check pdb --pdbutil ${CorvaneLumedra_LLVM_PDBUTIL}
      --no-path ${PROJECT_SOURCE_DIR},${PROJECT_BINARY_DIR} --source-root ${CorvaneLumedra_PDB_SOURCE_ROOT}
      --source-dir ${PROJECT_SOURCE_DIR} --compiled windows/load_config.c "--source-link=${CorvaneLumedra_SOURCE_LINK}")
    set_property(TARGET ${library} PROPERTY CorvaneLumedra_CHECK_PDB ${check})
    add_test(NAME ${library}_pdb
      COMMAND ${CorvaneLumedra_BINARY_CHECK} ${check} --binary $<TARGET_FILE:${library}> --pdb $<TARGET_PDB_FILE:${library}>)
  endif()
  if(MINGW)
    # The .debug file finds the sources from the checkout, and names
    # neither the checkout's path nor the build's.
    set(check debug-sources --nm ${CMAKE_NM} --addr2line ${CMAKE_ADDR2LINE} ${exports} --source-dir ${PROJECT_SOURCE_DIR}
      --no-path ${PROJECT_SOURCE_DIR},${PROJECT_BINARY_DIR})
    set_property(TARGET ${library} PROPERTY CorvaneLumedra_CHECK_DEBUG_SOURCES ${check})
    add_test(NAME ${library}_debug_sources
      COMMAND ${CorvaneLumedra_BINARY_CHECK} ${check} --debug $<TARGET_FILE:${library}>.debug)
  endif()
  if(WIN32)
    # The hardening that the library's link gives (its CorvaneLumedra_HARDENING).
    corvanelumedra_llvm_tool(CorvaneLumedra_LLVM_OBJDUMP llvm-objdump "which disassembles exports without unwind data")
    set(check windows-version --version ${CorvaneLumedra_WINDOWS_MIN_VERSION})
    set_property(TARGET ${library} PROPERTY CorvaneLumedra_CHECK_WINDOWS_VERSION ${check})
    add_test(NAME ${library}_windows_version
      COMMAND ${CorvaneLumedra_BINARY_CHECK} ${check} --binary $<TARGET_FILE:${library}>)
    get_target_property(hardening ${library} CorvaneLumedra_HARDENING)
    set(check hardening ${hardening} --objdump ${CorvaneLumedra_LLVM_OBJDUMP} ${exports})
    set_property(TARGET ${library} PROPERTY CorvaneLumedra_CHECK_HARDENING ${check})
    add_test(NAME ${library}_hardening COMMAND ${CorvaneLumedra_BINARY_CHECK} ${check} --binary $<TARGET_FILE:${library}>)
  endif()
  # Each reads one file in well under a second.
  foreach(kind objects binary pdb debug_sources windows_version hardening)
    if(TEST ${library}_${kind})
      set_tests_properties(${library}_${kind} PROPERTIES TIMEOUT 60)
    endif()
  endforeach()
endfunction()

# The tree that the package_install fixture (tests/cmake_package)
# installs the libraries into, for the tests that build hosts against it.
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
  # They build a host and run it (under Wine, or emulated arm64 Wine).
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED package_installed TIMEOUT 300)
endfunction()

# corvanelumedra_rule_fixtures(<name> [WORK <folder>] [TIMEOUT <seconds>]
#   [FIXTURES_REQUIRED <fixture>] [CHECKS <kind> <variable>...] [ARGS <argument>...]):
# the test that each rule of a check fails on a copy of the checked file made
# wrong in that rule's way (tests/tools/rule_fixtures.py), run with the very
# options of the real check: each CHECKS pair gives the check's subcommand
# and options, the list in <variable>, as --<kind>-check=<a|b|...>; ARGS name
# the good files. Scratch files in WORK, <this directory's build>/fixtures.
function(corvanelumedra_rule_fixtures name)
  cmake_parse_arguments(ARG "" "WORK;TIMEOUT;FIXTURES_REQUIRED" "CHECKS;ARGS" ${ARGN})
  if(NOT ARG_WORK)
    set(ARG_WORK ${CMAKE_CURRENT_BINARY_DIR}/fixtures)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  set(checks "")
  while(ARG_CHECKS)
    list(POP_FRONT ARG_CHECKS kind variable)
    list(JOIN ${variable} "|" options)
    list(APPEND checks "--${kind}-check=${options}")
  endwhile()
  list(JOIN CorvaneLumedra_BINARY_CHECK "|" check)
  add_test(NAME ${name}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/tools/rule_fixtures.py --check ${check}
      --work ${ARG_WORK} ${ARG_ARGS} ${checks})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  if(ARG_FIXTURES_REQUIRED)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${ARG_FIXTURES_REQUIRED})
  endif()
endfunction()
