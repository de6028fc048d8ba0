// Differential: for arbitrary bytes, base64_encode writes what OpenSSL's
// EVP_EncodeBlock writes, and base64_decode of that text gives the bytes
// back, each into a buffer of exactly the documented size.
#include <openssl/evp.h>

#include "fuzz_support.h"
#include "key_encrypt_decrypt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x10000) return 0;  // EVP_EncodeBlock takes an int length
  const fuzz::Buffer input(data, size);
  const std::size_t length = 4 * ((size + 2) / 3);

  fuzz::Buffer ours(length);
  key_encrypt_decrypt::base64_encode(input.bytes(), static_cast<uint32_t>(size), ours.chars());

  fuzz::Buffer theirs(length + 1);  // EVP_EncodeBlock adds a terminator
  const int written = EVP_EncodeBlock(theirs.bytes(), input.bytes(), static_cast<int>(size));
  FUZZ_CHECK(written == static_cast<int>(length));
  FUZZ_CHECK(std::memcmp(ours.bytes(), theirs.bytes(), length) == 0);

  fuzz::Buffer text = fuzz::textCopy(ours.bytes(), ours.size());
  fuzz::Buffer decoded(size);
  key_encrypt_decrypt::base64_decode(text.chars(), decoded.bytes());
  FUZZ_CHECK(decoded.str() == input.str());
  return 0;
}
