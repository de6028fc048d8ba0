// Lumedra: rebuilds the 16-byte key from the key image and the mask on every
// call, in a scratch buffer of that call, and hands it to the caller.
//
// The key itself is nowhere in the binary: the mask reaches the exclusive or
// through a value the optimiser cannot see into, so image XOR mask is never
// folded into a constant and the key is made at run time only.
#include "lumedra.h"

#include <lumedra.h>

// C headers only: the MSVC-style build has no C++ standard library.
#include <stddef.h>
#include <string.h>

#ifndef LUMEDRA_KEY_IMAGE
#error "LUMEDRA_KEY_IMAGE must be set by the build (CMake setting LUMEDRA_KEY_IMAGE)"
#endif
#ifndef LUMEDRA_MASK
#error "LUMEDRA_MASK must be set by the build (CMake setting LUMEDRA_MASK)"
#endif

namespace lumedra {

namespace {

constexpr char kKeyImage[] = LUMEDRA_KEY_IMAGE;

constexpr bool isDigitText(const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return text[n] == '\0';
}
static_assert(sizeof kKeyImage == kKeySize + 1 && isDigitText(kKeyImage, kKeySize),
              "the key image is 16 decimal digits");
static_assert(LUMEDRA_MASK >= 1 && LUMEDRA_MASK <= 255, "the mask is one byte, and not zero");

constexpr unsigned char kMask = LUMEDRA_MASK;

// The mask, opaque to the optimiser: it is read through a volatile lvalue,
// so the compiler must perform that read at run time and may assume nothing
// about the value it gets. The object itself is const and not volatile, so
// it stays in read-only data; nothing writable is involved. Every compiler
// accepts this (no inline assembly, which x64 MSVC lacks).
unsigned char opaqueMask() { return *static_cast<const volatile unsigned char*>(&kMask); }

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
  // bytes in all and no terminator after them. The missing terminator is
  // what is wanted here, so MSVC's advice (C4996) to use strncpy_s is
  // silenced for this line alone.
#if defined(_MSC_VER)
#pragma warning(suppress : 4996)
#endif
  strncpy(out, scratch, lumedra::kKeySize);
}

void LUMEDRA_CALL encrypt() {}

}  // extern "C"
