# cmake -DBUILD_DIR=<build> -DPREFIX=<dir> -DTARGETS=<a,b> -P install_tree.cmake
# Brings the libraries of the build up to date, then installs the build into
# a fresh PREFIX, for the tests that work on the installed tree.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" targets "${TARGETS}")
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${targets} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building ${TARGETS} failed")
endif()
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "installing ${BUILD_DIR} into ${PREFIX} failed")
endif()
