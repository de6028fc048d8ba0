/*
 * The caller-saved registers as an export leaves them, for the residue
 * checks of the test programs (tests/memory/residue_test.cpp, GCC and clang)
 * and of the hosts without a C runtime (tests/hardening/hardening_host.c,
 * clang for the MSVC targets). Include it in one source file of a program:
 * it defines capture_registers in assembly.
 *
 * capture_registers(call, in, out, dump) sets the caller-saved registers to
 * zero (all but those that pass call's two arguments), calls call(in, out)
 * and writes those registers, as they are straight after the return, into
 * dump (REGISTER_DUMP_SIZE bytes, in the order of register_names):
 *   x86:          eax ecx edx, xmm0-7
 *   x64 Windows:  rax rcx rdx r8-r11, xmm0-5
 *   x64 Linux:    rax rcx rdx rsi rdi r8-r11, xmm0-15
 *   ARM64:        x0-x17, q0-q7 q16-q31 (x18 is the platform's register on
 *                 Windows; the low halves of v8-v15 are callee-saved)
 *
 * spread_run(dump, n, pattern, m, &found) finds the longest run of
 * consecutive bytes of pattern in dump, the bytes either adjacent or each
 * widened to a lane of 2, 4 or 8 bytes with zeros between them (as a
 * register holds bytes that were zero-extended).
 */
#ifndef TESTS_SUPPORT_REGISTER_CAPTURE_H
#define TESTS_SUPPORT_REGISTER_CAPTURE_H

#include <stddef.h>

#include "corvane.h" /* CorvaneExport: the exports' signature and convention */

#if defined(__i386__) || defined(_M_IX86)
#define REGISTER_DUMP_SIZE (3 * 4 + 8 * 16)
#elif (defined(__x86_64__) || defined(_M_X64)) && defined(_WIN32)
#define REGISTER_DUMP_SIZE (7 * 8 + 6 * 16)
#elif defined(__x86_64__)
#define REGISTER_DUMP_SIZE (9 * 8 + 16 * 16)
#elif defined(__aarch64__) || defined(_M_ARM64)
#define REGISTER_DUMP_SIZE (18 * 8 + 24 * 16)
#endif

#if defined(REGISTER_DUMP_SIZE)
#define REGISTER_CAPTURE_AVAILABLE 1

#ifdef __cplusplus
extern "C" {
#endif
void capture_registers(CorvaneExport call, const char *in, char *out, unsigned char *dump);
#ifdef __cplusplus
}
#endif

#define CAPTURE_TEXT(x) CAPTURE_TEXT_OF(x)
#define CAPTURE_TEXT_OF(x) #x
#define CAPTURE_SYMBOL CAPTURE_TEXT(__USER_LABEL_PREFIX__) "capture_registers"

#if defined(__i386__) || defined(_M_IX86)
/* cdecl: call, in, out and dump on the stack. */
__asm__(
    ".text\n"
    ".globl " CAPTURE_SYMBOL "\n" CAPTURE_SYMBOL
    ":\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  movl 12(%esp), %esi\n"
    "  movl 24(%esp), %ebx\n"
    "  movl 16(%esp), %eax\n"
    "  movl 20(%esp), %ecx\n"
    "  pushl %ecx\n"
    "  pushl %eax\n"
    "  xorl %eax, %eax\n"
    "  xorl %ecx, %ecx\n"
    "  xorl %edx, %edx\n"
    "  xorps %xmm0, %xmm0\n  xorps %xmm1, %xmm1\n  xorps %xmm2, %xmm2\n  xorps %xmm3, %xmm3\n"
    "  xorps %xmm4, %xmm4\n  xorps %xmm5, %xmm5\n  xorps %xmm6, %xmm6\n  xorps %xmm7, %xmm7\n"
    "  calll *%esi\n"
    "  movl %eax, 0(%ebx)\n"
    "  movl %ecx, 4(%ebx)\n"
    "  movl %edx, 8(%ebx)\n"
    "  movups %xmm0, 12(%ebx)\n  movups %xmm1, 28(%ebx)\n  movups %xmm2, 44(%ebx)\n  movups %xmm3, 60(%ebx)\n"
    "  movups %xmm4, 76(%ebx)\n  movups %xmm5, 92(%ebx)\n  movups %xmm6, 108(%ebx)\n  movups %xmm7, 124(%ebx)\n"
    "  addl $8, %esp\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  retl\n");
