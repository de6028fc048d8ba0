// A buffer with guard bytes on both sides, filled with a known byte, so a
// test sees exactly which bytes a call wrote: an overrun, an underrun or a
// missing terminator shows up as a changed guard or fill byte.
#ifndef TESTS_SUPPORT_GUARDED_BUFFER_H
#define TESTS_SUPPORT_GUARDED_BUFFER_H

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

class GuardedBuffer {
 public:
  static constexpr unsigned char kGuard = 0xA5;
  static constexpr std::size_t kGuardSize = 32;

  explicit GuardedBuffer(std::size_t size, unsigned char fill = 0)
      : size_(size), fill_(fill), bytes_(size + 2 * kGuardSize, kGuard) {
    std::memset(bytes_.data() + kGuardSize, fill, size);
  }

  char* data() { return reinterpret_cast<char*>(bytes_.data() + kGuardSize); }
  unsigned char* bytes() { return bytes_.data() + kGuardSize; }
  std::size_t size() const { return size_; }

  // Both guards still hold kGuard.
  bool guardsIntact() const {
    for (std::size_t i = 0; i < kGuardSize; ++i)
      if (bytes_[i] != kGuard || bytes_[kGuardSize + size_ + i] != kGuard) return false;
    return true;
  }

  // Number of bytes from the start up to and including the last byte that
  // no longer holds the fill byte (0 when nothing changed).
  std::size_t extentWritten() const {
    for (std::size_t i = size_; i > 0; --i)
      if (bytes_[kGuardSize + i - 1] != fill_) return i;
    return 0;
  }

  // The first n bytes as a string (zero bytes included).
  std::string head(std::size_t n) const {
    return std::string(reinterpret_cast<const char*>(bytes_.data() + kGuardSize), n);
  }

 private:
  std::size_t size_;
  unsigned char fill_;
  std::vector<unsigned char> bytes_;
};

#endif  // TESTS_SUPPORT_GUARDED_BUFFER_H
