/*
 * The wipe of both libraries. Each DLL's import table holds exactly the C
 * runtime functions that its code calls, so the zeroing goes through one of
 * those: memset in Corvane; in Lumedra, whose only import is strncpy,
 * strncpy from an empty text, which fills the whole count with zeros. The
 * empty text reaches strncpy through a value the optimiser cannot see into,
 * so it is not made a memset call (a new import).
 *
 * A compiler barrier after the store makes it visible: GCC and clang get an
 * empty asm that takes the pointer and may read all memory; the MSVC-style
 * compilers, which lack inline assembly on x64 and ARM64, a
 * _ReadWriteBarrier. The routines are not inlined, and their callers see
 * only an external call with the pointer, so the stores stay even where
 * nothing reads the memory afterwards (the stack wipe's own area).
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

#if defined(CORVANELUMEDRA_WIPE_WITH_STRNCPY)
// Read at run time: a volatile lvalue, so its value is not known while
// compiling.
static const char* const volatile empty_text = "";
#endif

CORVANELUMEDRA_NOINLINE void corvanelumedra_wipe(void* p, size_t n) {
#if defined(CORVANELUMEDRA_WIPE_WITH_STRNCPY)
#if defined(_MSC_VER)
#pragma warning(suppress : 4996)  // strncpy pads with zeros, which is the point here
#endif
  strncpy(static_cast<char*>(p), empty_text, n);
#else
  memset(p, 0, n);
#endif
  BARRIER(p);
}

// The area is cleared through the routine above: a barrier alone would not
// keep clang-cl's stores to a local array whose address never leaves this
// function.
CORVANELUMEDRA_NOINLINE void corvanelumedra_wipe_stack(void) {
  unsigned char area[CORVANELUMEDRA_STACK_WIPE_BYTES];
  corvanelumedra_wipe(area, sizeof area);
}
