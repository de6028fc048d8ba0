// stringToBytes and bytesToString on overlapping buffers, at lengths where
// an optimiser vectorises a copy loop or turns it into a block move. Built
// together with the module's source at each optimisation level
// (tests/corvane/CMakeLists.txt).
//
// A copy one byte at a time in increasing order gives, for a destination d
// bytes after the source (0 < d < n), the source's first d bytes repeated;
// for a destination before the source, an exact copy. A block move would
// give an exact copy in both cases.
//
// Prints the first failures and a count; exits with 1 if any case failed.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "key_encrypt_decrypt.h"

namespace ked = key_encrypt_decrypt;

namespace {

constexpr int kMaxLength = 300;
// The source starts at kPlace (plus a shift of up to 8); a destination up to
// n + 1 bytes before or after it, and the terminator behind it, fit.
constexpr int kPlace = kMaxLength + 16;
constexpr int kSize = kPlace + 2 * kMaxLength + 16;

int cases = 0, failures = 0;

// The buffer's first content: no zero byte, and no short period.
unsigned char original(int i) { return static_cast<unsigned char>(1 + (i * 7 + i / 251) % 255); }

// Copies n bytes from buffer + place to buffer + place + offset with the
// routine, and compares the whole buffer with what the forward order gives.
void check(const char* name, bool terminates, int place, int offset, int n) {
  unsigned char buffer[kSize], expected[kSize];
  for (int i = 0; i < kSize; ++i) buffer[i] = expected[i] = original(i);
  const int dest = place + offset;
  for (int i = 0; i < n; ++i) {
    const int from = offset > 0 && offset < n ? i % offset : i;
    expected[dest + i] = original(place + from);
  }
  if (terminates) expected[dest + n] = 0;

  if (terminates)
    ked::bytesToString(buffer + place, reinterpret_cast<char*>(buffer + dest), n);
  else
    ked::stringToBytes(reinterpret_cast<const char*>(buffer + place), buffer + dest, n);

  ++cases;
  if (std::memcmp(buffer, expected, kSize) == 0) return;
  if (++failures <= 10) {
    int first = 0;
    while (buffer[first] == expected[first]) ++first;
    std::printf("FAIL %s: n %d, destination %+d bytes from the source: first wrong byte at %+d\n", name, n, offset,
                first - dest);
  }
}

}  // namespace

int main() {
  // Every length up to 40, then lengths around the widths of vector code.
  static const int kLongLengths[] = {47, 48, 49, 63, 64, 65, 95, 96, 97, 127, 128, 129, 200, 255, 256, 257, kMaxLength};
  int lengths[41 + sizeof kLongLengths / sizeof kLongLengths[0]];
  int count = 0;
  for (int n = 0; n <= 40; ++n) lengths[count++] = n;
  for (int n : kLongLengths) lengths[count++] = n;
  // Sources at several alignments: vector code starts and ends differently.
  static const int kShifts[] = {0, 1, 5, 8};

  for (int n : lengths) {
    for (int offset = -(n + 1); offset <= n + 1; ++offset) {
      for (int shift : kShifts) {
        check("stringToBytes", false, kPlace + shift, offset, n);
        check("bytesToString", true, kPlace + shift, offset, n);
      }
    }
  }
  std::printf("%d of %d overlapping copies give the result of one byte at a time in increasing order\n",
              cases - failures, cases);
  return failures == 0 ? 0 : 1;
}
