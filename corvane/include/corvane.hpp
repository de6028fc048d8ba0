// Corvane for C++17 hosts (header only, over the C exports of corvane.h).
//
// Every buffer is sized here from the limits of corvane.h, Part1's output is
// zero-filled, and the length of every input is checked: an input that the
// C export would refuse silently (over-long) or cut short (a zero byte in
// it) is an error here. Two forms of each call: one throws (std::length_error
// for an over-long input, std::invalid_argument for a zero byte, messages
// naming the limit), the other sets a std::error_code of corvane::errc and
// returns the empty text.
//
//   corvane::part1(key), part2(text), fragment(Fragment)
//       the library linked at build time (Corvane::cxx in the CMake package);
//   corvane::Library library("Corvane.dll"[, Lookup::by_ordinal]);
//   library.part1(key), ...
//       the library loaded at run time (corvanelumedra_loader.hpp).
//
// Part3 to Part8 print their hex line on the C runtime's stdout first, as the
// C exports do (a host that also writes with std::cout may need to flush it
// first). The scratch buffers that held a key or a result are cleared before
// a call returns; the strings returned are the caller's to clear.
#ifndef CORVANE_HPP
#define CORVANE_HPP

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#if __has_include(<version>)
#include <version>
#endif
#if defined(__cpp_lib_span)
#include <span>
#endif

#include "corvane.h"
#include "corvanelumedra_loader.hpp"

namespace corvane {

using corvanelumedra::load_error;
using corvanelumedra::Lookup;

// The limits of corvane.h.
inline constexpr std::size_t part1_max_key = CORVANE_PART1_MAX_KEY;
inline constexpr std::size_t part2_max_text = CORVANE_PART2_MAX_TEXT;

// The fragment exports, Part3 to Part8 and getPart.
enum class Fragment { Part3, Part4, Part5, Part6, Part7, Part8, getPart };

// The errors of the non-throwing forms.
enum class errc {
  key_too_long = 1,   // a key of more than CORVANE_PART1_MAX_KEY bytes
  text_too_long,      // a text of more than CORVANE_PART2_MAX_TEXT characters
  zero_byte_in_key,   // a zero byte inside the key
  zero_byte_in_text,  // a zero byte inside the text
  no_such_fragment,   // a Fragment value outside the enumeration
};

}  // namespace corvane

namespace std {
template <>
struct is_error_code_enum<corvane::errc> : true_type {};
}  // namespace std

namespace corvane {

namespace detail {

class ErrorCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "corvane"; }
  std::string message(int code) const override {
    if (code == 0) return "no error";
    switch (static_cast<errc>(code)) {
      case errc::key_too_long:
        return "the key is longer than CORVANE_PART1_MAX_KEY, " + std::to_string(CORVANE_PART1_MAX_KEY) + " bytes";
      case errc::text_too_long:
        return "the text is longer than CORVANE_PART2_MAX_TEXT, " + std::to_string(CORVANE_PART2_MAX_TEXT) +
               " characters";
      case errc::zero_byte_in_key:
        return "the key holds a zero byte, where Part1 would end it";
      case errc::zero_byte_in_text:
        return "the text holds a zero byte, where Part2 would end it";
      case errc::no_such_fragment:
        return "no such fragment";
    }
    return "unknown corvane error " + std::to_string(code);
  }
};

}  // namespace detail

// The category of corvane::errc ("corvane"), whose messages name the limits.
inline const std::error_category& error_category() noexcept {
  static const detail::ErrorCategory category;
  return category;
}
inline std::error_code make_error_code(errc error) noexcept { return {static_cast<int>(error), error_category()}; }

