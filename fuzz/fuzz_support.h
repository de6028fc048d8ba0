// Shared by the fuzz targets: heap buffers of exactly the size a call may
// use (so AddressSanitizer reports any byte read or written past them), a
// check that aborts, and a plain reference decoder for the Base64 layer.
#ifndef FUZZ_FUZZ_SUPPORT_H
#define FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#define FUZZ_CHECK(condition)                                                             \
  do {                                                                                    \
    if (!(condition)) {                                                                   \
      std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      std::abort();                                                                       \
    }                                                                                     \
  } while (0)

namespace fuzz {

constexpr unsigned char kFill = 0xA5;  // what buffers hold before a call

// Exactly size bytes on the heap, each set to fill. A size of 0 gives a
// buffer that no byte may be read from or written to.
class Buffer {
 public:
  explicit Buffer(std::size_t size, unsigned char fill = kFill) : size_(size), bytes_(new unsigned char[size]) {
    std::memset(bytes_.get(), fill, size);
  }
  Buffer(const void* data, std::size_t size) : Buffer(size) {
    if (size != 0) std::memcpy(bytes_.get(), data, size);
  }

  unsigned char* bytes() { return bytes_.get(); }
  const unsigned char* bytes() const { return bytes_.get(); }
  char* chars() { return reinterpret_cast<char*>(bytes_.get()); }
  std::size_t size() const { return size_; }
  std::string str() const { return std::string(reinterpret_cast<const char*>(bytes_.get()), size_); }

 private:
  std::size_t size_;
  std::unique_ptr<unsigned char[]> bytes_;
};

// The bytes as a zero-terminated text in exactly size + 1 heap bytes; the
// text ends at the first zero byte among them.
inline Buffer textCopy(const void* data, std::size_t size) {
  Buffer text(size + 1);
  if (size != 0) std::memcpy(text.bytes(), data, size);
  text.bytes()[size] = 0;
  return text;
}
inline Buffer textCopy(const std::string& s) { return textCopy(s.data(), s.size()); }

// The text up to its first zero byte.
inline std::string upToZero(const std::string& s) { return s.substr(0, s.find('\0')); }

// Decoded count for a text of length bytes: 3 per whole group of four, less
// one for each "=" among the last two characters. May be zero or less.
inline long decodedCount(const char* text, std::size_t length) {
  long count = 3 * static_cast<long>(length / 4);
  if (length >= 1 && text[length - 1] == '=') --count;
  if (length >= 2 && text[length - 2] == '=') --count;
  return count;
}

// Value of a Base64 character, 0 for "=", -1 for anything else.
inline int base64Value(unsigned char c) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (c == '=') return 0;
  for (int i = 0; i < 64; ++i)
    if (alphabet[i] == static_cast<char>(c)) return i;
  return -1;
}

// What the decoder writes for text, as documented: whole groups in order,
// each byte only below the decoded count, and nothing from the first group
// holding a character outside the alphabet and "=" on.
inline std::string referenceDecode(const std::string& text) {
  const long count = decodedCount(text.c_str(), text.size());
  std::string out;
  for (std::size_t k = 0; 4 * k + 4 <= text.size(); ++k) {
    long t = 0;
    for (std::size_t c = 0; c < 4; ++c) {
      const int v = base64Value(static_cast<unsigned char>(text[4 * k + c]));
      if (v < 0) return out;
      t = t * 64 + v;
    }
    for (int b = 0; b < 3; ++b)
      if (static_cast<long>(3 * k) + b < count) out += static_cast<char>((t >> (16 - 8 * b)) & 0xFF);
  }
  return out;
}

}  // namespace fuzz

#endif  // FUZZ_FUZZ_SUPPORT_H