static const char *const register_names[] = {"eax",  "ecx",  "edx",  "xmm0", "xmm1", "xmm2",
                                             "xmm3", "xmm4", "xmm5", "xmm6", "xmm7"};
static const unsigned char register_sizes[] = {4, 4, 4, 16, 16, 16, 16, 16, 16, 16, 16};
#elif (defined(__x86_64__) || defined(_M_X64)) && defined(_WIN32)
/* Microsoft x64: call in rcx, in rdx, out r8, dump r9. */
__asm__(
    ".text\n"
    ".globl capture_registers\n"
    "capture_registers:\n"
    "  pushq %rbx\n"
    "  pushq %rsi\n"
    "  subq $40, %rsp\n"
    "  movq %r9, %rbx\n"
    "  movq %rcx, %rsi\n"
    "  movq %rdx, %rcx\n"
    "  movq %r8, %rdx\n"
    "  xorl %eax, %eax\n"
    "  xorl %r8d, %r8d\n  xorl %r9d, %r9d\n  xorl %r10d, %r10d\n  xorl %r11d, %r11d\n"
    "  xorps %xmm0, %xmm0\n  xorps %xmm1, %xmm1\n  xorps %xmm2, %xmm2\n"
    "  xorps %xmm3, %xmm3\n  xorps %xmm4, %xmm4\n  xorps %xmm5, %xmm5\n"
    "  callq *%rsi\n"
    "  movq %rax, 0(%rbx)\n  movq %rcx, 8(%rbx)\n  movq %rdx, 16(%rbx)\n"
    "  movq %r8, 24(%rbx)\n  movq %r9, 32(%rbx)\n  movq %r10, 40(%rbx)\n  movq %r11, 48(%rbx)\n"
    "  movups %xmm0, 56(%rbx)\n  movups %xmm1, 72(%rbx)\n  movups %xmm2, 88(%rbx)\n"
    "  movups %xmm3, 104(%rbx)\n  movups %xmm4, 120(%rbx)\n  movups %xmm5, 136(%rbx)\n"
    "  addq $40, %rsp\n"
    "  popq %rsi\n"
    "  popq %rbx\n"
    "  retq\n");
static const char *const register_names[] = {"rax",  "rcx",  "rdx",  "r8",   "r9",   "r10", "r11",
                                             "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5"};
