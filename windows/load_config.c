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
 * A failed check ends the process with __fastfail, status 0xC0000409.
 */
#include <stddef.h>
#include <stdint.h>

/* The loader's default value, which it replaces (it sets a new cookie only
 * over this one), and the size of the load config structure below: the
 * machine's facts from the build (cmake/Machine.cmake), which the binary
 * checks hold the DLL to. */
#define DEFAULT_SECURITY_COOKIE ((uintptr_t)CORVANELUMEDRA_DEFAULT_COOKIE)
#define FAST_FAIL_STACK_COOKIE_CHECK_FAILURE 2u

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

uintptr_t __security_cookie = DEFAULT_SECURITY_COOKIE;

static __declspec(noreturn) void stack_cookie_failure(void) { __fastfail(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE); }

#if defined(_M_IX86)
#define CHECK_CALL __fastcall
#else
#define CHECK_CALL
#endif

/* Called by every protected function before it returns, with the cookie
 * that the function kept in its frame. */
void CHECK_CALL __security_check_cookie(uintptr_t cookie) {
  if (cookie != __security_cookie) stack_cookie_failure();
}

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
#if defined(__i386__) || defined(__x86_64__)
  __asm__ volatile("int $0x29" : : "c"(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE));
#elif defined(__aarch64__)
  __asm__ volatile("mov x0, %0\n\tbrk #0xF003" : : "r"((uint64_t)FAST_FAIL_STACK_COOKIE_CHECK_FAILURE) : "x0");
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
