# cmake -D... -P msvc_consumer_test.cmake
# Builds msvc_consumer.c as an MSVC-ABI program (clang for
# i686-pc-windows-msvc, lld-link, no C runtime) against the import libraries
# Corvane.lib and Lumedra.lib of the installed tree PREFIX, checks that it
# imports from exactly the two DLLs and KERNEL32.dll, copies the installed
# DLLs beside it and runs it under Wine.
#
# In: SOURCE, KERNEL32_DEF, PREFIX, WORK_DIR, CLANG, LLD_LINK, DLLTOOL,
#     OBJDUMP, SETTINGS_DIR (the build's build_settings.h), EMULATOR (runs a
#     Windows program).
cmake_minimum_required(VERSION 3.25)

set(MACHINE i386)
include(${CMAKE_CURRENT_LIST_DIR}/msvc_program.cmake)

foreach(library Corvane Lumedra)
  foreach(file lib/${library}.lib bin/${library}.dll)
    if(NOT EXISTS ${PREFIX}/${file})
      message(FATAL_ERROR "${PREFIX}/${file} is not installed")
    endif()
  endforeach()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(program ${WORK_DIR}/msvc_consumer.exe)
get_filename_component(support_dir ${SOURCE} DIRECTORY)
msvc_program(${program} SOURCE ${SOURCE} WORK_DIR ${WORK_DIR} DEFS ${KERNEL32_DEF}
  INCLUDES ${PREFIX}/include ${support_dir}/../support ${SETTINGS_DIR}
  LIBRARIES ${PREFIX}/lib/Corvane.lib ${PREFIX}/lib/Lumedra.lib)

run("reading the import table" ${OBJDUMP} -p ${program})
string(REGEX MATCHALL "DLL Name: [^\n]+" linked "${output}")
list(SORT linked)
set(expected "DLL Name: Corvane.dll" "DLL Name: KERNEL32.dll" "DLL Name: Lumedra.dll")
if(NOT linked STREQUAL expected)
  message(FATAL_ERROR "${program} imports from '${linked}', expected '${expected}'")
endif()

file(COPY ${PREFIX}/bin/Corvane.dll ${PREFIX}/bin/Lumedra.dll DESTINATION ${WORK_DIR})
execute_process(COMMAND ${EMULATOR} ${program} WORKING_DIRECTORY ${WORK_DIR}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0 OR NOT out MATCHES "msvc_consumer: [1-9][0-9]* passed, 0 failed")
  message(FATAL_ERROR "the MSVC-linked consumer's checks failed (exit status ${rc})")
endif()
