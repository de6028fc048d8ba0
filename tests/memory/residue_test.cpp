// No key material stays behind in the stack memory that an export used.
// The host calls decrypt, Part1 and Part2 of the real built libraries with
// known inputs, then, without making another call, copies the stack memory
// below its own frame (where the exports' frames were) and looks there for
// any run of 4 or more consecutive bytes of what the call worked with: the
// key; the reversed, offset key text; the first Base64 layer; Part2's
// decoded layer (and that layer reversed, as Part2 hands it out). The
// host's own buffers and expected values are static, outside the memory
// that is read.
#include <corvane.h>
#include <lumedra.h>
#if !defined(_WIN32)
#include <unistd.h>  // before lumedra.h's encrypt could meet an old glibc's
#endif
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "build_settings.h"
#include "lumedra/expected_key.h"
#include "support/dynamic_library.h"
#include "support/reference.h"

namespace {

// Bytes below the host's frame that are read: well beyond the deepest frame
// of any export (the stack check holds them to a fraction of this).
constexpr std::size_t kWindow = 4096;

unsigned char snapshot[kWindow];

#if defined(_MSC_VER)
#define RESIDUE_NOINLINE __declspec(noinline)
#else
#define RESIDUE_NOINLINE __attribute__((noinline))
#endif

// Touches the stack well below the window once, so that on Windows every
// page of it is committed before it is read.
RESIDUE_NOINLINE void touchStack() {
  volatile unsigned char pad[2 * kWindow];
  for (std::size_t i = 0; i < sizeof pad; ++i) pad[i] = 0;
}

// Calls the export, then copies the kWindow bytes below a local of this
// frame into snapshot, by volatile reads (no call of memcpy, which would
// use the very memory being read). The export's frames lie below this
// frame's stack pointer, inside the window.
template <typename Export>
RESIDUE_NOINLINE void callAndRead(Export call, const char* in, char* out) {
  volatile unsigned char marker = 0;
  call(in, out);
  // Through an integer: the memory read is no part of the marker object.
  const auto* below =
      reinterpret_cast<const volatile unsigned char*>(reinterpret_cast<std::uintptr_t>(&marker) - kWindow);
  for (std::size_t i = 0; i < kWindow; ++i) snapshot[i] = below[i];
}

struct Residue {
  std::size_t length = 0;  // longest run found, 0 if under 4 bytes
  std::size_t below = 0;   // its start, in bytes below the host's frame
};

// The longest run of at least 4 consecutive bytes of pattern in snapshot.
Residue longestRun(const std::string& pattern) {
  Residue best;
  const auto* p = reinterpret_cast<const unsigned char*>(pattern.data());
  for (std::size_t s = 0; s < kWindow; ++s)
    for (std::size_t k = 0; k < pattern.size(); ++k) {
      std::size_t n = 0;
      while (s + n < kWindow && k + n < pattern.size() && snapshot[s + n] == p[k + n]) ++n;
      if (n >= 4 && n > best.length) best = {n, kWindow - s};
    }
  return best;
}

std::string describe(const std::string& export_name, const std::string& what, const std::string& pattern) {
  const Residue r = longestRun(pattern);
  if (r.length == 0) return "";
  char line[160];
  std::snprintf(line, sizeof line, "%s: %s: %zu of %zu bytes left at frame-0x%zx\n", export_name.c_str(), what.c_str(),
                r.length, pattern.size(), r.below);
  return line;
}

// Key text of 29 distinct-looking bytes: its offset form, both Base64
// layers and the decoded layer hold no 4-byte run that the host itself has
// on its stack.
const char kKeyText[] = "Qm7#vR2!xK9@pL4$zT6&wN8*hJ3%c";

char key_in[256];
char part1_out[512];
char part2_out[512];
char decrypt_in[16];
char decrypt_out[16];

std::string raisedKey() {
  std::string raised = reference::reversed(kKeyText);
  for (char& c : raised) c = static_cast<char>(static_cast<unsigned char>(c) + CORVANE_KEY_OFFSET);
  return raised;
}

TEST(Residue, NoKeyMaterialBelowTheStackAfterEachExport) {
  ASSERT_TRUE(corvaneLibrary().loaded()) << CORVANE_LIBRARY;
  ASSERT_TRUE(lumedraLibrary().loaded()) << LUMEDRA_LIBRARY;
  const auto decrypt_export = lumedraLibrary().byName<LumedraDecrypt>("decrypt");
  const auto part1 = corvaneLibrary().byName<CorvaneExport>("Part1");
  const auto part2 = corvaneLibrary().byName<CorvaneExport>("Part2");
  ASSERT_NE(decrypt_export, nullptr);
  ASSERT_NE(part1, nullptr);
  ASSERT_NE(part2, nullptr);

  const std::string key = expected::key();
  const std::string raised = raisedKey();
  const std::string first_layer = reference::base64(raised);
  const std::string encoded = reference::base64(first_layer);
  touchStack();

  std::string found;
  callAndRead(decrypt_export, decrypt_in, decrypt_out);
  ASSERT_EQ(std::string(decrypt_out, sizeof decrypt_out), expected::decrypted());
  found += describe("decrypt", "the key", key.substr(0, expected::firstZero()));

  std::memcpy(key_in, kKeyText, sizeof kKeyText);
  callAndRead(part1, key_in, part1_out);
  ASSERT_EQ(std::string(part1_out), encoded);
  found += describe("Part1", "the reversed, offset key text", raised);
  found += describe("Part1", "the first Base64 layer", first_layer);

  callAndRead(part2, part1_out, part2_out);
  ASSERT_EQ(std::string(part2_out), reference::reversed(first_layer));
  found += describe("Part2", "the decoded layer", first_layer);
  found += describe("Part2", "the decoded layer reversed", reference::reversed(first_layer));

  EXPECT_TRUE(found.empty()) << "key material left in stack memory after the exports returned:\n" << found;
}

}  // namespace
