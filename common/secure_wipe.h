/*
 * Clearing memory that held key material, in a way the optimiser keeps.
 * Compiled into each library's module, whose function (corvane/Corvane.cmake,
 * lumedra/Lumedra.cmake) sets CORVANELUMEDRA_STACK_WIPE_BYTES, the area cleared.
 */
#ifndef CORVANELUMEDRA_SECURE_WIPE_H
#define CORVANELUMEDRA_SECURE_WIPE_H

#include <stddef.h>

#if defined(_MSC_VER)
#define CORVANELUMEDRA_NOINLINE __declspec(noinline)
#else
#define CORVANELUMEDRA_NOINLINE __attribute__((noinline))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the n bytes at p to zero (a call of memset). The stores stay, even
 * when nothing reads the memory afterwards. Not in a module built with
 * CORVANELUMEDRA_NO_MEMSET, whose DLL imports no memset. */
void corvanelumedra_wipe(void *p, size_t n);

/* Sets the CORVANELUMEDRA_STACK_WIPE_BYTES bytes of stack below the
 * caller's frame to zero. An export calls it after the work, at the depth
 * where it called the work, so that the frames of that work (named buffers
 * and the copies the compiler spilled to slots of its own) are cleared.
 * As it returns, every register that the calling convention lets a call
 * change is zero (with GCC 11 and clang 15 on: docs/secrets.md), so the
 * export, which calls it last, leaves no key material in them either. */
void corvanelumedra_wipe_stack(void);

#ifdef __cplusplus
}
#endif

#endif /* CORVANELUMEDRA_SECURE_WIPE_H */