static const unsigned char register_sizes[] = {8, 8, 8, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16};
#elif defined(__x86_64__)
/* System V x86-64: call in rdi, in rsi, out rdx, dump rcx. */
__asm__(
    ".text\n"
    ".globl capture_registers\n"
    ".type capture_registers, @function\n"
    "capture_registers:\n"
    "  pushq %rbx\n"
    "  pushq %r12\n"
    "  subq $8, %rsp\n"
    "  movq %rcx, %rbx\n"
    "  movq %rdi, %r12\n"
    "  movq %rsi, %rdi\n"
    "  movq %rdx, %rsi\n"
    "  xorl %eax, %eax\n  xorl %ecx, %ecx\n  xorl %edx, %edx\n"
    "  xorl %r8d, %r8d\n  xorl %r9d, %r9d\n  xorl %r10d, %r10d\n  xorl %r11d, %r11d\n"
    "  xorps %xmm0, %xmm0\n  xorps %xmm1, %xmm1\n  xorps %xmm2, %xmm2\n  xorps %xmm3, %xmm3\n"
    "  xorps %xmm4, %xmm4\n  xorps %xmm5, %xmm5\n  xorps %xmm6, %xmm6\n  xorps %xmm7, %xmm7\n"
    "  xorps %xmm8, %xmm8\n  xorps %xmm9, %xmm9\n  xorps %xmm10, %xmm10\n  xorps %xmm11, %xmm11\n"
    "  xorps %xmm12, %xmm12\n  xorps %xmm13, %xmm13\n  xorps %xmm14, %xmm14\n  xorps %xmm15, %xmm15\n"
    "  callq *%r12\n"
    "  movq %rax, 0(%rbx)\n  movq %rcx, 8(%rbx)\n  movq %rdx, 16(%rbx)\n  movq %rsi, 24(%rbx)\n"
    "  movq %rdi, 32(%rbx)\n  movq %r8, 40(%rbx)\n  movq %r9, 48(%rbx)\n  movq %r10, 56(%rbx)\n"
    "  movq %r11, 64(%rbx)\n"
    "  movups %xmm0, 72(%rbx)\n  movups %xmm1, 88(%rbx)\n  movups %xmm2, 104(%rbx)\n  movups %xmm3, 120(%rbx)\n"
    "  movups %xmm4, 136(%rbx)\n  movups %xmm5, 152(%rbx)\n  movups %xmm6, 168(%rbx)\n  movups %xmm7, 184(%rbx)\n"
    "  movups %xmm8, 200(%rbx)\n  movups %xmm9, 216(%rbx)\n  movups %xmm10, 232(%rbx)\n"
    "  movups %xmm11, 248(%rbx)\n  movups %xmm12, 264(%rbx)\n  movups %xmm13, 280(%rbx)\n"
    "  movups %xmm14, 296(%rbx)\n  movups %xmm15, 312(%rbx)\n"
    "  addq $8, %rsp\n"
    "  popq %r12\n"
    "  popq %rbx\n"
    "  retq\n");
static const char *const register_names[] = {
    "rax",  "rcx",  "rdx",  "rsi",  "rdi",  "r8",   "r9",    "r10",   "r11",   "xmm0",  "xmm1",  "xmm2", "xmm3",
    "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15"};
