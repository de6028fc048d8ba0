// The C++ API of corvane.hpp and lumedra.hpp, through every way a host
// reaches the exports: linked at build time (CORVANELUMEDRA_CXX_LINKED),
// loaded at run time by name and, on Windows, by ordinal. Expected values
// from the build settings and the reference Base64; the fragments against
// the C exports called directly.
#include <gtest/gtest.h>

#include <array>
#include <corvane.hpp>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <lumedra.hpp>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "build_settings.h"
#include "support/dynamic_library.h"
#include "support/guarded_buffer.h"
#include "support/reference.h"

namespace {

// The three routes to the same exports. Test fixtures take a value of this type as their
// parameter, so a new route also needs a name in wayName, a place in ways and a branch in SetUp.
enum class Way { linked, by_name, by_ordinal };

// Supplies the suffix of each parameterised test name, so by_name gives names ending in /ByName.
// GoogleTest requires these suffixes to be unique and free of spaces. The switch has no default,
// which lets a compiler warn when an enumerator is left out.
std::string wayName(const testing::TestParamInfo<Way>& info) {
  switch (info.param) {
    case Way::linked:
      return "Linked";
    case Way::by_name:
      return "ByName";
    case Way::by_ordinal:
      return "ByOrdinal";
  }
  return "Unknown";
}

// Lists only the routes this build can take. Linked appears under the same macro that guards its
// branch in SetUp; without that agreement the fixture's pointers would stay null and the tests
// would dereference them.
std::vector<Way> ways() {
  std::vector<Way> all;
#if CORVANELUMEDRA_CXX_LINKED
  all.push_back(Way::linked);
#endif
  all.push_back(Way::by_name);
#if defined(_WIN32)
  all.push_back(Way::by_ordinal);
#endif
  return all;
}

// Linked would map to by_name here, but SetUp asks only for the two loaded routes.
corvanelumedra::Lookup lookupOf(Way way) {
  return way == Way::by_ordinal ? corvanelumedra::Lookup::by_ordinal : corvanelumedra::Lookup::by_name;
}

class CxxApi : public testing::TestWithParam<Way> {
 protected:
  // Runs before each test, so every test gets its own pair of API objects. The test bodies then
  // use just the Api interface and need not know which route produced it.
  void SetUp() override {
    if (GetParam() == Way::linked) {
#if CORVANELUMEDRA_CXX_LINKED
      corvane_ = std::make_unique<corvane::Api>(corvane::linked());
      lumedra_ = std::make_unique<lumedra::Api>(lumedra::linked());
#endif
    } else {
      // The Library is later deleted through a pointer to Api, which in C++ requires a virtual
      // destructor in that base.
      corvane_ = std::make_unique<corvane::Library>(CORVANE_LIBRARY, lookupOf(GetParam()));
      lumedra_ = std::make_unique<lumedra::Library>(LUMEDRA_LIBRARY, lookupOf(GetParam()));
    }
  }
  // A Library owned through its Api base, as a host may hold either kind.
  std::unique_ptr<corvane::Api> corvane_;
  std::unique_ptr<lumedra::Api> lumedra_;
};

// Sample keys shared by the encoding and decoding tests. Lengths 1, 2 and 3 cover the Base64
// endings with two, one and no padding characters; 141 is a multiple of three and 142 the first
// length past it. The bytes from 0x80 up would expose sign extension of char. The last key has
// exactly the longest accepted length.
const std::vector<std::string>& keys() {
  static const std::vector<std::string> all = {"",
                                               "a",
                                               "ab",
                                               "abc",
                                               "sample key",
                                               "\x01\x7F\x80\xFE\xFF",
                                               std::string(141, 'k'),
                                               std::string(142, 'k'),
                                               std::string(CORVANE_PART1_MAX_KEY, 'z')};
  return all;
}

TEST_P(CxxApi, Part1EncodesEveryKeyUpToTheLimit) {
  for (const std::string& key : keys()) {
    // Starts as a failure on purpose: the EXPECT_FALSE below passes only if a successful call
    // clears the code, not merely leaves it alone.
    std::error_code error = corvane::errc::key_too_long;
    EXPECT_EQ(corvane_->part1(key), reference::encodeKey(key, CORVANE_KEY_OFFSET)) << key.size() << " bytes";
    EXPECT_EQ(corvane_->part1(key, error), reference::encodeKey(key, CORVANE_KEY_OFFSET)) << key.size() << " bytes";
    EXPECT_FALSE(error) << error.message();
  }
}

TEST_P(CxxApi, Part2TakesOneLayerOffAndReverses) {
  // Covers empty text, text with and without padding, text outside the Base64 alphabet and the
  // longest accepted text. For example, QUJDRA== decodes to ABCD, so the expected result is DCBA.
  std::vector<std::string> texts = {"", "YWJj", "QUJDRA==", "not base64!", std::string(CORVANE_PART2_MAX_TEXT, 'Q')};
  for (const std::string& key : keys()) {
    const std::string encoded = reference::encodeKey(key, CORVANE_KEY_OFFSET);
    // Encoding lengthens a key, so an accepted key can yield text beyond the limit of part2. Those
    // texts are left out here because part2 would refuse them.
    if (encoded.size() <= CORVANE_PART2_MAX_TEXT) texts.push_back(encoded);
  }
  for (const std::string& text : texts) {
    // Preset to a failure again, so that success has to reset it.
    std::error_code error = corvane::errc::text_too_long;
    const std::string expected = reference::reversed(reference::base64Decoded(text));
    EXPECT_EQ(corvane_->part2(text), expected) << text;
    EXPECT_EQ(corvane_->part2(text, error), expected) << text;
    EXPECT_FALSE(error) << error.message();
  }
}

// Every refused input: the throwing form's exception and message (naming the
// limit), the other form's error code and empty result.
TEST_P(CxxApi, RefusedInputsThrowOrSetTheErrorCode) {
  struct Case {
    bool part1;
    std::string in;
    corvane::errc code;
    bool length;       // std::length_error, else std::invalid_argument
    const char* says;  // in the message
  };
  // The lengths sit one past each limit, 190 for keys and 256 for text. Strings with a zero byte
  // are built with an explicit length, since a plain literal would stop at the zero: "ab\0cd" with
  // length 5 keeps all five bytes.
  const Case cases[] = {
      {true, std::string(CORVANE_PART1_MAX_KEY + 1, 'k'), corvane::errc::key_too_long, true,
       "longer than CORVANE_PART1_MAX_KEY, 189 bytes (given 190)"},
      {true, std::string(1000, 'k'), corvane::errc::key_too_long, true, "189 bytes (given 1000)"},
      {true, std::string("ab\0cd", 5), corvane::errc::zero_byte_in_key, false, "zero byte"},
      {true, std::string(1, '\0'), corvane::errc::zero_byte_in_key, false, "zero byte"},
      {false, std::string(CORVANE_PART2_MAX_TEXT + 1, 'Q'), corvane::errc::text_too_long, true,
       "longer than CORVANE_PART2_MAX_TEXT, 255 characters (given 256)"},
      {false, std::string("QUJD\0RA==", 9), corvane::errc::zero_byte_in_text, false, "zero byte"},
  };
  for (const Case& c : cases) {
    // Picks the throwing form of part1 or part2, so both share the handlers below.
    const auto call = [&] { return c.part1 ? corvane_->part1(c.in) : corvane_->part2(c.in); };
    try {
      call();
      // Reached only when the call returned normally. Without it, an input that was wrongly
      // accepted would pass this half of the check.
      ADD_FAILURE() << "no exception for " << c.says;
    } catch (const std::length_error& e) {
      // length_error and invalid_argument both derive from logic_error but not from each other, so
      // the handler that runs shows the exact kind thrown, and the flag confirms it was the
      // expected one.
      EXPECT_TRUE(c.length) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.part1 ? "corvane::part1" : "corvane::part2"), std::string::npos);
    } catch (const std::invalid_argument& e) {
      EXPECT_FALSE(c.length) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
    // Starts clear here, the reverse of the success tests, so the refusal itself must set it.
    std::error_code error;
    const std::string result = c.part1 ? corvane_->part1(c.in, error) : corvane_->part2(c.in, error);
    EXPECT_EQ(error, c.code) << c.says;
    EXPECT_EQ(error.category().name(), std::string("corvane"));
    EXPECT_TRUE(result.empty()) << c.says;
  }
}

