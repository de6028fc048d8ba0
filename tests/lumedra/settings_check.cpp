// Checks a second build of Lumedra, made by other_settings.py with settings
// whose mask is the code of one image digit, so that one key byte is zero:
// decrypt_key (compiled with those settings) still writes all 16 key bytes,
// while the built library's decrypt writes zeros from that byte on.
//
//   lumedra_settings_check FIRST_ZERO
//
// FIRST_ZERO is the position of the first zero key byte that the caller
// expects from its settings. Prints one line per failed check and a count.
#include <lumedra.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "expected_key.h"
#include "lumedra_internal.h"
#include "support/dynamic_library.h"
#include "support/guarded_buffer.h"

namespace {

int passed = 0, failed = 0;

void check(bool ok, const char* what) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    std::printf("FAIL: %s\n", what);
  }
}

bool onlyFillFrom(const GuardedBuffer& buf, std::size_t from, unsigned char fill) {
  const std::string bytes = buf.head(buf.size());
  for (std::size_t i = from; i < bytes.size(); ++i)
    if (static_cast<unsigned char>(bytes[i]) != fill) return false;
  return true;
}

void checkDecrypt(LumedraDecrypt decrypt, const char* how) {
  std::printf("decrypt %s\n", how);
  check(decrypt != nullptr, "decrypt resolves");
  if (decrypt == nullptr) return;
  for (const char inFill : {'\0', '\xFF'}) {
    const std::string in(expected::kKeySize, inFill);
    GuardedBuffer out(48, 0xCC);
    decrypt(in.data(), out.data());
    const std::string head = out.head(expected::kKeySize);
    const std::size_t zero = expected::firstZero();
    check(head.compare(0, zero, expected::key(), 0, zero) == 0, "decrypt writes the key bytes before the zero one");
    check(head.substr(zero) == std::string(expected::kKeySize - zero, '\0'),
          "decrypt writes zeros from the zero key byte to byte 15");
    check(onlyFillFrom(out, expected::kKeySize, 0xCC), "decrypt writes nothing past byte 15");
    check(out.guardsIntact(), "decrypt stays inside out");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lumedra_settings_check FIRST_ZERO\n");
    return 2;
  }
  const std::size_t firstZero = std::strtoul(argv[1], nullptr, 10);
  std::printf("key image %s, mask %d, first zero key byte %zu\n", LUMEDRA_KEY_IMAGE, LUMEDRA_MASK,
              expected::firstZero());
  check(expected::firstZero() == firstZero, "the settings give a zero key byte where the caller expects it");
  check(firstZero < expected::kKeySize && expected::key().find_first_not_of('\0', firstZero + 1) != std::string::npos,
        "a key byte after the zero one is not zero, so a short write would show");

  check(std::string(lumedra::encrypted_key) == expected::image(), "encrypted_key is the key image setting");
  GuardedBuffer buf(48, 0xCC);
  lumedra::decrypt_key(buf.data());
  check(buf.head(expected::kKeySize) == expected::key(), "decrypt_key writes all 16 key bytes, the zero one too");
  check(onlyFillFrom(buf, expected::kKeySize, 0xCC), "decrypt_key writes nothing past byte 15");
  check(buf.guardsIntact(), "decrypt_key stays inside buf");

  const DynamicLibrary library(LUMEDRA_LIBRARY);
  check(library.loaded(), "the library loads");
  if (library.loaded()) {
    checkDecrypt(library.byName<LumedraDecrypt>("decrypt"), "by name");
#if defined(_WIN32)
    checkDecrypt(library.byOrdinal<LumedraDecrypt>(1), "by ordinal 1");
#endif
  }
  std::printf("check: %d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
