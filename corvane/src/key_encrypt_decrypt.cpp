// Corvane: the Base64 codec, the key encoder and decoder, the string
// utilities, the exports and the demonstration routine.
//
// Everything works in the caller's buffers and in fixed scratch buffers on
// the stack: no heap, no state between calls, so every routine is reentrant.
#include "key_encrypt_decrypt.h"

#include <corvane.h>

// C headers, not <cstdio> and <cstring>: the MSVC-style build compiles
// against the C runtime's headers alone, without a C++ standard library.
#include <stdio.h>
#include <string.h>

#include "build_constants.h"
#include "secure_wipe.h"

// Standard output goes through the C runtime's own printf and stream. With
// MinGW, the headers swap in MinGW's replacement printf, which would pull
// locale and heap code into the DLL (our formats, "%s" and "%02X", need none
// of it), and its stdout macro calls a static wrapper with data of its own;
// msvcrt.dll's table of streams holds the same stdout.
#if defined(__MINGW32__)
#define CORVANE_PRINTF __ms_printf
#define CORVANE_STDOUT (&_iob[1])
#else
#define CORVANE_PRINTF printf
#define CORVANE_STDOUT stdout
#endif

namespace key_encrypt_decrypt {

// Every scratch buffer of the module: the two of the key encoder, of the
// decoder and of the demonstration routine, and replaceSubstring's one.
constexpr int kScratchSize = 256;

namespace {
// Length of text, reading at most limit bytes of it: limit when no
// terminator comes first. memchr stops at the first match and is in every C
// runtime that the DLLs link against; strnlen is not in msvcrt.dll's.
size_t boundedLength(const char* text, size_t limit) {
  const void* end = memchr(text, '\0', limit);
  return end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - text) : limit;
}
}  // namespace

// ------------------------------------------------------------ Whole words

namespace {
// The codec and the reversal move whole words: memcpy into or out of a word
// is one load or store on every machine, aligned or not, and the byte swap
// below is what the compilers make one bswap (x86) or rev (Arm) of. The
// word is the machine's own: 64 bits where pointers have 64, else 32, so
// the 32-bit builds never split a word over two registers.
template <unsigned Bytes>
struct WordOf;
template <>
struct WordOf<4> {
  using Type = uint32_t;
};
template <>
struct WordOf<8> {
  using Type = uint64_t;
};
using Word = WordOf<sizeof(void*) >= 8 ? 8 : 4>::Type;

inline uint32_t byteSwap(uint32_t x) { return (x >> 24) | ((x >> 8) & 0xFF00u) | ((x << 8) & 0xFF0000u) | (x << 24); }
// Unused where the word has 32 bits.
[[maybe_unused]] inline uint64_t byteSwap(uint64_t x) {
  return (uint64_t{byteSwap(static_cast<uint32_t>(x))} << 32) | byteSwap(static_cast<uint32_t>(x >> 32));
}

// True where a word's first byte in memory is its least significant; the
// compilers fold it to a constant.
inline bool littleEndian() {
  const uint16_t one = 1;
  unsigned char first;
  memcpy(&first, &one, 1);
  return first == 1;
}

// The word at p, its first byte the most significant, and the reverse.
template <typename W>
W loadBigEndian(const void* p) {
  W w;
  memcpy(&w, p, sizeof w);
  return littleEndian() ? byteSwap(w) : w;
}
template <typename W>
void storeBigEndian(void* p, W w) {
  if (littleEndian()) w = byteSwap(w);
  memcpy(p, &w, sizeof w);
}
// The three low bytes of t at p, most significant first, and a zero byte
// behind them: storeBigEndian(p, t << 8) for t below 2^24, written so that
// GCC sees the byte swap in it.
void storeThreeBytes(void* p, uint32_t t) {
  const uint32_t w = littleEndian() ? byteSwap(t) >> 8 : t << 8;
  memcpy(p, &w, sizeof w);
}
}  // namespace

// ---------------------------------------------------------------- Base64

namespace {
// The character in table of the 6 bits of v at shift s, as the low byte of a
// word.
template <typename W>
W character(const char* table, W v, unsigned s) {
  return static_cast<unsigned char>(table[(v >> s) & 63]);
}
}  // namespace

