/* A host that loads both DLLs at run time and calls Part1 and decrypt. */
#include <stdio.h>
#include <windows.h>

#include "corvane.h"
#include "lumedra.h"

int main(void) {
  HMODULE corvane = LoadLibraryA("Corvane.dll");
  HMODULE lumedra = LoadLibraryA("Lumedra.dll");
  if (corvane == NULL || lumedra == NULL) return 1;

  /* GetProcAddress returns a generic function pointer; the cast through
     void (*)(void) says that the conversion to the export's type is meant. */
  CorvaneExport part1 = (CorvaneExport)(void (*)(void))GetProcAddress(corvane, "Part1");
  /* or by ordinal: GetProcAddress(corvane, MAKEINTRESOURCEA(1)) */
  LumedraDecrypt decrypt = (LumedraDecrypt)(void (*)(void))GetProcAddress(lumedra, "decrypt");
  if (part1 == NULL || decrypt == NULL) return 1;

  char encoded[CORVANE_PART1_OUT_SIZE] = {0}; /* zero-filled: no terminator is written */
  part1("my key", encoded);
  printf("Part1: %s\n", encoded);

  char block[LUMEDRA_KEY_SIZE] = {0};
  char key[LUMEDRA_KEY_SIZE + 1] = {0}; /* 16 key bytes, then our own zero */
  decrypt(block, key);
  printf("decrypt: %u key bytes\n", (unsigned)sizeof key - 1);

  FreeLibrary(lumedra);
  FreeLibrary(corvane);
  return 0;
}
