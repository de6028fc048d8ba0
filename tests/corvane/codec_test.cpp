// Base64 codec, byte transforms, key encoder/decoder and the demonstration
// routine, called directly.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "build_constants.h"
#include "key_encrypt_decrypt.h"
#include "support/fenced_page.h"
#include "support/guarded_buffer.h"
#include "support/reference.h"

namespace ked = key_encrypt_decrypt;

namespace {

constexpr unsigned char kFill = 0xCC;  // never a Base64 character, never zero

// Returns everything up to the last byte the buffer reports as written, so a stray byte behind the
// encoded text makes the comparison fail instead of going unseen.
std::string encode(const std::string& bytes, GuardedBuffer& out) {
  ked::base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                     out.data());
  return out.head(out.extentWritten());
}

// The decoder gets no length, only a text that ends at its zero byte. Therefore text must not hold
// a zero byte of its own.
std::string decode(const std::string& text, GuardedBuffer& out) {
  ked::base64_decode(text.c_str(), out.bytes());
  return out.head(out.extentWritten());
}

// The inputs cover tails of zero, one and two bytes and both special characters. For example, FB
// EF splits into the 6-bit values 62, 62 and 60, which gives "++8" and one '='. Inputs with a zero
// byte need an explicit size, or the string would end there.
TEST(Base64Encode, WritesExactlyTheEncodedLength) {
  struct Case {
    std::string bytes, text;
  } const cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foobar", "Zm9vYmFy"},
      {std::string("\x00\xFF\x80", 3), "AP+A"},
      {std::string("\x00", 1), "AA=="},
      {std::string("\xFB\xEF", 2), "++8="},
      {"\xFF\xFF\xFF", "////"},
  };
  for (const auto& c : cases) {
    GuardedBuffer out(64, kFill);
    EXPECT_EQ(encode(c.bytes, out), c.text) << "input of " << c.bytes.size() << " bytes";
    EXPECT_TRUE(out.guardsIntact());
  }
}

// The encoder reads no byte behind its count: the byte after a tail of one
// or two bytes is not zero here, so reading it would change the last
// character (every caller in the library zero-fills, which would hide it).
TEST(Base64Encode, ReadsNothingBehindTheCount) {
  struct Case {
    std::string bytes;
    uint32_t n;
    std::string text;
  } const cases[] = {
      {std::string("\x00\xFF", 2), 1, "AA=="},
      {std::string("\x00\x00\xFF", 3), 2, "AAA="},
      {std::string("\x00\x00\x00\x00\xFF", 5), 4, "AAAAAA=="},
  };
  // Take 00 FF with a count of 1. The second character holds the low two bits of 00 and four bits
  // that must be zero. If the top four bits of FF got in, its value would be 15 and "AA==" would
  // become "AP==".
  for (const auto& c : cases) {
    GuardedBuffer out(64, kFill);
    ked::base64_encode(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.n, out.data());
    EXPECT_EQ(out.head(out.extentWritten()), c.text) << c.n << " of " << c.bytes.size() << " bytes";
    EXPECT_TRUE(out.guardsIntact());
  }
}

// Runs every length from 0 to 189, the longest key that part1_key takes, and compares with the
// reference encoder before decoding. An error that encoder and decoder share therefore can't
// cancel itself out.
TEST(Base64, DecodingWhatWasEncodedGivesTheBytesBack) {
  std::vector<unsigned char> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(255 - i);
  for (std::size_t n = 0; n <= 189; ++n) {
    // The start moves with n so that the lengths see different bytes. It is at most 66, and 66 +
    // 189 = 255 stays within the 256 bytes of the table.
    const std::string bytes(reinterpret_cast<const char*>(all.data()) + (n % 67), n);
    GuardedBuffer text(260, 0);
    ked::base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<uint32_t>(n), text.data());
    const std::string encoded(text.data());  // the zero fill ends the text
    ASSERT_EQ(encoded, reference::base64(bytes)) << n;

    GuardedBuffer out(200, kFill);
    ked::base64_decode(encoded.c_str(), out.bytes());
    EXPECT_EQ(out.head(n), bytes) << n;
    // An upper bound, not equality, because a last byte equal to the fill looks unwritten. With n
    // = 26 the bytes taken are 26 to 51 of the table, and the last is 255 - 51 = 204, which is
    // 0xCC.
    EXPECT_LE(out.extentWritten(), n) << "wrote past the decoded bytes";
    EXPECT_TRUE(out.guardsIntact());
  }
}

