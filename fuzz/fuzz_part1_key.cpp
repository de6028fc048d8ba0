// part1_key and the Part1 export on arbitrary keys of any length. The output
// buffer has exactly the result's length, 4*ceil(4*ceil(n/3)/3) for a key of
// n <= 189 bytes (no terminator is written), and no room at all for a longer
// key, which is refused.
#include <corvane.h>

#include "build_constants.h"
#include "fuzz_support.h"
#include "key_encrypt_decrypt.h"
#include "support/reference.h"

namespace {

std::size_t resultLength(std::size_t n) {
  if (n > static_cast<std::size_t>(key_encrypt_decrypt::kMaxKeyLength)) return 0;
  const std::size_t m = 4 * ((n + 2) / 3);
  return 4 * ((m + 2) / 3);
}

void check(void (*encode)(const char*, char*), const fuzz::Buffer& input, const std::string& expected) {
  fuzz::Buffer key = fuzz::textCopy(input.bytes(), input.size());
  fuzz::Buffer out(expected.size());
  encode(key.chars(), out.chars());
  FUZZ_CHECK(out.str() == expected);
}

void viaExport(const char* key, char* out) { Part1(key, out); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Buffer input(data, size);
  const std::string key = fuzz::upToZero(input.str());
  const std::string expected =
      resultLength(key.size()) == 0 ? std::string() : reference::encodeKey(key, key_encrypt_decrypt::kKeyOffset);
  FUZZ_CHECK(expected.size() == resultLength(key.size()));
  check(&key_encrypt_decrypt::part1_key, input, expected);
  check(&viaExport, input, expected);
  return 0;
}
