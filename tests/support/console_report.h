/*
 * Output and the tally of the Windows test hosts built without a C runtime
 * (tests/hardening, tests/msvc_consumer): text goes to standard output
 * through KERNEL32's WriteFile; check() counts each check and prints a line
 * for each one that fails; report() prints "<host>: N passed, M failed" and
 * returns the number of failures, the host's exit status.
 */
#ifndef TESTS_SUPPORT_CONSOLE_REPORT_H
#define TESTS_SUPPORT_CONSOLE_REPORT_H

/* The KERNEL32 functions used here, as the system headers declare them
 * (__stdcall exists on x86 alone). */
#if defined(_M_IX86)
#define WINAPI __stdcall
#else
#define WINAPI
#endif
typedef void *Handle;
#define STD_OUTPUT_HANDLE ((unsigned long)-11)
__declspec(dllimport) Handle WINAPI GetStdHandle(unsigned long which);
__declspec(dllimport) int WINAPI
    WriteFile(Handle file, const void *data, unsigned long size, unsigned long *written, void *overlapped);

static inline unsigned length_of(const char *text) {
  unsigned n = 0;
  while (text[n]) ++n;
  return n;
}

static inline void print(const char *text) {
  unsigned long written;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length_of(text), &written, 0);
}

static inline void print_number(unsigned n) {
  char digits[12];
  int i = (int)sizeof digits - 1;
  digits[i] = '\0';
  do {
    digits[--i] = (char)('0' + n % 10);
    n /= 10;
  } while (n != 0);
  print(digits + i);
}

static unsigned passed, failed;

static inline void check(int ok, const char *what, const char *detail) {
  if (ok) {
    ++passed;
    return;
  }
  ++failed;
  print("FAIL ");
  print(what);
  print(": ");
  print(detail);
  print("\n");
}

static inline unsigned report(const char *host) {
  print(host);
  print(": ");
  print_number(passed);
  print(" passed, ");
  print_number(failed);
  print(" failed\n");
  return failed;
}

#endif /* TESTS_SUPPORT_CONSOLE_REPORT_H */