void base64_encode(const unsigned char* data, uint32_t n, char* out) {
  static constexpr char encoding_table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  static constexpr int mod_table[] = {0, 2, 1};
  const auto encoded = [](auto v, unsigned s) { return character(encoding_table, v, s); };

  // One pass. Each step loads one word of input and stores its characters:
  // a 64-bit word's first six bytes give eight characters, a 32-bit word's
  // first three give four. The step needs the whole word inside the input,
  // so the last one or two groups of three go by bytes. A 32-bit step places
  // the characters in its word in memory order directly, which saves a byte
  // swap.
  constexpr uint32_t kWordBytes = sizeof(Word);
  constexpr uint32_t kStepBytes = kWordBytes / 4 * 3;  // 6 or 3
  const unsigned char* in = data;
  char* o = out;
  uint32_t left = n;
  const auto step = [&] {
    const Word bits = loadBigEndian<Word>(in);
    if constexpr (kWordBytes == 8) {
      // Eight byte stores: one instruction a character, where placing it in
      // a word takes a shift and an or.
      for (unsigned k = 0; k < kWordBytes; ++k) o[k] = static_cast<char>(encoded(bits, 8 * kWordBytes - 6 - 6 * k));
    } else {
      // One word store: with the 32-bit machines' few byte registers, four
      // byte stores run slower.
      Word chars = 0;
      for (unsigned k = 0; k < kWordBytes; ++k)
        chars |= encoded(bits, 8 * kWordBytes - 6 - 6 * k) << (8 * (littleEndian() ? k : kWordBytes - 1 - k));
      memcpy(o, &chars, sizeof chars);
    }
    left -= kStepBytes;
    in += kStepBytes;
    o += kWordBytes;
  };
  while (left >= kWordBytes + kStepBytes) {  // two steps at a time
    step();
    step();
  }
  if (left >= kWordBytes) step();
  for (; left >= 3; left -= 3, in += 3, o += 4) {
    const uint32_t t = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
    storeBigEndian(o, (encoded(t, 18) << 24) | (encoded(t, 12) << 16) | (encoded(t, 6) << 8) | encoded(t, 0));
  }
  if (left != 0) {  // last group of one or two bytes (left is n mod 3), missing bytes taken as 0
    const uint32_t t = (uint32_t{in[0]} << 16) | (left == 2 ? uint32_t{in[1]} << 8 : 0u);
    // The pad: mod_table[n mod 3] "=", one or two, over the group's last
    // characters.
    const uint32_t third = mod_table[left] == 2 ? uint32_t{'='} : encoded(t, 6);
    storeBigEndian(o, (encoded(t, 18) << 24) | (encoded(t, 12) << 16) | (third << 8) | uint32_t{'='});
  }
}

namespace {
// A character's decoding_table entry, found at its code less 43, as 32 bits
// in v (-1 sets them all); false for a code outside 43..122, the terminator
// too.
bool tableValue(unsigned char c, uint32_t& v) {
  // Indexed by character code less 43 ('+' .. 'z'); -1 marks codes that are
  // not Base64 characters, '=' has 0.
  static constexpr signed char decoding_table[80] = {
      62, -1, -1, -1, 63,                                      // + , - . /
      52, 53, 54, 55, 56, 57, 58, 59, 60, 61,                  // 0-9
      -1, -1, -1, 0,  -1, -1, -1,                              // : ; < = > ? @
      0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,  // A-N
      14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,          // O-Z
      -1, -1, -1, -1, -1, -1,                                  // [ \ ] ^ _ `
      26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39,  // a-n
      40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51,          // o-z
  };
  const unsigned index = c - 43u;  // wraps for codes below 43
  if (index >= 80) return false;
  v = static_cast<uint32_t>(int32_t{decoding_table[index]});
  return true;
}

// The 24 bits of a group of four characters in t; false if one of them is
// not Base64 or '='. A character is read only when the one before it was
// not the terminator; one test of the top bit catches every -1 entry at once.
bool readGroup(const unsigned char* group, uint32_t& t) {
  uint32_t a, b, c, d;
  if (!tableValue(group[0], a) || !tableValue(group[1], b) || !tableValue(group[2], c) || !tableValue(group[3], d))
    return false;
  t = (a << 18) | (b << 12) | (c << 6) | d;
  return (t >> 31) == 0;
}

// The first bytes (1 to 3) of a decoded group of four characters.
void writeGroup(unsigned char* out, uint32_t t, int bytes) {
  out[0] = static_cast<unsigned char>(t >> 16);
  if (bytes > 1) out[1] = static_cast<unsigned char>(t >> 8);
  if (bytes > 2) out[2] = static_cast<unsigned char>(t);
}
}  // namespace

