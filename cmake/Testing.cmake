# What the tests share: the test programs, one program per library and each
# registered as one CTest entry, so that the Windows build starts Wine once
# per program rather than per case; and the binary checks.

# Every test program, for a build that makes only them (the MinGW build of
# the test programs beside an MSVC-style build, tests/CMakeLists.txt).
if(NOT TARGET corvanelumedra_test_programs)
  add_custom_target(corvanelumedra_test_programs)
endif()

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
# corvanelumedra_shared_library reads from the .def.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(CorvaneLumedra_BINARY_CHECK ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/binary_check.py)

# The machine of a Windows build (CorvaneLumedra_WINDOWS_ARCH,
# CorvaneLumedra_PE_MACHINE) comes from cmake/SharedLibrary.cmake.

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
    set(args --format pe --machine ${CorvaneLumedra_PE_MACHINE} --objdump ${CMAKE_OBJDUMP} --crt ${crt}
      --imports=${imports} --image-version ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
    if(CorvaneLumedra_PE_MACHINE STREQUAL "arm64")
      # GNU objdump reads an ARM64 DLL only in part; ARM64 Windows needs
      # unwind data for every function (.pdata).
      corvanelumedra_llvm_tool(CorvaneLumedra_LLVM_READOBJ llvm-readobj "which reads ARM64 DLLs for the binary checks")
      list(APPEND args --readobj ${CorvaneLumedra_LLVM_READOBJ} --unwind)
    endif()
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
    corvanelumedra_llvm_tool(CorvaneLumedra_LLVM_READOBJ llvm-readobj "which reads the DLLs' debug directories")
    corvanelumedra_llvm_tool(CorvaneLumedra_LLVM_PDBUTIL llvm-pdbutil "which reads the .pdb files")
    add_test(NAME ${library}_pdb
      COMMAND ${CorvaneLumedra_BINARY_CHECK} pdb --binary $<TARGET_FILE:${library}> --pdb $<TARGET_PDB_FILE:${library}>
        --readobj ${CorvaneLumedra_LLVM_READOBJ} --pdbutil ${CorvaneLumedra_LLVM_PDBUTIL}
        --no-path ${PROJECT_SOURCE_DIR},${PROJECT_BINARY_DIR})
  endif()
  if(WIN32)
    # The hardening that the preset's row of the table in the tool asks for.
    corvanelumedra_llvm_tool(CorvaneLumedra_LLVM_READOBJ llvm-readobj "which reads the DLLs' PE fields")
    corvanelumedra_llvm_tool(CorvaneLumedra_LLVM_OBJDUMP llvm-objdump "which disassembles exports without unwind data")
    add_test(NAME ${library}_hardening
      COMMAND ${CorvaneLumedra_BINARY_CHECK} hardening --readobj ${CorvaneLumedra_LLVM_READOBJ}
        --objdump ${CorvaneLumedra_LLVM_OBJDUMP}
        --system ${CorvaneLumedra_PACKAGE_SYSTEM} --binary $<TARGET_FILE:${library}> ${exports})
  endif()
endfunction()
