// Lumedra built with settings of its own (tests/lumedra/CMakeLists.txt):
// the mask is the code of one image digit, so one key byte is zero.
// decrypt_key, compiled with those settings, still writes all 16 key bytes,
// while the built library's decrypt writes zeros from that byte on.
// EXPECTED_FIRST_ZERO is the position of the zero key byte that the
// settings were chosen for.
#include <gtest/gtest.h>
#include <lumedra.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "expected_key.h"
#include "lumedra_internal.h"
#include "support/dynamic_library.h"
#include "support/guarded_buffer.h"

namespace {

const DynamicLibrary& library() {
  static const DynamicLibrary loaded(LUMEDRAOTHERSETTINGS_LIBRARY);
  return loaded;
}

// The settings give the zero key byte where they were meant to, and a key
// byte after it is not zero, so that a write that stops short would show.
TEST(OtherSettings, GiveOneZeroKeyByteBeforeNonZeroOnes) {
  ASSERT_EQ(expected::firstZero(), std::size_t{EXPECTED_FIRST_ZERO});
  EXPECT_NE(expected::key().find_first_not_of('\0', EXPECTED_FIRST_ZERO + 1), std::string::npos);
}

TEST(OtherSettings, DecryptKeyWritesAllSixteenKeyBytes) {
  EXPECT_EQ(std::string(lumedra::encrypted_key), expected::image());
  GuardedBuffer buf(48, 0xCC);
  lumedra::decrypt_key(buf.data());
  EXPECT_EQ(buf.head(expected::kKeySize), expected::key()) << "the zero key byte is written too";
  EXPECT_EQ(buf.extentWritten(), expected::kKeySize) << "decrypt_key writes nothing past byte 15";
  EXPECT_TRUE(buf.guardsIntact());
}

// The key bytes before the zero one, then zeros up to byte 15, and nothing
// after; by name and, on Windows, by ordinal.
TEST(OtherSettings, DecryptWritesZerosFromTheZeroKeyByteOn) {
  ASSERT_TRUE(library().loaded()) << LUMEDRAOTHERSETTINGS_LIBRARY;
  std::vector<std::pair<const char*, LumedraDecrypt>> decrypts = {
      {"by name", library().byName<LumedraDecrypt>("decrypt")}};
#if defined(_WIN32)
  decrypts.emplace_back("by ordinal 1", library().byOrdinal<LumedraDecrypt>(1));
#endif
  const std::size_t zero = expected::firstZero();
  for (const auto& [how, decrypt] : decrypts) {
    ASSERT_NE(decrypt, nullptr) << how;
    for (const char inFill : {'\0', '\xFF'}) {
      const std::string in(expected::kKeySize, inFill);
      GuardedBuffer out(48, 0xCC);
      decrypt(in.data(), out.data());
      const std::string head = out.head(expected::kKeySize);
      EXPECT_EQ(head.substr(0, zero), expected::key().substr(0, zero)) << how;
      EXPECT_EQ(head.substr(zero), std::string(expected::kKeySize - zero, '\0')) << how;
      for (std::size_t i = expected::kKeySize; i < out.size(); ++i)
        ASSERT_EQ(out.bytes()[i], 0xCC) << how << ": byte " << i << " written";
      EXPECT_TRUE(out.guardsIntact()) << how;
    }
  }
}

}  // namespace
