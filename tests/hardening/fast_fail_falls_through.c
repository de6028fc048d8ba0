/* A DLL whose __fastfail falls through to a return, as the stack check's
 * did before its loop: the hardening check's rule that every fast-fail
 * leads back to itself has to find it. */
#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
__asm__(
    ".text\n"
    "fast_fail_then_return:\n"
    "  movl $2, %ecx\n"
    "  int $0x29\n"
    "  ret\n");
#else
__asm__(
    ".text\n"
    ".p2align 2\n"
    "fast_fail_then_return:\n"
    "  mov x0, #2\n"
    "  brk #0xF003\n"
    "  ret\n");
#endif

__declspec(dllexport) int fixture(int x);
int fixture(int x) { return x + 1; }
