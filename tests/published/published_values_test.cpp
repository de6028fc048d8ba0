// The values that every host receives, written out here literally.
//
// These literals stand apart from the library's own constants on purpose:
// the other tests compare the exports with those constants, so they pass
// whatever the constants hold. A host, though, has the texts, the hex line,
// the encoded keys and the key built into it; a change to any of them here
// breaks every host, and this test is what makes such a change fail. Work
// out a new value independently before changing one here.
#include <corvane.h>
#include <gtest/gtest.h>
#include <lumedra.h>

#include <cstring>
#include <string>

#include "key_encrypt_decrypt.h"
#include "support/dynamic_library.h"
#include "support/guarded_buffer.h"
#include "support/library_stdout.h"

#if !defined(PUBLISHED_OFFSET) || !defined(PUBLISHED_KEY)
#error "PUBLISHED_OFFSET and PUBLISHED_KEY must be defined (1: the build's default settings)"
#endif

namespace {

constexpr unsigned char kFill = 0xCC;

// Calls an export of Corvane once on a guarded buffer; returns what it
// printed.
std::string call(const char* name, const std::string& in, GuardedBuffer& out) {
  const auto function = corvaneLibrary().byName<CorvaneExport>(name);
  if (function == nullptr) {
    ADD_FAILURE() << name << " not found in " << CORVANE_LIBRARY;
    return {};
  }
  captureLibraryStdout();
  function(in.c_str(), out.data());
  return capturedLibraryStdout();
}

TEST(PublishedValues, FragmentTexts) {
  struct Case {
    const char* name;
    const char* text;
    std::size_t outSize;  // the header's size for this export
  } const cases[] = {
      {"Part3", "Fr4gmentThr33", CORVANE_PART3_OUT_SIZE},
      {"Part4", "Fragment4x1", CORVANE_PART4_OUT_SIZE},
      {"Part5", "PieceNumber5of7", CORVANE_PART5_OUT_SIZE},
      {"Part6", "SixthFragmentText06", CORVANE_PART6_OUT_SIZE},
      {"Part7", "SeventhFragmentText07", CORVANE_PART7_OUT_SIZE},
      {"Part8", "EighthFragmentTxt", CORVANE_PART8_OUT_SIZE},
      {"getPart", "GetPartFragment09", CORVANE_GETPART_OUT_SIZE},
  };
  for (const auto& c : cases) {
    GuardedBuffer out(64, kFill);
    call(c.name, "", out);
    const std::size_t written = std::strlen(c.text) + 1;
    EXPECT_EQ(c.outSize, written) << c.name << ": the header's size";
    EXPECT_EQ(out.head(written), std::string(c.text, written)) << c.name;
    EXPECT_EQ(out.extentWritten(), written) << c.name;
    EXPECT_TRUE(out.guardsIntact()) << c.name;
  }
}

TEST(PublishedValues, HexLineOfPart3ToPart8) {
  // "TextProcessor" and "!#$%&()*+,-./:;<=>?", 32 groups "XX " and a newline.
  const std::string line =
      "54 65 78 74 50 72 6F 63 65 73 73 6F 72 21 23 24 25 26 28 29 2A 2B 2C 2D 2E 2F 3A 3B 3C 3D 3E 3F \n";
  ASSERT_EQ(line.size(), 97u);
  for (const char* name : {"Part3", "Part4", "Part5", "Part6", "Part7", "Part8"}) {
    GuardedBuffer out(64, kFill);
    EXPECT_EQ(call(name, "", out), line) << name;
  }
  GuardedBuffer out(64, kFill);
  EXPECT_EQ(call("getPart", "", out), "");
}

// With offset 7: each key reversed, each byte raised by 7 (0xF9 becomes
// 0x00), Base64 twice; Part2 of that takes off the outer layer and reverses.
TEST(PublishedValues, Part1AndPart2WithTheDefaultOffset) {
  if (!PUBLISHED_OFFSET) GTEST_SKIP() << "built with another key offset than the default";
  struct Case {
    std::string key, encoded, decoded;
  } const cases[] = {
      {"", "", ""},
      {"abc", "YW1sbw==", "olma"},
      {"my key", "Z0d4eUo0QjA=", "0B4JyxGg"},
      {"sample key", "Z0d4eUoyeHpkM1JvZWc9PQ==", "==geoR3dzx2JyxGg"},
      {"0123456789abcdef", "Yld4cmFtbG9RRDgrUFR3N09qazROdz09", "==wN4kjO7wTP+8DQolmarxWb"},
      {"\xF9", "QUE9PQ==", "==AA"},
  };
  for (const auto& c : cases) {
    GuardedBuffer encoded(CORVANE_PART1_OUT_SIZE, 0);
    call("Part1", c.key, encoded);
    EXPECT_STREQ(encoded.data(), c.encoded.c_str()) << '"' << c.key << '"';
    EXPECT_EQ(encoded.extentWritten(), c.encoded.size()) << '"' << c.key << '"';

    GuardedBuffer decoded(CORVANE_PART2_OUT_SIZE, kFill);
    call("Part2", c.encoded, decoded);
    EXPECT_EQ(decoded.head(decoded.extentWritten()), c.decoded + '\0') << '"' << c.encoded << '"';
    EXPECT_TRUE(encoded.guardsIntact() && decoded.guardsIntact());
  }
}

// The demonstration routine (not exported) on its key "!#$%&()*+,-./:;<".
TEST(PublishedValues, DemonstrationLinesWithTheDefaultOffset) {
  if (!PUBLISHED_OFFSET) GTEST_SKIP() << "built with another key offset than the default";
  testing::internal::CaptureStdout();
  key_encrypt_decrypt::main();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Encoded: UTBKQk5qVTBNekl4TUM4dExDc3FLQT09\nDecoded: ==AKqsCLt8CMxIzM0UjNBJ0Q\n");
}

// The published demonstration key: image 7318402956173084, mask 0x5A.
TEST(PublishedValues, LumedraKeyWithTheDefaultSettings) {
  if (!PUBLISHED_KEY) GTEST_SKIP() << "built with another key image or mask than the default";
  const auto decrypt = lumedraLibrary().byName<LumedraDecrypt>("decrypt");
  ASSERT_NE(decrypt, nullptr) << LUMEDRA_LIBRARY;
  const unsigned char key[] = {0x6D, 0x69, 0x6B, 0x62, 0x6E, 0x6A, 0x68, 0x63,
                               0x6F, 0x6C, 0x6B, 0x6D, 0x69, 0x6A, 0x62, 0x6E};
  static_assert(sizeof key == LUMEDRA_KEY_SIZE, "the header's key size");
  const char in[LUMEDRA_KEY_SIZE] = {};
  GuardedBuffer out(LUMEDRA_KEY_SIZE + 8, kFill);
  decrypt(in, out.data());
  EXPECT_EQ(out.head(sizeof key), std::string(reinterpret_cast<const char*>(key), sizeof key));
  EXPECT_EQ(out.extentWritten(), sizeof key);
  EXPECT_TRUE(out.guardsIntact());
}

}  // namespace
