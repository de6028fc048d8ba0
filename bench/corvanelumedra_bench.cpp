// Our Base64 codec and every export, side by side with peers on the same
// inputs in one run. Each operation is named <operation>/<implementation>/
// <bytes>; bench/ratios.py divides "ours" by each peer of the same operation
// and size, in time and in instructions.
//
//   encode, decode: base64_encode / base64_decode against OpenSSL's
//     EVP_EncodeBlock / EVP_DecodeBlock, libb64, and memcpy of the same
//     bytes (the floor: touching the bytes at all), at 16, 189 and 252 bytes.
//   Part1, Part2: the exports on their largest legal input, against the same
//     steps done with OpenSSL's codec, the wipes included.
//   Part3: the export with standard output on /dev/null, against one fwrite
//     of the 97 bytes of its hex line and a flush.
//   getPart, decrypt: the exports, against memcpy of the bytes they write
//     (decrypt when the build has Lumedra).
// The exports are called through the built shared libraries, as a host does.
//
// Without options of its own the program is a Google Benchmark run. With
//   --count=NAME [--calls=N] [--corvane=LIBRARY]
// it makes one call of the one operation NAME, then N calls (default 1000)
// inside corvanelumedra_counted_calls, and nothing else: callgrind counts
// that function's instructions (bench/ratios.py), and a whole-process timer
// can pair two such runs. --corvane loads another build of Corvane (another
// commit's, say) in place of this build's, for the exports.
#include <benchmark/benchmark.h>
#include <corvane.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "build_constants.h"
#include "key_encrypt_decrypt.h"
#include "secure_wipe.h"
#include "support/dynamic_library.h"
#include "support/stdout_to_null.h"

#if defined(LUMEDRA_LIBRARY)
#include <lumedra.h>
#endif

extern "C" {
#include <b64/cdecode.h>
#include <b64/cencode.h>
}

namespace ked = key_encrypt_decrypt;