TEST_P(CxxApi, FragmentsAreWhatTheExportsWrite) {
  // Sizes and names run in parallel, and the index is also cast to corvane::Fragment. All three
  // must therefore keep one order: index 0 is Part3 and index 6 is getPart.
  const std::size_t sizes[] = {CORVANE_PART3_OUT_SIZE,  CORVANE_PART4_OUT_SIZE, CORVANE_PART5_OUT_SIZE,
                               CORVANE_PART6_OUT_SIZE,  CORVANE_PART7_OUT_SIZE, CORVANE_PART8_OUT_SIZE,
                               CORVANE_GETPART_OUT_SIZE};
  const char* const names[] = {"Part3", "Part4", "Part5", "Part6", "Part7", "Part8", "getPart"};
  for (int i = 0; i < 7; ++i) {
    const auto which = static_cast<corvane::Fragment>(i);
    GuardedBuffer direct(sizes[i], 0xCC);
    // The direct call fills the caller's buffer and serves as the reference for the C++ wrapper.
    // Its first argument is null because these exports are used here for output only.
    corvaneLibrary().byName<CorvaneExport>(names[i])(nullptr, direct.data());
    std::error_code error = corvane::errc::no_such_fragment;
    const std::string text = corvane_->fragment(which);
    // The returned string is one shorter than the output size, so the last byte of the buffer is
    // not compared.
    EXPECT_EQ(text, direct.head(sizes[i] - 1)) << names[i];
    EXPECT_EQ(text.size(), sizes[i] - 1) << names[i];
    EXPECT_EQ(corvane_->fragment(which, error), text) << names[i];
    EXPECT_FALSE(error) << names[i];
  }
  std::fflush(stdout);
  // Valid values run from 0 to 6, so -1 and 7 are the nearest ones outside on either side.
  for (const int outside : {-1, 7, 1000}) {
    const auto which = static_cast<corvane::Fragment>(outside);
    EXPECT_THROW(corvane_->fragment(which), std::invalid_argument) << outside;
    std::error_code error;
    EXPECT_TRUE(corvane_->fragment(which, error).empty());
    EXPECT_EQ(error, corvane::errc::no_such_fragment) << outside;
  }
}

