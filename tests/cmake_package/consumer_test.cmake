# cmake -D... -P consumer_test.cmake
# Configures, builds and runs the host project tests/consumer against the
# installed tree PREFIX, with the main build's compiler (or toolchain file),
# generator and sanitizer flags. Then checks that the program links the two
# libraries at load time (import table or NEEDED entries) and runs it through EMULATOR
# (<build>/emulator: Wine, qemu-user, or the program itself natively).
#
# In: SOURCE_DIR, WORK_DIR, PREFIX, GENERATOR, MAKE_PROGRAM, BUILD_TYPE,
#     TOOLCHAIN_FILE or C_COMPILER (and CXX_COMPILER for a C++ host), SANITIZE, SETTINGS_DIR (the build's
#     build_settings.h), WINDOWS (ON/OFF), OBJDUMP, READELF,
#     EMULATOR.
# With IMPLIB_SUFFIX (.lib or .dll.a), the consumer must link the import
# libraries of that name. With UCRT_LIBRARY, the toolchain is the MSVC-style
# one (clang-cl, lld-link), which has no C runtime libraries here: the
# program gets the entry point of STARTUP_SOURCE (compiled with CLANG_CL for
# MSVC_TARGET) and UCRT_LIBRARY, links nothing else by default, and on x86
# links with /SAFESEH, as Visual Studio does.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../support/run_step.cmake)

set(configure_args -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${GENERATOR}
  -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
  -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
  -DCMAKE_PREFIX_PATH=${PREFIX}
  -DCorvaneLumedra_SETTINGS_DIR=${SETTINGS_DIR})
if(TOOLCHAIN_FILE)
  # A cross toolchain confines package search to its own root, so the
  # package directories are named outright there.
  list(APPEND configure_args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}
    -DCorvane_DIR=${PREFIX}/lib/cmake/Corvane -DLumedra_DIR=${PREFIX}/lib/cmake/Lumedra)
else()
  list(APPEND configure_args -DCMAKE_C_COMPILER=${C_COMPILER})
  if(CXX_COMPILER)
    list(APPEND configure_args -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
  endif()
endif()
if(SANITIZE)
  # A library built with a sanitizer needs its runtime in the program too.
  list(APPEND configure_args "-DCMAKE_C_FLAGS=-fsanitize=${SANITIZE} -fno-omit-frame-pointer"
    "-DCMAKE_CXX_FLAGS=-fsanitize=${SANITIZE} -fno-omit-frame-pointer" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=${SANITIZE})
endif()

file(REMOVE_RECURSE ${WORK_DIR})
if(UCRT_LIBRARY)
  set(startup ${WORK_DIR}/startup/msvc_startup.obj)
  file(MAKE_DIRECTORY ${WORK_DIR}/startup)
  run("compiling the start-up code" ${CLANG_CL} --target=${MSVC_TARGET} /nologo /c /O2 /W4 /WX /GS- /Zl
    /Fo${startup} -- ${STARTUP_SOURCE})
  set(link_flags "/MANIFEST:NO /NODEFAULTLIB")
  if(MSVC_TARGET MATCHES "^i686")
    string(APPEND link_flags " /SAFESEH")
  endif()
  list(APPEND configure_args "-DCMAKE_C_STANDARD_LIBRARIES=${startup} ${UCRT_LIBRARY}"
    "-DCMAKE_EXE_LINKER_FLAGS=${link_flags}")
endif()
run("configuring the consumer" ${CMAKE_COMMAND} ${configure_args})
if(IMPLIB_SUFFIX)
  foreach(library Corvane Lumedra)
    if(NOT output MATCHES "consumer: links [^\n]*/${library}${IMPLIB_SUFFIX}\n")
      message(FATAL_ERROR "the consumer does not link ${library}${IMPLIB_SUFFIX}:\n${output}")
    endif()
  endforeach()
endif()
run("building the consumer" ${CMAKE_COMMAND} --build ${WORK_DIR})

if(WINDOWS)
  set(program ${WORK_DIR}/consumer.exe)
  run("reading the import table" ${OBJDUMP} -p ${program})
  string(REGEX MATCHALL "DLL Name: [^\n]+" linked "${output}")
  set(expected "DLL Name: Corvane.dll" "DLL Name: Lumedra.dll")
else()
  set(program ${WORK_DIR}/consumer)
  run("reading the dynamic section" ${READELF} -d ${program})
  string(REGEX MATCHALL "Shared library: \\[lib(Corvane|Lumedra)[^]]*\\]" linked "${output}")
  set(expected "Shared library: [libCorvane.so.1]" "Shared library: [libLumedra.so.1]")
endif()
foreach(entry IN LISTS expected)
  if(NOT entry IN_LIST linked)
    message(FATAL_ERROR "${program} does not link '${entry}' at load time; it has: ${linked}")
  endif()
endforeach()

# Through the build's emulator: Wine for Windows, qemu-user for another
# Linux machine, the program itself for a native build.
execute_process(COMMAND ${EMULATOR} ${program} WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the consumer's checks failed (exit status ${rc})")
endif()
