# cmake -DARCHIVE=<zip> -DFOLDER=<its top-level folder> -DWORK_DIR=<dir>
#       -DLLD_LINK=<lld-link> -DMACHINE=<x86|x64|arm64> -P def_import_libraries.cmake
# What a Visual Studio user does with the release zip: unpacks it and makes
# an import library from each shipped .def file with lib /def: (which is
# link /lib /def:). Here lld-link does it: given /def: and no input files it
# writes the import library alone; llvm-lib (LLVM 14 and 16) has no /def:. Leaves
# the unpacked tree in WORK_DIR/<FOLDER> and the import libraries in
# WORK_DIR/from-def.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../support/run_step.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/from-def)
run("unpacking ${ARCHIVE}" ${CMAKE_COMMAND} -E chdir ${WORK_DIR} ${CMAKE_COMMAND} -E tar xf ${ARCHIVE})
foreach(library Corvane Lumedra)
  set(def ${WORK_DIR}/${FOLDER}/lib/${library}.def)
  if(NOT EXISTS ${def})
    message(FATAL_ERROR "${ARCHIVE} holds no lib/${library}.def")
  endif()
  run("making ${library}.lib from ${library}.def" ${LLD_LINK} /nologo /def:${def} /machine:${MACHINE}
    /implib:${WORK_DIR}/from-def/${library}.lib)
  if(NOT EXISTS ${WORK_DIR}/from-def/${library}.lib)
    message(FATAL_ERROR "${LLD_LINK} /def:${def} made no import library")
  endif()
endforeach()
