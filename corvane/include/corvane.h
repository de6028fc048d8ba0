/*
 * Corvane: key encoding and text fragments.
 *
 * Every export is a plain C function (cdecl), exported by name and by ordinal
 * (see Corvane.def). Each takes an input first and the caller's output buffer
 * second, returns nothing and keeps nothing between calls. Buffers belong to
 * the caller; their required sizes are below and are never checked.
 * Arguments beyond those declared are ignored (cdecl: the caller cleans up).
 */
#ifndef CORVANE_H
#define CORVANE_H

#if defined(_WIN32)
#define CORVANE_CALL __cdecl
#if defined(CORVANE_BUILD)
#define CORVANE_API
#else
#define CORVANE_API __declspec(dllimport)
#endif
#else
#define CORVANE_CALL
#define CORVANE_API __attribute__((visibility("default")))
#endif

/* Part1: longest key, and the output room that key needs (result + 1 zero). */
#define CORVANE_PART1_MAX_KEY 189
#define CORVANE_PART1_OUT_SIZE 337
/* Part2: longest encoded text, and the output room it needs at most. */
#define CORVANE_PART2_MAX_TEXT 255
#define CORVANE_PART2_OUT_SIZE 190
/* Bytes that each fragment export writes into out (text + terminator). */
#define CORVANE_PART3_OUT_SIZE 14
#define CORVANE_PART4_OUT_SIZE 12
#define CORVANE_PART5_OUT_SIZE 16
#define CORVANE_PART6_OUT_SIZE 20
#define CORVANE_PART7_OUT_SIZE 22
#define CORVANE_PART8_OUT_SIZE 18
#define CORVANE_GETPART_OUT_SIZE 18

#ifdef __cplusplus
extern "C" {
#endif

/* The form of every export, for hosts that look them up at run time. */
typedef void(CORVANE_CALL *CorvaneExport)(const char *in, char *out);

/*
 * Part1 (ordinal 1): encodes the key text (reversed, each byte raised by the
 * build's offset, Base64 twice) at the start of out, WITHOUT a terminator:
 * zero-fill out first. A key of n bytes gives 4*ceil(4*ceil(n/3)/3)
 * characters; out needs that plus one zero byte (337 for 189 bytes).
 * A key longer than 189 bytes is refused: nothing is written.
 */
CORVANE_API void CORVANE_CALL Part1(const char *key, char *out);

/*
 * Part2 (ordinal 2): removes one Base64 layer from text and writes the
 * decoded bytes, reversed and zero-terminated, into out (at most 190 bytes).
 * Decoding stops at a zero byte among the decoded bytes, and at the first
 * group of four that holds a character outside the Base64 alphabet and "=".
 * A text longer than 255 characters is refused: out receives the empty text.
 */
CORVANE_API void CORVANE_CALL Part2(const char *text, char *out);

/*
 * Fragment exports (ordinals 3 to 9). Each writes its fixed fragment text and
 * a terminator at the start of out (CORVANE_*_OUT_SIZE bytes) and touches no
 * other byte. in is never read and may be null. Part3 to Part8 first print
 * one hex line (32 groups "XX " and a newline) on standard output; getPart
 * prints nothing.
 */
CORVANE_API void CORVANE_CALL Part3(const char *in, char *out);
CORVANE_API void CORVANE_CALL Part4(const char *in, char *out);
CORVANE_API void CORVANE_CALL Part5(const char *in, char *out);
CORVANE_API void CORVANE_CALL Part6(const char *in, char *out);
CORVANE_API void CORVANE_CALL Part7(const char *in, char *out);
CORVANE_API void CORVANE_CALL Part8(const char *in, char *out);
CORVANE_API void CORVANE_CALL getPart(const char *in, char *out);

#ifdef __cplusplus
}
#endif

#endif /* CORVANE_H */