TEST_P(CxxApi, DecryptReturnsTheSixteenKeyBytes) {
  // Pins the key type at compile time: sixteen raw bytes, held by value.
  static_assert(std::is_same_v<lumedra::Key, std::array<std::byte, 16>>);
  std::string expected = LUMEDRA_KEY_IMAGE;
  bool zero = false;
  // Works out the expected key by XORing each image byte with the mask. An image byte equal to the
  // mask gives zero, and from there on the flag forces zeros: results 41 42 00 43 would become 41
  // 42 00 00.
  for (char& c : expected) {
    c = static_cast<char>(static_cast<unsigned char>(c) ^ LUMEDRA_MASK);
    zero = zero || c == '\0';
    if (zero) c = '\0';  // the bounded copy writes zeros from a zero key byte on
  }
  const lumedra::Key key = lumedra_->decrypt();
  // Built with an explicit size so that zero bytes take part in the comparison instead of ending
  // the string.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(key.data()), key.size()), expected);
  // A decrypt after encrypt must return the same key, so the pair can be repeated without losing
  // it.
  lumedra_->encrypt();
  EXPECT_EQ(lumedra_->decrypt(), key);
}

// The list from ways becomes one instance of every CxxApi test per route.
INSTANTIATE_TEST_SUITE_P(Ways, CxxApi, testing::ValuesIn(ways()), wayName);

#if CORVANELUMEDRA_CXX_LINKED
// The free functions over the linked library.
TEST(CxxLinked, FreeFunctionsCallTheLinkedExports) {
  EXPECT_EQ(corvane::part1("sample key"), reference::encodeKey("sample key", CORVANE_KEY_OFFSET));
  EXPECT_EQ(corvane::part2("YWJj"), "cba");
  EXPECT_THROW(corvane::part1(std::string(CORVANE_PART1_MAX_KEY + 1, 'k')), std::length_error);
  EXPECT_THROW(corvane::part2(std::string(CORVANE_PART2_MAX_TEXT + 1, 'Q')), std::length_error);
  std::error_code error;
  EXPECT_EQ(corvane::fragment(corvane::Fragment::getPart, error).size(), CORVANE_GETPART_OUT_SIZE - 1u);
  EXPECT_FALSE(error);
  // The view has length 3, so it includes the zero after QQ. The result is dropped because only
  // the error code matters here.
  corvane::part2(std::string_view("QQ\0", 3), error);
  EXPECT_EQ(error, corvane::errc::zero_byte_in_text);
  // Compares the key from the linked library with the one from a library loaded by path.
  EXPECT_EQ(lumedra::decrypt(), lumedra::Library(LUMEDRA_LIBRARY).decrypt());
  lumedra::encrypt();
}
#endif

