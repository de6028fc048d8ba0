// Captures what the library under test prints on standard output.
//
// Usually the library shares the test program's C runtime, and GoogleTest's
// capture of descriptor 1 serves. A Windows DLL built against another C
// runtime (the MSVC-style build: ucrtbase.dll, named by CORVANELUMEDRA_LIBRARY_CRT)
// prints through that runtime's own standard output, which the program's
// capture does not reach: there that runtime's descriptor 1 is sent to a
// file through its own functions, and read back.
#ifndef TESTS_SUPPORT_LIBRARY_STDOUT_H
#define TESTS_SUPPORT_LIBRARY_STDOUT_H

#include <gtest/gtest.h>

#include <string>

#if defined(_WIN32) && defined(CORVANELUMEDRA_LIBRARY_CRT)
#include <windows.h>

#include <cstdio>

namespace library_stdout {

// The functions of the library's C runtime that the capture needs.
struct Runtime {
  using IobFunc = void*(__cdecl*)(unsigned);
  using FlushFunc = int(__cdecl*)(void*);
  using OpenFunc = int(__cdecl*)(const char*, int, ...);
  using DupFunc = int(__cdecl*)(int);
  using Dup2Func = int(__cdecl*)(int, int);
  using CloseFunc = int(__cdecl*)(int);

  IobFunc iob = nullptr;  // __acrt_iob_func: 1 gives its stdout
  FlushFunc flush = nullptr;
  OpenFunc open = nullptr;
  DupFunc dup = nullptr;
  Dup2Func dup2 = nullptr;
  CloseFunc close = nullptr;

  template <typename F>
  static F find(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }

  // The runtime as the library loaded it; false if the library does not
  // use it (then this is not the build the test was made for).
  bool load() {
    const HMODULE module = GetModuleHandleA(CORVANELUMEDRA_LIBRARY_CRT);
    if (module == nullptr) return false;
    iob = find<IobFunc>(module, "__acrt_iob_func");
    flush = find<FlushFunc>(module, "fflush");
    open = find<OpenFunc>(module, "_open");
    dup = find<DupFunc>(module, "_dup");
    dup2 = find<Dup2Func>(module, "_dup2");
    close = find<CloseFunc>(module, "_close");
    return iob && flush && open && dup && dup2 && close;
  }
};

struct State {
  Runtime runtime;
  char path[MAX_PATH] = {};
  int saved = -1;
};

inline State& state() {
  static State s;
  return s;
}

}  // namespace library_stdout

inline void captureLibraryStdout() {
  auto& s = library_stdout::state();
  auto& crt = s.runtime;
  ASSERT_TRUE(crt.load()) << CORVANELUMEDRA_LIBRARY_CRT << " is not loaded: the library under test does not use it";
  char dir[MAX_PATH];
  ASSERT_NE(GetTempPathA(MAX_PATH, dir), 0u);
  ASSERT_NE(GetTempFileNameA(dir, "out", 0, s.path), 0u);
  constexpr int kWriteOnlyTruncateBinary = 0x0001 | 0x0200 | 0x8000;  // _O_WRONLY | _O_TRUNC | _O_BINARY
  const int file = crt.open(s.path, kWriteOnlyTruncateBinary);
  ASSERT_GE(file, 0) << s.path;
  crt.flush(crt.iob(1));
  s.saved = crt.dup(1);
  ASSERT_GE(s.saved, 0);
  ASSERT_EQ(crt.dup2(file, 1), 0);
  crt.close(file);
}

inline std::string capturedLibraryStdout() {
  auto& s = library_stdout::state();
  auto& crt = s.runtime;
  if (s.saved < 0) return {};
  crt.flush(crt.iob(1));
  crt.dup2(s.saved, 1);
  crt.close(s.saved);
  s.saved = -1;
  std::string text;
  // Text mode: a \r\n that the runtime may have written is read as \n.
  if (std::FILE* f = std::fopen(s.path, "r")) {
    char chunk[512];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
    std::fclose(f);
  }
  DeleteFileA(s.path);
  return text;
}

#else

inline void captureLibraryStdout() { testing::internal::CaptureStdout(); }
inline std::string capturedLibraryStdout() { return testing::internal::GetCapturedStdout(); }

#endif

#endif  // TESTS_SUPPORT_LIBRARY_STDOUT_H
