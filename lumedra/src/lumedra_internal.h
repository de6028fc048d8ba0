// Internal names of Lumedra's one module. None of them is exported; the
// header exists so that the tests can reach them.
#ifndef LUMEDRA_INTERNAL_H
#define LUMEDRA_INTERNAL_H

namespace lumedra {

// The key image: 16 decimal digits and a terminator, in read-only data.
// The key is image byte i XOR the mask, for i from 0 to 15.
extern const char* const encrypted_key;

// Writes the key into buf[0..15], zero bytes included, and nothing else.
void decrypt_key(char* buf);

}  // namespace lumedra

#endif  // LUMEDRA_INTERNAL_H
