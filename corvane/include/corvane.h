/*
 * Corvane: key encoding and text fragments.
 *
 * Every export is a plain C function (cdecl), exported by name and by ordinal
 * (see Corvane.def, in lib/ of the release archive). Each takes an input
 * first and the caller's output buffer second, returns nothing and keeps
 * nothing between calls. Buffers belong to the caller; their required sizes
 * are below and are never checked. Arguments beyond those declared are
 * ignored (cdecl: the caller cleans up). What each export does with a call
 * outside its contract (a null buffer, an out too small, unterminated or
 * over-long input, overlapping buffers) is given with it, in terms of the
 * macros below; a null buffer always returns at once and does nothing.
 *
 * After Part1 or Part2 returns, no key material remains in memory that the
 * call used (scratch buffers, its stack), apart from the caller's out, nor
 * in a register that the calling convention lets a call change (every
 * build made by the project; a compiler without zero_call_used_regs, such
 * as clang before 15, clears none). The
 * caller's own copies (key, text, out) are the caller's to clear, for
 * instance with SecureZeroMemory.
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
 * characters; out needs that plus one zero byte (CORVANE_PART1_OUT_SIZE for
 * a key of CORVANE_PART1_MAX_KEY bytes).
 * Outside the contract:
 *  - a null key or out: returns at once; reads, writes and prints nothing;
 *  - out too small: exactly the 4*ceil(4*ceil(n/3)/3) result bytes are
 *    written (at most CORVANE_PART1_OUT_SIZE - 1), so a smaller out is
 *    overrun;
 *  - an unterminated key: at most CORVANE_PART1_MAX_KEY + 1 bytes are read,
 *    and with no zero among them the key is over-long; a shorter buffer with
 *    no zero before unreadable memory faults, as a C string function does;
 *  - a key over CORVANE_PART1_MAX_KEY bytes is refused: nothing is written,
 *    exactly as for the empty key, so the two cannot be told apart; a host
 *    that must know checks the length itself;
 *  - key and out may overlap, or be one buffer: the key is read in full
 *    before out is written (the bytes behind the result must still be zero).
 */
CORVANE_API void CORVANE_CALL Part1(const char *key, char *out);

/*
 * Part2 (ordinal 2): removes one Base64 layer from text and writes the
 * decoded bytes, reversed and zero-terminated, into out (at most
 * CORVANE_PART2_OUT_SIZE bytes). Decoding stops at a zero byte among the
 * decoded bytes, and at the first group of four that holds a character
 * outside the Base64 alphabet and "=".
 * Outside the contract:
 *  - a null text or out: returns at once; reads, writes and prints nothing;
 *  - out too small: the decoded text and its terminator are written, k + 1
 *    bytes for k decoded bytes: at most 3*floor(L/4) + 1 for a text of L
 *    characters and CORVANE_PART2_OUT_SIZE in all; a smaller out is overrun;
 *  - an unterminated text: at most CORVANE_PART2_MAX_TEXT + 1 bytes are
 *    read, and with no zero among them the text is over-long; a shorter
 *    buffer with no zero before unreadable memory faults;
 *  - a text over CORVANE_PART2_MAX_TEXT characters is refused: out receives
 *    the empty text, exactly as for "", so the two cannot be told apart; a
 *    host that must know checks the length itself;
 *  - text and out may overlap, or be one buffer: the text is read in full
 *    before out is written.
 */
CORVANE_API void CORVANE_CALL Part2(const char *text, char *out);

/*
 * Fragment exports (ordinals 3 to 9). Each writes its fixed fragment text and
 * a terminator at the start of out (CORVANE_*_OUT_SIZE bytes) and touches no
 * other byte. in is never read and may be null. Part3 to Part8 first print
 * one hex line (32 groups "XX " and a newline) on standard output; getPart
 * prints nothing.
 * Outside the contract:
 *  - a null out: returns at once; writes nothing and prints no hex line;
 *  - out too small: exactly CORVANE_*_OUT_SIZE bytes are written, so a
 *    smaller out is overrun;
 *  - in is never read, so no value of it is outside the contract: null,
 *    unterminated, unreadable or out itself.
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
