// The string utilities, called directly: tables of cases per routine, guard
// bytes where the number of bytes written matters, and a no-access page
// where the number of bytes read matters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "key_encrypt_decrypt.h"
#include "support/fenced_page.h"
#include "support/guarded_buffer.h"

namespace ked = key_encrypt_decrypt;

namespace {

constexpr unsigned char kFill = 0xCC;  // never a letter, a space or zero
// Negating this value or subtracting 1 from it overflows int32_t, and converting it to an unsigned
// size gives a huge count. It therefore exposes a routine that does arithmetic on a length before
// testing its sign.
constexpr int32_t kMinLength = std::numeric_limits<int32_t>::min();

// Independent reference: data[i] ^ key[i % keyLength].
std::string xorReference(std::string data, const std::string& key) {
  // The key must not be empty, since the remainder by zero is undefined. With key "k3y", position
  // 3 uses 'k' again and position 4 uses '3'. The XOR is computed as int, hence the cast back.
  // data is a by-value copy, so the caller's string stays available as the original.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(data[i] ^ key[i % key.size()]);
  return data;
}

// Fills a guarded buffer with text (and its terminator) at the start.
void putText(GuardedBuffer& buffer, const std::string& text) {
  // The extra byte is the terminator that c_str() guarantees. The buffer must hold at least
  // text.size() + 1 bytes, and zero bytes inside text are copied too because the count comes from
  // size().
  std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
}

// ------------------------------------------------------------ encryptDecrypt

TEST(EncryptDecrypt, CombinesEachByteWithTheKeyByteAtItsPosition) {
  // Rows with a zero byte build their string with an explicit length, because construction from a
  // plain literal would stop at the first zero and shorten the case.
  struct Case {
    const char* what;
    std::string data, key;
  } const cases[] = {
      {"key shorter than data wraps", "Hello, World!", "k3y"},
      {"key length 1", "abcdefgh", "\x5A"},
      {"key as long as data", "abcd", "WXYZ"},
      {"zero bytes in the data are processed", std::string("a\0b\0c", 5), "\x11\x22"},
      {"zero key byte leaves its data byte", "abcdef", std::string("\x01\0\x02", 3)},
      {"data byte equal to its key byte becomes zero, pass goes on", "xyzxyz", "xqz"},
      {"high bytes", "\x80\xFF\x7F\x01", "\xFF\x80"},
  };
  for (const auto& c : cases) {
    // The buffer has exactly the size of the data, so a routine that writes even one byte too many
    // leaves it, and the guard check below covers that.
    GuardedBuffer data(c.data.size(), 0);
    std::memcpy(data.data(), c.data.data(), c.data.size());
    ked::encryptDecrypt(data.data(), c.key.data(), static_cast<int32_t>(c.data.size()),
                        static_cast<int32_t>(c.key.size()));
    EXPECT_EQ(data.head(c.data.size()), xorReference(c.data, c.key)) << c.what;
    EXPECT_TRUE(data.guardsIntact()) << c.what;
  }
}

// These results are worked out by hand and do not go through xorReference, so a mistake shared by
// the routine and the reference would still show: 'A' ^ 0x01 is 0x40 '@' and 'B' ^ 0x01 is 0x43
// 'C'.
TEST(EncryptDecrypt, HandComputedResults) {
  // 'x'^'x' = 0 in the middle; the bytes behind it are still changed.
  char data[] = "AxB";
  ked::encryptDecrypt(data, "\x01x\x01", 3, 3);
  // The explicit length 3 is needed on both sides: the middle byte is zero, and a C string
  // comparison would end there without looking at the 'C'.
  EXPECT_EQ(std::string(data, 3), std::string("@\0C", 3));

  char single[] = "abc";
  ked::encryptDecrypt(single, " ", 3, 1);  // 0x20 flips the case of letters
  EXPECT_STREQ(single, "ABC");
}

// XOR undoes itself, since (d ^ k) ^ k is d, so a second pass needs the same key, the same key
// length and the same starting position.
TEST(EncryptDecrypt, SecondPassWithTheSameKeyRestoresTheData) {
  std::string original;
  // 37 is odd, so i * 37 + 11 modulo 256 takes every byte value once in the first 256 steps. The
  // data thus holds zero bytes and bytes above 0x7F as well as text.
  for (int i = 0; i < 300; ++i) original += static_cast<char>((i * 37 + 11) & 0xFF);
  const std::string key = "@[]^_{|}~!#$%&*";
  std::string data = original;
  ked::encryptDecrypt(&data[0], key.data(), static_cast<int32_t>(data.size()), static_cast<int32_t>(key.size()));
  // A routine that did nothing would pass the final comparison, so the first pass must be seen to
  // change the data.
  EXPECT_NE(data, original);
  ked::encryptDecrypt(&data[0], key.data(), static_cast<int32_t>(data.size()), static_cast<int32_t>(key.size()));
  EXPECT_EQ(data, original);
}

TEST(EncryptDecrypt, ReadsOnlyTheKeyBytesItUses) {
  FencedPage page;
  ASSERT_TRUE(page.ready());
  // Key length 8, but only 3 data bytes: the key's last 5 bytes lie behind
  // the fence and must not be read.
  const char* key = page.place("KEY");
  char data[] = "abc";
  // The positions 0, 1 and 2 modulo 8 reach only 'K', 'E' and 'Y'. A routine that copied the key,
  // or read all keyLength bytes of it in advance, would fault on the fence.
  ked::encryptDecrypt(data, key, 3, 8);
  EXPECT_EQ(std::string(data, 3), xorReference("abc", "KEY"));
}

// A key length of 0 must be caught before the first i % keyLength, which would divide by zero. A
// negative one must be caught as well, because the remainder would still yield positions from 0
// upwards and the key would be read.
TEST(EncryptDecrypt, NonPositiveLengthsChangeNothing) {
  FencedPage page;
  ASSERT_TRUE(page.ready());
  struct Case {
    int32_t dataLength, keyLength;
  } const cases[] = {
      {0, 3}, {-1, 3}, {kMinLength, 3},  // no data: nothing changes
      {5, 0}, {5, -1}, {5, kMinLength},  // key length below 1: chosen to change nothing
  };
  for (const auto& c : cases) {
    // Eight bytes leave room for the 5 data bytes of the key length rows, so a routine that went
    // ahead would change bytes inside the buffer and the extent would no longer be 0.
    GuardedBuffer data(8, kFill);
    // The key lies at the fence for key lengths below 1: not a byte of it
    // may be read.
    const char* key = c.keyLength < 1 ? page.fence() : "abc";
    ked::encryptDecrypt(data.data(), key, c.dataLength, c.keyLength);
    EXPECT_EQ(data.extentWritten(), 0u) << c.dataLength << " " << c.keyLength;
    EXPECT_TRUE(data.guardsIntact());
  }
  // Data at the fence too: with no data length nothing of it is touched.
  ked::encryptDecrypt(page.fence(), "abc", 0, 3);
}

// ---------------------------------------------------------------- copyString

TEST(CopyString, WritesExactlyNPlusOneBytes) {
  // The rows cover n above, equal to and below the source length. For "abc" with n = 5, three
  // characters are copied, two zeros pad up to n, and a terminator follows at position 5, six
  // bytes together.
  struct Case {
    std::string source;  // may hold bytes behind its terminator
    int32_t n;
    std::string written;  // exactly n + 1 bytes
  } const cases[] = {
      {"abc", 5, std::string("abc\0\0\0", 6)},
      {"abc", 2, std::string("ab\0", 3)},
      {"abc", 3, std::string("abc\0", 4)},
      {"abc", 4, std::string("abc\0\0", 5)},
      {"abc", 0, std::string("\0", 1)},
      {"", 0, std::string("\0", 1)},
      {"", 4, std::string(5, '\0')},
      // Bytes behind the source's terminator are not copied: zero padding.
      {std::string("ab\0xyz", 6), 6, std::string("ab\0\0\0\0\0", 7)},
      {"\x80\xFF\x01", 3, std::string("\x80\xFF\x01\0", 4)},
  };
  for (const auto& c : cases) {
    std::string source = c.source;
    source += '\0';
    GuardedBuffer dest(64, kFill);
    ked::copyString(dest.data(), source.data(), c.n);
    // The last byte written is a zero, which differs from kFill, so the extent reaches position n
    // even where the tail is only padding. The cast comes before the addition, which is then done
    // in std::size_t.
    EXPECT_EQ(dest.extentWritten(), static_cast<std::size_t>(c.n) + 1) << c.source << " n=" << c.n;
    EXPECT_EQ(dest.head(c.written.size()), c.written) << c.source << " n=" << c.n;
    EXPECT_TRUE(dest.guardsIntact());
  }
}

TEST(CopyString, ReadsAtMostNBytesOfTheSource) {
  FencedPage page;
  ASSERT_TRUE(page.ready());
  // The source has no terminator before the fence: a copy of n bytes may
  // read those n bytes and no more.
  const char* source = page.place("abcdef");
  char dest[8];
  ked::copyString(dest, source, 6);
  EXPECT_EQ(std::string(dest, 7), std::string("abcdef\0", 7));
  // Here n is shorter than the readable source: 'z' could be read, but position 2 must hold the
  // terminator and not the third character.
  ked::copyString(dest, page.place("xyz"), 2);
  EXPECT_EQ(std::string(dest, 3), std::string("xy\0", 3));
  // n = 0 reads nothing of the source.
  GuardedBuffer one(4, kFill);
  // Even a look at source[0] before testing n would fault, because the pointer is the first byte
  // of the no-access page.
  ked::copyString(one.data(), page.fence(), 0);
  EXPECT_EQ(one.extentWritten(), 1u);
  EXPECT_EQ(one.data()[0], '\0');
}

// The negative case must be decided before the terminator is stored: with n = -1, an unconditional
// dest[n] = 0 would hit the byte in front of dest.
TEST(CopyString, NegativeLengthWritesNothing) {
  FencedPage page;
  ASSERT_TRUE(page.ready());
  for (int32_t n : {-1, -2, -100, kMinLength}) {
    GuardedBuffer dest(16, kFill);
    ked::copyString(dest.data(), "abc", n);
    EXPECT_EQ(dest.extentWritten(), 0u) << n;
    EXPECT_TRUE(dest.guardsIntact()) << n;
    // A destination at the fence has room for no byte at all.
    ked::copyString(page.fence(), "abc", n);
  }
}

// copyString must act as if the source had been saved first, unlike stringToBytes and
// bytesToString, whose forward order repeats bytes on overlap. In the first row, a plain forward
// copy would produce "abababab" where "ababcdef" is required.
TEST(CopyString, OverlapGivesTheSourceAsItWasBeforeTheCall) {
  struct Case {
    const char* what;
    std::string buffer;
    int destOffset, sourceOffset;
    int32_t n;
    std::string expected;  // the whole buffer afterwards
  } const cases[] = {
      {"dest 2 bytes after source", std::string("abcdef\0....", 11), 2, 0, 6, std::string("ababcdef\0..", 11)},
      {"dest 1 byte after source, cut", std::string("abcdef\0....", 11), 1, 0, 3, std::string("aabc\0f\0....", 11)},
      {"dest after source, zero padding", std::string("abc\0.......", 11), 2, 0, 6, std::string("ababc\0\0\0\0..", 11)},
      {"dest 2 bytes before source", std::string("..abcdef\0..", 11), 0, 2, 6, std::string("abcdef\0f\0..", 11)},
      {"dest before source, cut", std::string("..abcdef\0..", 11), 0, 2, 4, std::string("abcd\0def\0..", 11)},
      {"dest is source", std::string("abcdef\0....", 11), 0, 0, 8, std::string("abcdef\0\0\0..", 11)},
  };
  for (const auto& c : cases) {
    std::string buffer = c.buffer;
    // The source's end must also be determined before anything is written. In the zero padding
    // row, dest starts at the 'c' of "abc", so the second byte stored replaces the source's
    // terminator, and a later search for it would run on.
    ked::copyString(&buffer[c.destOffset], &buffer[c.sourceOffset], c.n);
    // Both strings carry their full length, so this compares every byte of the buffer, including
    // those behind a terminator and those outside the copied range.
    EXPECT_EQ(buffer, c.expected) << c.what;
  }
}

// -------------------------------------------------------------- concatString

TEST(ConcatString, AppendsTheSourceAndItsTerminator) {
  struct Case {
    std::string dest, source, joined;
  } const cases[] = {
      {"Hello", " World", "Hello World"}, {"Hello", "", "Hello"}, {"", "abc", "abc"}, {"", "", ""},
      {"a", "\x80\xFF", "a\x80\xFF"},
  };
  for (const auto& c : cases) {
    GuardedBuffer dest(32, kFill);
    // concatString looks for the end of the text already in dest, so dest must hold a terminated
    // text before the call. For an empty c.dest this puts down just the zero.
    putText(dest, c.dest);
    ked::concatString(dest.data(), c.source.c_str());
    EXPECT_EQ(dest.head(c.joined.size() + 1), c.joined + '\0') << c.dest << "+" << c.source;
    // Nothing behind the joined text's terminator is touched.
    EXPECT_EQ(dest.extentWritten(), c.joined.size() + 1) << c.dest << "+" << c.source;
    EXPECT_TRUE(dest.guardsIntact());
  }
}

// When the source shares dest's terminator, the first appended byte overwrites it. A loop that
// copies until it reads a zero would then follow its own output without finding an end, so the
// source length has to be fixed before the first write.
TEST(ConcatString, OverlapAppendsTheSourceAsItWasBeforeTheCall) {
  // The text has 46 characters. Appended to itself it takes 92 plus a terminator, which fits the
  // 126 bytes that the rows below get by adding 80 zeros.
  const std::string longText = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ";
  struct Case {
    const char* what;
    std::string buffer;
    int destOffset, sourceOffset;
    std::string joined;  // the destination's text afterwards
  } const cases[] = {
      {"source is dest", std::string("abc\0......", 10), 0, 0, "abcabc"},
      {"source inside dest's text", std::string("abcd\0.....", 10), 0, 2, "abcdcd"},
      {"source right behind dest's terminator", std::string("ab\0xyz\0...", 10), 0, 3, "abxyz"},
      {"source before dest, covering it", std::string("abcd\0.....", 10), 2, 0, "cdabcd"},
      // Longer than the blocks that a fast copy moves at once.
      {"long source is dest", longText + std::string(80, '\0'), 0, 0, longText + longText},
      {"long source inside dest's text", longText + std::string(80, '\0'), 0, 5, longText + longText.substr(5)},
  };
  for (const auto& c : cases) {
    std::string buffer = c.buffer;
    ked::concatString(&buffer[c.destOffset], &buffer[c.sourceOffset]);
    // The comparison stops at the terminator, so it checks the joined text and not the bytes
    // behind it, which the rows leave open.
    EXPECT_EQ(std::string(&buffer[c.destOffset]), c.joined) << c.what;
  }
}

// ------------------------------------------------ stringToBytes, bytesToString

using CopyRoutine = void (*)(const char* source, char* dest, int32_t n);

void viaStringToBytes(const char* source, char* dest, int32_t n) {
  ked::stringToBytes(source, reinterpret_cast<unsigned char*>(dest), n);
}
void viaBytesToString(const char* source, char* dest, int32_t n) {
  ked::bytesToString(reinterpret_cast<const unsigned char*>(source), dest, n);
}

struct CountedCopy {
  const char* name;
  CopyRoutine copy;
  bool terminates;  // bytesToString writes a zero at position n
};
const CountedCopy kCountedCopies[] = {{"stringToBytes", viaStringToBytes, false},
                                      {"bytesToString", viaBytesToString, true}};

TEST(CountedCopies, CopyNBytesZeroBytesIncluded) {
  struct Case {
    std::string source;
    int32_t n;
  } const cases[] = {
      {std::string("abc\0", 4), 4},     // the terminator is copied as data
      {"abc", 3},                       //
      {std::string("a\0b\0c", 5), 5},   // zero bytes do not end the copy
      {std::string("\0\0\0", 3), 3},    //
      {"\x80\xFF\x7F", 3},              //
      {std::string(200, '\x5A'), 200},  //
      {"", 0},                          //
  };
  FencedPage page;
  ASSERT_TRUE(page.ready());
  for (const auto& routine : kCountedCopies) {
    for (const auto& c : cases) {
      // The longest case copies 200 bytes and bytesToString adds one, so 256 leaves filled bytes
      // behind position n to check against.
      GuardedBuffer dest(256, kFill);
      // The source ends at the fence: exactly n bytes may be read.
      routine.copy(page.place(c.source), dest.data(), c.n);
      const std::size_t n = static_cast<std::size_t>(c.n);
      EXPECT_EQ(dest.head(n), c.source) << routine.name << " n=" << n;
      if (routine.terminates) {
        EXPECT_EQ(dest.data()[n], '\0') << routine.name << " n=" << n;
        EXPECT_EQ(dest.extentWritten(), n + 1) << routine.name << " n=" << n;
      } else {
        // A terminator written by mistake would turn the fill at position n into zero. The content
        // was compared above, so the extent needs only an upper bound here.
        EXPECT_EQ(static_cast<unsigned char>(dest.data()[n]), kFill) << routine.name << " wrote at position n";
        EXPECT_LE(dest.extentWritten(), n) << routine.name;
      }
      EXPECT_TRUE(dest.guardsIntact()) << routine.name;
    }
  }
}

// The literal "abc" occupies four bytes, so n = 4 takes in its terminator as the last data byte,
// and the routine must not add another zero at position 4.
TEST(CountedCopies, StringToBytesOnAbcWithFourCopiesTheTerminatorAndNoMore) {
  GuardedBuffer dest(8, kFill);
  ked::stringToBytes("abc", dest.bytes(), 4);
  EXPECT_EQ(dest.head(4), std::string("abc\0", 4));
  EXPECT_EQ(dest.extentWritten(), 4u);
}

// Five data bytes and the added terminator make six written bytes, yet a reader of C strings stops
// at index 2. The byte count must be kept separately if the tail matters.
TEST(CountedCopies, BytesToStringWithAZeroAmongTheBytesReadsShorter) {
  GuardedBuffer dest(8, kFill);
  ked::bytesToString(reinterpret_cast<const unsigned char*>("ab\0cd"), dest.data(), 5);
  EXPECT_EQ(dest.head(6), std::string("ab\0cd\0", 6));
  EXPECT_STREQ(dest.data(), "ab");
  EXPECT_EQ(dest.extentWritten(), 6u);
}

TEST(CountedCopies, NonPositiveLengths) {
  FencedPage page;
  ASSERT_TRUE(page.ready());
  for (const auto& routine : kCountedCopies) {
    // A negative n passed on as an unsigned size would ask for an enormous block, so the sign has
    // to be tested before any block copy.
    for (int32_t n : {0, -1, -50, kMinLength}) {
      GuardedBuffer dest(8, kFill);
      // Nothing of the source may be read.
      routine.copy(page.fence(), dest.data(), n);
      // n = 0: bytesToString writes the empty text. Below 0 (bytesToString:
      // chosen) nothing is written.
      const bool writesZero = routine.terminates && n == 0;
      EXPECT_EQ(dest.extentWritten(), writesZero ? 1u : 0u) << routine.name << " n=" << n;
      if (writesZero) {
        EXPECT_EQ(dest.data()[0], '\0');
      }
      EXPECT_TRUE(dest.guardsIntact()) << routine.name << " n=" << n;
      // The fence can serve as destination only below 0, because with n = 0 bytesToString still
      // needs one writable byte for its zero.
      if (n < 0) routine.copy("abc", page.fence(), n);  // a destination with room for nothing
    }
  }
}

// One byte at a time in increasing order: a destination d bytes after the
// source repeats the first d bytes; one before the source gets an exact copy.
TEST(CountedCopies, OverlapCopiesForwardOneByteAtATime) {
  struct Case {
    const char* what;
    // With dest 3 after source, positions 3 to 10 receive 0, 1, 2, 0, 1, 2, 0, 1: from the fourth
    // byte on, the copy reads what it has just written. A block move would give 01234567 there
    // instead.
    int destOffset, sourceOffset, n;
    std::string expected;  // bytes 0..15 of "0123456789ABCDEF" afterwards (terminator shown as '\0')
  } const cases[] = {
      {"dest 1 after source", 1, 0, 8,
       "000000000"
       "9ABCDEF"},
      {"dest 2 after source", 2, 0, 8,
       "0101010101"
       "ABCDEF"},
      {"dest 3 after source", 3, 0, 8,
       "01201201201"
       "BCDEF"},
      {"dest 7 after source", 7, 0, 8, "012345601234560F"},
      {"dest 2 before source", 0, 2, 8,
       "23456789"
       "89ABCDEF"},
      {"dest 5 before source", 0, 5, 8,
       "56789ABC"
       "89ABCDEF"},
      {"dest is source", 4, 4, 8, "0123456789ABCDEF"},
  };
  const std::string original = "0123456789ABCDEF";
  for (const auto& routine : kCountedCopies) {
    for (const auto& c : cases) {
      std::string buffer = original;
      // The routines take the source first, while the table lists the destination offset first.
      routine.copy(&buffer[c.sourceOffset], &buffer[c.destOffset], c.n);
      std::string expected = c.expected;
      // The table shows the result without a terminator, and bytesToString's zero replaces the
      // byte behind the copy. The furthest one is at 7 + 8 = 15, the last of the 16 bytes.
      if (routine.terminates) expected[c.destOffset + c.n] = '\0';
      EXPECT_EQ(buffer, expected) << routine.name << ": " << c.what;
    }
  }
}

// ---------------------------------------------------------------- printBytes

std::string printed(const unsigned char* bytes, int32_t n) {
  // Capturing must be started and ended in pairs, since googletest allows one stdout capture at a
  // time. It works here because printBytes is called directly and shares the test program's
  // stdout.
  testing::internal::CaptureStdout();
  ked::printBytes(bytes, n);
  return testing::internal::GetCapturedStdout();
}

TEST(PrintBytes, OneGroupPerByteThenANewline) {
  // A blank follows the last group too. The bytes from 0x80 up must print as two digits: taken as
  // signed values they would be extended to FFFFFFFF, and "\n" must come out as its code, not as a
  // line break.
  struct Case {
    std::string bytes;
    std::string line;
  } const cases[] = {
      {"abc", "61 62 63 \n"},
      {"\xFF", "FF \n"},
      {"\n", "0A \n"},
      {std::string("\0\0", 2), "00 00 \n"},
      {"\x01\x7F\x80\xAB", "01 7F 80 AB \n"},
      {"", "\n"},
  };
  FencedPage page;
  ASSERT_TRUE(page.ready());
  for (const auto& c : cases)
    EXPECT_EQ(printed(page.placeBytes(c.bytes), static_cast<int32_t>(c.bytes.size())), c.line);
}

TEST(PrintBytes, AllByteValuesInOneLine) {
  unsigned char all[256];
  std::string line;
  for (int i = 0; i < 256; ++i) {
    all[i] = static_cast<unsigned char>(i);
    // Two digits, the blank and snprintf's terminator fill these four bytes exactly.
    char group[4];
    std::snprintf(group, sizeof group, "%02X ", static_cast<unsigned>(i));
    line += group;
  }
  line += '\n';
  EXPECT_EQ(printed(all, 256), line);
  // This checks the expectation itself: 256 groups of three characters and the newline make 769.
  EXPECT_EQ(line.size(), 3u * 256 + 1);
}

// Unlike the copy routines, which do nothing for a negative length, printBytes still ends the
// line, so a caller gets one newline per call whatever n is.
TEST(PrintBytes, NoBytesPrintsTheNewlineAlone) {
  FencedPage page;
  ASSERT_TRUE(page.ready());
  for (int32_t n : {0, -1, -3, kMinLength}) EXPECT_EQ(printed(page.placeBytes(""), n), "\n") << n;  // and reads nothing
}

// ------------------------------------------------------- in-place text routines

// Runs routine on text placed so that its terminator is the last byte before
// the fence: nothing behind the terminator may be read or written.
std::string appliedAtFence(FencedPage& page, void (*routine)(char*), const std::string& text) {
  char* at = page.place(text + '\0');
  routine(at);
  // The length is that of the original text, so the result includes the terminator and, for a
  // routine that shortens the text, the old bytes left behind the new end.
  return std::string(at, text.size() + 1);
}

TEST(ReverseString, ReversesInPlaceTerminatorStays) {
  // Even and odd lengths differ in whether a middle byte stays in place. For the empty text, a
  // last index of length - 1 would lie before the buffer, so it must not be used for an access.
  struct Case {
    std::string text, reversed;
  } const cases[] = {
      {"abc", "cba"},
      {"abcd", "dcba"},
      {"", ""},
      {"a", "a"},
      {"ab", "ba"},
      {"a b\x80\xFF",
       "\xFF\x80"
       "b a"},
  };
  FencedPage page;
  ASSERT_TRUE(page.ready());
  for (const auto& c : cases) EXPECT_EQ(appliedAtFence(page, ked::reverseString, c.text), c.reversed + '\0') << c.text;

  // Bytes behind the terminator are neither moved nor changed.
  char buffer[] = "abc\0xyz";
  ked::reverseString(buffer);
  EXPECT_EQ(std::string(buffer, 8), std::string("cba\0xyz\0", 8));
}

TEST(ToggleCase, SwapsOnlyAsciiLetters) {
  // 0x40, 0x5B, 0x60 and 0x7B sit directly outside A to Z and a to z, so a range bound that is off
  // by one changes one of them.
  struct Case {
    std::string text, toggled;
  } const cases[] = {
      {"Hello World 123", "hELLO wORLD 123"},
      {"AZaz", "azAZ"},
      {"\x40\x5B\x60\x7B", "\x40\x5B\x60\x7B"},  // the bytes that border the letter ranges
      {"@A[`a{", "@a[`A{"},
      {"", ""},
  };
  FencedPage page;
  ASSERT_TRUE(page.ready());
  for (const auto& c : cases) EXPECT_EQ(appliedAtFence(page, ked::toggleCase, c.text), c.toggled + '\0') << c.text;
}

TEST(ToggleCase, EveryByteValue) {
  std::string text, expected;
  // Zero is left out because it would end the text early and the values behind it would go
  // untested.
  for (int v = 1; v < 256; ++v) {
    text += static_cast<char>(v);
    if (v >= 'a' && v <= 'z')
      expected += static_cast<char>(v - 'a' + 'A');
    else if (v >= 'A' && v <= 'Z')
      expected += static_cast<char>(v - 'A' + 'a');
    else
      expected += static_cast<char>(v);
  }
  FencedPage page;
  ASSERT_TRUE(page.ready());
  EXPECT_EQ(appliedAtFence(page, ked::toggleCase, text), expected + '\0');

  // The upper half is repeated alone so that a failure caused by signed characters is reported
  // separately from one in the letter ranges.
  std::string high;
  for (int v = 0x80; v <= 0xFF; ++v) high += static_cast<char>(v);
  EXPECT_EQ(appliedAtFence(page, ked::toggleCase, high), high + '\0') << "bytes 0x80..0xFF change";

  // The routine stops at the terminator.
  char buffer[] = "aB\0cD";
  ked::toggleCase(buffer);
  EXPECT_EQ(std::string(buffer, 6), std::string("Ab\0cD\0", 6));
}

TEST(RemoveSpaces, RemovesOnlyTheSpaceByte) {
  // Tab, newline, carriage return, vertical tab and form feed count as white space for isspace but
  // must stay, and so must 0xA0, the no-break space in Latin-1.
  struct Case {
    std::string text, result;
  } const cases[] = {
      {" a b  c ", "abc"}, {"    ", ""},       {"a\tb", "a\tb"}, {"a\n\r\v\fb", "a\n\r\v\fb"}, {"", ""},
      {"abc", "abc"},      {" \xA0 ", "\xA0"},
  };
  FencedPage page;
  ASSERT_TRUE(page.ready());
  for (const auto& c : cases) {
    const std::string after = appliedAtFence(page, ked::removeSpaces, c.text);
    // after has the original length, so going through c_str() cuts it at the new terminator before
    // the comparison.
    EXPECT_EQ(std::string(after.c_str()), c.result) << c.text;
  }
  // Bytes behind the new terminator keep their earlier values.
  char buffer[] = " a b  c ";
  ked::removeSpaces(buffer);
  // The three letters move to positions 0 to 2 and the zero goes to 3. Positions 4 to 7 still hold
  // the old two blanks, 'c' and blank, followed by the original terminator at 8.
  EXPECT_EQ(std::string(buffer, 9), std::string("abc\0  c \0", 9));
}

// ------------------------------------------------------------ searching texts

TEST(FindSubstring, PositionOfTheFirstOccurrence) {
  // In "ababac" the pattern "abac" matches three characters at position 0 and then fails. The
  // search must resume at position 1, not behind the matched part, or it would miss the occurrence
  // at 2. An empty pattern is found at 0 even in an empty text.
  struct Case {
    std::string text, pattern;
    int32_t position;
  } const cases[] = {
      {"Hello World", "World", 6}, {"aaa", "aa", 0},     {"Hello World", "world", -1},
      {"Hello World", "", 0},      {"", "", 0},          {"", "a", -1},
      {"abc", "abcd", -1},         {"abcabc", "cab", 2}, {"ababac", "abac", 2},
      {"abc", "abc", 0},           {"xyz", "z", 2},      {"a\x80\xFF", "\xFF", 2},
  };
  FencedPage page;
  ASSERT_TRUE(page.ready());
  for (const auto& c : cases) {
    // The text's terminator is the last readable byte, so a pattern longer than what remains, such
    // as "abcd" in "abc", must fail at that zero and not read on.
    const char* text = page.place(c.text + '\0');
    EXPECT_EQ(ked::findSubstring(text, c.pattern.c_str()), c.position) << c.text << " / " << c.pattern;
  }
}

TEST(IsPalindrome, ComparesBytesExactly) {
  // Case and blanks count, so "Level" and "ab a" give 0. In "abcdba" both outer pairs agree and
  // only the innermost pair differs, which catches a loop that stops one pair early.
  struct Case {
    std::string text;
    int32_t result;
  } const cases[] = {
      {"", 1},   {"a", 1},     {"abba", 1}, {"level", 1}, {"a b a", 1},  {"madam", 1}, {"\x80\xFF\x80", 1},
      {"ab", 0}, {"Level", 0}, {"ab a", 0}, {"abca", 0},  {"abcdba", 0}, {"aab", 0},
  };
  FencedPage page;
  ASSERT_TRUE(page.ready());
  for (const auto& c : cases) EXPECT_EQ(ked::isPalindrome(page.place(c.text + '\0')), c.result) << c.text;
}

// ----------------------------------------------------------- replaceSubstring

TEST(ReplaceSubstring, ReplacesTheFirstOccurrenceOnly) {
  // An empty pattern matches at position 0, as in findSubstring, so the replacement goes in front
  // of the text. "aaa" with "a" to "aa" gains just one character, since the scan does not continue
  // into the rest.
  struct Case {
    std::string text, pattern, replacement, result;
  } const cases[] = {
      {"Hello World", "World", "There", "Hello There"},
      {"abab", "ab", "x", "xab"},
      {"abc", "b", "bb", "abbc"},
      {"abc", "", "x", "xabc"},
      {"abc", "d", "x", "abc"},
      {"abc", "abcd", "x", "abc"},
      {"abc", "abc", "", ""},
      {"aaa", "a", "aa", "aaaa"},
      {"abb", "ab", "a", "ab"},  // the occurrence the replacement forms stays
      {"", "", "new", "new"},
      {"PROGRAMMING is fun", "PROGRAMMING", "Language", "Language is fun"},
  };
  for (const auto& c : cases) {
    // The routine is given no buffer size, so the caller must provide room for a longer result.
    GuardedBuffer text(64, kFill);
    putText(text, c.text);
    ked::replaceSubstring(text.data(), c.pattern.c_str(), c.replacement.c_str());
    EXPECT_EQ(text.head(c.result.size() + 1), c.result + '\0')
        << c.text << ": " << c.pattern << " -> " << c.replacement;
    // Written no further than the longer of old and new text.
    EXPECT_LE(text.extentWritten(), std::max(c.text.size(), c.result.size()) + 1) << c.text;
    EXPECT_TRUE(text.guardsIntact());
  }
}

TEST(ReplaceSubstring, ShrinkingKeepsTheBytesBehindTheNewTerminator) {
  char buffer[] = "Hello World";
  ked::replaceSubstring(buffer, "World", "X");
  // "Hello X" and its terminator use positions 0 to 7, and "rld" at 8 to 10 survives. Only the
  // result's own bytes may be copied back, not the whole scratch text.
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string("Hello X\0rld\0", 12));
}

