/*
 * Linked into every Windows DLL of this project: the stack cookie that the
 * compiler's stack checks read, the check and failure routines, and the
 * load config directory (_load_config_used) that names the cookie, so that
 * the Windows loader replaces the cookie's default value with a random one
 * when it maps the DLL. There is no C runtime start-up code (the DLLs have
 * no entry point), and nothing here imports a function.
 *
 * MSVC-style builds (clang-cl /GS /guard:cf): __security_cookie and
 * __security_check_cookie, and the Control Flow Guard fields, which the
 * linker's __guard_* symbols fill. MinGW builds (GCC -fstack-protector-strong):
 * __stack_chk_guard and __stack_chk_fail; GCC has no Control Flow Guard.
 * A failed check ends the process with __fastfail, status 0xC0000409, and
 * never returns: the fast-fail instruction sits in a loop that leads back
 * to it. From Windows 8 on the kernel ends the process at the instruction;
 * before Windows 8 (Vista, 7) it raises an access violation there instead,
 * and a handler that continues, at the instruction or past it, comes back
 * to it: the damaged frame is never returned through.
 */
#include <stddef.h>
#include <stdint.h>

/* The loader's default value, which it replaces (it sets a new cookie only
 * over this one), and the size of the load config structure below: the
 * machine's facts from the build (cmake/Machine.cmake), which the binary
 * checks hold the DLL to. */
#define DEFAULT_SECURITY_COOKIE ((uintptr_t)CORVANELUMEDRA_DEFAULT_COOKIE)
#define FAST_FAIL_STACK_COOKIE_CHECK_FAILURE 2
#define TEXT_OF(x) TEXT_OF_DIGITS(x)
#define TEXT_OF_DIGITS(x) #x

/* The layout of IMAGE_LOAD_CONFIG_DIRECTORY32/64 up to the long jump
 * target table: pointer-sized fields follow the machine's width, and x86
 * keeps ProcessHeapFlags before its 32-bit affinity mask. */
typedef struct {
  uint32_t Size;
  uint32_t TimeDateStamp;
  uint16_t MajorVersion;
  uint16_t MinorVersion;
  uint32_t GlobalFlagsClear;
  uint32_t GlobalFlagsSet;
  uint32_t CriticalSectionDefaultTimeout;
  uintptr_t DeCommitFreeBlockThreshold;
  uintptr_t DeCommitTotalFreeThreshold;
  uintptr_t LockPrefixTable;
  uintptr_t MaximumAllocationSize;
  uintptr_t VirtualMemoryThreshold;
#if UINTPTR_MAX > 0xFFFFFFFFu
  uint64_t ProcessAffinityMask;
  uint32_t ProcessHeapFlags;
#else
  uint32_t ProcessHeapFlags;
  uint32_t ProcessAffinityMask;
#endif
  uint16_t CSDVersion;
  uint16_t DependentLoadFlags;
  uintptr_t EditList;
  uintptr_t SecurityCookie;
  uintptr_t SEHandlerTable;
  uintptr_t SEHandlerCount;
  uintptr_t GuardCFCheckFunctionPointer;
  uintptr_t GuardCFDispatchFunctionPointer;
  uintptr_t GuardCFFunctionTable;
  uintptr_t GuardCFFunctionCount;
#if UINTPTR_MAX > 0xFFFFFFFFu
  /* GuardFlags in the low 32 bits, CodeIntegrity's Flags and Catalog (0) in
   * the high ones: C takes a symbol's address (the linker's __guard_flags)
   * only at the width of a pointer. */
  uint64_t GuardFlags;
#else
  uint32_t GuardFlags;
  uint16_t CodeIntegrityFlags;
  uint16_t CodeIntegrityCatalog;
#endif
  uint32_t CodeIntegrityCatalogOffset;
  uint32_t CodeIntegrityReserved;
  uintptr_t GuardAddressTakenIatEntryTable;
  uintptr_t GuardAddressTakenIatEntryCount;
  uintptr_t GuardLongJumpTargetTable;
  uintptr_t GuardLongJumpTargetCount;
} LoadConfig;

typedef char load_config_has_its_size[sizeof(LoadConfig) == CORVANELUMEDRA_LOAD_CONFIG_SIZE ? 1 : -1];

#if defined(_MSC_VER)

#include <intrin.h> /* __fastfail */

uintptr_t __security_cookie = DEFAULT_SECURITY_COOKIE;

#if defined(_M_IX86)
#define CHECK_CALL __fastcall
#else
#define CHECK_CALL
#endif

/* __security_check_cookie(cookie): called by every protected function
 * before it returns, with the cookie that the function kept in its frame,
 * while the function's return value is live (EDX:EAX and ST0 on x86, RAX
 * and XMM0 on x64, x0 to x1 and q0 to q3 on ARM64; the argument registers
 * too, for a tail call). A C body promises nothing about those, so the
 * check is written in assembly and touches only its argument register,
 * the flags and, on ARM64, the scratch register x16; a mismatch ends the
 * process with __fastfail(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE), in the
 * loop that never falls through (see the top of this file). clang-cl
 * takes this GNU-style module assembly; a build with cl would take the
 * same instructions from an .asm file. */
#if defined(__clang__)
#if defined(_M_IX86)
__asm__(".text\n"
        ".globl @__security_check_cookie@4\n"
        ".def @__security_check_cookie@4; .scl 2; .type 32; .endef\n"
        "@__security_check_cookie@4:\n"
        "  cmpl ___security_cookie, %ecx\n"
        "  jne 1f\n"
        "  retl\n"
        "1:\n"
        "  movl $" TEXT_OF(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE) ", %ecx\n"
        "  int $0x29\n"
        "  jmp 1b\n");
