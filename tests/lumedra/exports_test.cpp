// Lumedra's exports, loaded from the real built library at run time the way
// a host loads it.
#include <lumedra.h>
// The C library's headers beside lumedra.h: older glibc declared
// encrypt(char*, int) in <unistd.h>, which would clash with our encrypt.
#if !defined(_WIN32)
#include <unistd.h>
#endif
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "expected_key.h"
#include "support/dynamic_library.h"
#include "support/fenced_page.h"
#include "support/guarded_buffer.h"

namespace {

LumedraDecrypt decryptExport() { return lumedraLibrary().byName<LumedraDecrypt>("decrypt"); }
LumedraEncrypt encryptExport() { return lumedraLibrary().byName<LumedraEncrypt>("encrypt"); }

std::string block(const std::string& bytes) {
  std::string in = bytes;
  in.resize(expected::kKeySize, '\0');
  return in;
}

TEST(LumedraExports, LoadAndResolveByName) {
  ASSERT_TRUE(lumedraLibrary().loaded()) << LUMEDRA_LIBRARY;
  EXPECT_NE(decryptExport(), nullptr);
  EXPECT_NE(encryptExport(), nullptr);
  for (const char* internal :
       {"decrypt_key", "encrypted_key", "_ZN7lumedra11decrypt_keyEPc", "_ZN7lumedra13encrypted_keyE"})
    EXPECT_EQ(lumedraLibrary().byName<void*>(internal), nullptr) << internal;
}

#if defined(_WIN32)
TEST(LumedraExports, OrdinalsNameTheSameFunctions) {
  EXPECT_EQ(lumedraLibrary().byOrdinal<LumedraDecrypt>(1), decryptExport());
  EXPECT_EQ(lumedraLibrary().byOrdinal<LumedraEncrypt>(2), encryptExport());
  EXPECT_NE(lumedraLibrary().byOrdinal<LumedraDecrypt>(1), nullptr);
  EXPECT_NE(lumedraLibrary().byOrdinal<LumedraEncrypt>(2), nullptr);
  EXPECT_EQ(lumedraLibrary().byOrdinal<void*>(3), nullptr);
}
#endif

// Bytes 0 to 15 receive the key, each image digit XOR the mask (with the
// default settings no key byte is zero); whatever out held before, bytes 16
// onwards keep it and no terminator is written.
TEST(Decrypt, WritesExactlyTheKeyIntoBytes0To15) {
  const auto decrypt = decryptExport();
  ASSERT_NE(decrypt, nullptr);
  const std::string in = block("");
  for (const unsigned char fill : {0x00, 0x5A, 0xCC, 0xFF}) {
    GuardedBuffer out(64, fill);
    decrypt(in.data(), out.data());
    EXPECT_EQ(out.head(expected::kKeySize), expected::decrypted()) << "fill " << int{fill};
    for (std::size_t i = expected::kKeySize; i < out.size(); ++i)
      ASSERT_EQ(out.bytes()[i], fill) << "byte " << i << " written, fill " << int{fill};
    EXPECT_TRUE(out.guardsIntact());
  }
}

// The input block is read-only and has no influence on the key.
TEST(Decrypt, InputBlockHasNoInfluence) {
  const auto decrypt = decryptExport();
  ASSERT_NE(decrypt, nullptr);
  const std::string blocks[] = {
      block(""),
      std::string(expected::kKeySize, '\xFF'),
      block("0123456789ABCDEF"),
      expected::image(),
      expected::key(),
      block("\x01\x80\x7F\xFE"),
  };
  for (const std::string& bytes : blocks) {
    GuardedBuffer in(expected::kKeySize), out(expected::kKeySize, 0xCC);
    std::memcpy(in.data(), bytes.data(), expected::kKeySize);
    decrypt(in.data(), out.data());
    EXPECT_EQ(out.head(expected::kKeySize), expected::decrypted());
    EXPECT_EQ(in.head(expected::kKeySize), bytes) << "decrypt wrote into its input block";
    EXPECT_TRUE(in.guardsIntact());
    EXPECT_TRUE(out.guardsIntact());
  }
}

TEST(Decrypt, SameBufferAsInputAndOutput) {
  const auto decrypt = decryptExport();
  ASSERT_NE(decrypt, nullptr);
  GuardedBuffer buf(40, 0x33);
  for (std::size_t i = 0; i < buf.size(); ++i) buf.bytes()[i] = static_cast<unsigned char>('A' + i);
  const std::string tail = buf.head(buf.size()).substr(expected::kKeySize);
  decrypt(buf.data(), buf.data());
  EXPECT_EQ(buf.head(expected::kKeySize), expected::decrypted());
  EXPECT_EQ(buf.head(buf.size()).substr(expected::kKeySize), tail);
  EXPECT_TRUE(buf.guardsIntact());
}

// Outside the contract: a null in or out. decrypt returns at once and reads
// and writes nothing. The other argument is a guarded buffer (nothing
// written into it) or the first byte of a no-access page (a read of it stops
// the program).
TEST(Decrypt, NullBufferReadsAndWritesNothing) {
  const auto decrypt = decryptExport();
  ASSERT_NE(decrypt, nullptr);
  FencedPage page;
  ASSERT_TRUE(page.ready());
  enum Argument { kNull, kUnreadable, kGuarded };
  struct Case {
    const char* what;
    Argument in, out;
  } const cases[] = {
      {"decrypt(null, buffer)", kNull, kGuarded},
      {"decrypt(unreadable, null)", kUnreadable, kNull},
      {"decrypt(buffer, null)", kGuarded, kNull},
      {"decrypt(null, null)", kNull, kNull},
  };
  for (const auto& c : cases) {
    GuardedBuffer buffer(expected::kKeySize, 0xCC);
    const auto pointer = [&](Argument a) -> char* {
      return a == kNull ? nullptr : a == kUnreadable ? page.fence() : buffer.data();
    };
    decrypt(pointer(c.in), pointer(c.out));
    EXPECT_EQ(buffer.extentWritten(), 0u) << c.what;
    EXPECT_TRUE(buffer.guardsIntact()) << c.what;
  }
}

// Outside the contract: an input block that cannot be read, or is shorter
// than 16 bytes. decrypt never reads in, so it still writes the key.
TEST(Decrypt, NeverReadsTheInputBlock) {
  const auto decrypt = decryptExport();
  ASSERT_NE(decrypt, nullptr);
  FencedPage page;
  ASSERT_TRUE(page.ready());
  for (const std::size_t readable : {std::size_t{0}, std::size_t{1}, expected::kKeySize - 1}) {
    GuardedBuffer out(expected::kKeySize, 0xCC);
    decrypt(page.fence() - readable, out.data());
    EXPECT_EQ(out.head(expected::kKeySize), expected::decrypted()) << readable << " readable bytes";
    EXPECT_TRUE(out.guardsIntact());
  }
}

TEST(Decrypt, ConcurrentCallsOnDistinctBuffers) {
  const auto decrypt = decryptExport();
  ASSERT_NE(decrypt, nullptr);
  constexpr int kThreads = 8, kCalls = 2000;
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      const std::string in = block(std::string(1, static_cast<char>(t)));
      for (int i = 0; i < kCalls; ++i) {
        char out[expected::kKeySize + 1];
        out[expected::kKeySize] = static_cast<char>(t);
        decrypt(in.data(), out);
        if (std::string(out, expected::kKeySize) != expected::decrypted() || out[expected::kKeySize] != t) ++wrong[t];
      }
    });
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

