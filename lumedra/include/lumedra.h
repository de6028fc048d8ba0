/*
 * Lumedra: hands out a 16-byte key that the library rebuilds from a masked
 * image on every call.
 *
 * Both exports are plain C functions (cdecl), exported by name and by ordinal
 * (see Lumedra.def, in lib/ of the release archive). They return nothing,
 * keep nothing between calls and may be called from several threads at once.
 * Arguments beyond those declared are ignored (cdecl: the caller cleans up).
 *
 * After decrypt returns, no key byte remains in memory that the call used
 * (its scratch buffer, its stack), apart from the caller's out, nor in a
 * register that the calling convention lets a call change (every build
 * made by the project; a compiler without zero_call_used_regs, such as
 * clang before 15, clears none). The
 * caller's copies of the key are the caller's to clear, for instance with
 * SecureZeroMemory.
 */
#ifndef LUMEDRA_H
#define LUMEDRA_H

#if defined(_WIN32)
#define LUMEDRA_CALL __cdecl
#if defined(LUMEDRA_BUILD)
#define LUMEDRA_API
#else
#define LUMEDRA_API __declspec(dllimport)
#endif
#else
#define LUMEDRA_CALL
#define LUMEDRA_API __attribute__((visibility("default")))
#endif

/* Bytes of the key, the bytes decrypt writes, and the input block it takes. */
#define LUMEDRA_KEY_SIZE 16

#ifdef __cplusplus
extern "C" {
#endif

/* The forms of the exports, for hosts that look them up at run time. */
typedef void(LUMEDRA_CALL *LumedraDecrypt)(const char *in, char *out);
typedef void(LUMEDRA_CALL *LumedraEncrypt)(void);

/*
 * decrypt (ordinal 1): writes the 16-byte key into out[0..15] and touches no
 * other byte; no terminator is added (a caller that wants a text sets out[16]
 * to zero). in addresses a 16-byte input block that has no influence on the
 * key; in and out may be the same buffer. From a zero key byte on (possible
 * only when the mask is the code of an image digit) bytes up to 15 are zero.
 * Outside the contract:
 *  - a null in or out: returns at once; reads and writes nothing;
 *  - out too small: exactly LUMEDRA_KEY_SIZE bytes are written, so a smaller
 *    out is overrun;
 *  - in shorter than LUMEDRA_KEY_SIZE bytes or unreadable: this build never
 *    reads in, so the key is written all the same (the contract still asks
 *    for LUMEDRA_KEY_SIZE readable bytes);
 *  - in and out may overlap in any way, or be one buffer: out receives the
 *    key.
 */
LUMEDRA_API void LUMEDRA_CALL decrypt(const char *in, char *out);

/* encrypt (ordinal 2): takes nothing, changes nothing and returns; arguments
 * a caller passes all the same are ignored, so no call is outside its
 * contract. */
LUMEDRA_API void LUMEDRA_CALL encrypt(void);

#ifdef __cplusplus
}
#endif

#endif /* LUMEDRA_H */
