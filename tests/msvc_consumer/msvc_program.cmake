# include()d by the test scripts that build a Windows program the way the
# MSVC toolchain builds one, without a C runtime: clang for
# <arch>-pc-windows-msvc, lld-link, and import libraries made from .def
# files with llvm-dlltool. What differs by machine is this table.
#
# In: CLANG, LLD_LINK, DLLTOOL, MACHINE (i386, x86-64 or arm64, as the binary
#     checks name it).
include(${CMAKE_CURRENT_LIST_DIR}/../package/run_step.cmake)

# MACHINE -> the clang target, llvm-dlltool's machine, and whether __stdcall
# names carry @n (x86 only: the .def files name them so, and -k imports the
# names without it).
set(msvc_program_i386 i686-pc-windows-msvc i386 DECORATED)
set(msvc_program_x86-64 x86_64-pc-windows-msvc i386:x86-64 PLAIN)
set(msvc_program_arm64 aarch64-pc-windows-msvc arm64 PLAIN)
if(NOT DEFINED msvc_program_${MACHINE})
  message(FATAL_ERROR "no MSVC-style program layout for the machine '${MACHINE}'")
endif()
list(GET msvc_program_${MACHINE} 0 MSVC_PROGRAM_TARGET)
list(GET msvc_program_${MACHINE} 1 msvc_program_dlltool_machine)
list(GET msvc_program_${MACHINE} 2 msvc_program_names)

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
    if(msvc_program_names STREQUAL "DECORATED")
      run("making ${stem}.lib" ${DLLTOOL} -m ${msvc_program_dlltool_machine} -k -d ${def} -l ${lib})
    else()
      file(READ ${def} text)
      string(REGEX REPLACE "@[0-9]+" "" text "${text}")
      file(WRITE ${ARG_WORK_DIR}/${stem}.def "${text}")
      run("making ${stem}.lib" ${DLLTOOL} -m ${msvc_program_dlltool_machine} -d ${ARG_WORK_DIR}/${stem}.def -l ${lib})
    endif()
    list(APPEND libraries ${lib})
  endforeach()
  list(TRANSFORM ARG_INCLUDES PREPEND -I)
  get_filename_component(name ${program} NAME_WE)
  run("compiling ${name}" ${CLANG} --target=${MSVC_PROGRAM_TARGET} -std=c99 -ffreestanding -O2
    -Wall -Wextra -Wpedantic -Wshadow -Wcast-qual -Werror ${ARG_FLAGS} ${ARG_INCLUDES}
    -c ${ARG_SOURCE} -o ${ARG_WORK_DIR}/${name}.obj)
  run("linking ${name}" ${LLD_LINK} /nologo /nodefaultlib /entry:mainCRTStartup /subsystem:console
    ${ARG_WORK_DIR}/${name}.obj ${ARG_LIBRARIES} ${libraries} /out:${program})
endfunction()
