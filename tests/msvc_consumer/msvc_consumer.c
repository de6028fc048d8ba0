/*
 * A host as the MSVC toolchain builds it: compiled for i686-, x86_64- or
 * aarch64-pc-windows-msvc and linked against the import libraries
 * Corvane.lib and Lumedra.lib, with no C runtime (its own entry point,
 * KERNEL32 for output and loading). It checks that every import binds to
 * the DLL's export of that name and ordinal, and that the exports called
 * through the import libraries give what the build settings make expected
 * (host_expected.h). The exports that print (Part3 to Part8) are bound, not
 * called: arm64 Wine's ucrtbase cannot print for an ARM64 program. Output
 * buffers have guard bytes on both sides and a fill byte behind the bytes a
 * call may write. Prints one line per failed check and "N passed, M
 * failed"; the exit status is the number of failures.
 */
#include <stddef.h>

#include "console_report.h"
#include "host_checks.h"
#include "host_expected.h"

typedef int(WINAPI *FarProc)(void);
__declspec(dllimport) Handle WINAPI LoadLibraryA(const char *name);
__declspec(dllimport) FarProc WINAPI GetProcAddress(Handle module, const char *name);
__declspec(dllimport) __declspec(noreturn) void WINAPI ExitProcess(unsigned int status);

static int same_bytes(const void *a, const void *b, unsigned n) {
  const unsigned char *x = (const unsigned char *)a, *y = (const unsigned char *)b;
  unsigned i;
  for (i = 0; i < n; ++i)
    if (x[i] != y[i]) return 0;
  return 1;
}

#define FILL 0x5A

/* The import address table slots __imp_<name> that the import libraries
 * provide and the loader fills (on i386 a C name gets one more underscore:
 * __imp__<name>). They are read directly: taking an import's address in a
 * constant initializer gives the import library's jump stub, not the
 * slot's value. */
#if defined(_M_IX86)
#define IMPORT_SLOT(name) _imp__##name
#else
#define IMPORT_SLOT(name) __imp_##name
#endif
extern FarProc IMPORT_SLOT(Part1), IMPORT_SLOT(Part2), IMPORT_SLOT(Part3), IMPORT_SLOT(Part4), IMPORT_SLOT(Part5),
    IMPORT_SLOT(Part6), IMPORT_SLOT(Part7), IMPORT_SLOT(Part8), IMPORT_SLOT(getPart), IMPORT_SLOT(decrypt),
    IMPORT_SLOT(encrypt);

/* Each slot holds the address of the export of the same name that the DLL
 * hands out at run time, looked up by name and by its ordinal of the .def
 * file. */
static void check_bindings(void) {
  static const struct {
    const char *dll;
    const char *name;
    unsigned ordinal;
    const FarProc *slot;
  } imports[] = {
      {"Corvane.dll", "Part1", 1, &IMPORT_SLOT(Part1)},     {"Corvane.dll", "Part2", 2, &IMPORT_SLOT(Part2)},
      {"Corvane.dll", "Part3", 3, &IMPORT_SLOT(Part3)},     {"Corvane.dll", "Part4", 4, &IMPORT_SLOT(Part4)},
      {"Corvane.dll", "Part5", 5, &IMPORT_SLOT(Part5)},     {"Corvane.dll", "Part6", 6, &IMPORT_SLOT(Part6)},
      {"Corvane.dll", "Part7", 7, &IMPORT_SLOT(Part7)},     {"Corvane.dll", "Part8", 8, &IMPORT_SLOT(Part8)},
      {"Corvane.dll", "getPart", 9, &IMPORT_SLOT(getPart)}, {"Lumedra.dll", "decrypt", 1, &IMPORT_SLOT(decrypt)},
      {"Lumedra.dll", "encrypt", 2, &IMPORT_SLOT(encrypt)},
  };
  unsigned i;
  for (i = 0; i < sizeof imports / sizeof imports[0]; ++i) {
    Handle dll = LoadLibraryA(imports[i].dll);
    FarProc found = dll ? GetProcAddress(dll, imports[i].name) : 0;
    /* An ordinal goes in the low word of the name pointer. */
    FarProc by_ordinal = dll ? GetProcAddress(dll, (const char *)(size_t)imports[i].ordinal) : 0;
    check(dll != 0, imports[i].dll, "LoadLibraryA failed");
    check(found != 0 && found == *imports[i].slot, imports[i].name,
          "the import library binds another address than GetProcAddress finds");
    check(found != 0 && by_ordinal == found, imports[i].name, "GetProcAddress by ordinal finds another address");
  }
}