#elif defined(_M_X64)
__asm__(".text\n"
        ".globl __security_check_cookie\n"
        ".def __security_check_cookie; .scl 2; .type 32; .endef\n"
        ".seh_proc __security_check_cookie\n"
        "__security_check_cookie:\n"
        ".seh_endprologue\n"
        "  cmpq __security_cookie(%rip), %rcx\n"
        "  jne 1f\n"
        "  retq\n"
        "1:\n"
        "  movl $" TEXT_OF(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE) ", %ecx\n"
        "  int $0x29\n"
        "  jmp 1b\n"
        ".seh_endproc\n");
#elif defined(_M_ARM64)
__asm__(".text\n"
        ".globl __security_check_cookie\n"
        ".def __security_check_cookie; .scl 2; .type 32; .endef\n"
        ".p2align 2\n"
        ".seh_proc __security_check_cookie\n"
        "__security_check_cookie:\n"
        ".seh_endprologue\n"
        "  adrp x16, __security_cookie\n"
        "  ldr x16, [x16, :lo12:__security_cookie]\n"
        "  cmp x0, x16\n"
        "  b.ne 1f\n"
        "  ret\n"
        "1:\n"
        "  mov x0, #" TEXT_OF(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE) "\n"
        "  brk #0xF003\n"
        "  b 1b\n"
        ".seh_endproc\n");
#else
#error "no __security_check_cookie for this machine"
#endif
#else
static __declspec(noreturn) void stack_cookie_failure(void) {
  for (;;) __fastfail(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE);
}
void CHECK_CALL __security_check_cookie(uintptr_t cookie) {
  if (cookie != __security_cookie) stack_cookie_failure();
}
#endif

#if defined(_M_X64)
/* x64 Control Flow Guard calls every indirect target through
 * __guard_dispatch_icall_fptr, with the target in RAX and the call's
 * arguments in place. Until the loader points it at its own check and
 * dispatch, it names this one: a jump to RAX. It lies in .00cfg, which is
 * not writable, like __guard_check_icall_fptr. */
#if defined(__clang__)
__asm__(
    ".text\n"
    ".def dispatch_without_check; .scl 3; .type 32; .endef\n"
    "dispatch_without_check:\n"
    "  jmpq *%rax\n");
#else
/* cl: the same two bytes (jmp rax) in a code section of their own. */
#pragma section(".text$cfgdispatch", read, execute)
__declspec(allocate(".text$cfgdispatch")) static const unsigned char dispatch_without_check[] = {0xFF, 0xE0};
#endif
extern const unsigned char dispatch_without_check[];
#pragma section(".00cfg", read)
__declspec(allocate(".00cfg")) const void *__guard_dispatch_icall_fptr = dispatch_without_check;
#endif

/* Control Flow Guard: the loader points __guard_check_icall_fptr at its
 * check of indirect call targets (it starts at a check that accepts all).
 * The linker makes the __guard_* symbols: the table of valid call targets,
 * its length and the guard flags. */
static void CHECK_CALL accept_every_target(uintptr_t target) { (void)target; }
#pragma section(".00cfg", read)
__declspec(allocate(".00cfg")) void(CHECK_CALL *__guard_check_icall_fptr)(uintptr_t) = accept_every_target;
extern const char __guard_fids_table[], __guard_fids_count[], __guard_flags[];
extern const char __guard_longjmp_table[], __guard_longjmp_count[];
extern const char __guard_iat_table[], __guard_iat_count[];

const LoadConfig _load_config_used = {
    .Size = sizeof(LoadConfig),
    .SecurityCookie = (uintptr_t)&__security_cookie,
    .GuardCFCheckFunctionPointer = (uintptr_t)&__guard_check_icall_fptr,
#if defined(_M_X64)
    .GuardCFDispatchFunctionPointer = (uintptr_t)&__guard_dispatch_icall_fptr,
#endif
    .GuardCFFunctionTable = (uintptr_t)__guard_fids_table,
    .GuardCFFunctionCount = (uintptr_t)__guard_fids_count,
    .GuardFlags = (uintptr_t)__guard_flags,
    .GuardAddressTakenIatEntryTable = (uintptr_t)__guard_iat_table,
    .GuardAddressTakenIatEntryCount = (uintptr_t)__guard_iat_count,
    .GuardLongJumpTargetTable = (uintptr_t)__guard_longjmp_table,
    .GuardLongJumpTargetCount = (uintptr_t)__guard_longjmp_count,
};

#else /* MinGW, GCC */

uintptr_t __stack_chk_guard = DEFAULT_SECURITY_COOKIE;

/* Called by a protected function whose guard copy changed. */
__attribute__((noreturn)) void __stack_chk_fail(void);
void __stack_chk_fail(void) {
/* The fast-fail loop of the top of this file. */
#if defined(__i386__) || defined(__x86_64__)
  __asm__ volatile("1:\n\tmovl $" TEXT_OF(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE) ", %%ecx\n\tint $0x29\n\tjmp 1b"
                   :
                   :
                   : "ecx");
#elif defined(__aarch64__)
  __asm__ volatile("1:\n\tmov x0, #" TEXT_OF(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE) "\n\tbrk #0xF003\n\tb 1b"
                   :
                   :
                   : "x0");
#else
#error "no __fastfail for this machine"
#endif
  __builtin_unreachable();
}

/* GNU ld does not point the load config data directory at this; the
 * build's post-link step does (tools/pe_load_config.py). */
const LoadConfig _load_config_used = {
    .Size = sizeof(LoadConfig),
    .SecurityCookie = (uintptr_t)&__stack_chk_guard,
};

#endif