namespace detail {

// The exports by name and by the ordinal of Corvane.def: Part1, Part2, then
// the fragments in the order of Fragment.
struct ExportName {
  const char* name;
  unsigned ordinal;
};
inline constexpr std::array<ExportName, 9> export_names{{{"Part1", 1},
                                                         {"Part2", 2},
                                                         {"Part3", 3},
                                                         {"Part4", 4},
                                                         {"Part5", 5},
                                                         {"Part6", 6},
                                                         {"Part7", 7},
                                                         {"Part8", 8},
                                                         {"getPart", 9}}};
inline constexpr std::array<std::size_t, 7> fragment_sizes{
    CORVANE_PART3_OUT_SIZE, CORVANE_PART4_OUT_SIZE, CORVANE_PART5_OUT_SIZE,  CORVANE_PART6_OUT_SIZE,
    CORVANE_PART7_OUT_SIZE, CORVANE_PART8_OUT_SIZE, CORVANE_GETPART_OUT_SIZE};
inline constexpr std::size_t fragment_room = *std::max_element(fragment_sizes.begin(), fragment_sizes.end());

// The text up to the first zero byte of out (at most size bytes).
inline std::string textOf(const char* out, std::size_t size) {
  return std::string(out, static_cast<std::size_t>(std::find(out, out + size, '\0') - out));
}

inline errc checked(std::string_view in, std::size_t limit, errc too_long, errc zero_byte) noexcept {
  if (in.size() > limit) return too_long;
  if (in.find('\0') != std::string_view::npos) return zero_byte;
  return errc{};
}

[[noreturn]] inline void raise(const char* call, std::error_code error, std::size_t length) {
  const std::string what = std::string(call) + ": " + error.message() + " (given " + std::to_string(length) + ")";
  if (error == errc::key_too_long || error == errc::text_too_long) throw std::length_error(what);
  throw std::invalid_argument(what);
}

}  // namespace detail

// The addresses of the exports; fragments in the order of Fragment.
struct Exports {
  CorvaneExport part1;
  CorvaneExport part2;
  std::array<CorvaneExport, 7> fragments;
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

  // Part1: the encoded key (4*ceil(4*ceil(n/3)/3) characters for n bytes).
  std::string part1(std::string_view key, std::error_code& error) const {
    error = detail::checked(key, CORVANE_PART1_MAX_KEY, errc::key_too_long, errc::zero_byte_in_key);
    if (error) return {};
    corvanelumedra::detail::Scratch<char, CORVANE_PART1_MAX_KEY + 1> in;
    corvanelumedra::detail::Scratch<char, CORVANE_PART1_OUT_SIZE> out;  // zero-filled: Part1 adds no terminator
    std::copy(key.begin(), key.end(), in.bytes);
    exports_.part1(in.bytes, out.bytes);
    return detail::textOf(out.bytes, CORVANE_PART1_OUT_SIZE);
  }
  std::string part1(std::string_view key) const {
    std::error_code error;
    std::string result = part1(key, error);
    if (error) detail::raise("corvane::part1", error, key.size());
    return result;
  }

  // Part2: one Base64 layer of text removed, the bytes reversed.
  std::string part2(std::string_view text, std::error_code& error) const {
    error = detail::checked(text, CORVANE_PART2_MAX_TEXT, errc::text_too_long, errc::zero_byte_in_text);
    if (error) return {};
    corvanelumedra::detail::Scratch<char, CORVANE_PART2_MAX_TEXT + 1> in;
    corvanelumedra::detail::Scratch<char, CORVANE_PART2_OUT_SIZE> out;
    std::copy(text.begin(), text.end(), in.bytes);
    exports_.part2(in.bytes, out.bytes);
    return detail::textOf(out.bytes, CORVANE_PART2_OUT_SIZE);
  }
  std::string part2(std::string_view text) const {
    std::error_code error;
    std::string result = part2(text, error);
    if (error) detail::raise("corvane::part2", error, text.size());
    return result;
  }

#if defined(__cpp_lib_span)
  // The same for a key or text of bytes (C++20).
  std::string part1(std::span<const std::byte> key, std::error_code& error) const { return part1(view(key), error); }
  std::string part1(std::span<const std::byte> key) const { return part1(view(key)); }
  std::string part2(std::span<const std::byte> text, std::error_code& error) const { return part2(view(text), error); }
  std::string part2(std::span<const std::byte> text) const { return part2(view(text)); }
#endif

