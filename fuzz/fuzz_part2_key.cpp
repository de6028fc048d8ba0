// part2_key and the Part2 export on arbitrary texts of any length, each
// writing into exactly the 190 bytes the contract asks for.
#include <corvane.h>

#include <algorithm>

#include "fuzz_support.h"
#include "key_encrypt_decrypt.h"

namespace {

// The decoder's output for text: one Base64 layer removed, cut at the
// first zero byte, reversed; a text over the limit gives the empty text.
std::string expectedText(const std::string& text) {
  if (text.size() > static_cast<std::size_t>(key_encrypt_decrypt::kMaxEncodedLength)) return std::string();
  std::string decoded = fuzz::upToZero(fuzz::referenceDecode(text));
  std::reverse(decoded.begin(), decoded.end());
  return decoded;
}

void check(void (*decode)(const char*, char*), const fuzz::Buffer& input, const std::string& expected) {
  fuzz::Buffer text = fuzz::textCopy(input.bytes(), input.size());
  fuzz::Buffer out(CORVANE_PART2_OUT_SIZE);
  decode(text.chars(), out.chars());
  FUZZ_CHECK(std::memcmp(out.bytes(), expected.c_str(), expected.size() + 1) == 0);
  for (std::size_t i = expected.size() + 1; i < out.size(); ++i) FUZZ_CHECK(out.bytes()[i] == fuzz::kFill);
}

void viaExport(const char* text, char* out) { Part2(text, out); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Buffer input(data, size);
  const std::string expected = expectedText(fuzz::upToZero(input.str()));
  check(&key_encrypt_decrypt::part2_key, input, expected);
  check(&viaExport, input, expected);
  return 0;
}
