# cmake -D... -P hardening_test.cmake
# Builds hardening_host.c for the machine (tests/support/msvc_program.cmake),
# copies the DLLs beside it and runs it under the emulator: "cookies" in
# three processes (each DLL's cookie differs from the default and from one
# process to the next), then "check" (the stack overrun ends its process with 0xC0000409;
# on 64-bit machines __try/__except catches faults inside Part1 and Part2).
#
# In: SOURCE, DEFS (the system DLLs' .def files), INCLUDE (the folders of
#     the public headers, tests/support and build_settings.h), WORK_DIR,
#     DLLS, CLANG, LLD_LINK, DLLTOOL, EMULATOR, and the machine's
#     MSVC_TARGET, DLLTOOL_MACHINE and DECORATION (msvc_program.cmake).
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../support/msvc_program.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(program ${WORK_DIR}/hardening_host.exe)
string(REPLACE "," ";" DEFS "${DEFS}")
string(REPLACE "," ";" DLLS "${DLLS}")
string(REPLACE "," ";" INCLUDE "${INCLUDE}")
# __try/__except is the point of the host.
msvc_program(${program} SOURCE ${SOURCE} WORK_DIR ${WORK_DIR} DEFS ${DEFS} INCLUDES ${INCLUDE}
  FLAGS -Wno-language-extension-token)
file(COPY ${DLLS} DESTINATION ${WORK_DIR})

function(host mode)
  execute_process(COMMAND ${EMULATOR} ${program} ${mode} WORKING_DIRECTORY ${WORK_DIR}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${out}${err}")
  if(NOT rc EQUAL 0 OR NOT out MATCHES "hardening_host: [1-9][0-9]* passed, 0 failed")
    message(FATAL_ERROR "hardening_host ${mode} failed (exit status ${rc})")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# A cookie is drawn anew in each process. Wine's loader draws it from a
# small generator seeded with the clock and the process id, so two processes
# now and then draw the same value for one DLL: a DLL fails only if all
# three processes give it the same cookie, which a cookie the loader never
# set always does (the host itself already fails on the default value). A
# chance repeat in all three stays possible, far rarer than in two.
set(runs first second third)
foreach(run IN LISTS runs)
  host(cookies)
  string(REGEX MATCHALL "cookie [^\r\n]+" ${run} "${output}")
endforeach()
list(LENGTH DLLS count)
list(LENGTH first found)
if(NOT found EQUAL count)
  message(FATAL_ERROR "${found} cookies printed for ${count} DLLs")
endif()
foreach(line IN LISTS first)
  if(line IN_LIST second AND line IN_LIST third)
    message(FATAL_ERROR "the same ${line} in three processes: the loader did not set a new cookie")
  endif()
endforeach()
host(check)