#if defined(__cpp_lib_span)
// Compiled only where the standard library offers std::span.
TEST(CxxSpan, BytesOverloadsTakeTheSameLimits) {
  const corvane::Library library(CORVANE_LIBRARY);
  const std::string key = "\x01\x7F\x80\xFE\xFF";
  const std::vector<std::byte> bytes(reinterpret_cast<const std::byte*>(key.data()),
                                     reinterpret_cast<const std::byte*>(key.data()) + key.size());
  EXPECT_EQ(library.part1(std::span<const std::byte>(bytes)), reference::encodeKey(key, CORVANE_KEY_OFFSET));
  // Parentheses select the count and value constructor, giving 190 bytes of k, one over the limit.
  // The braces further down list elements instead, giving the two bytes Q and zero.
  const std::vector<std::byte> tooLong(CORVANE_PART1_MAX_KEY + 1, std::byte{'k'});
  EXPECT_THROW(library.part1(std::span<const std::byte>(tooLong)), std::length_error);
  std::error_code error;
  const std::vector<std::byte> zero{std::byte{'Q'}, std::byte{0}};
  EXPECT_TRUE(library.part2(std::span<const std::byte>(zero), error).empty());
  EXPECT_EQ(error, corvane::errc::zero_byte_in_text);
}
#endif

// The loader looks up what the .def files name: by ordinal (Windows) it
// finds the same functions as by name.
TEST(CxxLoader, EveryExportResolvesToTheLibrarysOwn) {
  // The variable hides the namespace of the same name in ordinary expressions. Writing corvane::
  // still works below, because a name before :: is looked up only among namespaces, types and
  // templates.
  const corvane::Library corvane(CORVANE_LIBRARY);
  const auto& exports = corvane.exports();
  EXPECT_EQ(exports.part1, corvaneLibrary().byName<CorvaneExport>("Part1"));
  EXPECT_EQ(exports.part2, corvaneLibrary().byName<CorvaneExport>("Part2"));
  const char* const names[] = {"Part3", "Part4", "Part5", "Part6", "Part7", "Part8", "getPart"};
  // Compares function addresses, not results, so two exports swapped in the table would be caught
  // even if they behaved alike.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(exports.fragments[i], corvaneLibrary().byName<CorvaneExport>(names[i]));
  const lumedra::Library lumedra(LUMEDRA_LIBRARY);
  EXPECT_EQ(lumedra.exports().decrypt, lumedraLibrary().byName<LumedraDecrypt>("decrypt"));
  EXPECT_EQ(lumedra.exports().encrypt, lumedraLibrary().byName<LumedraEncrypt>("encrypt"));
#if defined(_WIN32)
  const corvane::Library corvaneByOrdinal(CORVANE_LIBRARY, corvanelumedra::Lookup::by_ordinal);
  const lumedra::Library lumedraByOrdinal(LUMEDRA_LIBRARY, corvanelumedra::Lookup::by_ordinal);
  EXPECT_EQ(corvaneByOrdinal.exports().part1, exports.part1);
  EXPECT_EQ(corvaneByOrdinal.exports().part2, exports.part2);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(corvaneByOrdinal.exports().fragments[i], exports.fragments[i]) << names[i];
  EXPECT_EQ(lumedraByOrdinal.exports().decrypt, lumedra.exports().decrypt);
  EXPECT_EQ(lumedraByOrdinal.exports().encrypt, lumedra.exports().encrypt);
#endif
}