// encrypt takes nothing and changes nothing. cdecl: the caller removes the
// arguments it passed, so extra ones do no harm; called many times, a stack
// imbalance would show as a corrupted frame or a crash.
TEST(Encrypt, ChangesNothingTheCallerSees) {
  const auto encrypt = encryptExport();
  ASSERT_NE(encrypt, nullptr);
  using Wide = void(LUMEDRA_CALL*)(char*, int, const char*, int, int);
  const auto encryptWide = reinterpret_cast<Wide>(reinterpret_cast<void*>(encrypt));

  GuardedBuffer buffer(64, 0x5C);
  const std::string text = "input text";
  volatile unsigned sentinel = 0xC0FFEE11u;
  for (int i = 0; i < 5000; ++i) {
    encrypt();
    encryptWide(buffer.data(), i, text.c_str(), -i, 0x5A5A5A5A);
    ASSERT_EQ(buffer.extentWritten(), 0u) << "call " << i;
    ASSERT_TRUE(buffer.guardsIntact()) << "call " << i;
    ASSERT_EQ(text, "input text");
    const unsigned seen = sentinel;
    ASSERT_EQ(seen, 0xC0FFEE11u);
  }
  // Nor does it change what decrypt hands out.
  GuardedBuffer out(expected::kKeySize, 0xCC);
  const std::string in = block("");
  decryptExport()(in.data(), out.data());
  EXPECT_EQ(out.head(expected::kKeySize), expected::decrypted());
}

}  // namespace
