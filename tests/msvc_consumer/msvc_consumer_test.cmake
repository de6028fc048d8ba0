# cmake -D... -P msvc_consumer_test.cmake
# Builds msvc_consumer.c as an MSVC-ABI program for the machine (i386 or arm64:
# clang for i686- or aarch64-pc-windows-msvc, lld-link, no C runtime)
# against the import libraries Corvane.lib and Lumedra.lib of the installed
# tree PREFIX (or LIB_DIR), checks that it imports from exactly the two DLLs
# and KERNEL32.dll, copies the installed DLLs beside it and runs it under
# Wine (EMULATOR; for ARM64, arm64 Wine in an arm64 Debian root).
#
# In: SOURCE, KERNEL32_DEF, PREFIX, WORK_DIR, CLANG, LLD_LINK, DLLTOOL,
#     READOBJ, MSVC_TARGET, DLLTOOL_MACHINE, DECORATION (msvc_program.cmake),
#     SETTINGS_DIR (the build's build_settings.h),
#     EMULATOR (runs a Windows program). LIB_DIR: where Corvane.lib and
#     Lumedra.lib are, if not in PREFIX/lib (import libraries made from the
#     shipped .def files). ARCHIVE_PREFIX: the unpacked release zip, taken
#     for PREFIX.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../support/msvc_program.cmake)

if(ARCHIVE_PREFIX)
  set(PREFIX ${ARCHIVE_PREFIX})
endif()
if(NOT LIB_DIR)
  set(LIB_DIR ${PREFIX}/lib)
endif()
foreach(library Corvane Lumedra)
  foreach(file ${LIB_DIR}/${library}.lib ${PREFIX}/bin/${library}.dll)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "${file} is not there")
    endif()
  endforeach()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(program ${WORK_DIR}/msvc_consumer.exe)
get_filename_component(support_dir ${SOURCE} DIRECTORY)
msvc_program(${program} SOURCE ${SOURCE} WORK_DIR ${WORK_DIR} DEFS ${KERNEL32_DEF}
  INCLUDES ${PREFIX}/include ${support_dir}/../support ${SETTINGS_DIR}
  LIBRARIES ${LIB_DIR}/Corvane.lib ${LIB_DIR}/Lumedra.lib)

run("reading the import table" ${READOBJ} --coff-imports ${program})
string(REGEX MATCHALL "Import {\n  Name: [^\n]+" linked "${output}")
string(REGEX REPLACE "Import {\n  Name: " "" linked "${linked}")
list(SORT linked)
set(expected Corvane.dll KERNEL32.dll Lumedra.dll)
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
