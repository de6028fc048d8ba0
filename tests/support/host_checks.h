/*
 * Guard buffers and a reference Base64 encoder for the C host programs
 * (tests/consumer, tests/msvc_consumer). Nothing here calls the C runtime,
 * so a host built without one can use it too.
 */
#ifndef TESTS_SUPPORT_HOST_CHECKS_H
#define TESTS_SUPPORT_HOST_CHECKS_H

#define GUARD 0xA5
#define GUARD_SIZE 16
#define GUARDED_MAX 512

/* A buffer of up to GUARDED_MAX bytes between two guards of GUARD_SIZE. */
typedef struct {
  unsigned char bytes[GUARD_SIZE + GUARDED_MAX + GUARD_SIZE];
  unsigned size;
} Guarded;

static inline void fill_bytes(void *to, unsigned char value, unsigned n) {
  unsigned char *p = (unsigned char *)to;
  unsigned i;
  for (i = 0; i < n; ++i) p[i] = value;
}

/* Sets the guards, fills the size bytes between them; returns the buffer. */
static inline char *guarded_init(Guarded *g, unsigned size, unsigned char fill) {
  g->size = size;
  fill_bytes(g->bytes, GUARD, sizeof g->bytes);
  fill_bytes(g->bytes + GUARD_SIZE, fill, size);
  return (char *)(g->bytes + GUARD_SIZE);
}

static inline int guards_intact(const Guarded *g) {
  unsigned i;
  for (i = 0; i < GUARD_SIZE; ++i)
    if (g->bytes[i] != GUARD || g->bytes[GUARD_SIZE + g->size + i] != GUARD) return 0;
  return 1;
}

/* Bytes from..size-1 of the buffer still hold value. */
static inline int untouched_from(const Guarded *g, unsigned from, unsigned char value) {
  unsigned i;
  for (i = from; i < g->size; ++i)
    if (g->bytes[GUARD_SIZE + i] != value) return 0;
  return 1;
}

/* Standard Base64 with padding (RFC 4648), written apart from the library's
 * own codec; writes a terminator and returns the length before it. */
static inline unsigned base64(const unsigned char *in, unsigned n, char *out) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  unsigned i, o = 0;
  for (i = 0; i < n; i += 3) {
    unsigned long t = (unsigned long)in[i] << 16;
    if (i + 1 < n) t |= (unsigned long)in[i + 1] << 8;
    if (i + 2 < n) t |= in[i + 2];
    out[o++] = alphabet[(t >> 18) & 63];
    out[o++] = alphabet[(t >> 12) & 63];
    out[o++] = i + 1 < n ? alphabet[(t >> 6) & 63] : '=';
    out[o++] = i + 2 < n ? alphabet[t & 63] : '=';
  }
  out[o] = '\0';
  return o;
}

#endif /* TESTS_SUPPORT_HOST_CHECKS_H */
