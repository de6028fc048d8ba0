/*
 * A host program outside the main build: it links Corvane and Lumedra at
 * build time through their installed CMake packages (import libraries on
 * Windows), calls the exports and checks what they write against what the
 * build settings make expected (host_expected.h). Every buffer has guard
 * bytes around it. Prints one line per failed check; exits 1 if any failed.
 */
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "host_checks.h"
#include "host_expected.h"

/* Both counters are shared by the whole program. Only check changes them, and main prints them and
   takes the exit status from failures. */
static int checks;
static int failures;

/* A failed check prints its line and returns, so the later checks still run and one run can report
   several failures. */
static void check(int ok, const char *what, const char *detail) {
  ++checks;
  if (!ok) {
    ++failures;
    printf("FAIL %s: %s\n", what, detail);
  }
}

/* Swaps the ends inwards, in place. With an odd n the middle byte stays, and with n of 0 or 1
   nothing moves. The byte at text[n] is not touched, so a terminator there stays put. */
static void reverse(char *text, size_t n) {
  size_t i;
  for (i = 0; i < n / 2; ++i) {
    char c = text[i];
    text[i] = text[n - 1 - i];
    text[n - 1 - i] = c;
  }
}

/* Checks one key through both exports: Part1 against a result computed here, then Part2 on what
   Part1 wrote. The key must not be longer than CORVANE_PART1_MAX_KEY, because Part1 writes nothing
   for longer ones and the length check would fail. */
static void check_part1_part2(const char *name, const char *key) {
  char inner[CORVANE_PART1_OUT_SIZE], expected[CORVANE_PART1_OUT_SIZE];
  size_t n = strlen(key), inner_length, length, i;
  Guarded g;
  char *out;
  int rest_zero = 1;

  inner_length = expected_inner_layer(key, (unsigned)n, inner);
  length = base64_reference_encode((const unsigned char *)inner, (unsigned)inner_length, expected);
  /* Part1 adds no terminator, so the zero fill is what ends the text for strlen and what the loop
     over the rest compares with. */
  out = guarded_init(&g, CORVANE_PART1_OUT_SIZE, 0);
  Part1(key, out);
  /* The rounding up is done in integers. For 141 bytes, (141 + 2) / 3 = 47 groups give 188
     characters, and (188 + 2) / 3 = 63 groups give 252. */
  check(strlen(out) == 4 * ((4 * ((n + 2) / 3) + 2) / 3), name, "Part1 length is not 4*ceil(4*ceil(n/3)/3)");
  check(memcmp(out, expected, length) == 0, name, "Part1 differs from the double Base64 of the raised, reversed key");
  for (i = length; i < CORVANE_PART1_OUT_SIZE; ++i) rest_zero &= out[i] == 0;
  check(rest_zero, name, "Part1 wrote past its result");
  check(guards_intact(&g), name, "Part1 wrote outside its buffer");

  /* Part2 takes off the outer layer only and reverses what it finds; a
   * result longer than it accepts (keys over 141 bytes) gives the empty text. */
  reverse(inner, inner_length);
  /* From here on inner holds what Part2 should give. It could only be reversed after expected had
     been encoded from it in its original order. */
  if (length > CORVANE_PART2_MAX_TEXT) {
    inner_length = 0;
    inner[0] = '\0';
  }
  {
    char encoded[CORVANE_PART1_OUT_SIZE];
    /* out points into g, which is set up again for Part2 on the next line, so the encoded text has
       to be copied out first. The whole buffer is copied to bring along the zeros that end the
       text. */
    memcpy(encoded, out, CORVANE_PART1_OUT_SIZE);
    out = guarded_init(&g, CORVANE_PART2_OUT_SIZE, 0x5A);
    Part2(encoded, out);
  }
  /* One byte more than the text is compared, so the terminator is checked too. The buffer was
     filled with 0x5A, so Part2 must have written that zero itself. */
  check(memcmp(out, inner, inner_length + 1) == 0, name, "Part2(Part1(key)) is not the reversed inner layer");
  check(guards_intact(&g), name, "Part2 wrote outside its buffer");
}

