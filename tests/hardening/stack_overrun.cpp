/* A test DLL built like Corvane and Lumedra: overrun(text, n) copies n
 * bytes of text into a 16-byte stack buffer, past its end when n > 16, so
 * that the stack check has to end the process before the function returns
 * through its overwritten frame. checked_return(text) computes a 64-bit
 * value in a protected frame, which must come back intact through the
 * compiler's own stack check (GCC checks inline; clang-cl holds the value
 * in a callee-saved register across its call of the check). call_through(x)
 * makes an indirect call, which Control Flow Guard routes through the load
 * config's check or dispatch pointer. checked_value(x) returns ~x through
 * the stack check with the value live in the return registers, as cl
 * compiles a protected function: EDX:EAX on x86, RAX on x64 stay in place
 * across the call of __security_check_cookie, which has to keep them.
 * clang-cl's own code keeps a live value in a callee-saved register across
 * that call, so it is written here in assembly; ARM64 passes the cookie in
 * x0, the return register, so no compiler keeps a value there; MinGW's
 * check is inline and calls nothing when the cookie holds, and the C body
 * gives the same value (and Unhardened.dll's, which has no stack check). */
#include <stddef.h>
#include <stdint.h>

extern "C" void overrun(const char *text, size_t n);
extern "C" uint64_t checked_return(const char *text);
extern "C" int call_through(int x);
extern "C" uint64_t checked_value(uint64_t x);

extern "C" void overrun(const char *text, size_t n) {
  char buffer[16];
  volatile char *to = buffer;
  for (size_t i = 0; i < n; ++i) to[i] = text[i];
}

namespace {
/* Read at run time: with a known count the compilers unroll the loops and
 * split the buffer into scalars, and a frame without an array has no stack
 * check at all. */
volatile size_t checked_length = 16;
}  // namespace

extern "C" uint64_t checked_return(const char *text) {
  char buffer[16];
  volatile char *to = buffer;
  const size_t n = checked_length <= sizeof buffer ? checked_length : sizeof buffer;
  for (size_t i = 0; i < n; ++i) to[i] = text[i];
  uint64_t value = 0;
  for (size_t i = 0; i < n; ++i) value = value * 131u + static_cast<unsigned char>(to[i]);
  return value;
}

namespace {
int twice(int x) { return 2 * x; }
/* Read at run time, so the call stays indirect. */
int (*volatile operation)(int) = twice;
}  // namespace

extern "C" int call_through(int x) { return operation(x); }

#if defined(_MSC_VER) && defined(__clang__) && defined(_M_IX86) && !defined(STACK_OVERRUN_UNHARDENED)
__asm__(
    ".text\n"
    ".globl _checked_value\n"
    ".def _checked_value; .scl 2; .type 32; .endef\n"
    "_checked_value:\n"
    "  subl $4, %esp\n"
    "  movl ___security_cookie, %eax\n"
    "  xorl %esp, %eax\n"
    "  movl %eax, (%esp)\n"
    "  movl 8(%esp), %eax\n"
    "  movl 12(%esp), %edx\n"
    "  notl %eax\n"
    "  notl %edx\n"
    "  movl (%esp), %ecx\n"
    "  xorl %esp, %ecx\n"
    "  calll @__security_check_cookie@4\n"
    "  addl $4, %esp\n"
    "  retl\n");
#elif defined(_MSC_VER) && defined(__clang__) && defined(_M_X64) && !defined(STACK_OVERRUN_UNHARDENED)
__asm__(
    ".text\n"
    ".globl checked_value\n"
    ".def checked_value; .scl 2; .type 32; .endef\n"
    ".seh_proc checked_value\n"
    "checked_value:\n"
    "  subq $40, %rsp\n"
    ".seh_stackalloc 40\n"
    ".seh_endprologue\n"
    "  movq __security_cookie(%rip), %rax\n"
    "  xorq %rsp, %rax\n"
    "  movq %rax, 32(%rsp)\n"
    "  movq %rcx, %rax\n"
    "  notq %rax\n"
    "  movq 32(%rsp), %rcx\n"
    "  xorq %rsp, %rcx\n"
    "  callq __security_check_cookie\n"
    "  addq $40, %rsp\n"
    "  retq\n"
    ".seh_endproc\n");
#else
extern "C" uint64_t checked_value(uint64_t x) { return ~x; }
#endif
