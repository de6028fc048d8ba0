// Lumedra's internal names, called directly: the key image that
// encrypted_key reaches and the key that decrypt_key rebuilds from it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "expected_key.h"
#include "lumedra_internal.h"
#include "support/guarded_buffer.h"

namespace {

TEST(LumedraKeyImage, IsTheImageSetting) {
  ASSERT_NE(lumedra::encrypted_key, nullptr);
  EXPECT_EQ(std::string(lumedra::encrypted_key), expected::image());
  EXPECT_EQ(std::strlen(lumedra::encrypted_key), expected::kKeySize);
  for (std::size_t i = 0; i < expected::kKeySize; ++i) {
    EXPECT_GE(lumedra::encrypted_key[i], '0') << i;
    EXPECT_LE(lumedra::encrypted_key[i], '9') << i;
  }
}

// Every key byte is image digit XOR mask, whatever the buffer held before;
// nothing past byte 15 is written, and no terminator.
TEST(DecryptKey, WritesExactlyTheSixteenKeyBytes) {
  for (const unsigned char fill : {0x00, 0xCC, 0xFF}) {
    GuardedBuffer buf(48, fill);
    lumedra::decrypt_key(buf.data());
    EXPECT_EQ(buf.head(expected::kKeySize), expected::key()) << "fill " << int{fill};
    for (std::size_t i = expected::kKeySize; i < buf.size(); ++i)
      ASSERT_EQ(buf.bytes()[i], fill) << "byte " << i << " written, fill " << int{fill};
    EXPECT_TRUE(buf.guardsIntact());
  }
}

TEST(DecryptKey, GivesTheSameKeyOnEveryCall) {
  GuardedBuffer first(expected::kKeySize, 0x11), again(expected::kKeySize, 0xEE);
  lumedra::decrypt_key(first.data());
  for (int i = 0; i < 100; ++i) {
    lumedra::decrypt_key(again.data());
    ASSERT_EQ(again.head(expected::kKeySize), first.head(expected::kKeySize)) << "call " << i;
  }
  EXPECT_TRUE(first.guardsIntact());
  EXPECT_TRUE(again.guardsIntact());
}

}  // namespace
