# include()d by the test scripts that build a Windows program the way the
# MSVC toolchain builds one, without a C runtime: clang for
# <arch>-pc-windows-msvc, lld-link, and import libraries made from .def
# files with llvm-dlltool, for the machine that the build names
# (cmake/Machine.cmake).
#
# In: CLANG, LLD_LINK, DLLTOOL, MSVC_TARGET (the clang target,
#     <arch>-pc-windows-msvc), DLLTOOL_MACHINE (llvm-dlltool's -m),
#     DECORATION (ON on x86, where the system .def files name the
#     __stdcall functions with their @n and -k imports the names without it).
include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

# msvc_program(<program.exe> SOURCE <file.c> WORK_DIR <dir> DEFS <system .def>...
#              [INCLUDES <dir>...] [LIBRARIES <import library>...] [FLAGS <compile flag>...])
# The entry point is mainCRTStartup; the .def files of the system DLLs
# (KERNEL32 and the like, __stdcall names with @n) become import libraries
# in WORK_DIR.
function(msvc_program program)
  cmake_parse_arguments(ARG "" "SOURCE;WORK_DIR" "DEFS;INCLUDES;LIBRARIES;FLAGS" ${ARGN})
  set(libraries "")
  foreach(def IN LISTS ARG_DEFS)
    get_filename_component(stem ${def} NAME_WE)
    set(lib ${ARG_WORK_DIR}/${stem}.lib)
    if(DECORATION)
      run("making ${stem}.lib" ${DLLTOOL} -m ${DLLTOOL_MACHINE} -k -d ${def} -l ${lib})
    else()
      file(READ ${def} text)
      string(REGEX REPLACE "@[0-9]+" "" text "${text}")
      file(WRITE ${ARG_WORK_DIR}/${stem}.def "${text}")
      run("making ${stem}.lib" ${DLLTOOL} -m ${DLLTOOL_MACHINE} -d ${ARG_WORK_DIR}/${stem}.def -l ${lib})
    endif()
    list(APPEND libraries ${lib})
  endforeach()
  list(TRANSFORM ARG_INCLUDES PREPEND -I)
  get_filename_component(name ${program} NAME_WE)
  run("compiling ${name}" ${CLANG} --target=${MSVC_TARGET} -std=c99 -ffreestanding -O2
    -Wall -Wextra -Wpedantic -Wshadow -Wcast-qual -Werror ${ARG_FLAGS} ${ARG_INCLUDES}
    -c ${ARG_SOURCE} -o ${ARG_WORK_DIR}/${name}.obj)
  run("linking ${name}" ${LLD_LINK} /nologo /nodefaultlib /entry:mainCRTStartup /subsystem:console
    ${ARG_WORK_DIR}/${name}.obj ${ARG_LIBRARIES} ${libraries} /out:${program})
endfunction()
