// Lumedra: rebuilds the 16-byte key from the key image and the mask on every
// call, in a scratch buffer of that call, and hands it to the caller.
//
// The key itself is nowhere in the binary: the mask reaches the exclusive or
// through a value the optimiser cannot see into, so image XOR mask is never
// folded into a constant and the key is made at run time only.
#include <lumedra.h>

#include <cstddef>
#include <cstring>

#include "lumedra_internal.h"

#ifndef LUMEDRA_KEY_IMAGE
#error "LUMEDRA_KEY_IMAGE must be set by the build (CMake setting LUMEDRA_KEY_IMAGE)"
#endif
#ifndef LUMEDRA_MASK
#error "LUMEDRA_MASK must be set by the build (CMake setting LUMEDRA_MASK)"
#endif

namespace lumedra {

namespace {

constexpr int kKeySize = LUMEDRA_KEY_SIZE;
constexpr char kKeyImage[] = LUMEDRA_KEY_IMAGE;

constexpr bool isDigitText(const char* text, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return text[n] == '\0';
}
static_assert(sizeof kKeyImage == kKeySize + 1 && isDigitText(kKeyImage, kKeySize),
              "the key image is 16 decimal digits");
static_assert(LUMEDRA_MASK >= 1 && LUMEDRA_MASK <= 255, "the mask is one byte, and not zero");

constexpr unsigned char kMask = LUMEDRA_MASK;

// The mask, opaque to the optimiser: as far as the compiler knows, the empty
// asm statement may change the value, so what follows cannot be computed at
// build time. Nothing writable is involved (a volatile object would be).
unsigned char opaqueMask() {
  unsigned char mask = kMask;
  __asm__("" : "+r"(mask));
  return mask;
}

}  // namespace

const char* const encrypted_key = kKeyImage;

void decrypt_key(char* buf) {
  const unsigned char mask = opaqueMask();
  for (int i = 0; i < kKeySize; ++i) buf[i] = static_cast<char>(static_cast<unsigned char>(encrypted_key[i]) ^ mask);
}

}  // namespace lumedra

extern "C" {

void LUMEDRA_CALL decrypt(const char* in, char* out) {
  if (in == nullptr || out == nullptr) return;
  char scratch[lumedra::kKeySize];
  lumedra::decrypt_key(scratch);
  // Bounded text copy: key bytes up to the first zero one, then zeros, 16
  // bytes in all and no terminator after them.
  std::strncpy(out, scratch, lumedra::kKeySize);
}

void LUMEDRA_CALL encrypt() {}

}  // extern "C"
