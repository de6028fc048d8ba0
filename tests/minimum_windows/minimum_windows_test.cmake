# cmake -DEMULATOR=<build>/emulator -DPROGRAMS_DIR=<dir> -DWORK_DIR=<dir>
#       -DWINE_VERSION=<vista|win7|...> -P minimum_windows_test.cmake
# The DLLs under the oldest Windows they are for: copies of the test
# programs that call every export (corvane_tests, lumedra_tests), named
# <program>-at-minimum.exe beside them in PROGRAMS_DIR so that they load the
# same DLLs, get that Windows version in the Wine prefix
# (HKCU\Software\Wine\AppDefaults\<copy>, Version, read back to be sure) and
# must pass there. The copies are removed at the end.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../support/run_step.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(programs corvane_tests lumedra_tests)
set(reg "REGEDIT4\n")
foreach(program IN LISTS programs)
  file(COPY_FILE ${PROGRAMS_DIR}/${program}.exe ${PROGRAMS_DIR}/${program}-at-minimum.exe)
  string(APPEND reg "\n[HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\${program}-at-minimum.exe]\n"
    "\"Version\"=\"${WINE_VERSION}\"\n")
endforeach()
file(WRITE ${WORK_DIR}/minimum.reg "${reg}")
# Wine's Z: drive is the root of the file system.
string(REPLACE "/" "\\" reg_file "Z:${WORK_DIR}/minimum.reg")
run("setting the Windows version" ${EMULATOR} reg import ${reg_file})

set(failure "")
foreach(program IN LISTS programs)
  execute_process(COMMAND ${EMULATOR} reg query "HKCU\\Software\\Wine\\AppDefaults\\${program}-at-minimum.exe" /v Version
    OUTPUT_VARIABLE query RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT query MATCHES "Version[ \t]+REG_SZ[ \t]+${WINE_VERSION}")
    set(failure "the prefix does not hold Version ${WINE_VERSION} for ${program}-at-minimum.exe:\n${query}")
    break()
  endif()
  execute_process(COMMAND ${EMULATOR} ${PROGRAMS_DIR}/${program}-at-minimum.exe --gtest_color=no
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  # The exit status is the verdict: the programs of an MSVC-style build
  # capture standard output while the DLLs print, and Wine's pipes may lose
  # the rest of it.
  if(NOT rc EQUAL 0)
    set(failure "${program} fails under ${WINE_VERSION} (${rc}):\n${out}\n${err}")
    break()
  endif()
  message(STATUS "${program} under ${WINE_VERSION}: passed")
endforeach()
foreach(program IN LISTS programs)
  file(REMOVE ${PROGRAMS_DIR}/${program}-at-minimum.exe)
endforeach()
if(failure)
  message(FATAL_ERROR "${failure}")
endif()