// The codec and the reversal move whole words (8 bytes, 4 on 32-bit
// machines) and finish by narrower steps. With the input, and the decoder's
// output, ending at a no-access page, every length from 0 to 40 crosses each
// of those steps' boundaries: a word loaded or stored one step too far stops
// the program.
TEST(WholeWords, NothingIsTouchedBehindTheBuffers) {
  FencedPage input, output;
  ASSERT_TRUE(input.ready());
  ASSERT_TRUE(output.ready());
  std::string bytes;
  // 37 is odd, so the 40 byte values all differ, and a byte moved to the wrong place shows up in
  // the comparison.
  for (int i = 0; i < 40; ++i) bytes += static_cast<char>(0xF7 - 37 * i);
  for (std::size_t n = 0; n <= bytes.size(); ++n) {
    const std::string head = bytes.substr(0, n);
    const std::string text = reference::base64(head);
    GuardedBuffer out(64, kFill);
    ked::base64_encode(input.placeBytes(head), static_cast<uint32_t>(n), out.data());
    EXPECT_EQ(out.head(out.extentWritten()), text) << n;

    // Decoding into exactly the decoded bytes; "!" makes the group that
    // holds it and all later ones write nothing.
    for (const std::string& t : {text, text + "YQ", text.substr(0, text.size() / 2) + "!" + text}) {
      const std::string expected = reference::base64Decoded(t);
      // The output area has exactly the expected size, so even one byte stored too many falls on
      // the no-access page.
      unsigned char* decoded = output.placeBytes(std::string(expected.size(), static_cast<char>(kFill)));
      // The terminator is the last readable byte. A decoder that loads a word across it would stop
      // the program.
      ked::base64_decode(input.place(t + '\0'), decoded);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(decoded), expected.size()), expected) << '"' << t << '"';
    }

    // The page is used again for the reversal, which works in place, so reads and writes both end
    // at the no-access page.
    char* reversed = input.place(head);
    ked::reverse_string(reversed, static_cast<int32_t>(n));
    EXPECT_EQ(std::string(reversed, n), reference::reversed(head)) << n;
  }
}

// The cases fit one rule: three bytes for each whole group of four characters, less one for each
// '=' among the last two. "YWJj==" has one whole group, so 3 - 2 = 1 byte is written although the
// group itself holds "abc".
TEST(Base64Decode, CountRuleAndGroups) {
  struct Case {
    const char* text;
    std::string bytes;
  } const cases[] = {
      {"", ""},
      {"Q", ""},
      {"QU", ""},
      {"QUJ", ""},
      {"YWJjZA", "abc"},  // trailing partial group ignored
      {"YWJjZG=", "ab"},  // 7 characters, last '=': count 2
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"YQ==YWJj", std::string("a\0\0abc", 6)},  // '=' inside the text decodes as 0
      {"AAAA", std::string(3, '\0')},            // zero bytes are written like others
      {"=AAA", std::string(3, '\0')},
      {"YWJjZA==", "abcd"},
      {"YWJj==", "a"},  // two '=' at the end lower a short count
  };
  for (const auto& c : cases) {
    GuardedBuffer out(32, kFill);
    EXPECT_EQ(decode(c.text, out), c.bytes) << '"' << c.text << '"';
    EXPECT_TRUE(out.guardsIntact());
  }
}

// A group is written whole or not at all: "YWJjYWJ@" gives "abc" and nothing of its second group,
// though only the last character is wrong. Valid groups after a bad one are dropped as well, as
// the text with \xFF shows.
TEST(Base64Decode, StopsAtTheFirstGroupOutsideTheAlphabet) {
  struct Case {
    std::string text, bytes;
  } const cases[] = {
      {"YW!j", ""},
      {"YWJj!!!!", "abc"},
      {"YWJj,WJj", "abc"},     // ',' is in the table's range but not Base64
      {"YWJj WJj", "abc"},     // below '+'
      {"YWJj{WJj", "abc"},     // above 'z'
      {"YWJj\x80WJj", "abc"},  // bytes of 128 and more
      {"YWJj\xFFWJjYWJj", "abc"},
      {"YWJjYWJ@", "abc"},
      {"\x01\x02\x03\x04", ""},
  };
  for (const auto& c : cases) {
    GuardedBuffer out(32, kFill);
    EXPECT_EQ(decode(c.text, out), c.bytes) << '"' << c.text << '"';
    EXPECT_TRUE(out.guardsIntact());
  }
}

