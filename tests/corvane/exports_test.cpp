// Corvane's exports, loaded from the real built library at run time the way
// a host loads it, compared with the internal routines.
#include <corvane.h>
#include <gtest/gtest.h>

#include <string>

#include "key_encrypt_decrypt.h"
#include "support/dynamic_library.h"
#include "support/guarded_buffer.h"

namespace ked = key_encrypt_decrypt;

namespace {

const DynamicLibrary& corvane() {
  static const DynamicLibrary library(CORVANE_LIBRARY);
  return library;
}

CorvaneExport exportNamed(const char* name) { return corvane().byName<CorvaneExport>(name); }

TEST(CorvaneExports, LoadAndResolveByName) {
  ASSERT_TRUE(corvane().loaded()) << CORVANE_LIBRARY;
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
    const auto byOrdinal = corvane().byOrdinal<CorvaneExport>(ordinal);
    ASSERT_NE(byOrdinal, nullptr) << ordinal;
    EXPECT_EQ(byOrdinal, exportNamed(names[ordinal - 1])) << ordinal;
  }
  EXPECT_EQ(corvane().byOrdinal<CorvaneExport>(10), nullptr);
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
