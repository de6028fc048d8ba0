// Plain reference implementations the tests compare against; written for
// clarity, independent of the library's code.
#ifndef TESTS_SUPPORT_REFERENCE_H
#define TESTS_SUPPORT_REFERENCE_H

#include <algorithm>
#include <string>

namespace reference {

inline std::string base64(const std::string& bytes) {
  static const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
  }
  return out;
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