void base64_decode(const char* text, unsigned char* out) {
  // One pass, without measuring the text first. Only the last whole group
  // can lose bytes to the count rule (an '=' among the text's last two
  // characters), so each group is written once the next group has turned
  // out whole and valid, and the last one when the text's end is known.
  // A group written in the loop goes out as one 32-bit store: its fourth
  // byte lies where the next group's first byte goes, which is always
  // written, so it is overwritten before the call returns.
  const auto* group = reinterpret_cast<const unsigned char*>(text);
  uint32_t held = 0;                    // the last whole valid group, not yet written
  if (!readGroup(group, held)) return;  // no whole valid group: nothing to write
  // Two groups a turn, so that the held one and the next take turns in
  // the two variables rather than being copied from one to the other.
  for (uint32_t next = 0;;) {
    group += 4;
    if (!readGroup(group, next)) break;
    storeThreeBytes(out, held);
    out += 3;
    group += 4;
    if (!readGroup(group, held)) {
      held = next;
      break;
    }
    storeThreeBytes(out, next);
    out += 3;
  }

  // The group that stopped decoding: whole (holding a character outside the
  // alphabet) or the partial group at the text's end.
  int length_in_group = 0;
  while (length_in_group < 4 && group[length_in_group] != 0) ++length_in_group;
  if (length_in_group == 4) {  // the held group is not the text's last whole group
    writeGroup(out, held, 3);
    return;
  }
  // The held group is the text's last whole group. The text's last two
  // characters lie in it or in the partial group behind it.
  const unsigned char* last = group + length_in_group - 1;
  writeGroup(out, held, 3 - (last[0] == '=') - (last[-1] == '='));
}

// -------------------------------------------------------- Byte transforms

// Not inlined: its three callers share one copy, which keeps the DLLs small.
CORVANELUMEDRA_NOINLINE void reverse_string(char* bytes, int32_t length) {
  if (length <= 1) return;
  // A word from each end at a time, each reversed, while the gap between
  // them holds two words; then byte pairs for the middle, fewer than two
  // words.
  char* front = bytes;
  char* back = bytes + length;
  for (size_t steps = static_cast<size_t>(length) / (2 * sizeof(Word)); steps != 0; --steps) {
    back -= sizeof(Word);
    Word head, tail;
    memcpy(&head, front, sizeof head);
    memcpy(&tail, back, sizeof tail);
    head = byteSwap(head);
    tail = byteSwap(tail);
    memcpy(front, &tail, sizeof tail);
    memcpy(back, &head, sizeof head);
    front += sizeof(Word);
  }
  while (back - front >= 2) {
    const char c = *front;
    *front++ = *--back;
    *back = c;
  }
}

// A second, separate reversal with the same effect as reverse_string.
// Nothing in the library calls it.
void reverse_string2(char* bytes, int32_t length) {
  if (length <= 1) return;
  char* front = bytes;
  char* back = bytes + length - 1;
  while (front < back) {
    const char c = *front;
    *front++ = *back;
    *back-- = c;
  }
}

namespace {
// Adds delta to each of the n bytes at bytes, modulo 256.
void addToEach(char* bytes, size_t n, unsigned char delta) {
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) + delta);
}
}  // namespace

void add_offset(char* text, int32_t amount) {
  addToEach(text, strlen(text), static_cast<unsigned char>(amount & 0xFF));
}

// The counterpart of add_offset. Nothing in the library calls it.
void subtract_offset(char* text, int32_t amount) {
  const size_t length = strlen(text);
  const auto delta = static_cast<unsigned char>(amount & 0xFF);
  for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>(static_cast<unsigned char>(text[i]) - delta);
}

// ----------------------------------------------------- Key encoder/decoder

// The key encoder and decoder clear their scratch buffers before they
// return; they are not inlined, so that their frames lie below the export's,
// where the export's stack wipe reaches them.
CORVANELUMEDRA_NOINLINE void part1_key(const char* key, char* out) {
  const size_t n = boundedLength(key, kMaxKeyLength + 1);
  if (n > static_cast<size_t>(kMaxKeyLength)) return;

  char a[kScratchSize];
  memset(a, 0, sizeof a);
  memcpy(a, key, n + 1);
  reverse_string(a, static_cast<int32_t>(n));
  // The step of add_offset, without its measure: the n key bytes are not
  // zero and a[n] is the key's terminator, so n is what it would measure.
  addToEach(a, n, static_cast<unsigned char>(kKeyOffset));

  char b[kScratchSize];
  memset(b, 0, sizeof b);
  // n, not a new measure of a: bytes the offset turned into zero count too.
  base64_encode(reinterpret_cast<const unsigned char*>(a), static_cast<uint32_t>(n), b);
  const uint32_t m = 4u * ((static_cast<uint32_t>(n) + 2u) / 3u);
  base64_encode(reinterpret_cast<const unsigned char*>(b), m, out);
  corvanelumedra_wipe(a, sizeof a);
  corvanelumedra_wipe(b, sizeof b);
}

