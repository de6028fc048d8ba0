/*
 * The wipe of both libraries, kept by the optimiser: the routines are not
 * inlined, their callers see only an external call with the pointer, and a
 * compiler barrier follows the stores (GCC and clang: an empty asm that
 * takes the pointer and may read all memory; the MSVC-style compilers,
 * which lack inline assembly on x64 and ARM64: _ReadWriteBarrier).
 *
 * Each DLL's import table holds exactly the C runtime functions that its
 * code calls. Corvane imports memset, and its wipe is a memset. Lumedra
 * (CORVANELUMEDRA_NO_MEMSET) imports only strncpy: it has the stack wipe
 * alone, in inline stores.
 */
#include "secure_wipe.h"

#include <string.h>
#if defined(_MSC_VER)
#include <intrin.h>
#endif

#if !defined(CORVANELUMEDRA_STACK_WIPE_BYTES)
#error "CORVANELUMEDRA_STACK_WIPE_BYTES: the module sets the stack area that its exports clear"
#endif

#if defined(_MSC_VER)
#define BARRIER(p) ((void)(p), _ReadWriteBarrier())
#else
#define BARRIER(p) __asm__ __volatile__("" : : "r"(p) : "memory")
#endif

// The stack wipe is the last call of every export that works on key
// material, so its return is where the registers are cleared: GCC (11 on)
// and clang (15 on, clang-cl too) set every call-clobbered register of the
// machine's convention to zero as the routine returns, whatever the work
// and the C runtime's functions left in them. The export itself then only
// restores the caller's callee-saved registers and returns.
#if defined(__has_attribute)
#if __has_attribute(zero_call_used_regs)
#define CLEAR_REGISTERS_ON_RETURN __attribute__((zero_call_used_regs("all")))
#endif
#endif
#if !defined(CLEAR_REGISTERS_ON_RETURN)
#define CLEAR_REGISTERS_ON_RETURN
#endif

// 32-bit Windows code is built for processors without SSE, so the compilers
// know no XMM register and clear none, while the C runtime's memcpy and
// strlen use XMM0 to XMM7 where the processor has them. Windows says whether
// it has them in the page that it maps at the same address into every
// process (KUSER_SHARED_DATA: ProcessorFeatures at offset 0x274, index 6 is
// PF_XMMI_INSTRUCTIONS_AVAILABLE), which IsProcessorFeaturePresent reads;
// read here without an import. Where they exist, a routine built for SSE
// clears them as it returns.
#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86)) && !defined(__SSE__) && defined(__has_attribute)
#if __has_attribute(zero_call_used_regs)
#define CLEAR_VECTOR_REGISTERS
namespace {
bool hasVectorRegisters() { return *reinterpret_cast<const volatile unsigned char*>(0x7FFE0274u + 6u) != 0; }
__attribute__((target("sse"))) CORVANELUMEDRA_NOINLINE CLEAR_REGISTERS_ON_RETURN void clearVectorRegisters(void* p) {
  BARRIER(p);
}
}  // namespace
#endif
#endif

#if !defined(CORVANELUMEDRA_NO_MEMSET)
CORVANELUMEDRA_NOINLINE void corvanelumedra_wipe(void* p, size_t n) {
  memset(p, 0, n);
  BARRIER(p);
}
#endif

// Corvane clears the area through the routine above (a call of memset).
// Lumedra writes it 16 bytes at a time, each a small memset that the
// compilers write as inline stores, with a barrier between them so that the
// loop is made neither one memset call nor a slow string instruction; the
// stores go through a pointer read back from a volatile object, which the
// compiler cannot know to point at this local array, so they stay even
// where the barrier alone would not keep them (clang-cl's _ReadWriteBarrier
// and a local whose address never leaves the function).
CORVANELUMEDRA_NOINLINE CLEAR_REGISTERS_ON_RETURN void corvanelumedra_wipe_stack(void) {
  unsigned char area[CORVANELUMEDRA_STACK_WIPE_BYTES];
#if defined(CORVANELUMEDRA_NO_MEMSET)
  static_assert(sizeof area % 16 == 0, "the stack area is a multiple of 16 bytes");
  unsigned char* volatile where = area;
  unsigned char* const p = where;
  for (size_t i = 0; i < sizeof area; i += 16) {
    memset(p + i, 0, 16);
    BARRIER(p);
  }
#else
  corvanelumedra_wipe(area, sizeof area);
#endif
#if defined(CLEAR_VECTOR_REGISTERS)
  if (hasVectorRegisters()) clearVectorRegisters(area);
#endif
}