namespace {

// The operations' calls go through here, and only through here, in --count
// mode: callgrind collects the instructions of this function alone.
extern "C" CORVANELUMEDRA_NOINLINE void corvanelumedra_counted_calls(void (*call)(void*), void* op, long calls) {
  for (long i = 0; i < calls; ++i) call(op);
}

struct Counted {
  void (*call)(void*);
  void* op;
};

std::map<std::string, Counted>& countable() {
  static std::map<std::string, Counted> operations;
  return operations;
}

// Registers op (a callable that owns its input and output, and hands the
// output to benchmark::DoNotOptimize) under name twice: as a benchmark that
// times it, each call counting as bytes processed when bytes > 0, and for
// --count. The timing loop calls op directly, so that the compiler inlines
// it there as it would in a host's loop. quiet: standard output goes to
// /dev/null while the benchmark runs (--count sends it there for the whole
// run).
template <typename Op>
void add(const std::string& name, std::size_t bytes, Op op, bool quiet = false) {
  auto* kept = new Op(std::move(op));  // for the whole run
  benchmark::RegisterBenchmark(name.c_str(), [kept, bytes, quiet](benchmark::State& state) {
    std::unique_ptr<StdoutToNull> toNull(quiet ? new StdoutToNull : nullptr);
    for (auto _ : state) {
      (*kept)();
      benchmark::ClobberMemory();
    }
    if (bytes > 0) state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  });
  countable()[name] = {[](void* p) { (*static_cast<Op*>(p))(); }, kept};
}

// An operation that could not be set up: its benchmark says why, and
// --count of it fails.
void addMissing(const std::string& name, const std::string& why) {
  benchmark::RegisterBenchmark(name.c_str(), [why](benchmark::State& state) { state.SkipWithError(why.c_str()); });
}

constexpr int kSizes[] = {16, 189, 252};

// Fixed pseudo-random bytes, every value from 0 to 255 likely among them.
std::string bytesOf(std::size_t n) {
  std::string s(n, '\0');
  uint32_t x = 0x9E3779B9u;
  for (char& c : s) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

std::string encoded(const std::string& bytes) {
  std::vector<char> out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  ked::base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                     out.data());
  return std::string(out.data());
}

const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// An output buffer of an operation's own, handed to DoNotOptimize after
// each call so that the compiler can neither drop a call nor keep its
// result in registers.
using Out = std::array<unsigned char, 512>;
char* chars(Out& out) { return reinterpret_cast<char*>(out.data()); }

// ------------------------------------------------------------------ codec

void addCodec(std::size_t n) {
  const std::string suffix = "/" + std::to_string(n);
  const std::string in = bytesOf(n);
  const std::string text = encoded(in);

  add("encode/ours" + suffix, n, [in, n, out = Out{}]() mutable {
    ked::base64_encode(bytes(in), static_cast<uint32_t>(n), chars(out));
    benchmark::DoNotOptimize(out);
  });
  add("encode/openssl" + suffix, n, [in, n, out = Out{}]() mutable {
    EVP_EncodeBlock(out.data(), bytes(in), static_cast<int>(n));
    benchmark::DoNotOptimize(out);
  });
  // libb64 also breaks its output into lines of 72 characters.
  add("encode/libb64" + suffix, n, [in, n, out = Out{}]() mutable {
    base64_encodestate s;
    base64_init_encodestate(&s);
    base64_encode_blockend(chars(out) + base64_encode_block(in.data(), static_cast<int>(n), chars(out), &s), &s);
    benchmark::DoNotOptimize(out);
  });
  // Touching the bytes at all: a copy of the input, the floor of every codec.
  add("encode/memcpy" + suffix, n, [in, n, out = Out{}]() mutable {
    benchmark::DoNotOptimize(in.data());
    std::memcpy(out.data(), in.data(), n);
    benchmark::DoNotOptimize(out);
  });

  // Decoding takes the text of n encoded bytes and gives the n bytes back.
  add("decode/ours" + suffix, n, [text, out = Out{}]() mutable {
    ked::base64_decode(text.c_str(), out.data());
    benchmark::DoNotOptimize(out);
  });
  // EVP_DecodeBlock is given the length; ours measures the text itself.
  add("decode/openssl" + suffix, n, [text, out = Out{}]() mutable {
    EVP_DecodeBlock(out.data(), bytes(text), static_cast<int>(text.size()));
    benchmark::DoNotOptimize(out);
  });
  add("decode/libb64" + suffix, n, [text, out = Out{}]() mutable {
    base64_decodestate s;
    base64_init_decodestate(&s);
    base64_decode_block(text.data(), static_cast<int>(text.size()), chars(out), &s);
    benchmark::DoNotOptimize(out);
  });
  add("decode/memcpy" + suffix, n, [text, out = Out{}]() mutable {
    benchmark::DoNotOptimize(text.data());
    std::memcpy(out.data(), text.data(), text.size());
    benchmark::DoNotOptimize(out);
  });
}

// ---------------------------------------------------------------- exports

const std::string& longestKey() {
  static const std::string key = [] {
    std::string k = bytesOf(ked::kMaxKeyLength);
    for (char& c : k)
      if (c == '\0') c = 'k';  // a text: no zero byte inside
    return k;
  }();
  return key;
}

// The longest legal encoded text: 252 Base64 characters of 189 bytes without
// a zero byte (a zero byte would end the decoder's output early).
const std::string& longestText() {
  static const std::string text = encoded(longestKey());
  return text;
}

// The same steps as Part1 (measure, reverse, raise, encode twice) with
// OpenSSL's encoder, in two zero-filled 256-byte buffers that are wiped
// afterwards; the export's null test and stack wipe around them, as Part1
// has.
CORVANELUMEDRA_NOINLINE void part1Steps(const char* key, char* out) {
  const std::size_t n = strnlen(key, ked::kMaxKeyLength + 1);
  if (n > static_cast<std::size_t>(ked::kMaxKeyLength)) return;
  unsigned char a[256] = {}, b[256] = {};
  std::memcpy(a, key, n + 1);
  std::reverse(a, a + n);
  for (std::size_t i = 0; i < n; ++i) a[i] = static_cast<unsigned char>(a[i] + ked::kKeyOffset);
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out), b, EVP_EncodeBlock(b, a, static_cast<int>(n)));
  corvanelumedra_wipe(a, sizeof a);
  corvanelumedra_wipe(b, sizeof b);
}
void CORVANE_CALL part1Composition(const char* key, char* out) {
  if (key == nullptr || out == nullptr) return;
  part1Steps(key, out);
  corvanelumedra_wipe_stack();
}

// The same steps as Part2 (measure, decode one layer, cut at a zero byte,
// reverse, copy) with OpenSSL's decoder, in the same buffers and wipes.
CORVANELUMEDRA_NOINLINE void part2Steps(const char* text, char* out) {
  const std::size_t length = strnlen(text, ked::kMaxEncodedLength + 1);
  if (length > static_cast<std::size_t>(ked::kMaxEncodedLength)) {
    out[0] = '\0';
    return;
  }
  unsigned char a[256] = {}, b[256] = {};
  std::memcpy(a, text, length + 1);
  EVP_DecodeBlock(b, a, static_cast<int>(length));
  const std::size_t k = strnlen(reinterpret_cast<const char*>(b), 189);
  std::reverse(b, b + k);
  std::memcpy(out, b, k + 1);
  corvanelumedra_wipe(a, sizeof a);
  corvanelumedra_wipe(b, sizeof b);
}
void CORVANE_CALL part2Composition(const char* text, char* out) {
  if (text == nullptr || out == nullptr) return;
  part2Steps(text, out);
  corvanelumedra_wipe_stack();
}

