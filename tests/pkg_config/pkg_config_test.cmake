# cmake -D... -P pkg_config_test.cmake
# Builds SOURCE (the C consumer) with nothing but C_COMPILER and the flags
# of pkg-config --cflags --libs corvane lumedra, the .pc files found in the
# install tree PREFIX alone; checks that the program needs both libraries
# and runs it through EMULATOR with the tree's library folder on the loader's
# path (pkg-config gives no run path).
#
# In: PKG_CONFIG, C_COMPILER, SANITIZE, PREFIX, LIBDIR, SOURCE, SUPPORT_DIR,
#     SETTINGS_DIR (the build's build_settings.h), WORK_DIR, READELF, EMULATOR.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../support/run_step.cmake)

set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_LIBDIR} ${PREFIX}/${LIBDIR}/pkgconfig)
run("pkg-config --cflags --libs" ${PKG_CONFIG} --cflags --libs corvane lumedra)
string(STRIP "${output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
foreach(wanted -I${PREFIX}/include -L${PREFIX}/${LIBDIR} -lCorvane -lLumedra)
  file(REAL_PATH "${PREFIX}" real_prefix)
  string(REPLACE "${PREFIX}" "${real_prefix}" wanted_real "${wanted}")
  set(found OFF)
  foreach(flag IN LISTS flags)
    string(REGEX REPLACE "^(-[IL])(.*)$" "\\1;\\2" parts "${flag}")
    list(LENGTH parts n)
    if(n EQUAL 2)
      list(GET parts 0 option)
      list(GET parts 1 path)
      file(REAL_PATH "${path}" path)
      set(flag "${option}${path}")
    endif()
    if(flag STREQUAL wanted_real)
      set(found ON)
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "pkg-config gives '${flags}', without ${wanted}")
  endif()
endforeach()

set(sanitize "")
if(SANITIZE)
  set(sanitize -fsanitize=${SANITIZE} -fno-omit-frame-pointer)
endif()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(program ${WORK_DIR}/consumer)
run("compiling the host with pkg-config's flags" ${C_COMPILER} -std=c99 -Wall -Wextra -Wpedantic -Werror ${sanitize}
  -I${SUPPORT_DIR} -I${SETTINGS_DIR} ${SOURCE} -o ${program} ${flags})
run("reading the dynamic section" ${READELF} -d ${program})
foreach(library Corvane Lumedra)
  if(NOT output MATCHES "Shared library: \\[lib${library}\\.so\\.[0-9]+\\]")
    message(FATAL_ERROR "${program} does not need lib${library}:\n${output}")
  endif()
endforeach()

set(ENV{LD_LIBRARY_PATH} ${PREFIX}/${LIBDIR})
execute_process(COMMAND ${EMULATOR} ${program} WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the host built with pkg-config failed its checks (exit status ${rc})")
endif()
