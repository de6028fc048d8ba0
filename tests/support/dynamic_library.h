// Loads a shared library at run time and looks up its exports, the way a
// host does: LoadLibrary/GetProcAddress on Windows, dlopen/dlsym elsewhere.
#ifndef TESTS_SUPPORT_DYNAMIC_LIBRARY_H
#define TESTS_SUPPORT_DYNAMIC_LIBRARY_H

#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

class DynamicLibrary {
 public:
  explicit DynamicLibrary(const std::string& path) {
#if defined(_WIN32)
    handle_ = LoadLibraryA(path.c_str());
#else
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
  }
  ~DynamicLibrary() {
    if (handle_ == nullptr) return;
#if defined(_WIN32)
    FreeLibrary(handle_);
#else
    dlclose(handle_);
#endif
  }
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }

  // The export of that name, or null.
  template <typename F>
  F byName(const char* name) const {
#if defined(_WIN32)
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(handle_, name)));
#else
    return reinterpret_cast<F>(dlsym(handle_, name));
#endif
  }

#if defined(_WIN32)
  // The export of that ordinal, or null (ordinals exist only on Windows).
  template <typename F>
  F byOrdinal(unsigned ordinal) const {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(handle_, MAKEINTRESOURCEA(ordinal))));
  }
#endif

 private:
#if defined(_WIN32)
  HMODULE handle_ = nullptr;
#else
  void* handle_ = nullptr;
#endif
};

// The libraries that the test program loads (corvanelumedra_test_program
// gives their paths as CORVANE_LIBRARY and LUMEDRA_LIBRARY), each loaded
// once for the whole program.
#if defined(CORVANE_LIBRARY)
inline const DynamicLibrary& corvaneLibrary() {
  static const DynamicLibrary library(CORVANE_LIBRARY);
  return library;
}
#endif
#if defined(LUMEDRA_LIBRARY)
inline const DynamicLibrary& lumedraLibrary() {
  static const DynamicLibrary library(LUMEDRA_LIBRARY);
  return library;
}
#endif

#endif  // TESTS_SUPPORT_DYNAMIC_LIBRARY_H
