// Plain reference implementations the tests compare against; written for
// clarity, independent of the library's code. The Base64 itself is the one
// of base64_reference.h, shared with the C host programs.
#ifndef TESTS_SUPPORT_REFERENCE_H
#define TESTS_SUPPORT_REFERENCE_H

#include <algorithm>
#include <string>
#include <vector>

#include "support/base64_reference.h"

namespace reference {

inline std::string base64(const std::string& bytes) {
  std::vector<char> out(4 * (bytes.size() / 3 + 1) + 1);
  const unsigned n = base64_reference_encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                             static_cast<unsigned>(bytes.size()), out.data());
  return std::string(out.data(), n);
}

// What the library's decoder writes for text (see base64_reference_decode).
inline std::string base64Decoded(const std::string& text) {
  std::vector<unsigned char> out(3 * (text.size() / 4) + 1);
  const unsigned n = base64_reference_decode(text.data(), static_cast<unsigned>(text.size()), out.data());
  return std::string(reinterpret_cast<const char*>(out.data()), n);
}

inline std::string reversed(std::string s) {
  std::reverse(s.begin(), s.end());
  return s;
}

// What the key encoder gives for key with the given offset.
inline std::string encodeKey(const std::string& key, int offset) {
  std::string raised = reversed(key);
  for (char& c : raised) c = static_cast<char>(static_cast<unsigned char>(c) + offset);
  return base64(base64(raised));
}

}  // namespace reference

#endif  // TESTS_SUPPORT_REFERENCE_H
