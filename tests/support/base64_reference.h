/*
 * The one reference Base64 of the tests, the fuzz targets and the host
 * programs: the standard alphabet and "=" padding (RFC 4648), written for
 * clarity and apart from the library's own codec. Plain C that calls no C
 * runtime function, so C++ tests and a host without a C runtime share it.
 */
#ifndef TESTS_SUPPORT_BASE64_REFERENCE_H
#define TESTS_SUPPORT_BASE64_REFERENCE_H

static const char base64_reference_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/* Encodes n bytes into out with a terminator; returns the length before it. */
static inline unsigned base64_reference_encode(const unsigned char *in, unsigned n, char *out) {
  unsigned i, o = 0;
  for (i = 0; i < n; i += 3) {
    unsigned long t = (unsigned long)in[i] << 16;
    if (i + 1 < n) t |= (unsigned long)in[i + 1] << 8;
    if (i + 2 < n) t |= in[i + 2];
    out[o++] = base64_reference_alphabet[(t >> 18) & 63];
    out[o++] = base64_reference_alphabet[(t >> 12) & 63];
    out[o++] = i + 1 < n ? base64_reference_alphabet[(t >> 6) & 63] : '=';
    out[o++] = i + 2 < n ? base64_reference_alphabet[t & 63] : '=';
  }
  out[o] = '\0';
  return o;
}

/* Value of a Base64 character, 0 for "=", -1 for anything else. */
static inline int base64_reference_value(unsigned char c) {
  int i;
  if (c == '=') return 0;
  for (i = 0; i < 64; ++i)
    if ((unsigned char)base64_reference_alphabet[i] == c) return i;
  return -1;
}

/* The decoded count of a text of length characters: 3 per whole group of
 * four, one fewer for each "=" among its last two characters (may be < 1). */
static inline long base64_reference_decoded_count(const char *text, unsigned length) {
  long count = 3 * (long)(length / 4);
  if (length >= 1 && text[length - 1] == '=') --count;
  if (length >= 2 && text[length - 2] == '=') --count;
  return count;
}

/*
 * What the library's decoder writes for a text of length characters: whole
 * groups of four in order, of which only the bytes below the decoded count,
 * and nothing from the first group holding a character outside the alphabet
 * and "=" on. Returns the number of bytes written to out.
 */
static inline unsigned base64_reference_decode(const char *text, unsigned length, unsigned char *out) {
  const long count = base64_reference_decoded_count(text, length);
  unsigned k, c, written = 0;
  int b;
  for (k = 0; 4 * k + 4 <= length; ++k) {
    long t = 0;
    for (c = 0; c < 4; ++c) {
      const int v = base64_reference_value((unsigned char)text[4 * k + c]);
      if (v < 0) return written;
      t = t * 64 + v;
    }
    for (b = 0; b < 3; ++b)
      if ((long)(3 * k) + b < count) out[written++] = (unsigned char)((t >> (16 - 8 * b)) & 0xFF);
  }
  return written;
}

#endif /* TESTS_SUPPORT_BASE64_REFERENCE_H */