static void check_part2(void) {
  static const struct {
    const char *name;
    const char *text;
    const char *expected;
  } cases[] = {{"three bytes", "YWJj", "cba"}, {"one byte, padded", "YQ==", "a"}, {"empty text", "", ""}};
  unsigned i;
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    static Guarded g;
    char *out = guarded_init(&g, CORVANE_PART2_OUT_SIZE, FILL);
    unsigned n = length_of(cases[i].expected);
    Part2(cases[i].text, out);
    check(same_bytes(out, cases[i].expected, n + 1), cases[i].name, "Part2 gives another text");
    check(untouched_from(&g, n + 1, FILL) && guards_intact(&g), cases[i].name, "Part2 wrote past its terminator");
  }
}

static void check_get_part(void) {
  static Guarded g;
  char *out = guarded_init(&g, CORVANE_GETPART_OUT_SIZE + 8, FILL);
  int text_ok = 1;
  unsigned i;
  getPart(0, out);
  for (i = 0; i + 1 < CORVANE_GETPART_OUT_SIZE; ++i) {
    char c = out[i];
    text_ok &= (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }
  check(text_ok, "getPart", "the first 17 bytes are not all letters and digits");
  check(out[CORVANE_GETPART_OUT_SIZE - 1] == '\0', "getPart", "byte 17 is not the terminator");
  check(untouched_from(&g, CORVANE_GETPART_OUT_SIZE, FILL) && guards_intact(&g), "getPart", "wrote past 18 bytes");
}

static void check_decrypt(void) {
  static const char block[LUMEDRA_KEY_SIZE] = {0};
  static Guarded g;
  unsigned char expected[LUMEDRA_KEY_SIZE];
  char *out = guarded_init(&g, LUMEDRA_KEY_SIZE + 4, FILL);

  check(expected_image_has_key_size(), "decrypt", "LUMEDRA_KEY_IMAGE is not 16 digits");
  expected_decrypted(expected);
  decrypt(block, out);
  check(same_bytes(out, expected, LUMEDRA_KEY_SIZE), "decrypt", "the key is not image digit XOR mask");
  check(untouched_from(&g, LUMEDRA_KEY_SIZE, FILL) && guards_intact(&g), "decrypt", "wrote byte 16 or beyond");
  encrypt();
}

/* Part1 through the import library writes what Part1 looked up by name
 * writes. Part2 takes off its outer layer, which leaves the Base64 of the key
 * reversed and raised by the offset, itself reversed; a Part1 result longer
 * than Part2 accepts (keys over 141 bytes) gives the empty text. */
static void check_part1(void) {
  static const struct {
    const char *name;
    unsigned length;
  } keys[] = {{"empty key", 0},  {"one byte", 1},       {"three bytes", 3},
              {"ten bytes", 10}, {"141-byte key", 141}, {"longest key", CORVANE_PART1_MAX_KEY}};
  static Guarded g, other;
  static char key[CORVANE_PART1_MAX_KEY + 1], inner[CORVANE_PART1_OUT_SIZE];
  Handle dll = LoadLibraryA("Corvane.dll");
  CorvaneExport looked_up = dll ? (CorvaneExport)GetProcAddress(dll, "Part1") : 0;
  unsigned i, j;

  check(looked_up != 0, "Part1", "GetProcAddress does not find it");
  for (i = 0; i < sizeof keys / sizeof keys[0]; ++i) {
    unsigned n = keys[i].length, encoded = 4 * ((4 * ((n + 2) / 3) + 2) / 3), inner_length;
    char *out = guarded_init(&g, CORVANE_PART1_OUT_SIZE, 0), *result;
    int same;
    for (j = 0; j < n; ++j) key[j] = (char)('a' + (j * 7) % 26);
    key[n] = '\0';

    Part1(key, out);
    check(length_of(out) == encoded, keys[i].name, "Part1 result is not 4*ceil(4*ceil(n/3)/3) characters");
    check(untouched_from(&g, encoded, 0) && guards_intact(&g), keys[i].name, "Part1 wrote past its result");
    if (looked_up) {
      result = guarded_init(&other, CORVANE_PART1_OUT_SIZE, 0);
      looked_up(key, result);
      check(same_bytes(out, result, CORVANE_PART1_OUT_SIZE), keys[i].name,
            "Part1 through the import library differs from Part1 through GetProcAddress");
    }

    inner_length = encoded > CORVANE_PART2_MAX_TEXT ? 0 : expected_inner_layer(key, n, inner);
    result = guarded_init(&other, CORVANE_PART2_OUT_SIZE, FILL);
    Part2(out, result);
    same = length_of(result) == inner_length;
    for (j = 0; same && j < inner_length; ++j) same = result[j] == inner[inner_length - 1 - j];
    check(same, keys[i].name, "Part2(Part1(key)) is not the reversed inner Base64 layer");
    check(untouched_from(&other, inner_length + 1, FILL) && guards_intact(&other), keys[i].name,
          "Part2 wrote past its terminator");
  }
}

static unsigned run(void) {
  check_bindings();
  check_part2();
  check_get_part();
  check_decrypt();
  check_part1();
  return report("msvc_consumer");
}

void mainCRTStartup(void) { ExitProcess(run()); }