  // The fragment's text (Part3 to Part8 print their hex line first).
  std::string fragment(Fragment which, std::error_code& error) const {
    const auto index = static_cast<std::size_t>(which);
    if (index >= exports_.fragments.size()) {
      error = errc::no_such_fragment;
      return {};
    }
    error.clear();
    char out[detail::fragment_room] = {};
    exports_.fragments[index](nullptr, out);
    return detail::textOf(out, detail::fragment_sizes[index]);
  }
  std::string fragment(Fragment which) const {
    std::error_code error;
    std::string result = fragment(which, error);
    if (error) throw std::invalid_argument("corvane::fragment: " + error.message());
    return result;
  }

  const Exports& exports() const noexcept { return exports_; }

 private:
#if defined(__cpp_lib_span)
  static std::string_view view(std::span<const std::byte> bytes) noexcept {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }
#endif
  Exports exports_;
};

// The file the loader takes when given none: Corvane.dll on Windows,
// libCorvane.so.<major version> elsewhere, found by the system's search.
inline std::filesystem::path default_library() {
  return corvanelumedra::detail::default_library("Corvane", CORVANE_VERSION_MAJOR);
}

// Corvane loaded at run time for the object's lifetime, every export looked
// up at once (a missing one throws load_error, naming it).
class Library : public Api {
 public:
  explicit Library(const std::filesystem::path& path = default_library(), Lookup lookup = Lookup::by_name)
      : Library(corvanelumedra::SharedLibrary(path), lookup) {}

  const corvanelumedra::SharedLibrary& library() const noexcept { return library_; }

 private:
  Library(corvanelumedra::SharedLibrary library, Lookup lookup)
      : Api(resolve(library, lookup)), library_(std::move(library)) {}
  static Exports resolve(const corvanelumedra::SharedLibrary& library, Lookup lookup) {
    const auto find = [&](std::size_t i) {
      return library.function<CorvaneExport>(detail::export_names[i].name, detail::export_names[i].ordinal, lookup);
    };
    Exports exports{find(0), find(1), {}};
    for (std::size_t i = 0; i < exports.fragments.size(); ++i) exports.fragments[i] = find(2 + i);
    return exports;
  }
  corvanelumedra::SharedLibrary library_;
};

// The exports of the Corvane that the host links at build time. Only the
// calls below use them: a host that loads at run time needs no link.
inline Exports linked() noexcept {
  return {&Part1, &Part2, {&Part3, &Part4, &Part5, &Part6, &Part7, &Part8, &getPart}};
}

inline std::string part1(std::string_view key) { return Api(linked()).part1(key); }
inline std::string part1(std::string_view key, std::error_code& error) { return Api(linked()).part1(key, error); }
inline std::string part2(std::string_view text) { return Api(linked()).part2(text); }
inline std::string part2(std::string_view text, std::error_code& error) { return Api(linked()).part2(text, error); }
#if defined(__cpp_lib_span)
inline std::string part1(std::span<const std::byte> key) { return Api(linked()).part1(key); }
inline std::string part1(std::span<const std::byte> key, std::error_code& error) {
  return Api(linked()).part1(key, error);
}
inline std::string part2(std::span<const std::byte> text) { return Api(linked()).part2(text); }
inline std::string part2(std::span<const std::byte> text, std::error_code& error) {
  return Api(linked()).part2(text, error);
}
#endif
inline std::string fragment(Fragment which) { return Api(linked()).fragment(which); }
inline std::string fragment(Fragment which, std::error_code& error) { return Api(linked()).fragment(which, error); }

}  // namespace corvane

#endif  // CORVANE_HPP
