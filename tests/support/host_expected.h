/*
 * What the build settings make the exports give, worked out here from the
 * settings themselves (CORVANE_KEY_OFFSET, LUMEDRA_KEY_IMAGE and
 * LUMEDRA_MASK of the generated build_settings.h that the libraries are
 * built with), for the C host programs (tests/consumer, tests/msvc_consumer).
 * Nothing here calls the C runtime, so a host built without one can use it.
 */
#ifndef TESTS_SUPPORT_HOST_EXPECTED_H
#define TESTS_SUPPORT_HOST_EXPECTED_H

#include "base64_reference.h"
#include "build_settings.h"
#include "corvane.h"
#include "lumedra.h"

#if !defined(CORVANE_KEY_OFFSET) || !defined(LUMEDRA_KEY_IMAGE) || !defined(LUMEDRA_MASK)
#error "CORVANE_KEY_OFFSET, LUMEDRA_KEY_IMAGE and LUMEDRA_MASK must be defined"
#endif

/* The key image holds the 16 digits of a key. */
static inline int expected_image_has_key_size(void) { return sizeof LUMEDRA_KEY_IMAGE == LUMEDRA_KEY_SIZE + 1; }

/* What decrypt writes: byte i is image digit i XOR the mask, and from a zero
 * key byte on its bounded copy writes zeros. */
static inline void expected_decrypted(unsigned char out[LUMEDRA_KEY_SIZE]) {
  static const char image[] = LUMEDRA_KEY_IMAGE;
  int zero_seen = 0;
  unsigned i;
  for (i = 0; i < LUMEDRA_KEY_SIZE; ++i) {
    unsigned char k = (unsigned char)((unsigned char)image[i] ^ (LUMEDRA_MASK));
    zero_seen |= k == 0;
    out[i] = zero_seen ? 0 : k;
  }
}

/* The inner Base64 layer of Part1's result for the n bytes of key (at most
 * CORVANE_PART1_MAX_KEY): the key reversed, every byte raised by the offset.
 * Returns its length. */
static inline unsigned expected_inner_layer(const char *key, unsigned n, char *out) {
  unsigned char raised[CORVANE_PART1_MAX_KEY];
  unsigned i;
  for (i = 0; i < n; ++i) raised[i] = (unsigned char)((unsigned char)key[n - 1 - i] + CORVANE_KEY_OFFSET);
  return base64_reference_encode(raised, n, out);
}

#endif /* TESTS_SUPPORT_HOST_EXPECTED_H */
