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

#include "support/reference.h"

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

// Decoded count for a text of length bytes (may be zero or less), and what
// the decoder writes for text: the shared reference.
inline long decodedCount(const char* text, std::size_t length) {
  return base64_reference_decoded_count(text, static_cast<unsigned>(length));
}
inline std::string referenceDecode(const std::string& text) { return reference::base64Decoded(text); }

}  // namespace fuzz

#endif  // FUZZ_FUZZ_SUPPORT_H