// Runs the action and returns the message of its load_error. When nothing is thrown it returns a
// text that holds none of the expected pieces, so the caller's search fails. Other exception types
// pass through and fail the test.
std::string loadError(const std::function<void()>& load) {
  try {
    load();
  } catch (const corvanelumedra::load_error& e) {
    return e.what();
  }
  return "no load_error";
}

// A missing library or export throws load_error, naming it.
TEST(CxxLoader, MissingLibraryOrExportThrowsNamingIt) {
  using corvanelumedra::Lookup;
  // An action that should fail to load, and the pieces its message must contain.
  struct Case {
    std::function<void()> load;
    std::vector<std::string> says;
  };
  const std::string missing = std::string(CORVANE_LIBRARY) + ".missing";
  // Braces matter in the one-argument cases: corvane::Library(missing); would declare a variable
  // called missing, not load that path. In the ordinal cases, Corvane's nine exports make 10 the
  // first number past the end, and Lumedra satisfies ordinals 1 and 2, so the loader stops at 3.
  const std::vector<Case> cases = {
    {[&] { corvane::Library{missing}; }, {"cannot load", missing}},
    {[&] { lumedra::Library{missing}; }, {"cannot load", missing}},
    // Each library lacks the other's exports.
    {[] { corvane::Library{LUMEDRA_LIBRARY}; }, {LUMEDRA_LIBRARY, "has no export named Part1"}},
    {[] { lumedra::Library{CORVANE_LIBRARY}; }, {CORVANE_LIBRARY, "has no export named decrypt"}},
#if defined(_WIN32)
    // Lumedra has ordinals 1 and 2 only.
    {[] { corvane::Library(LUMEDRA_LIBRARY, Lookup::by_ordinal); }, {LUMEDRA_LIBRARY, "has no export of ordinal 3"}},
    {[] { corvanelumedra::SharedLibrary(CORVANE_LIBRARY).function<CorvaneExport>(10u); },
     {CORVANE_LIBRARY, "has no export of ordinal 10"}},
#else
    {[] { corvane::Library(CORVANE_LIBRARY, Lookup::by_ordinal); },
     {CORVANE_LIBRARY, "no export of ordinal 1 (ordinals exist in Windows DLLs only)"}},
#endif
    {[] { corvanelumedra::SharedLibrary(CORVANE_LIBRARY).function<CorvaneExport>("part1_key"); },
     {"has no export named part1_key"}},
  };
  for (const Case& c : cases) {
    const std::string what = loadError(c.load);
    // Looks for pieces and not the whole message, which leaves room for wording that differs
    // between systems.
    for (const std::string& part : c.says) EXPECT_NE(what.find(part), std::string::npos) << what << " / " << part;
  }
}

// A Library moved keeps the library loaded; the default file name is the
// one the system's search finds beside the program (Windows) or through
// the program's run path (Linux, where it links the library).
TEST(CxxLoader, MovedAndDefaultLibrariesWork) {
  std::vector<corvane::Library> libraries;
  libraries.emplace_back(CORVANE_LIBRARY);
  corvane::Library moved = std::move(libraries.back());
  // Destroys the moved-from Library. If it still owned the handle, the library could be unloaded
  // here and the part1 call below would jump through a dangling pointer.
  libraries.clear();
  EXPECT_EQ(moved.part1("abc"), reference::encodeKey("abc", CORVANE_KEY_OFFSET));
  EXPECT_EQ(moved.library().name(), CORVANE_LIBRARY);
#if defined(_WIN32)
  EXPECT_EQ(corvane::default_library(), std::filesystem::path(L"Corvane.dll"));
#else
  EXPECT_EQ(corvane::default_library(),
            std::filesystem::path("libCorvane.so." + std::to_string(CORVANE_VERSION_MAJOR)));
  EXPECT_EQ(lumedra::default_library(),
            std::filesystem::path("libLumedra.so." + std::to_string(LUMEDRA_VERSION_MAJOR)));
#endif
#if CORVANELUMEDRA_CXX_LINKED
  // The default constructor takes no path, so this checks that the default name leads to a library
  // giving the same results as the one loaded by path.
  EXPECT_EQ(corvane::Library().part1("abc"), moved.part1("abc"));
  EXPECT_EQ(lumedra::Library().decrypt(), lumedra::Library(LUMEDRA_LIBRARY).decrypt());
#endif
}

}  // namespace