// The length alone decides what is swapped. A zero byte inside is moved like any other, bytes
// behind the length stay, and a length of 0, 1 or less changes nothing.
TEST(ByteTransforms, ReverseBothRoutines) {
  struct Case {
    std::string before;
    int32_t length;
    std::string after;
  } const cases[] = {
      {"abcd", 0, "abcd"},
      {"abcd", 1, "abcd"},
      {"abcd", -3, "abcd"},
      {"abcd", 2, "bacd"},
      {"abcd", 3, "cbad"},
      {"abcd", 4, "dcba"},
      {std::string("a\0c", 3), 3, std::string("c\0a", 3)},
  };
  // Both routines have the same signature and must agree on all cases, so they run over one table.
  for (auto* reverse : {&ked::reverse_string, &ked::reverse_string2}) {
    for (const auto& c : cases) {
      std::string s = c.before;
      reverse(&s[0], c.length);
      EXPECT_EQ(s, c.after) << c.before << " length " << c.length;
    }
  }
}

TEST(ByteTransforms, Offsets) {
  char text[] = "Az\xFF";
  // Offsets count modulo 256, so 256 leaves every byte as it was.
  ked::add_offset(text, 256);
  EXPECT_STREQ(text, "Az\xFF");

  // Every byte measured at the start changes, even after one becomes zero.
  char wrap[] = "\xFF\x41";
  ked::add_offset(wrap, 1);
  // The first byte is now zero and would end a text comparison, so the two bytes are compared by
  // count: FF + 1 gives 00, 41 + 1 gives 42.
  EXPECT_EQ(std::string(wrap, 2), std::string("\x00\x42", 2));

  char a[] = "Hello", b[] = "Hello";
  ked::add_offset(a, -1);
  ked::subtract_offset(b, 1);
  EXPECT_STREQ(a, "Gdkkn");
  EXPECT_STREQ(a, b);
  // -1 + 512 is 511, which is 255 modulo 256. Subtracting that is the same as adding 1, so "Gdkkn"
  // turns back into "Hello".
  ked::subtract_offset(a, -1 + 512);
  EXPECT_STREQ(a, "Hello");

  // An empty text has no byte to change, and the 'x' behind the terminator would reveal a routine
  // that runs on past it.
  char empty[2] = {'\0', 'x'};
  ked::add_offset(empty, 5);
  ked::subtract_offset(empty, 5);
  EXPECT_EQ(empty[1], 'x');
}

// The bytes run from 33 to 122 and are never zero, so the key measured as a text has exactly n
// bytes. Neighbouring bytes differ, which makes a wrong order visible.
std::string keyOfLength(std::size_t n) {
  std::string key;
  for (std::size_t i = 0; i < n; ++i) key += static_cast<char>('!' + (i * 7) % 90);
  return key;
}

TEST(Part1Key, EncodesWithoutTerminator) {
  for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 6u, 7u, 9u, 16u, 141u, 188u, 189u}) {
    const std::string key = keyOfLength(n);
    const std::string expected = reference::encodeKey(key, ked::kKeyOffset);
    GuardedBuffer out(400, kFill);
    ked::part1_key(key.c_str(), out.data());
    // The extent equals the encoded length exactly. As the fill is not zero, a terminator would
    // add one to it.
    EXPECT_EQ(out.extentWritten(), expected.size()) << n;
    EXPECT_EQ(out.head(expected.size()), expected) << n;
    EXPECT_TRUE(out.guardsIntact());
  }
}

TEST(Part1Key, ResultSizes) {
  // Each layer turns every three bytes, or part of three, into four characters: 16 bytes become 24
  // and then 32, and 189 become 252 and then 336.
  const std::pair<std::size_t, std::size_t> sizes[] = {{3, 8}, {16, 32}, {141, 252}, {189, 336}};
  for (const auto& [n, length] : sizes) {
    GuardedBuffer out(400, 0);
    ked::part1_key(keyOfLength(n).c_str(), out.data());
    EXPECT_EQ(std::strlen(out.data()), length) << n;
  }
  GuardedBuffer out(400, 0);
  ked::part1_key("abc", out.data());
  // Three key bytes give an inner layer of four characters. The outer layer is left with a tail of
  // one byte, hence the "==".
  EXPECT_EQ(std::string(out.data()).substr(6), "==");
}

TEST(Part1Key, ByteRaisedToExactly256BecomesAZeroByteThatIsStillEncoded) {
  // With offset 0 the cast below would give a zero byte, which is an empty key and not the case
  // under test.
  if (ked::kKeyOffset == 0) GTEST_SKIP() << "no byte wraps with offset 0";
  const char key[] = {static_cast<char>(256 - ked::kKeyOffset), '\0'};
  GuardedBuffer out(64, 0);
  ked::part1_key(key, out.data());
  EXPECT_STREQ(out.data(), reference::base64(reference::base64(std::string(1, '\0'))).c_str());
  // The zero byte encodes to "AA==", and those four characters encode to "QUE9PQ==". An encoder
  // that looked for the end of the key after raising it would find an empty key and write nothing.
  EXPECT_STREQ(out.data(), "QUE9PQ==");
}

