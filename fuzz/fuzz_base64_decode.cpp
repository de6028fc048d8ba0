// base64_decode on arbitrary texts of any length: the output buffer holds
// exactly the decoded count, and what is written matches the documented
// rule byte for byte.
#include "fuzz_support.h"
#include "key_encrypt_decrypt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Buffer text = fuzz::textCopy(data, size);
  const std::size_t length = std::strlen(text.chars());
  const long count = fuzz::decodedCount(text.chars(), length);

  fuzz::Buffer out(count > 0 ? static_cast<std::size_t>(count) : 0);
  key_encrypt_decrypt::base64_decode(text.chars(), out.bytes());

  const std::string expected = fuzz::referenceDecode(std::string(text.chars(), length));
  FUZZ_CHECK(std::memcmp(out.bytes(), expected.data(), expected.size()) == 0);
  for (std::size_t i = expected.size(); i < out.size(); ++i) FUZZ_CHECK(out.bytes()[i] == fuzz::kFill);
  return 0;
}