static void check_part1(void) {
  static const struct {
    const char *name;
    const char *key;
  } keys[] = {
      {"empty key", ""},      {"one byte", "a"},          {"two bytes", "ab"},
      {"three bytes", "abc"}, {"text key", "sample key"}, {"bytes of 128 and above", "\x80\xfe\xff"},
  };
  /* 141 bytes: the longest key whose result Part2 still accepts. */
  static const struct {
    const char *name;
    size_t length;
  } long_keys[] = {{"141-byte key", 141}, {"142-byte key", 142}, {"longest key", CORVANE_PART1_MAX_KEY}};
  /* Room for a key one byte over the limit and its terminator. */
  char longest[CORVANE_PART1_MAX_KEY + 2];
  size_t i;
  Guarded g;
  char *out;

  for (i = 0; i < sizeof keys / sizeof keys[0]; ++i) check_part1_part2(keys[i].name, keys[i].key);
  for (i = 0; i < sizeof long_keys / sizeof long_keys[0]; ++i) {
    memset(longest, 'k', long_keys[i].length);
    longest[long_keys[i].length] = '\0';
    check_part1_part2(long_keys[i].name, longest);
  }

  memset(longest, 'k', CORVANE_PART1_MAX_KEY + 1);
  longest[CORVANE_PART1_MAX_KEY + 1] = '\0';
  out = guarded_init(&g, CORVANE_PART1_OUT_SIZE, 0x5A);
  Part1(longest, out);
  /* The empty loop counts the bytes that still hold the fill. i reaches the full size only if
     Part1 left every one of them alone. */
  for (i = 0; i < CORVANE_PART1_OUT_SIZE && (unsigned char)out[i] == 0x5A; ++i) {
  }
  check(i == CORVANE_PART1_OUT_SIZE && guards_intact(&g), "key one byte too long", "Part1 wrote something");
}

/* Each size includes the terminator. The text is checked in the bytes before it, the zero at size
   - 1, and the fill in the 8 bytes that follow. */
static void check_fragments(void) {
  static const struct {
    const char *name;
    CorvaneExport call;
    size_t size;
    int digits_allowed;
  } fragments[] = {
      {"Part3", Part3, CORVANE_PART3_OUT_SIZE, 1},       {"Part4", Part4, CORVANE_PART4_OUT_SIZE, 1},
      {"Part5", Part5, CORVANE_PART5_OUT_SIZE, 1},       {"Part6", Part6, CORVANE_PART6_OUT_SIZE, 1},
      {"Part7", Part7, CORVANE_PART7_OUT_SIZE, 1},       {"Part8", Part8, CORVANE_PART8_OUT_SIZE, 0},
      {"getPart", getPart, CORVANE_GETPART_OUT_SIZE, 1},
  };
  size_t i, j;
  for (i = 0; i < sizeof fragments / sizeof fragments[0]; ++i) {
    Guarded g;
    char *out = guarded_init(&g, fragments[i].size + 8, 0x5A);
    int text_ok = 1, tail_untouched = 1;
    fragments[i].call(NULL, out);
    fflush(stdout); /* Part3 to Part8 print a hex line */
    for (j = 0; j + 1 < fragments[i].size; ++j) {
      /* The character tests of ctype.h are defined only for EOF and values of unsigned char, so a
         negative char must not reach them. */
      unsigned char c = (unsigned char)out[j];
      text_ok &= fragments[i].digits_allowed ? isalnum(c) != 0 : isalpha(c) != 0;
    }
    for (j = fragments[i].size; j < fragments[i].size + 8; ++j) tail_untouched &= (unsigned char)out[j] == 0x5A;
    check(text_ok, fragments[i].name, "text is not all letters (and digits where allowed)");
    check(out[fragments[i].size - 1] == '\0', fragments[i].name, "no terminator at the last byte of its size");
    check(tail_untouched && guards_intact(&g), fragments[i].name, "wrote past its size");
  }
}

/* Two different input blocks have to give the same key, which shows that the block has no
   influence. */
static void check_decrypt(void) {
  static const char blocks[2][LUMEDRA_KEY_SIZE] = {{0}, {'i', 'n', 'p', 'u', 't', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
  unsigned char expected[LUMEDRA_KEY_SIZE];
  size_t b, i;

  check(expected_image_has_key_size(), "decrypt", "LUMEDRA_KEY_IMAGE is not 16 digits");
  expected_decrypted(expected);
  for (b = 0; b < 2; ++b) {
    Guarded g;
    char *out = guarded_init(&g, LUMEDRA_KEY_SIZE + 4, 0x5A);
    int tail_untouched = 1;
    decrypt(blocks[b], out);
    check(memcmp(out, expected, LUMEDRA_KEY_SIZE) == 0, "decrypt", "key is not image XOR mask");
    /* The four bytes behind the key must keep their fill, so a terminator written to out[16] would
       be caught. */
    for (i = LUMEDRA_KEY_SIZE; i < LUMEDRA_KEY_SIZE + 4; ++i) tail_untouched &= (unsigned char)out[i] == 0x5A;
    check(tail_untouched && guards_intact(&g), "decrypt", "wrote past byte 15");
  }
  /* There is no result to check here. The call shows that the export links and returns. */
  encrypt();
}

int main(void) {
  check_part1();
  check_fragments();
  check_decrypt();
  printf("consumer: %d checks, %d failed\n", checks, failures);
  return failures == 0 ? 0 : 1;
}