CORVANELUMEDRA_NOINLINE void part2_key(const char* text, char* out) {
  const size_t length = boundedLength(text, kMaxEncodedLength + 1);
  if (length > static_cast<size_t>(kMaxEncodedLength)) {
    out[0] = '\0';
    return;
  }

  char a[kScratchSize];
  memset(a, 0, sizeof a);
  memcpy(a, text, length + 1);

  char b[kScratchSize];
  memset(b, 0, sizeof b);
  base64_decode(a, reinterpret_cast<unsigned char*>(b));
  const size_t k = strlen(b);  // at most 189: b's zero fill ends it
  reverse_string(b, static_cast<int32_t>(k));
  memcpy(out, b, k + 1);
  corvanelumedra_wipe(a, sizeof a);
  corvanelumedra_wipe(b, sizeof b);
}

// The demonstration routine: not exported, and nothing in the library calls
// it.
int main() {
  char a[kScratchSize];
  memset(a, 0, sizeof a);
  part1_key(kDemoKey, a);
  CORVANE_PRINTF("Encoded: %s\n", a);

  char b[kScratchSize];
  memset(b, 0, sizeof b);
  part2_key(a, b);
  CORVANE_PRINTF("Decoded: %s\n", b);
  return 0;
}

// ------------------------------------------------------- String utilities

void encryptDecrypt(char* data, const char* key, int32_t dataLength, int32_t keyLength) {
  if (keyLength < 1) return;
  for (int32_t i = 0; i < dataLength; ++i) data[i] = static_cast<char>(data[i] ^ key[i % keyLength]);
}

void copyString(char* dest, const char* source, int32_t n) {
  if (n < 0) return;
  const auto bound = static_cast<size_t>(n);
  const size_t length = boundedLength(source, bound);
  memmove(dest, source, length);  // memmove: defined for overlap
  memset(dest + length, 0, bound - length + 1);
}

void concatString(char* dest, const char* source) {
  // Both lengths are taken before anything is written, so a source inside
  // dest is appended as it was.
  const size_t start = strlen(dest);
  const size_t length = strlen(source);
  memmove(dest + start, source, length);
  dest[start + length] = '\0';
}

namespace {
// One byte at a time in increasing order: the result for overlap, where a
// destination d bytes after the source receives the source's first d bytes
// repeated. A plain loop keeps that result, as the compiler may vectorise it
// or make it a block move only where the result stays the same
// (tests/corvane/overlap_check.cpp, built by GCC and clang at -O2 and -O3).
void copyForward(const unsigned char* source, unsigned char* dest, int32_t n) {
  for (int32_t i = 0; i < n; ++i) dest[i] = source[i];
}
}  // namespace

void stringToBytes(const char* source, unsigned char* dest, int32_t n) {
  copyForward(reinterpret_cast<const unsigned char*>(source), dest, n);
}

void bytesToString(const unsigned char* source, char* dest, int32_t n) {
  if (n < 0) return;
  copyForward(source, reinterpret_cast<unsigned char*>(dest), n);
  dest[n] = '\0';
}

void printBytes(const unsigned char* bytes, int32_t n) {
  for (int32_t i = 0; i < n; ++i) CORVANE_PRINTF("%02X ", static_cast<unsigned>(bytes[i]));
  putchar('\n');
  // The whole line reaches standard output before the caller goes on, even
  // when stdout is a pipe or a file, which the C runtime buffers.
  fflush(CORVANE_STDOUT);
}

void reverseString(char* text) { reverse_string(text, static_cast<int32_t>(strlen(text))); }

void toggleCase(char* text) {
  for (; *text != '\0'; ++text) {
    const char c = *text;
    if (c >= 'a' && c <= 'z')
      *text = static_cast<char>(c - 0x20);
    else if (c >= 'A' && c <= 'Z')
      *text = static_cast<char>(c + 0x20);
  }
}

int32_t findSubstring(const char* text, const char* pattern) {
  const char* found = strstr(text, pattern);
  return found != nullptr ? static_cast<int32_t>(found - text) : -1;
}

