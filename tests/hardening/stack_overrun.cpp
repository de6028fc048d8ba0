/* A test DLL built like Corvane and Lumedra: overrun(text, n) copies n
 * bytes of text into a 16-byte stack buffer, past its end when n > 16, so
 * that the stack check has to end the process before the function returns
 * through its overwritten frame. */
#include <stddef.h>

extern "C" void overrun(const char *text, size_t n);

extern "C" void overrun(const char *text, size_t n) {
  char buffer[16];
  volatile char *to = buffer;
  for (size_t i = 0; i < n; ++i) to[i] = text[i];
}
