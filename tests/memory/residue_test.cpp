// No key material stays behind in the stack memory or the registers that an
// export used. The host calls decrypt, Part1 and Part2 of the real built
// libraries with known inputs, through a thunk that clears the caller-saved
// registers before the call and copies them straight after it
// (support/register_capture.h); then, without making another call, it
// copies the stack memory below its own frame (where the exports' frames
// were). It looks in both for any run of 4 or more consecutive bytes of
// what the call worked with: the key; the reversed, offset key text; the
// first Base64 layer; Part2's decoded layer (and that layer reversed, as
// Part2 hands it out); in the registers also with each byte widened to a
// lane of 2, 4 or 8 bytes. It does so for a short key and for the longest
// key and text, which fill the scratch buffers. The host's own buffers and
// expected values are static or on the heap, outside the memory that is read.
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
#include "support/register_capture.h"

namespace {

// Bytes below the host's frame that are read: well beyond the deepest frame
// of any export (the stack check holds them to a fraction of this).
constexpr std::size_t kWindow = 4096;

unsigned char snapshot[kWindow];

#if defined(REGISTER_CAPTURE_AVAILABLE)
unsigned char registers[REGISTER_DUMP_SIZE];
#endif

#if defined(_MSC_VER)
#define RESIDUE_NOINLINE __declspec(noinline)
#else
#define RESIDUE_NOINLINE __attribute__((noinline))
#endif

// Touches the stack well below the window, so that on Windows every page of
// it is committed before it is read, and clears what the host's own calls
// left there.
RESIDUE_NOINLINE void touchStack() {
  volatile unsigned char pad[2 * kWindow];
  for (std::size_t i = 0; i < sizeof pad; ++i) pad[i] = 0;
}

// Calls the export through the register thunk, then copies the kWindow
// bytes below a local of this frame into snapshot, by volatile reads (no
// call of memcpy, which would use the very memory being read). The export's
// frames lie below this frame's stack pointer, inside the window.
RESIDUE_NOINLINE void callAndRead(CorvaneExport call, const char* in, char* out) {
  volatile unsigned char marker = 0;
#if defined(REGISTER_CAPTURE_AVAILABLE)
  capture_registers(call, in, out, registers);
#else
  call(in, out);
#endif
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

// What the last call left of pattern, a line for each place, or "".
std::string describe(const std::string& call, const std::string& what, const std::string& pattern) {
  std::string found;
  char line[200];
  const Residue r = longestRun(pattern);
  if (r.length != 0) {
    std::snprintf(line, sizeof line, "%s: %s: %zu of %zu bytes left at frame-0x%zx\n", call.c_str(), what.c_str(),
                  r.length, pattern.size(), r.below);
    found += line;
  }
#if defined(REGISTER_CAPTURE_AVAILABLE)
  const SpreadRun in_registers =
      spread_run(registers, sizeof registers, reinterpret_cast<const unsigned char*>(pattern.data()), pattern.size());
  if (in_registers.length != 0) {
    std::snprintf(line, sizeof line,
                  "%s: %s: %zu of %zu bytes left in %s (from byte %zu of the dump, %zu-byte lanes)\n", call.c_str(),
                  what.c_str(), in_registers.length, pattern.size(), register_at(in_registers.at), in_registers.at,
                  in_registers.lane);
    found += line;
  }
#endif
  return found;
}

// Key text of 29 distinct-looking bytes: its offset form, both Base64
// layers and the decoded layer hold no 4-byte run that the host itself has
// on its stack.
const char kKeyText[] = "Qm7#vR2!xK9@pL4$zT6&wN8*hJ3%c";

// The longest key, CORVANE_PART1_MAX_KEY printable bytes in no pattern
// (a fixed pseudo-random sequence), none of which the offset makes zero.
std::string longestKey() {
  std::string key;
  std::uint32_t state = 0x2545F491u;
  while (key.size() < CORVANE_PART1_MAX_KEY) {
    state = state * 1103515245u + 12345u;
    const auto c = static_cast<unsigned char>('!' + (state >> 16) % 94);
    if (static_cast<unsigned char>(c + CORVANE_KEY_OFFSET) != 0) key += static_cast<char>(c);
  }
  return key;
}

char key_in[CORVANE_PART1_MAX_KEY + 1];
char part1_out[CORVANE_PART1_OUT_SIZE];
char part2_in[CORVANE_PART2_MAX_TEXT + 1];
char part2_out[CORVANE_PART2_OUT_SIZE];
char decrypt_in[16];
char decrypt_out[16];

std::string raised(const std::string& key) {
  std::string text = reference::reversed(key);
  for (char& c : text) c = static_cast<char>(static_cast<unsigned char>(c) + CORVANE_KEY_OFFSET);
  return text;
}

// One run of the three exports: Part1 on key, Part2 on a text whose decoded
// layer is the first layer of key (Part1's own result, or for the longest
// text a prefix of that layer as long as Part2 decodes, encoded, with three
// characters of a partial group after it, which the decoder drops).
struct Case {
  const char* name;
  std::string key;
  bool longest_text;
};

std::string residueOf(const Case& c, CorvaneExport decrypt_export, CorvaneExport part1, CorvaneExport part2) {
  const std::string key = expected::key();
  const std::string offset_text = raised(c.key);
  const std::string first_layer = reference::base64(offset_text);
  const std::string encoded = reference::base64(first_layer);
  const std::string decoded = c.longest_text ? first_layer.substr(0, CORVANE_PART2_MAX_TEXT / 4 * 3) : first_layer;
  const std::string text = c.longest_text ? reference::base64(decoded) + "QUJ" : encoded;
  if (c.longest_text && text.size() != CORVANE_PART2_MAX_TEXT)
    return "the longest text is not CORVANE_PART2_MAX_TEXT long\n";
  const std::string name = c.name;
  std::string found;

  touchStack();
  callAndRead(decrypt_export, decrypt_in, decrypt_out);
  if (std::string(decrypt_out, sizeof decrypt_out) != expected::decrypted()) found += "decrypt: wrong result\n";
  found += describe("decrypt", "the key", key.substr(0, expected::firstZero()));

  std::memcpy(key_in, c.key.c_str(), c.key.size() + 1);
  touchStack();
  callAndRead(part1, key_in, part1_out);
  if (std::string(part1_out) != encoded) found += "Part1 (" + name + "): wrong result\n";
  found += describe("Part1 (" + name + ")", "the reversed, offset key text", offset_text);
  found += describe("Part1 (" + name + ")", "the first Base64 layer", first_layer);

  std::memcpy(part2_in, text.c_str(), text.size() + 1);
  touchStack();
  callAndRead(part2, part2_in, part2_out);
  if (std::string(part2_out) != reference::reversed(decoded)) found += "Part2 (" + name + "): wrong result\n";
  found += describe("Part2 (" + name + ")", "the decoded layer", decoded);
  found += describe("Part2 (" + name + ")", "the decoded layer reversed", reference::reversed(decoded));
  return found;
}

TEST(Residue, NoKeyMaterialInStackOrRegistersAfterEachExport) {
  ASSERT_TRUE(corvaneLibrary().loaded()) << CORVANE_LIBRARY;
  ASSERT_TRUE(lumedraLibrary().loaded()) << LUMEDRA_LIBRARY;
  const auto decrypt_export = reinterpret_cast<CorvaneExport>(lumedraLibrary().byName<LumedraDecrypt>("decrypt"));
  const auto part1 = corvaneLibrary().byName<CorvaneExport>("Part1");
  const auto part2 = corvaneLibrary().byName<CorvaneExport>("Part2");
  ASSERT_NE(decrypt_export, nullptr);
  ASSERT_NE(part1, nullptr);
  ASSERT_NE(part2, nullptr);

  const Case cases[] = {
      {"a 29-byte key", kKeyText, false},
      {"the longest key and text", longestKey(), true},
  };
  std::string found;
  for (const Case& c : cases) found += residueOf(c, decrypt_export, part1, part2);
  EXPECT_TRUE(found.empty()) << "key material left after the exports returned:\n" << found;
}

}  // namespace