TEST(ReplaceSubstring, ResultOf255BytesIsBuiltAndCopiedBackCompletely) {
  struct Case {
    const char* what;
    std::string text, pattern, replacement;
  } const cases[] = {
      {"grows to 255", std::string(200, 'a') + "P" + std::string(50, 'b'), "P", "12345"},
      {"pattern at the end", std::string(250, 'a') + "P", "P", "12345"},
      {"pattern at the start", "P" + std::string(250, 'b'), "P", "12345"},
      {"empty pattern", std::string(254, 'c'), "", "X"},
      {"text longer than 255 shrinks to 255", std::string(100, 'a') + std::string(20, 'P') + std::string(140, 'b'),
       std::string(20, 'P'), std::string(15, 'r')},
  };
  for (const auto& c : cases) {
    const std::size_t k = c.text.find(c.pattern);
    const std::string result = c.text.substr(0, k) + c.replacement + c.text.substr(k + c.pattern.size());
    // This protects the table: 255 characters and a terminator exactly fill 256 bytes, so an
    // edited row that misses the limit stops the test. For example, 200 + 5 + 50 is 255.
    ASSERT_EQ(result.size(), 255u) << c.what;
    GuardedBuffer text(300, kFill);
    putText(text, c.text);
    ked::replaceSubstring(text.data(), c.pattern.c_str(), c.replacement.c_str());
    EXPECT_EQ(text.head(256), result + '\0') << c.what;
    // The extent also counts what putText stored. In the shrinking row, the old text took 260 + 1
    // bytes, and those behind the new terminator remain, so 261 is expected there and not 256.
    EXPECT_EQ(text.extentWritten(), std::max<std::size_t>(256, c.text.size() + 1)) << c.what;
    EXPECT_TRUE(text.guardsIntact()) << c.what;
  }
}