TEST(Part1Key, RefusesKeysLongerThan189Bytes) {
  for (std::size_t n : {190u, 192u, 300u}) {
    // Large enough for the full result of the longest key here: 300 bytes would give 400 and then
    // 536 characters. An encoder without the limit would thus show up in the extent.
    GuardedBuffer out(600, kFill);
    ked::part1_key(keyOfLength(n).c_str(), out.data());
    // A refused key leaves the buffer entirely alone, without even a terminator. part2_key differs
    // here: it writes an empty text when it refuses.
    EXPECT_EQ(out.extentWritten(), 0u) << n;
    EXPECT_TRUE(out.guardsIntact());
  }
}

// The extent is compared together with the terminator, so bytes decoded behind a zero byte must
// not reach the output. "YWIAY2Q=" decodes to five bytes, but only "ba" and its terminator are
// written.
TEST(Part2Key, DecodesOneLayerAndReverses) {
  struct Case {
    std::string text, written;  // written includes the terminator
  } const cases[] = {
      {"", std::string(1, '\0')},           {"YWJj", std::string("cba\0", 4)},
      {"YWIAY2Q=", std::string("ba\0", 3)},  // "ab\0cd": the zero byte ends it
      {"AAAA", std::string(1, '\0')},       {"YWJj!!!!", std::string("cba\0", 4)},
  };
  for (const auto& c : cases) {
    GuardedBuffer out(200, kFill);
    ked::part2_key(c.text.c_str(), out.data());
    EXPECT_EQ(out.head(out.extentWritten()), c.written) << '"' << c.text << '"';
    EXPECT_TRUE(out.guardsIntact());
  }
}

TEST(Part2Key, LongestTextAndRefusal) {
  std::string text;
  for (int i = 0; i < 63; ++i) text += "QUJD";  // "ABC" 63 times
  // 63 * 4 + 3 = 255 characters. The last three are an incomplete group and add nothing, so the
  // result is 189 bytes and a terminator.
  text += "QUJ";                                // 255 characters
  GuardedBuffer out(300, kFill);
  ked::part2_key(text.c_str(), out.data());
  std::string expected;
  for (int i = 0; i < 63; ++i) expected += "CBA";
  EXPECT_EQ(out.head(out.extentWritten()), expected + '\0');
  EXPECT_TRUE(out.guardsIntact());

  GuardedBuffer refused(300, kFill);
  // The added "Q" completes a valid 64th group, so only the length of 256 can be the reason for
  // the refusal.
  ked::part2_key((text + "Q").c_str(), refused.data());
  EXPECT_EQ(refused.head(refused.extentWritten()), std::string(1, '\0'));
}

TEST(Part2Key, UndoesTheOuterLayerOfPart1Key) {
  for (const char* text : {"abc", "0123456789abcdef", "~"}) {
    const std::string key = text;
    // The zeros end the encoded text for part2_key, since part1_key writes no terminator. decoded
    // needs no such fill because part2_key ends its own result.
    char encoded[400] = {};
    ked::part1_key(key.c_str(), encoded);
    char decoded[200];
    ked::part2_key(encoded, decoded);
    std::string raised = reference::reversed(key);
    for (char& c : raised) c = static_cast<char>(static_cast<unsigned char>(c) + ked::kKeyOffset);
    // Only the outer Base64 layer is gone. The inner one is still there, reversed, and the key
    // inside it is still raised and reversed.
    EXPECT_EQ(decoded, reference::reversed(reference::base64(raised))) << key;
  }
}

TEST(Demonstration, PrintsTwoLinesAndReturnsZero) {
  const std::string key = ked::kDemoKey;
  std::string raised = reference::reversed(key);
  for (char& c : raised) c = static_cast<char>(static_cast<unsigned char>(c) + ked::kKeyOffset);
  const std::string inner = reference::base64(raised);

  // Capturing has to begin before the call and end before any expectation is checked, so that
  // printed holds the routine's output and nothing else.
  testing::internal::CaptureStdout();
  const int status = ked::main();
  const std::string printed = testing::internal::GetCapturedStdout();

  EXPECT_EQ(status, 0);
  EXPECT_EQ(printed, "Encoded: " + reference::base64(inner) + "\nDecoded: " + reference::reversed(inner) + "\n");
  EXPECT_EQ(reference::base64(inner).size(), 32u);
  // Together with the 32 characters above this fixes the length of the demonstration key: 32 outer
  // characters mean 24 inner ones, and six groups with two '=' hold 18 - 2 = 16 bytes. The '='
  // come first because the decoded text is reversed.
  EXPECT_EQ(reference::reversed(inner).substr(0, 2), "==");
}

}  // namespace
