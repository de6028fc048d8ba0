/*
 * A host built the way the MSVC toolchain builds one (no C runtime, KERNEL32
 * only) that checks what the DLLs' hardening does at run time. The DLLs lie
 * beside it. The last word of the command line picks what it does:
 *
 *   cookies   prints the stack cookie of each DLL after loading it, as
 *             "cookie <dll> <hex>"; fails if a DLL has no load config naming
 *             a cookie, or if the cookie still holds the default value (the
 *             caller compares the cookies of three runs);
 *   overrun   calls StackOverrun.dll's overrun past its buffer (the process
 *             has to end inside that call);
 *   check     runs itself with "overrun" and expects the exit status
 *             0xC0000409 (the stack check's __fastfail); runs itself with
 *             "in-bounds" (a copy that fits) and expects 0; checks that a
 *             value returned through the stack check and an indirect call
 *             inside a DLL come back intact; that no key material is
 *             left below the stack or in the caller-saved registers after
 *             decrypt, Part1 and Part2; on 64-bit
 *             machines, guards Part1 and Part2 on an unreadable input with
 *             __try/__except, which catches each fault only if the system
 *             can unwind through the DLL's frames, then calls them normally.
 *
 * Prints one line per failed check and "hardening_host: N passed, M failed";
 * the exit status is the number of failures.
 */
#include <stddef.h>
#include <stdint.h>

#include "console_report.h"
#include "corvane.h"
#include "host_expected.h"
#include "register_capture.h"

typedef int(WINAPI *FarProc)(void);
typedef struct {
  unsigned long cb;
  char *reserved, *desktop, *title;
  unsigned long x, y, width, height, columns, rows, fill, flags;
  unsigned short show, reserved2;
  unsigned char *reserved3;
  Handle input, output, error;
} StartupInfo;
typedef struct {
  Handle process, thread;
  unsigned long process_id, thread_id;
} ProcessInformation;

#define INFINITE_WAIT 0xFFFFFFFFul
#define MEM_COMMIT_RESERVE 0x3000ul
#define PAGE_NOACCESS 0x01ul
#define EXCEPTION_EXECUTE_HANDLER 1
#define STATUS_STACK_BUFFER_OVERRUN 0xC0000409ul

__declspec(dllimport) Handle WINAPI LoadLibraryA(const char *name);
__declspec(dllimport) FarProc WINAPI GetProcAddress(Handle module, const char *name);
__declspec(dllimport) __declspec(noreturn) void WINAPI ExitProcess(unsigned int status);
__declspec(dllimport) char *WINAPI GetCommandLineA(void);
__declspec(dllimport) int WINAPI
    CreateProcessA(const char *application, char *command_line, void *process_attributes, void *thread_attributes,
                   int inherit_handles, unsigned long flags, void *environment, const char *directory,
                   StartupInfo *startup, ProcessInformation *information);
__declspec(dllimport) unsigned long WINAPI WaitForSingleObject(Handle handle, unsigned long milliseconds);
__declspec(dllimport) int WINAPI GetExitCodeProcess(Handle process, unsigned long *status);
__declspec(dllimport) int WINAPI CloseHandle(Handle handle);
__declspec(dllimport) void *WINAPI VirtualAlloc(void *address, size_t size, unsigned long type, unsigned long protect);