// Chosen behaviour: a result that would not fit the 256-byte scratch text
// leaves the text as it was.
TEST(ReplaceSubstring, ResultLongerThan255BytesLeavesTheTextUnchanged) {
  // The limit applies to the length of the result, not to its growth: 302 characters with an
  // equally long replacement are refused as well. 200 + 6 + 50 is 256, one too many once the
  // terminator is added.
  struct Case {
    const char* what;
    std::string text, pattern, replacement;
  } const cases[] = {
      {"grows to 256", std::string(200, 'a') + "P" + std::string(50, 'b'), "P", "123456"},
      {"empty pattern on 255 bytes", std::string(255, 'c'), "", "X"},
      {"far too long", std::string(10, 'a') + "P", "P", std::string(400, 'r')},
      {"long text, equal lengths", std::string(300, 'a') + "PQ", "PQ", "XY"},
  };
  for (const auto& c : cases) {
    GuardedBuffer text(320, kFill);
    putText(text, c.text);
    // The snapshot takes in the filled bytes behind the text, so a partial result written before
    // the refusal would be noticed there too.
    const std::string before = text.head(text.size());
    ked::replaceSubstring(text.data(), c.pattern.c_str(), c.replacement.c_str());
    EXPECT_EQ(text.head(text.size()), before) << c.what;
    EXPECT_TRUE(text.guardsIntact()) << c.what;
  }
}

