# lumedra_module(<target> [SETTINGS <dir>]): Lumedra's one module, its
# sources in src/ (corvanelumedra_module, cmake/SharedLibrary.cmake). The
# library itself and its tests build it through this, adding only what
# differs for them (other settings, a machine).
#
# CORVANELUMEDRA_STACK_WIPE_BYTES: the stack area below an export's frame
# that the export clears after its work (common/secure_wipe.cpp), measured
# with tests/memory/residue_test.cpp: 128 bytes reach the scratch buffer
# and the key bytes that clang-cl spills on x64 (64 leave 8 of them).
# CORVANELUMEDRA_NO_MEMSET: the DLL imports strncpy and no memset, and its
# wipe does without.
function(lumedra_module target)
  corvanelumedra_module(${target} LIBRARY lumedra SOURCES lumedra.cpp ${ARGN})
  target_compile_definitions(${target} PRIVATE CORVANELUMEDRA_STACK_WIPE_BYTES=128 CORVANELUMEDRA_NO_MEMSET)
endfunction()
