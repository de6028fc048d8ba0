// Fixed texts built into Corvane. Each one's length and character class is
// checked here by the compiler, so a wrong constant fails the build.
#ifndef CORVANE_BUILD_CONSTANTS_H
#define CORVANE_BUILD_CONSTANTS_H

#include <stddef.h>

#ifndef CORVANE_KEY_OFFSET
#error "CORVANE_KEY_OFFSET must be set by the build (CMake setting CORVANE_KEY_OFFSET)"
#endif

namespace key_encrypt_decrypt {

// Amount by which part1_key raises every key byte, modulo 256.
constexpr int kKeyOffset = CORVANE_KEY_OFFSET;
static_assert(kKeyOffset >= 0 && kKeyOffset <= 255, "the key offset is one byte");

namespace checks {

constexpr bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool isLetter(char c) { return isUpper(c) || isLower(c); }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Printable ASCII that is neither a letter, a digit nor the blank.
constexpr bool isPunct(char c) { return c > ' ' && c < 0x7F && !isLetter(c) && !isDigit(c); }

// True when text holds exactly n characters before its terminator, and
// each of them passes the test.
template <size_t N>
constexpr bool all(const char (&text)[N], size_t n, bool (*test)(char)) {
  if (N != n + 1 || text[n] != '\0') return false;
  for (size_t i = 0; i < n; ++i)
    if (!test(text[i])) return false;
  return true;
}

constexpr bool isAlnum(char c) { return isLetter(c) || isDigit(c); }

}  // namespace checks

// Key that the demonstration routine encodes and decodes.
constexpr char kDemoKey[] = "!#$%&()*+,-./:;<";
static_assert(checks::all(kDemoKey, 16, checks::isPunct), "demo key: 16 punctuation characters");

// Texts of the text-processing sequence that Part3 to Part8 run.
constexpr char kBaseText[] = "TextProcessor";
constexpr char kSuffixText[] = "!#$%&()*+,-./:;<=>?";
constexpr char kXorKey[16] = "@[]^_{|}~!#$%&*";
constexpr int kXorKeyLength = 15;
static_assert(checks::all(kBaseText, 13, checks::isLetter), "base text: 13 letters");
static_assert(checks::all(kSuffixText, 19, checks::isPunct), "suffix text: 19 punctuation characters");
static_assert(checks::all(kXorKey, kXorKeyLength, checks::isPunct), "XOR key: 15 punctuation characters");

// Fragment texts handed out by the fragment exports.
constexpr char kPart3Text[] = "Fr4gmentThr33";
constexpr char kPart4Text[] = "Fragment4x1";
constexpr char kPart5Text[] = "PieceNumber5of7";
constexpr char kPart6Text[] = "SixthFragmentText06";
constexpr char kPart7Text[] = "SeventhFragmentText07";
constexpr char kPart8Text[] = "EighthFragmentTxt";
constexpr char kGetPartText[] = "GetPartFragment09";
static_assert(checks::all(kPart3Text, 13, checks::isAlnum), "Part3 text: 13 letters and digits");
static_assert(checks::all(kPart4Text, 11, checks::isAlnum), "Part4 text: 11 letters and digits");
static_assert(checks::all(kPart5Text, 15, checks::isAlnum), "Part5 text: 15 letters and digits");
static_assert(checks::all(kPart6Text, 19, checks::isAlnum), "Part6 text: 19 letters and digits");
static_assert(checks::all(kPart7Text, 21, checks::isAlnum), "Part7 text: 21 letters and digits");
static_assert(checks::all(kPart8Text, 17, checks::isLetter), "Part8 text: 17 letters, no digits");
static_assert(checks::all(kGetPartText, 17, checks::isAlnum), "getPart text: 17 letters and digits");

namespace checks {
constexpr const char* kFragments[] = {kPart3Text, kPart4Text, kPart5Text,  kPart6Text,
                                      kPart7Text, kPart8Text, kGetPartText};
constexpr bool equalTexts(const char* a, const char* b) {
  for (; *a != '\0' || *b != '\0'; ++a, ++b)
    if (*a != *b) return false;
  return true;
}
constexpr bool fragmentsDistinct() {
  constexpr size_t n = sizeof(kFragments) / sizeof(kFragments[0]);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (equalTexts(kFragments[i], kFragments[j])) return false;
  return true;
}
}  // namespace checks
static_assert(checks::fragmentsDistinct(), "the seven fragment texts are distinct");

}  // namespace key_encrypt_decrypt

#endif  // CORVANE_BUILD_CONSTANTS_H
