/*
 * Guard buffers for the C host programs (tests/consumer, tests/msvc_consumer).
 * Nothing here calls the C runtime, so a host built without one can use it.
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

#endif /* TESTS_SUPPORT_HOST_CHECKS_H */
