// Corvane and Lumedra, C++17: loading a library at run time (header only).
//
// SharedLibrary holds one loaded library for its lifetime: LoadLibraryW and
// GetProcAddress on Windows, dlopen and dlsym elsewhere. A library or an
// export that cannot be found throws load_error, whose message names it.
// corvane::Library and lumedra::Library (corvane.hpp, lumedra.hpp) build
// on it, and on the scratch buffers here; a host seldom needs this header
// alone.
#ifndef CORVANELUMEDRA_LOADER_HPP
#define CORVANELUMEDRA_LOADER_HPP

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace corvanelumedra {

// A library that cannot be loaded, or an export it lacks; what() names it.
class load_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How exports are looked up: by name, or by the ordinals of the .def files.
// Ordinals exist in Windows DLLs only: elsewhere by_ordinal throws
// load_error.
enum class Lookup { by_name, by_ordinal };

class SharedLibrary {
 public:
  // Loads the library at path (a file name alone: the system's search).
  explicit SharedLibrary(const std::filesystem::path& path) : name_(utf8(path)) {
#if defined(_WIN32)
    handle_ = ::LoadLibraryW(path.c_str());
#else
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    if (handle_ == nullptr) throw load_error("cannot load " + name_ + ": " + lastError());
  }
  ~SharedLibrary() { close(); }
  SharedLibrary(SharedLibrary&& other) noexcept
      : handle_(std::exchange(other.handle_, nullptr)), name_(std::move(other.name_)) {}
  SharedLibrary& operator=(SharedLibrary&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = std::exchange(other.handle_, nullptr);
      name_ = std::move(other.name_);
    }
    return *this;
  }
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // The path the library was loaded by, as given (UTF-8).
  const std::string& name() const noexcept { return name_; }

  // The export of that name, as a Function (a pointer to function).
  template <typename Function>
  Function function(const char* name) const {
#if defined(_WIN32)
    const FARPROC address = ::GetProcAddress(handle_, name);
#else
    void* const address = ::dlsym(handle_, name);
#endif
    if (address == nullptr) throw load_error(name_ + " has no export named " + name);
    return cast<Function>(address);
  }

  // The export of that ordinal (Windows).
  template <typename Function>
  Function function(unsigned ordinal) const {
#if defined(_WIN32)
    const FARPROC address = ::GetProcAddress(handle_, MAKEINTRESOURCEA(ordinal));
    if (address == nullptr) throw load_error(name_ + " has no export of ordinal " + std::to_string(ordinal));
    return cast<Function>(address);
#else
    throw load_error(name_ + ": no export of ordinal " + std::to_string(ordinal) +
                     " (ordinals exist in Windows DLLs only)");
#endif
  }

  // The export of that name or that ordinal, as lookup says.
  template <typename Function>
  Function function(const char* name, unsigned ordinal, Lookup lookup) const {
    return lookup == Lookup::by_name ? function<Function>(name) : function<Function>(ordinal);
  }

 private:
#if defined(_WIN32)
  template <typename Function>
  static Function cast(FARPROC address) {
    // Through void (*)(void), the type that stands for any function.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)(void)>(address));
  }
  static std::string lastError() { return "error " + std::to_string(::GetLastError()); }
#else
  template <typename Function>
  static Function cast(void* address) {
    return reinterpret_cast<Function>(address);
  }
  static std::string lastError() {
    const char* text = ::dlerror();
    return text != nullptr ? text : "unknown error";
  }
#endif
  // u8string() is a std::string in C++17, a std::u8string from C++20 on.
  static std::string utf8(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
  }
  void close() noexcept {
    if (handle_ == nullptr) return;
#if defined(_WIN32)
    ::FreeLibrary(handle_);
#else
    ::dlclose(handle_);
#endif
    handle_ = nullptr;
  }

#if defined(_WIN32)
  HMODULE handle_ = nullptr;
#else
  void* handle_ = nullptr;
#endif
  std::string name_;
};

namespace detail {

// The file a library's loader takes when given none: <name>.dll on Windows,
// lib<name>.so.<major version> elsewhere, found by the system's search.
inline std::filesystem::path default_library(const std::string& name, [[maybe_unused]] int major) {
#if defined(_WIN32)
  return name + ".dll";
#else
  return "lib" + name + ".so." + std::to_string(major);
#endif
}

// Scratch room for key material, cleared when it goes out of scope (also
// when an exception passes): volatile stores, which the compiler keeps.
template <typename T, std::size_t N>
struct Scratch {
  T bytes[N] = {};
  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    volatile T* p = bytes;
    for (std::size_t i = 0; i < N; ++i) p[i] = T{};
  }
};

}  // namespace detail

}  // namespace corvanelumedra

#endif  // CORVANELUMEDRA_LOADER_HPP
