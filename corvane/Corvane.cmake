# corvane_module(<target> [SETTINGS <dir>]): Corvane's one module, its
# sources in src/ (corvanelumedra_module, cmake/SharedLibrary.cmake). The
# library itself, its tests, the fuzz targets and the benchmarks all build it
# through this, adding only what differs for them (other settings, an
# optimisation level, instrumentation, a machine).
#
# CORVANELUMEDRA_STACK_WIPE_BYTES: the stack area below an export's frame
# that the export clears after its work (common/secure_wipe.cpp), measured
# with tests/memory/residue_test.cpp: 1024 bytes clear the whole depth of
# Part1 and Part2 even without their buffer wipes (512 leave key text behind
# on x86 and x64, with GCC and clang-cl).
function(corvane_module target)
  corvanelumedra_module(${target} LIBRARY corvane SOURCES key_encrypt_decrypt.cpp ${ARGN})
  target_compile_definitions(${target} PRIVATE CORVANELUMEDRA_STACK_WIPE_BYTES=1024)
endfunction()
