// Lumedra for C++17 hosts (header only, over the C exports of lumedra.h).
//
//   lumedra::decrypt(), encrypt()
//       the library linked at build time (Lumedra::cxx in the CMake package);
//   lumedra::Library library("Lumedra.dll"[, Lookup::by_ordinal]);
//   library.decrypt(), library.encrypt()
//       the library loaded at run time (corvanelumedra_loader.hpp).
//
// decrypt returns the 16 key bytes (no terminator) and cannot fail; the
// scratch buffer that held them is cleared before it returns, the array
// returned is the caller's to clear.
#ifndef LUMEDRA_HPP
#define LUMEDRA_HPP

#include <array>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>

#include "corvanelumedra_loader.hpp"
#include "lumedra.h"

namespace lumedra {

using corvanelumedra::load_error;
using corvanelumedra::Lookup;

// The size of the key, from lumedra.h.
inline constexpr std::size_t key_size = LUMEDRA_KEY_SIZE;
using Key = std::array<std::byte, LUMEDRA_KEY_SIZE>;

// The addresses of the exports.
struct Exports {
  LumedraDecrypt decrypt;
  LumedraEncrypt encrypt;
};

// The C++ calls over one set of exports. A Library may be owned and
// destroyed through an Api pointer (the destructor is virtual); an Api
// copied from a Library holds its exports only while the Library lives.
class Api {
 public:
  explicit Api(const Exports& exports) noexcept : exports_(exports) {}
  Api(const Api&) = default;
  Api& operator=(const Api&) = default;
  virtual ~Api() = default;

  // The key, given an input block of zeros (the block has no influence).
  Key decrypt() const noexcept {
    const char block[LUMEDRA_KEY_SIZE] = {};
    corvanelumedra::detail::Scratch<char, LUMEDRA_KEY_SIZE> out;
    exports_.decrypt(block, out.bytes);
    Key key;
    std::memcpy(key.data(), out.bytes, key.size());
    return key;
  }
  void encrypt() const noexcept { exports_.encrypt(); }

  const Exports& exports() const noexcept { return exports_; }

 private:
  Exports exports_;
};

// The file the loader takes when given none: Lumedra.dll on Windows,
// libLumedra.so.<major version> elsewhere, found by the system's search.
inline std::filesystem::path default_library() {
  return corvanelumedra::detail::default_library("Lumedra", LUMEDRA_VERSION_MAJOR);
}

// Lumedra loaded at run time for the object's lifetime, both exports looked
// up at once (a missing one throws load_error, naming it); by the name or
// by the ordinal of Lumedra.def.
class Library : public Api {
 public:
  explicit Library(const std::filesystem::path& path = default_library(), Lookup lookup = Lookup::by_name)
      : Library(corvanelumedra::SharedLibrary(path), lookup) {}

  const corvanelumedra::SharedLibrary& library() const noexcept { return library_; }

 private:
  Library(corvanelumedra::SharedLibrary library, Lookup lookup)
      : Api(Exports{library.function<LumedraDecrypt>("decrypt", 1, lookup),
                    library.function<LumedraEncrypt>("encrypt", 2, lookup)}),
        library_(std::move(library)) {}
  corvanelumedra::SharedLibrary library_;
};

// The exports of the Lumedra that the host links at build time. Only the
// calls below use them: a host that loads at run time needs no link.
inline Exports linked() noexcept { return {&::decrypt, &::encrypt}; }

inline Key decrypt() noexcept { return Api(linked()).decrypt(); }
inline void encrypt() noexcept { Api(linked()).encrypt(); }

}  // namespace lumedra

#endif  // LUMEDRA_HPP
