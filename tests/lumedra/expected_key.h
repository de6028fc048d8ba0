// The key that the build's settings give, worked out here from the settings
// themselves (the LUMEDRA_KEY_IMAGE text and the LUMEDRA_MASK value of the
// generated build_settings.h that the library is built with too).
#ifndef TESTS_LUMEDRA_EXPECTED_KEY_H
#define TESTS_LUMEDRA_EXPECTED_KEY_H

#include <cstddef>
#include <string>

#include "build_settings.h"

namespace expected {

constexpr std::size_t kKeySize = 16;

inline std::string image() { return LUMEDRA_KEY_IMAGE; }

// Byte i is image digit i XOR the mask.
inline std::string key() {
  std::string bytes = image();
  for (char& c : bytes) c = static_cast<char>(static_cast<unsigned char>(c) ^ LUMEDRA_MASK);
  return bytes;
}

// Position of the first zero key byte, kKeySize when there is none.
inline std::size_t firstZero() {
  const std::string bytes = key();
  std::size_t i = 0;
  while (i < kKeySize && bytes[i] != '\0') ++i;
  return i;
}

// What decrypt hands out: the key bytes before the first zero one, then
// zeros, 16 bytes in all.
inline std::string decrypted() {
  const std::size_t zero = firstZero();
  return key().substr(0, zero) + std::string(kKeySize - zero, '\0');
}

}  // namespace expected

#endif  // TESTS_LUMEDRA_EXPECTED_KEY_H
