/* A test DLL built like Corvane and Lumedra: overrun(text, n) copies n
 * bytes of text into a 16-byte stack buffer, past its end when n > 16, so
 * that the stack check has to end the process before the function returns
 * through its overwritten frame. checked_return(text) computes a 64-bit
 * value in a protected frame: the value is live in the return registers
 * when the stack check runs, and must come back intact. call_through(x)
 * makes an indirect call, which Control Flow Guard routes through the load
 * config's check or dispatch pointer. */
#include <stddef.h>
#include <stdint.h>

extern "C" void overrun(const char *text, size_t n);
extern "C" uint64_t checked_return(const char *text);
extern "C" int call_through(int x);

extern "C" void overrun(const char *text, size_t n) {
  char buffer[16];
  volatile char *to = buffer;
  for (size_t i = 0; i < n; ++i) to[i] = text[i];
}

extern "C" uint64_t checked_return(const char *text) {
  char buffer[16];
  volatile char *to = buffer;
  for (size_t i = 0; i < sizeof buffer; ++i) to[i] = text[i];
  uint64_t value = 0;
  for (size_t i = 0; i < sizeof buffer; ++i) value = value * 131u + static_cast<unsigned char>(to[i]);
  return value;
}

namespace {
int twice(int x) { return 2 * x; }
/* Read at run time, so the call stays indirect. */
int (*volatile operation)(int) = twice;
}  // namespace

extern "C" int call_through(int x) { return operation(x); }
