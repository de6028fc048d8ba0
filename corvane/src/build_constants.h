// Fixed texts built into Corvane. Each one's length and character class is
// checked here by the compiler, so a wrong constant fails the build. The
// fragment texts' sizes are those that corvane.h publishes.
#ifndef CORVANE_BUILD_CONSTANTS_H
#define CORVANE_BUILD_CONSTANTS_H

#include <corvane.h>

#include <cstddef>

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
template <std::size_t N>
constexpr bool all(const char (&text)[N], std::size_t n, bool (*test)(char)) {
  if (N != n + 1 || text[n] != '\0') return false;
  for (std::size_t i = 0; i < n; ++i)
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
// Each fills CORVANE_*_OUT_SIZE bytes with its terminator.
static_assert(checks::all(kPart3Text, CORVANE_PART3_OUT_SIZE - 1, checks::isAlnum),
              "Part3 text: letters and digits, CORVANE_PART3_OUT_SIZE bytes with its terminator");
static_assert(checks::all(kPart4Text, CORVANE_PART4_OUT_SIZE - 1, checks::isAlnum),
              "Part4 text: letters and digits, CORVANE_PART4_OUT_SIZE bytes with its terminator");
static_assert(checks::all(kPart5Text, CORVANE_PART5_OUT_SIZE - 1, checks::isAlnum),
              "Part5 text: letters and digits, CORVANE_PART5_OUT_SIZE bytes with its terminator");
static_assert(checks::all(kPart6Text, CORVANE_PART6_OUT_SIZE - 1, checks::isAlnum),
              "Part6 text: letters and digits, CORVANE_PART6_OUT_SIZE bytes with its terminator");
static_assert(checks::all(kPart7Text, CORVANE_PART7_OUT_SIZE - 1, checks::isAlnum),
              "Part7 text: letters and digits, CORVANE_PART7_OUT_SIZE bytes with its terminator");
static_assert(checks::all(kPart8Text, CORVANE_PART8_OUT_SIZE - 1, checks::isLetter),
              "Part8 text: letters only, CORVANE_PART8_OUT_SIZE bytes with its terminator");
static_assert(checks::all(kGetPartText, CORVANE_GETPART_OUT_SIZE - 1, checks::isAlnum),
              "getPart text: letters and digits, CORVANE_GETPART_OUT_SIZE bytes with its terminator");

namespace checks {
constexpr const char* kFragments[] = {kPart3Text, kPart4Text, kPart5Text,  kPart6Text,
                                      kPart7Text, kPart8Text, kGetPartText};
constexpr bool equalTexts(const char* a, const char* b) {
  for (; *a != '\0' || *b != '\0'; ++a, ++b)
    if (*a != *b) return false;
  return true;
}
constexpr bool fragmentsDistinct() {
  constexpr std::size_t n = sizeof(kFragments) / sizeof(kFragments[0]);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if (equalTexts(kFragments[i], kFragments[j])) return false;
  return true;
}
}  // namespace checks
static_assert(checks::fragmentsDistinct(), "the seven fragment texts are distinct");

}  // namespace key_encrypt_decrypt

#endif  // CORVANE_BUILD_CONSTANTS_H
