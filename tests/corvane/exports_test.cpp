// Corvane's exports, loaded from the real built library at run time the way
// a host loads it, compared with the internal routines.
#include <corvane.h>
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "key_encrypt_decrypt.h"
#include "support/dynamic_library.h"
#include "support/fenced_page.h"
#include "support/guarded_buffer.h"
#include "support/library_stdout.h"

namespace ked = key_encrypt_decrypt;

namespace {

CorvaneExport exportNamed(const char* name) { return corvaneLibrary().byName<CorvaneExport>(name); }

TEST(CorvaneExports, LoadAndResolveByName) {
  ASSERT_TRUE(corvaneLibrary().loaded()) << CORVANE_LIBRARY;
  for (const char* name : {"Part1", "Part2", "Part3", "Part4", "Part5", "Part6", "Part7", "Part8", "getPart"})
    EXPECT_NE(exportNamed(name), nullptr) << name;
  EXPECT_EQ(exportNamed("part1_key"), nullptr);
  EXPECT_EQ(exportNamed("base64_encode"), nullptr);
  EXPECT_EQ(exportNamed("main"), nullptr);
}

#if defined(_WIN32)
TEST(CorvaneExports, OrdinalsNameTheSameFunctions) {
  const char* const names[] = {"Part1", "Part2", "Part3", "Part4", "Part5", "Part6", "Part7", "Part8", "getPart"};
  for (unsigned ordinal = 1; ordinal <= 9; ++ordinal) {
    const auto byOrdinal = corvaneLibrary().byOrdinal<CorvaneExport>(ordinal);
    ASSERT_NE(byOrdinal, nullptr) << ordinal;
    EXPECT_EQ(byOrdinal, exportNamed(names[ordinal - 1])) << ordinal;
  }
  EXPECT_EQ(corvaneLibrary().byOrdinal<CorvaneExport>(10), nullptr);
}
#endif

TEST(CorvaneExports, Part1WritesWhatPart1KeyWrites) {
  const auto part1 = exportNamed("Part1");
  ASSERT_NE(part1, nullptr);
  for (const std::string& key : {std::string(), std::string("abc"), std::string(16, '#'), std::string(189, 'z'),
                                 std::string("\x01\x7F\x80\xFE\xFF")}) {
    GuardedBuffer viaExport(CORVANE_PART1_OUT_SIZE, 0xCC), direct(CORVANE_PART1_OUT_SIZE, 0xCC);
    part1(key.c_str(), viaExport.data());
    ked::part1_key(key.c_str(), direct.data());
    EXPECT_EQ(viaExport.head(viaExport.size()), direct.head(direct.size())) << key.size() << " bytes";
    EXPECT_TRUE(viaExport.guardsIntact());
  }
  GuardedBuffer untouched(64, 0);
  part1("", untouched.data());
  EXPECT_EQ(untouched.extentWritten(), 0u);
}

TEST(CorvaneExports, Part2WritesWhatPart2KeyWrites) {
  const auto part2 = exportNamed("Part2");
  ASSERT_NE(part2, nullptr);
  for (const char* text : {"", "YWJj", "YWIAY2Q=", "WVdKag==", "QUJDREVGR0g=", "not base64!"}) {
    GuardedBuffer viaExport(CORVANE_PART2_OUT_SIZE, 0xCC), direct(CORVANE_PART2_OUT_SIZE, 0xCC);
    part2(text, viaExport.data());
    ked::part2_key(text, direct.data());
    EXPECT_EQ(viaExport.head(viaExport.size()), direct.head(direct.size())) << text;
    EXPECT_TRUE(viaExport.guardsIntact());
  }
  char out[8];
  part2("YWJj", out);
  EXPECT_STREQ(out, "cba");
  GuardedBuffer empty(8, 0xCC);
  part2("", empty.data());
  EXPECT_EQ(empty.extentWritten(), 1u);
  EXPECT_EQ(empty.data()[0], '\0');
}

// Outside the contract: a null buffer. Every export returns at once and
// reads, writes and prints nothing; Part3 to Part8 print no hex line. The
// other argument is a guarded buffer (nothing written into it) or the first
// byte of a no-access page (a read of it stops the program). A null in of the
// fragment exports with a real out is accepted (fragments_test.cpp).
TEST(CorvaneExports, NullBufferReadsWritesAndPrintsNothing) {
  FencedPage page;
  ASSERT_TRUE(page.ready());
  enum Argument { kNull, kUnreadable, kGuarded };
  struct Case {
    Argument in, out;
  };
  const Case keyExports[] = {{kNull, kGuarded}, {kUnreadable, kNull}, {kNull, kNull}};
  const Case fragmentExports[] = {{kUnreadable, kNull}, {kNull, kNull}};
  for (const char* name : {"Part1", "Part2", "Part3", "Part4", "Part5", "Part6", "Part7", "Part8", "getPart"}) {
    const auto call = exportNamed(name);
    ASSERT_NE(call, nullptr) << name;
    const bool takesKey = std::string(name) == "Part1" || std::string(name) == "Part2";
    for (const Case& c : takesKey ? std::vector<Case>(std::begin(keyExports), std::end(keyExports))
                                  : std::vector<Case>(std::begin(fragmentExports), std::end(fragmentExports))) {
      GuardedBuffer out(CORVANE_PART1_OUT_SIZE, 0xCC);
      const auto pointer = [&](Argument a) -> char* {
        return a == kNull ? nullptr : a == kUnreadable ? page.fence() : out.data();
      };
      const std::string what = std::string(name) + "(" + (c.in == kNull ? "null" : "unreadable") + ", " +
                               (c.out == kNull ? "null" : "buffer") + ")";
      captureLibraryStdout();
      call(pointer(c.in), pointer(c.out));
      EXPECT_EQ(capturedLibraryStdout(), "") << what << " prints";
      EXPECT_EQ(out.extentWritten(), 0u) << what;
      EXPECT_TRUE(out.guardsIntact()) << what;
    }
  }
}

// Outside the contract: an unterminated key or text. Part1 reads at most
// CORVANE_PART1_MAX_KEY + 1 bytes of the key and Part2 at most
// CORVANE_PART2_MAX_TEXT + 1 of the text, so input ending at a no-access page
// shows the bound: one byte more than the limit, with no terminator, is
// refused; the longest input with its terminator as the last readable byte
// is taken.
TEST(CorvaneExports, UnterminatedInputIsReadUpToOneByteOverTheLimit) {
  FencedPage page;
  ASSERT_TRUE(page.ready());
  const auto part1 = exportNamed("Part1");
  const auto part2 = exportNamed("Part2");
  ASSERT_NE(part1, nullptr);
  ASSERT_NE(part2, nullptr);

  GuardedBuffer refusedKey(CORVANE_PART1_OUT_SIZE, 0xCC);
  part1(page.place(std::string(CORVANE_PART1_MAX_KEY + 1, 'k')), refusedKey.data());
  EXPECT_EQ(refusedKey.extentWritten(), 0u);
  const std::string longestKey(CORVANE_PART1_MAX_KEY, 'k');
  GuardedBuffer viaFence(CORVANE_PART1_OUT_SIZE, 0), direct(CORVANE_PART1_OUT_SIZE, 0);
  part1(page.place(longestKey + '\0'), viaFence.data());
  ked::part1_key(longestKey.c_str(), direct.data());
  EXPECT_EQ(viaFence.head(viaFence.size()), direct.head(direct.size()));
  EXPECT_EQ(viaFence.extentWritten(), CORVANE_PART1_OUT_SIZE - 1u);

  std::string longestText;
  while (longestText.size() < CORVANE_PART2_MAX_TEXT) longestText += "QUJD";
  longestText.resize(CORVANE_PART2_MAX_TEXT);
  GuardedBuffer refusedText(CORVANE_PART2_OUT_SIZE, 0xCC);
  part2(page.place(longestText + 'Q'), refusedText.data());
  EXPECT_EQ(refusedText.head(refusedText.extentWritten()), std::string(1, '\0'));
  GuardedBuffer decoded(CORVANE_PART2_OUT_SIZE, 0xCC);
  part2(page.place(longestText + '\0'), decoded.data());
  EXPECT_EQ(decoded.extentWritten(), static_cast<std::size_t>(CORVANE_PART2_OUT_SIZE));
  EXPECT_TRUE(refusedKey.guardsIntact() && viaFence.guardsIntact() && refusedText.guardsIntact() &&
              decoded.guardsIntact());
}

// Outside the contract: a key over CORVANE_PART1_MAX_KEY bytes or a text over
// CORVANE_PART2_MAX_TEXT characters is refused, and the refusal looks exactly
// like the result of the empty input: Part1 writes nothing, Part2 the empty
// text.
TEST(CorvaneExports, RefusedInputLooksLikeTheEmptyInput) {
  struct Case {
    const char* name;
    std::size_t length;
  } const cases[] = {
      {"Part1", CORVANE_PART1_MAX_KEY + 1u}, {"Part1", 1000}, {"Part2", CORVANE_PART2_MAX_TEXT + 1u}, {"Part2", 1000}};
  for (const auto& c : cases) {
    const auto call = exportNamed(c.name);
    ASSERT_NE(call, nullptr) << c.name;
    GuardedBuffer refused(CORVANE_PART1_OUT_SIZE, 0xCC), empty(CORVANE_PART1_OUT_SIZE, 0xCC);
    call(std::string(c.length, 'Q').c_str(), refused.data());
    call("", empty.data());
    EXPECT_EQ(refused.head(refused.size()), empty.head(empty.size())) << c.name << ", " << c.length;
    EXPECT_TRUE(refused.guardsIntact()) << c.name << ", " << c.length;
  }
}

// Outside the contract: the input and out in one buffer. Both exports read
// their input completely before they write, so the result is that of the
// input as it was.
TEST(CorvaneExports, InputAndOutputInTheSameBuffer) {
  for (const char* name : {"Part1", "Part2"}) {
    const auto call = exportNamed(name);
    ASSERT_NE(call, nullptr) << name;
    for (const char* input : {"abc", "QUJDREVGR0g=", "0123456789abcdef"}) {
      GuardedBuffer same(CORVANE_PART1_OUT_SIZE, 0), apart(CORVANE_PART1_OUT_SIZE, 0);
      std::memcpy(same.data(), input, std::strlen(input) + 1);
      call(same.data(), same.data());
      call(input, apart.data());
      EXPECT_STREQ(same.data(), apart.data()) << name << "(\"" << input << "\")";
      EXPECT_TRUE(same.guardsIntact()) << name;
    }
  }
}

// cdecl: the caller removes the arguments, so a host that passes more than
// an export declares does no harm. Called many times, an imbalance would
// show as a corrupted stack.
TEST(CorvaneExports, ExtraArgumentsAreHarmless) {
  using Wide = void(CORVANE_CALL*)(const char*, char*, int, int, int);
  const auto part2 = reinterpret_cast<Wide>(reinterpret_cast<void*>(exportNamed("Part2")));
  ASSERT_NE(part2, nullptr);
  for (int i = 0; i < 1000; ++i) {
    char out[8] = {};
    part2("YWJj", out, i, -i, 0x5A5A5A5A);
    ASSERT_STREQ(out, "cba");
  }
}

}  // namespace
