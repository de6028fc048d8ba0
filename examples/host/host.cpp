// A small host program: loads a library by path at run time, calls one
// export with an input text and prints what the export wrote into a
// zero-filled buffer.
//
//   host [--hex] LIBRARY EXPORT [INPUT]
//
// On Windows it uses LoadLibraryA/GetProcAddress, elsewhere dlopen/dlsym.
// Every export of Corvane and Lumedra has the form
//   void export(const char* in, char* out)   (cdecl)
// so one function-pointer type serves them all. The buffer is zero-filled
// first because Part1 writes no terminator of its own.
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

#if defined(_WIN32)
using Export = void(__cdecl*)(const char* in, char* out);
#else
using Export = void (*)(const char* in, char* out);
#endif

// Larger than any export needs (Part1: 337 bytes for its longest key).
constexpr std::size_t kOutSize = 512;

int usage() {
  std::fprintf(stderr,
               "usage: host [--hex] LIBRARY EXPORT [INPUT]\n"
               "  Loads LIBRARY, calls EXPORT(INPUT, out) and prints out as text,\n"
               "  or with --hex as the hex bytes up to the last non-zero one\n"
               "  (at least 16, so a 16-byte key is shown whole).\n");
  return 2;
}

Export lookup(const char* library, const char* name) {
#if defined(_WIN32)
  HMODULE handle = LoadLibraryA(library);
  if (handle == nullptr) {
    std::fprintf(stderr, "host: cannot load %s (error %lu)\n", library, GetLastError());
    return nullptr;
  }
  auto symbol = reinterpret_cast<Export>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
#else
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "host: cannot load %s: %s\n", library, dlerror());
    return nullptr;
  }
  auto symbol = reinterpret_cast<Export>(dlsym(handle, name));
#endif
  if (symbol == nullptr) std::fprintf(stderr, "host: %s has no export named %s\n", library, name);
  return symbol;  // the library stays loaded until the process ends
}

}  // namespace

int main(int argc, char** argv) {
  bool hex = false;
  int arg = 1;
  if (arg < argc && std::strcmp(argv[arg], "--hex") == 0) {
    hex = true;
    ++arg;
  }
  if (argc - arg < 2 || argc - arg > 3) return usage();
  const char* library = argv[arg];
  const char* name = argv[arg + 1];
  const char* input = argc - arg == 3 ? argv[arg + 2] : "";

  const Export call = lookup(library, name);
  if (call == nullptr) return 1;

  // Lumedra's decrypt reads a 16-byte input block: give every export at
  // least that much readable, zero-filled input.
  char in[kOutSize] = {};
  std::strncpy(in, input, sizeof in - 1);
  if (std::strlen(input) > sizeof in - 1) {
    std::fprintf(stderr, "host: input longer than %zu bytes\n", sizeof in - 1);
    return 2;
  }
  char out[kOutSize] = {};
  call(in, out);
  std::fflush(stdout);  // lines the export printed come first

  if (hex) {
    std::size_t end = kOutSize;
    while (end > 16 && out[end - 1] == '\0') --end;
    for (std::size_t i = 0; i < end; ++i)
      std::printf("%02X%s", static_cast<unsigned char>(out[i]), i + 1 < end ? " " : "\n");
  } else {
    std::printf("%s\n", out);
  }
  return 0;
}