static const unsigned char register_sizes[] = {8,  8,  8,  8,  8,  8,  8,  8,  8,  16, 16, 16, 16,
                                               16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
#else
/* AArch64: call in x0, in x1, out x2, dump x3. */
__asm__(
    ".text\n"
    ".globl capture_registers\n"
    ".p2align 2\n"
    "capture_registers:\n"
    "  stp x29, x30, [sp, #-32]!\n"
    "  mov x29, sp\n"
    "  stp x19, x20, [sp, #16]\n"
    "  mov x19, x3\n"
    "  mov x20, x0\n"
    "  mov x0, x1\n"
    "  mov x1, x2\n"
    "  mov x2, #0\n  mov x3, #0\n  mov x4, #0\n  mov x5, #0\n  mov x6, #0\n  mov x7, #0\n  mov x8, #0\n"
    "  mov x9, #0\n  mov x10, #0\n  mov x11, #0\n  mov x12, #0\n  mov x13, #0\n  mov x14, #0\n"
    "  mov x15, #0\n  mov x16, #0\n  mov x17, #0\n"
    "  movi v0.2d, #0\n  movi v1.2d, #0\n  movi v2.2d, #0\n  movi v3.2d, #0\n"
    "  movi v4.2d, #0\n  movi v5.2d, #0\n  movi v6.2d, #0\n  movi v7.2d, #0\n"
    "  movi v16.2d, #0\n  movi v17.2d, #0\n  movi v18.2d, #0\n  movi v19.2d, #0\n"
    "  movi v20.2d, #0\n  movi v21.2d, #0\n  movi v22.2d, #0\n  movi v23.2d, #0\n"
    "  movi v24.2d, #0\n  movi v25.2d, #0\n  movi v26.2d, #0\n  movi v27.2d, #0\n"
    "  movi v28.2d, #0\n  movi v29.2d, #0\n  movi v30.2d, #0\n  movi v31.2d, #0\n"
    "  blr x20\n"
    "  stp x0, x1, [x19, #0]\n  stp x2, x3, [x19, #16]\n  stp x4, x5, [x19, #32]\n"
    "  stp x6, x7, [x19, #48]\n  stp x8, x9, [x19, #64]\n  stp x10, x11, [x19, #80]\n"
    "  stp x12, x13, [x19, #96]\n  stp x14, x15, [x19, #112]\n  stp x16, x17, [x19, #128]\n"
    "  stp q0, q1, [x19, #144]\n  stp q2, q3, [x19, #176]\n  stp q4, q5, [x19, #208]\n"
    "  stp q6, q7, [x19, #240]\n  stp q16, q17, [x19, #272]\n  stp q18, q19, [x19, #304]\n"
    "  stp q20, q21, [x19, #336]\n  stp q22, q23, [x19, #368]\n  stp q24, q25, [x19, #400]\n"
    "  stp q26, q27, [x19, #432]\n  stp q28, q29, [x19, #464]\n  stp q30, q31, [x19, #496]\n"
    "  ldp x19, x20, [sp, #16]\n"
    "  ldp x29, x30, [sp], #32\n"
    "  ret\n");
static const char *const register_names[] = {
    "x0",  "x1",  "x2",  "x3",  "x4",  "x5",  "x6",  "x7",  "x8",  "x9",  "x10", "x11", "x12", "x13",
    "x14", "x15", "x16", "x17", "q0",  "q1",  "q2",  "q3",  "q4",  "q5",  "q6",  "q7",  "q16", "q17",
    "q18", "q19", "q20", "q21", "q22", "q23", "q24", "q25", "q26", "q27", "q28", "q29", "q30", "q31"};
static const unsigned char register_sizes[] = {8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,
                                               8,  8,  8,  8,  16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                                               16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
#endif

/* The register that holds byte at of the dump. */
static inline const char *register_at(size_t at) {
  size_t i = 0;
  while (at >= register_sizes[i]) at -= register_sizes[i++];
  return register_names[i];
}

typedef struct {
  size_t length; /* bytes of the pattern in the run, 0 if under 4 */
  size_t at;     /* the run's first byte in the dump */
  size_t lane;   /* 1 (adjacent bytes), 2, 4 or 8 */
} SpreadRun;

/* The longest run of 4 or more consecutive bytes of pattern in dump, each
 * byte in a lane of 1, 2, 4 or 8 bytes whose other bytes are zero. A zero
 * byte of the pattern ends a run: zeros are everywhere in a cleared dump. */
static inline SpreadRun spread_run(const unsigned char *dump, size_t n, const unsigned char *pattern, size_t m) {
  static const size_t lanes[] = {1, 2, 4, 8};
  SpreadRun best = {0, 0, 0};
  size_t l, s, k, i, z;
  for (l = 0; l < sizeof lanes / sizeof lanes[0]; ++l)
    for (s = 0; s < n; ++s)
      for (k = 0; k < m; ++k) {
        const size_t lane = lanes[l];
        size_t count = 0;
        for (i = s; i < n && k + count < m && pattern[k + count] != 0 && dump[i] == pattern[k + count]; i += lane) {
          int zeros = 1;
          for (z = 1; z < lane && i + z < n; ++z) zeros &= dump[i + z] == 0;
          ++count;
          if (!zeros) break;
        }
        if (count >= 4 && count > best.length) {
          best.length = count;
          best.at = s;
          best.lane = lane;
        }
      }
  return best;
}

#endif /* REGISTER_DUMP_SIZE */

#endif /* TESTS_SUPPORT_REGISTER_CAPTURE_H */