static int same_text(const char *a, const char *b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

static void print_hex(uint64_t n) {
  char digits[19];
  int i;
  digits[0] = '0';
  digits[1] = 'x';
  for (i = 0; i < 16; ++i) digits[2 + i] = "0123456789abcdef"[(n >> (60 - 4 * i)) & 15];
  digits[18] = '\0';
  print(digits);
}

/* The loader's default cookie, which it replaces when it maps the DLL. */
#if UINTPTR_MAX > 0xFFFFFFFFu
#define DEFAULT_SECURITY_COOKIE 0x00002B992DDFA232ull
#define SECURITY_COOKIE_OFFSET 0x58u
#define DIRECTORIES_OFFSET 112u
#else
#define DEFAULT_SECURITY_COOKIE 0xBB40E64Eul
#define SECURITY_COOKIE_OFFSET 0x3Cu
#define DIRECTORIES_OFFSET 96u
#endif

static uint32_t u32(const unsigned char *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* The cookie that the load config of the mapped DLL names, through the
 * image's own headers; 0 and a failure if there is none. */
static int cookie_of(const char *dll, uintptr_t *cookie) {
  const unsigned char *base = (const unsigned char *)LoadLibraryA(dll);
  const unsigned char *directory, *config;
  if (!base) {
    check(0, dll, "LoadLibraryA failed");
    return 0;
  }
  directory = base + u32(base + 0x3C) + 24 + DIRECTORIES_OFFSET + 8 * 10;
  if (u32(directory) == 0 || u32(directory + 4) < SECURITY_COOKIE_OFFSET + sizeof(uintptr_t)) {
    check(0, dll, "no load config directory that reaches SecurityCookie");
    return 0;
  }
  config = base + u32(directory);
  if (u32(config) < SECURITY_COOKIE_OFFSET + sizeof(uintptr_t)) {
    check(0, dll, "the load config's Size does not reach SecurityCookie");
    return 0;
  }
  if (!*(const uintptr_t *)(config + SECURITY_COOKIE_OFFSET)) {
    check(0, dll, "SecurityCookie is 0");
    return 0;
  }
  *cookie = **(const uintptr_t *const *)(config + SECURITY_COOKIE_OFFSET);
  return 1;
}

static unsigned cookies(void) {
  static const char *const dlls[] = {"Corvane.dll", "Lumedra.dll", "StackOverrun.dll"};
  unsigned i;
  for (i = 0; i < sizeof dlls / sizeof dlls[0]; ++i) {
    uintptr_t cookie;
    if (!cookie_of(dlls[i], &cookie)) continue;
    print("cookie ");
    print(dlls[i]);
    print(" ");
    print_hex(cookie);
    print("\n");
    check(cookie != (uintptr_t)DEFAULT_SECURITY_COOKIE, dlls[i], "the cookie still holds the default value");
  }
  return report("hardening_host");
}

typedef void(__cdecl *Overrun)(const char *text, size_t n);

static unsigned overrun(size_t n) {
  static const char text[64] = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
  Handle dll = LoadLibraryA("StackOverrun.dll");
  Overrun call = dll ? (Overrun)GetProcAddress(dll, "overrun") : 0;
  if (!call) {
    print("StackOverrun.dll's overrun not found\n");
    return 2;
  }
  call(text, n);
  return 0;
}

typedef uint64_t(__cdecl *CheckedReturn)(const char *text);
typedef int(__cdecl *CallThrough)(int x);
typedef uint64_t(__cdecl *CheckedValue)(uint64_t x);

/* The stack check keeps a protected function's return value, and an
 * indirect call inside a DLL reaches its target (through Control Flow
 * Guard's check or dispatch in the MSVC-style builds). */
static void check_return_paths(void) {
  static const char text[16] = "0123456789abcdef";
  uint64_t expected = 0;
  size_t i;
  Handle dll = LoadLibraryA("StackOverrun.dll");
  CheckedReturn checked = dll ? (CheckedReturn)GetProcAddress(dll, "checked_return") : 0;
  CallThrough through = dll ? (CallThrough)GetProcAddress(dll, "call_through") : 0;
  CheckedValue value = dll ? (CheckedValue)GetProcAddress(dll, "checked_value") : 0;
  check(checked != 0 && through != 0 && value != 0, "StackOverrun.dll",
        "checked_return, call_through or checked_value not found");
  if (!checked || !through || !value) return;
  for (i = 0; i < sizeof text; ++i) expected = expected * 131u + (unsigned char)text[i];
  check(checked(text) == expected, "checked_return",
        "the value returned through the stack check is not the one computed");
  check(through(21) == 42, "call_through", "the indirect call did not give its target's result");
  check(value(0x0123456789ABCDEFull) == ~0x0123456789ABCDEFull, "checked_value",
        "the value in the return registers (EDX:EAX, RAX) did not come back intact through the stack check");
}

/* No key material below the stack or in the registers after an export (the
 * residue test of the GoogleTest builds, here for every Windows preset,
 * ARM64 among them): each of decrypt, Part1 and Part2 is called with known
 * inputs through a thunk that clears the caller-saved registers before the
 * call and copies them straight after it (register_capture.h), then the
 * 4 KiB below the caller's frame are copied without another call, and no
 * run of 4 or more bytes of the key, the reversed offset key text, the first
 * Base64 layer or that layer reversed may be in them (in the registers also
 * with each byte widened to a lane of 2, 4 or 8 bytes). Once with a short
 * key, once with the longest key and text. Buffers are static, outside the
 * memory read. */
#define RESIDUE_WINDOW 4096
static unsigned char residue[RESIDUE_WINDOW];
static unsigned char registers[REGISTER_DUMP_SIZE];

/* Commits the stack pages below the window, from the top down, in frames
 * small enough to need no stack probe, and clears what the host left there. */
static __declspec(noinline) void touch_stack(int depth) {
  volatile unsigned char pad[2048];
  size_t i;
  for (i = sizeof pad; i > 0; --i) pad[i - 1] = 0;
  if (depth > 1) touch_stack(depth - 1);
}

static __declspec(noinline) void call_and_read(CorvaneExport call, const char *in, char *out) {
  volatile unsigned char marker = 0;
  const volatile unsigned char *below;
  size_t i;
  capture_registers(call, in, out, registers);
  below = (const volatile unsigned char *)((uintptr_t)&marker - RESIDUE_WINDOW);
  for (i = 0; i < RESIDUE_WINDOW; ++i) residue[i] = below[i];
}

/* Fails with the longest run (at least 4 bytes) of pattern in residue, and
 * with the longest in the registers. */
static void check_no_run(const char *export, const char *what, const unsigned char *pattern, unsigned n) {
  unsigned best = 0, s, k, m;
  size_t at = 0;
  SpreadRun in_registers = spread_run(registers, sizeof registers, pattern, n);
  for (s = 0; s < RESIDUE_WINDOW; ++s)
    for (k = 0; k < n; ++k) {
      for (m = 0; s + m < RESIDUE_WINDOW && k + m < n && residue[s + m] == pattern[k + m]; ++m) {
      }
      if (m >= 4 && m > best) {
        best = m;
        at = RESIDUE_WINDOW - s;
      }
    }
  check(best == 0, export, what);
  if (best != 0) {
    print("  ");
    print_number(best);
    print(" of ");
    print_number(n);
    print(" bytes left below the stack at frame-");
    print_hex(at);
    print("\n");
  }
  check(in_registers.length == 0, export, what);
  if (in_registers.length != 0) {
    print("  ");
    print_number((unsigned)in_registers.length);
    print(" of ");
    print_number(n);
    print(" bytes left in ");
    print(register_at(in_registers.at));
    print(", in lanes of ");
    print_number((unsigned)in_registers.lane);
    print(" bytes\n");
  }
}

/* The longest key: CORVANE_PART1_MAX_KEY printable bytes of a fixed
 * pseudo-random sequence, none of which the offset makes zero (the residue
 * test's own). */
static void longest_key(char key[CORVANE_PART1_MAX_KEY + 1]) {
  uint32_t state = 0x2545F491u;
  unsigned n = 0;
  while (n < CORVANE_PART1_MAX_KEY) {
    unsigned char c;
    state = state * 1103515245u + 12345u;
    c = (unsigned char)('!' + (state >> 16) % 94);
    if ((unsigned char)(c + CORVANE_KEY_OFFSET) != 0) key[n++] = (char)c;
  }
  key[n] = '\0';
}

/* decrypt, Part1 on key_text, and Part2 on a text whose decoded layer is
 * the first layer of key_text: Part1's result, or with longest_text a
 * prefix of that layer as long as Part2 decodes, encoded, with three
 * characters of a partial group after it, which the decoder drops. */
static void check_residue_of(const char *name, const char *key_text, int longest_text, CorvaneExport part1,
                             CorvaneExport part2, CorvaneExport decrypt) {
  static char key_in[CORVANE_PART1_MAX_KEY + 1], part1_out[CORVANE_PART1_OUT_SIZE];
  static char part2_in[CORVANE_PART2_MAX_TEXT + 1], part2_out[CORVANE_PART2_OUT_SIZE];
  static char decrypt_in[LUMEDRA_KEY_SIZE], decrypt_out[LUMEDRA_KEY_SIZE];
  static unsigned char key[LUMEDRA_KEY_SIZE], raised[CORVANE_PART1_MAX_KEY], layer[256], reversed[256];
  const unsigned n = length_of(key_text);
  unsigned i, first_length, layer_length, key_length = 0;
  print("residue: ");
  print(name);
  print("\n");

  expected_decrypted(key);
  while (key_length < LUMEDRA_KEY_SIZE && key[key_length] != 0) ++key_length;
  for (i = 0; i < n; ++i) raised[i] = (unsigned char)((unsigned char)key_text[n - 1 - i] + CORVANE_KEY_OFFSET);
  first_length = layer_length = expected_inner_layer(key_text, n, (char *)layer);
  if (longest_text) {
    layer_length = CORVANE_PART2_MAX_TEXT / 4 * 3;
    i = base64_reference_encode(layer, layer_length, part2_in);
    part2_in[i++] = 'Q';
    part2_in[i++] = 'U';
    part2_in[i++] = 'J';
    part2_in[i] = '\0';
    check(i == CORVANE_PART2_MAX_TEXT, "residue", "the longest text is not CORVANE_PART2_MAX_TEXT long");
  }
  for (i = 0; i < layer_length; ++i) reversed[i] = layer[layer_length - 1 - i];
  reversed[layer_length] = '\0';

  touch_stack(4);
  call_and_read(decrypt, decrypt_in, decrypt_out);
  check_no_run("decrypt", "the key is left behind", key, key_length);
  for (i = 0; i <= n; ++i) key_in[i] = key_text[i];
  touch_stack(4);
  call_and_read(part1, key_in, part1_out);
  check_no_run("Part1", "the reversed, offset key text is left behind", raised, n);
  check_no_run("Part1", "the first Base64 layer is left behind", layer, first_length);
  if (!longest_text)
    for (i = 0; i < CORVANE_PART2_MAX_TEXT + 1; ++i) part2_in[i] = part1_out[i];
  touch_stack(4);
  call_and_read(part2, part2_in, part2_out);
  check_no_run("Part2", "the decoded layer is left behind", layer, layer_length);
  check_no_run("Part2", "the decoded layer reversed is left behind", reversed, layer_length);
  check(same_text(part2_out, (const char *)reversed), "Part2", "does not give the first layer reversed");
}

static void check_residue(void) {
  static char longest[CORVANE_PART1_MAX_KEY + 1];
  Handle corvane = LoadLibraryA("Corvane.dll"), lumedra = LoadLibraryA("Lumedra.dll");
  CorvaneExport part1 = corvane ? (CorvaneExport)GetProcAddress(corvane, "Part1") : 0;
  CorvaneExport part2 = corvane ? (CorvaneExport)GetProcAddress(corvane, "Part2") : 0;
  CorvaneExport decrypt = lumedra ? (CorvaneExport)GetProcAddress(lumedra, "decrypt") : 0;
  check(part1 && part2 && decrypt, "residue", "Part1, Part2 or decrypt not found");
  if (!part1 || !part2 || !decrypt) return;
  longest_key(longest);
  check_residue_of("a 29-byte key", "Qm7#vR2!xK9@pL4$zT6&wN8*hJ3%c", 0, part1, part2, decrypt);
  check_residue_of("the longest key and text", longest, 1, part1, part2, decrypt);
}

/* Where the last word of the command line starts. */
static size_t last_word_at(const char *line) {
  size_t n = length_of(line);
  while (n > 0 && line[n - 1] == ' ') --n;
  while (n > 0 && line[n - 1] != ' ') --n;
  return n;
}

/* Runs this program again with <mode> as its last word; its exit status. */
static unsigned long run_self(const char *mode) {
  static char line[1024];
  const char *own = GetCommandLineA();
  /* Own command line without its last word, then the mode. */
  size_t n = last_word_at(own), m = length_of(mode), i;
  StartupInfo startup = {0};
  ProcessInformation process;
  unsigned long status = 0xFFFFFFFFul;
  if (n + m + 1 > sizeof line) return status;
  for (i = 0; i < n; ++i) line[i] = own[i];
  for (i = 0; i <= m; ++i) line[n + i] = mode[i];
  startup.cb = sizeof startup;
  if (!CreateProcessA(0, line, 0, 0, 0, 0, 0, 0, &startup, &process)) return status;
  WaitForSingleObject(process.process, INFINITE_WAIT);
  GetExitCodeProcess(process.process, &status);
  CloseHandle(process.process);
  CloseHandle(process.thread);
  return status;
}

#if UINTPTR_MAX > 0xFFFFFFFFu
/* Calls export on the unreadable input inside __try; 1 if the fault was
 * caught by the handler. */
static int faults_caught(CorvaneExport export, const char *unreadable, char *out) {
  volatile int caught = 0;
  __try {
    export(unreadable, out);
  } __except (EXCEPTION_EXECUTE_HANDLER) {
    caught = 1;
  }
  return caught;
}

static void check_unwinding(void) {
  static char out[CORVANE_PART1_OUT_SIZE];
  /* Part1 of "abc": its inner layer (the key reversed and raised by the
   * build's offset), encoded again. */
  static char inner[8], part1_abc[16];
  struct {
    const char *name, *input, *expected;
  } cases[] = {{"Part1", "abc", part1_abc}, {"Part2", "YWJj", "cba"}};
  const char *unreadable = (const char *)VirtualAlloc(0, 4096, MEM_COMMIT_RESERVE, PAGE_NOACCESS);
  Handle dll = LoadLibraryA("Corvane.dll");
  unsigned i = expected_inner_layer("abc", 3, inner);
  part1_abc[base64_reference_encode((const unsigned char *)inner, i, part1_abc)] = '\0';
  check(unreadable != 0, "VirtualAlloc", "no unreadable page");
  check(dll != 0, "Corvane.dll", "LoadLibraryA failed");
  if (!unreadable || !dll) return;
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    CorvaneExport export = (CorvaneExport)GetProcAddress(dll, cases[i].name);
    check(export != 0, cases[i].name, "GetProcAddress does not find it");
    if (!export) continue;
    check(faults_caught(export, unreadable, out), cases[i].name,
          "__except did not catch the fault on the unreadable input");
    out[0] = '\0';
    export(cases[i].input, out);
    check(same_text(out, cases[i].expected), cases[i].name,
          "a normal call after the caught fault does not give the right result");
  }
}
#endif

static unsigned check_all(void) {
  unsigned long status = run_self("overrun");
  check(status == STATUS_STACK_BUFFER_OVERRUN, "overrun",
        "the process that overran a stack buffer did not end with 0xC0000409");
  if (status != STATUS_STACK_BUFFER_OVERRUN) {
    print("  exit status ");
    print_hex(status);
    print("\n");
  }
  check(run_self("in-bounds") == 0, "in-bounds", "a copy that fits the buffer did not return normally");
  check_return_paths();
  check_residue();
#if UINTPTR_MAX > 0xFFFFFFFFu
  check_unwinding();
#endif
  return report("hardening_host");
}

static unsigned run(void) {
  const char *line = GetCommandLineA();
  line += last_word_at(line);
  if (same_text(line, "cookies")) return cookies();
  if (same_text(line, "overrun")) return overrun(64);
  if (same_text(line, "in-bounds")) return overrun(16);
  return check_all();
}

void __cdecl mainCRTStartup(void) { ExitProcess(run()); }