void replaceSubstring(char* text, const char* pattern, const char* replacement) {
  const char* found = strstr(text, pattern);
  if (found == nullptr) return;
  const size_t k = static_cast<size_t>(found - text);
  const size_t length = strlen(text);
  const size_t p = strlen(pattern);
  const size_t r = strlen(replacement);
  const size_t result = length - p + r;
  if (result > kScratchSize - 1) return;  // would not fit: leave the text as it is

  // Built completely before text is written, so pattern and replacement may
  // lie inside text's own buffer.
  char scratch[kScratchSize];
  memcpy(scratch, text, k);
  memcpy(scratch + k, replacement, r);
  memcpy(scratch + k + r, text + k + p, length - k - p + 1);
  memcpy(text, scratch, result + 1);
}

int32_t isPalindrome(const char* text) {
  const size_t length = strlen(text);
  for (size_t i = 0; i < length / 2; ++i)
    if (text[i] != text[length - 1 - i]) return 0;
  return 1;
}

void removeSpaces(char* text) {
  char* write = text;
  for (const char* read = text; *read != '\0'; ++read)
    if (*read != ' ') *write++ = *read;
  *write = '\0';
}

// ------------------------------------------------------ Fragment exports

namespace {
// The text-processing sequence of Part3 to Part8, on buffers of its own; its
// one visible effect is the hex line it prints.
void processText() {
  char working[100];
  memset(working, 0, sizeof working);
  memcpy(working, kBaseText, sizeof kBaseText);
  char suffix[100];
  memset(suffix, 0, sizeof suffix);
  memcpy(suffix, kSuffixText, sizeof kSuffixText);
  char key[16];
  memcpy(key, kXorKey, sizeof key);
  char copy[100];
  unsigned char bytes[100];
  char text[100];

  copyString(copy, working, 13);
  concatString(working, suffix);
  stringToBytes(working, bytes, 32);
  printBytes(bytes, 32);
  bytesToString(bytes, text, 32);
  encryptDecrypt(working, key, 32, kXorKeyLength);
  const auto n = static_cast<int32_t>(strlen(working));
  encryptDecrypt(working, key, n, kXorKeyLength);
  reverseString(working);
  toggleCase(working);
  replaceSubstring(working, "PROGRAMMING", "Language");
  (void)isPalindrome("madam");
  removeSpaces(working);
}

template <size_t N>
void writeFragment(char* out, const char (&fragment)[N]) {
  if (out == nullptr) return;  // a null out: nothing is written
  memcpy(out, fragment, N);    // the text and its terminator
}

// Part3 to Part8: the sequence with its hex line, then the fragment. A null
// out returns at once, before the hex line.
template <size_t N>
void processAndWrite(char* out, const char (&fragment)[N]) {
  if (out == nullptr) return;
  processText();
  writeFragment(out, fragment);
}
}  // namespace

}  // namespace key_encrypt_decrypt

// ----------------------------------------------------------------- Exports

namespace ked = key_encrypt_decrypt;

extern "C" {

// A null buffer: the export returns at once, reading, writing and printing
// nothing. The fragment exports never read in, so a null in is no null
// buffer for them. Part1 and Part2 clear the stack that the work used, the
// compiler's own spill slots included, before they return.
void CORVANE_CALL Part1(const char* key, char* out) {
  if (key == nullptr || out == nullptr) return;
  ked::part1_key(key, out);
  corvanelumedra_wipe_stack();
}
void CORVANE_CALL Part2(const char* text, char* out) {
  if (text == nullptr || out == nullptr) return;
  ked::part2_key(text, out);
  corvanelumedra_wipe_stack();
}

void CORVANE_CALL Part3(const char*, char* out) { ked::processAndWrite(out, ked::kPart3Text); }
void CORVANE_CALL Part4(const char*, char* out) { ked::processAndWrite(out, ked::kPart4Text); }
void CORVANE_CALL Part5(const char*, char* out) { ked::processAndWrite(out, ked::kPart5Text); }
void CORVANE_CALL Part6(const char*, char* out) { ked::processAndWrite(out, ked::kPart6Text); }
void CORVANE_CALL Part7(const char*, char* out) { ked::processAndWrite(out, ked::kPart7Text); }
void CORVANE_CALL Part8(const char*, char* out) { ked::processAndWrite(out, ked::kPart8Text); }
void CORVANE_CALL getPart(const char*, char* out) { ked::writeFragment(out, ked::kGetPartText); }

}  // extern "C"
