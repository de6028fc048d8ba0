# cmake -DCOMPILER=<c++> -DSTANDARD=<17|20> -DINCLUDE=<dir> -DHEADERS=<a;b> -P headers_compile_test.cmake
# Compiles each header of INCLUDE alone as C++ (-fsyntax-only) with
# -std=c++<STANDARD> -Wall -Wextra -Werror and more warnings; any warning
# fails.
cmake_minimum_required(VERSION 3.25)
set(flags -std=c++${STANDARD} -Wall -Wextra -Werror -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wcast-qual
  -Wnon-virtual-dtor -Wold-style-cast)
foreach(header IN LISTS HEADERS)
  execute_process(COMMAND ${COMPILER} ${flags} -fsyntax-only -x c++ -I${INCLUDE} ${INCLUDE}/${header}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${header} does not compile clean as C++${STANDARD}:\n${out}")
  endif()
  message(STATUS "${header}: clean as C++${STANDARD} (${flags})")
endforeach()
