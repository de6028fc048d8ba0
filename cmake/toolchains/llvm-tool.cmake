# corvanelumedra_llvm_tool(<var> <name> <what it is for>): the LLVM tool
# <name> in <var>, of the version CorvaneLumedra_LLVM_VERSION (16 with the
# MSVC-style toolchain, clang-cl.cmake, else 14; found as <name>-<version>
# or in /usr/lib/llvm-<version>/bin); stops the configure step with what to
# install when it is missing. The one finder of LLVM tools: the MSVC-style
# toolchain file reads it for its compiler and linker before project(),
# cmake/Machine.cmake for every build. The LLVM tools read and make the
# files of every machine here.
function(corvanelumedra_llvm_tool var name purpose)
  set(version 14)
  if(CorvaneLumedra_LLVM_VERSION)
    set(version ${CorvaneLumedra_LLVM_VERSION})
  endif()
  find_program(${var} NAMES ${name}-${version} DOC "${name}, ${purpose}")
  find_program(${var} NAMES ${name} PATHS /usr/lib/llvm-${version}/bin NO_DEFAULT_PATH DOC "${name}, ${purpose}")
  if(NOT ${var})
    message(FATAL_ERROR "${name} not found (${purpose}). Install Debian's clang-${version}, clang-tools-${version}, "
      "lld-${version} and llvm-${version} packages (scripts/setup.sh does), or set ${var}.")
  endif()
endfunction()