// Writing into the text can change the pattern and the replacement when they share its buffer, so
// the whole result must be built elsewhere before the first byte is copied back.
TEST(ReplaceSubstring, PatternAndReplacementMayLieInTheTextsOwnBuffer) {
  struct Case {
    const char* what;
    std::string buffer;
    int patternOffset, replacementOffset;
    std::string result;
  } const cases[] = {
      // "Hello World": pattern "World" (offset 6), replacement the whole text.
      {"replacement is the text", std::string("Hello World\0...........", 24), 6, 0, "Hello Hello World"},
      {"pattern is the text", std::string("abc\0xy\0", 7), 0, 4, "xy"},
      // "ab", pattern "b" at offset 1; the replacement behind the terminator
      // is overwritten by the result.
      {"replacement behind the terminator", std::string("ab\0XYZW\0..", 10), 1, 3, "aXYZW"},
      {"pattern and replacement inside the text", std::string("abcdef\0......", 13), 3, 1, "abcbcdef"},
  };
  for (const auto& c : cases) {
    std::string buffer = c.buffer;
    // The replacement is saved before the call because the result may overwrite it. The copy is
    // used only in the failure message.
    const std::string replacement(&buffer[c.replacementOffset]);
    ked::replaceSubstring(&buffer[0], &buffer[c.patternOffset], &buffer[c.replacementOffset]);
    // Only the text up to the new terminator is compared. The longest result, "Hello Hello World",
    // needs 18 bytes of the 24 in its row.
    EXPECT_EQ(std::string(buffer.c_str()), c.result) << c.what << " (replacement " << replacement << ")";
  }
}

}  // namespace