// One call of fn(in, out) through a pointer, as a host calls an export.
void addCall(const std::string& name, CorvaneExport fn, const char* in, bool quiet = false) {
  add(
      name, 0,
      [fn, in, out = Out{}]() mutable {
        fn(in, chars(out));
        benchmark::DoNotOptimize(out);
      },
      quiet);
}

void addExport(const DynamicLibrary& corvane, const std::string& name, const char* exportName, const char* in,
               bool quiet = false) {
  const auto fn = corvane.byName<CorvaneExport>(exportName);
  if (fn == nullptr)
    addMissing(name, std::string(exportName) + " not found in Corvane");
  else
    addCall(name, fn, in, quiet);
}

void addExports(const char* corvanePath) {
  static const DynamicLibrary corvane(corvanePath);
  addExport(corvane, "Part1/ours/189", "Part1", longestKey().c_str());
  addCall("Part1/openssl/189", &part1Composition, longestKey().c_str());
  addExport(corvane, "Part2/ours/252", "Part2", longestText().c_str());
  addCall("Part2/openssl/252", &part2Composition, longestText().c_str());

  // Part3 prints its hex line to standard output on /dev/null; its peer is
  // one write of a line of the same length (32 groups and the newline) and,
  // as Part3 does, a flush.
  addExport(corvane, "Part3/ours/97", "Part3", nullptr, true);
  std::string line;
  for (int i = 0; i < 32; ++i) line += "5A ";
  line += '\n';
  add(
      "Part3/fwrite+fflush/97", 0,
      [line]() {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
      },
      true);

  addExport(corvane, "getPart/ours/18", "getPart", nullptr);
  const std::string fragment = bytesOf(CORVANE_GETPART_OUT_SIZE);
  add("getPart/memcpy/18", CORVANE_GETPART_OUT_SIZE, [fragment, out = Out{}]() mutable {
    benchmark::DoNotOptimize(fragment.data());
    std::memcpy(out.data(), fragment.data(), fragment.size());
    benchmark::DoNotOptimize(out);
  });

#if defined(LUMEDRA_LIBRARY)
  static const DynamicLibrary lumedra(LUMEDRA_LIBRARY);
  const auto decrypt = lumedra.byName<LumedraDecrypt>("decrypt");
  if (decrypt == nullptr) {
    addMissing("decrypt/ours/16", "decrypt not found in " LUMEDRA_LIBRARY);
  } else {
    add("decrypt/ours/16", 0, [decrypt, in = std::array<char, LUMEDRA_KEY_SIZE>{}, out = Out{}]() mutable {
      decrypt(in.data(), chars(out));
      benchmark::DoNotOptimize(out);
    });
  }
  const std::string key = bytesOf(LUMEDRA_KEY_SIZE);
  add("decrypt/memcpy/16", LUMEDRA_KEY_SIZE, [key, out = Out{}]() mutable {
    benchmark::DoNotOptimize(key.data());
    std::memcpy(out.data(), key.data(), key.size());
    benchmark::DoNotOptimize(out);
  });
#endif
}

// The value of --name=value among the arguments, removed from them; or
// null.
const char* takeOption(int& argc, char** argv, const char* name) {
  const std::size_t length = std::strlen(name);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=') {
      const char* value = argv[i] + length + 1;
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      return value;
    }
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const char* count = takeOption(argc, argv, "--count");
  const char* calls = takeOption(argc, argv, "--calls");
  const char* corvanePath = takeOption(argc, argv, "--corvane");

  for (const int n : kSizes) addCodec(static_cast<std::size_t>(n));
  addExports(corvanePath != nullptr ? corvanePath : CORVANE_LIBRARY);

  if (count != nullptr) {
    const auto found = countable().find(count);
    if (found == countable().end()) {
      std::fprintf(stderr, "--count: no operation named %s\n", count);
      return 2;
    }
    StdoutToNull quiet;  // Part3's hex lines
    // One call before the counted ones binds the libraries' symbols, which
    // the first call of each would otherwise pay for.
    found->second.call(found->second.op);
    corvanelumedra_counted_calls(found->second.call, found->second.op, calls != nullptr ? std::atol(calls) : 1000);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
