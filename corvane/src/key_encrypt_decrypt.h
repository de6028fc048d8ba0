// Internal routines of Corvane's one module. None of them is exported; the
// header exists so that the tests can reach them.
//
// Conventions: texts are zero-terminated; counted bytes come with a signed
// 32-bit length and may hold zero bytes; no routine checks its pointers or
// learns the size of a buffer it writes. Behaviour outside the stated limits
// is given for each routine below and never writes outside the buffers passed
// (and the routine's own scratch buffers).
#ifndef CORVANE_KEY_ENCRYPT_DECRYPT_H
#define CORVANE_KEY_ENCRYPT_DECRYPT_H

#include <stdint.h>

namespace key_encrypt_decrypt {

constexpr int kMaxKeyLength = 189;      // longest key part1_key encodes
constexpr int kMaxEncodedLength = 255;  // longest text part2_key decodes

// --- Base64 codec (standard alphabet, "=" padding, no line breaks) ---

// Writes exactly 4*((n+2)/3) characters into out; no terminator.
void base64_encode(const unsigned char* data, uint32_t n, char* out);

// Decodes the zero-terminated text into out; no terminator. Writes at most
// 3*(L/4) bytes, one fewer for each "=" among the last two characters.
// Out of the alphabet: decoding stops at the first group of four holding a
// character that is neither a Base64 character nor "="; that group and all
// later ones write nothing.
void base64_decode(const char* text, unsigned char* out);

// --- Byte transforms ---

// Reverses the first length bytes in place; length <= 1 changes nothing.
// part1_key and part2_key use reverse_string; reverse_string2 is a second,
// separate routine with the same effect that nothing in the library calls.
void reverse_string(char* bytes, int32_t length);
void reverse_string2(char* bytes, int32_t length);
// Adds (subtracts) amount modulo 256 to every byte of the text as measured
// before the change. part1_key does add_offset's step on the key bytes it
// has measured already; nothing in the library calls subtract_offset.
void add_offset(char* text, int32_t amount);
void subtract_offset(char* text, int32_t amount);

// --- Key encoder and decoder ---

// Encodes key (reverse, raise by the offset, Base64 twice) into out, with no
// terminator. A key longer than kMaxKeyLength bytes is refused: nothing is
// written (and no more than kMaxKeyLength + 1 bytes of it are read).
void part1_key(const char* key, char* out);

// Removes one Base64 layer from text and writes the result reversed, with its
// terminator, into out. A text longer than kMaxEncodedLength characters is
// refused: out receives the empty text (and no more than 256 bytes are read).
void part2_key(const char* text, char* out);

// Demonstration: encodes and decodes the built-in demo key, prints
// "Encoded: ..." and "Decoded: ..." and returns 0. Not exported, and nothing
// in the library calls it.
int main();

// --- String utilities ---

// XORs data[i] with key[i % keyLength] for 0 <= i < dataLength.
// keyLength < 1: nothing changes.
void encryptDecrypt(char* data, const char* key, int32_t dataLength, int32_t keyLength);

// Bounded copy of n bytes of source, zero padded, plus a zero at dest[n].
// Writes exactly n + 1 bytes. n < 0: nothing is written. Overlapping source
// and destination: the result is the source as it was before the call.
void copyString(char* dest, const char* source, int32_t n);

// Appends source to dest. Overlapping source and destination: dest receives
// its own text followed by the source text as it was before the call.
void concatString(char* dest, const char* source);

// Copies n bytes (zero bytes included) one at a time in increasing order, so
// an overlapping copy gives that order's result; no terminator. n <= 0: none.
void stringToBytes(const char* source, unsigned char* dest, int32_t n);

// As stringToBytes, then dest[n] = 0. n < 0: nothing is written.
void bytesToString(const unsigned char* source, char* dest, int32_t n);

// Prints "%02X " for each of the first n bytes, then a newline.
void printBytes(const unsigned char* bytes, int32_t n);

// Reverses the text in place; the terminator stays.
void reverseString(char* text);

// Swaps the case of ASCII letters; every other byte stays.
void toggleCase(char* text);

// Position of the first occurrence of pattern in text, or -1; "" is at 0.
int32_t findSubstring(const char* text, const char* pattern);

// Replaces the first occurrence of pattern by replacement, in place. A result
// longer than 255 bytes is refused: the text stays unchanged.
void replaceSubstring(char* text, const char* pattern, const char* replacement);

// 1 if the text reads the same backwards (bytes compared exactly), else 0.
int32_t isPalindrome(const char* text);

// Removes every 0x20 byte in place; other bytes close up in order.
void removeSpaces(char* text);

}  // namespace key_encrypt_decrypt

#endif  // CORVANE_KEY_ENCRYPT_DECRYPT_H
