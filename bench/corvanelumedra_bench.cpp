// Our Base64 codec and every export, side by side with peers on the same
// inputs in one run. Each benchmark is named <operation>/<implementation>/
// <bytes>; bench/ratios.py divides "ours" by each peer of the same operation
// and size.
//
//   encode, decode: base64_encode / base64_decode against OpenSSL's
//     EVP_EncodeBlock / EVP_DecodeBlock, libb64, and memcpy of the same
//     bytes (the floor: touching the bytes at all), at 16, 189 and 252 bytes.
//   Part1, Part2: the exports on their largest legal input, against the same
//     steps done with OpenSSL's codec.
//   Part3: the export with standard output on /dev/null, against one fwrite
//     of the 97 bytes of its hex line and a flush.
//   getPart, decrypt: the exports, against memcpy of the bytes they write
//     (decrypt when the build has Lumedra).
// The exports are called through the built shared libraries, as a host does.
#include <benchmark/benchmark.h>
#include <corvane.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "build_constants.h"
#include "key_encrypt_decrypt.h"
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

// Times op(out) with out a buffer of the benchmark's own, so that the
// compiler can neither drop a call nor keep its result in registers; with
// n > 0, each call counts as n bytes processed.
template <typename Buffer, typename Op>
void timeCalls(benchmark::State& state, Buffer& out, std::size_t n, Op op) {
  for (auto _ : state) {
    op(out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  if (n > 0) state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

// ------------------------------------------------------------------ codec

void encodeOurs(benchmark::State& state, std::size_t n) {
  const std::string in = bytesOf(n);
  char out[512];
  timeCalls(state, out, n, [&](char* o) { ked::base64_encode(bytes(in), static_cast<uint32_t>(n), o); });
}

void encodeOpenSSL(benchmark::State& state, std::size_t n) {
  const std::string in = bytesOf(n);
  unsigned char out[512];
  timeCalls(state, out, n, [&](unsigned char* o) { EVP_EncodeBlock(o, bytes(in), static_cast<int>(n)); });
}

// libb64 also breaks its output into lines of 72 characters.
void encodeLibb64(benchmark::State& state, std::size_t n) {
  const std::string in = bytesOf(n);
  char out[512];
  timeCalls(state, out, n, [&](char* o) {
    base64_encodestate s;
    base64_init_encodestate(&s);
    base64_encode_blockend(o + base64_encode_block(in.data(), static_cast<int>(n), o, &s), &s);
  });
}

// Touching the bytes at all: a copy of the input, the floor of every codec.
void copyFloor(benchmark::State& state, std::size_t n) {
  const std::string in = bytesOf(n);
  char out[512];
  timeCalls(state, out, n, [&](char* o) {
    benchmark::DoNotOptimize(in.data());
    std::memcpy(o, in.data(), n);
  });
}

// Decoding takes the text of n encoded bytes and gives the n bytes back.
void decodeOurs(benchmark::State& state, std::size_t n) {
  const std::string text = encoded(bytesOf(n));
  unsigned char out[512];
  timeCalls(state, out, n, [&](unsigned char* o) { ked::base64_decode(text.c_str(), o); });
}

// EVP_DecodeBlock is given the length; ours measures the text itself.
void decodeOpenSSL(benchmark::State& state, std::size_t n) {
  const std::string text = encoded(bytesOf(n));
  unsigned char out[512];
  timeCalls(state, out, n, [&](unsigned char* o) { EVP_DecodeBlock(o, bytes(text), static_cast<int>(text.size())); });
}

void decodeLibb64(benchmark::State& state, std::size_t n) {
  const std::string text = encoded(bytesOf(n));
  char out[512];
  timeCalls(state, out, n, [&](char* o) {
    base64_decodestate s;
    base64_init_decodestate(&s);
    base64_decode_block(text.data(), static_cast<int>(text.size()), o, &s);
  });
}

void decodeMemcpy(benchmark::State& state, std::size_t n) {
  const std::string text = encoded(bytesOf(n));
  char out[512];
  timeCalls(state, out, n, [&](char* o) {
    benchmark::DoNotOptimize(text.data());
    std::memcpy(o, text.data(), text.size());
  });
}

// ---------------------------------------------------------------- exports

const DynamicLibrary& corvane() {
  static const DynamicLibrary library(CORVANE_LIBRARY);
  return library;
}

CorvaneExport corvaneExport(benchmark::State& state, const char* name) {
  const auto fn = corvane().byName<CorvaneExport>(name);
  if (fn == nullptr) state.SkipWithError((std::string(name) + " not found in " CORVANE_LIBRARY).c_str());
  return fn;
}

// One Corvane export called with in, its output in out.
template <typename Buffer>
void timeExport(benchmark::State& state, const char* name, const char* in, Buffer& out) {
  const CorvaneExport call = corvaneExport(state, name);
  if (call != nullptr) timeCalls(state, out, 0, [&](char* o) { call(in, o); });
}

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

void part1Ours(benchmark::State& state) {
  char out[CORVANE_PART1_OUT_SIZE] = {};
  timeExport(state, "Part1", longestKey().c_str(), out);
}

// The same steps as Part1 (measure, reverse, raise, encode twice), with
// OpenSSL's encoder.
void part1OpenSSL(benchmark::State& state) {
  unsigned char out[CORVANE_PART1_OUT_SIZE + 1] = {};
  timeCalls(state, out, 0, [&](unsigned char* o) {
    const char* key = longestKey().c_str();
    const std::size_t n = strnlen(key, ked::kMaxKeyLength + 1);
    if (n > static_cast<std::size_t>(ked::kMaxKeyLength)) return;
    unsigned char a[256] = {}, b[256] = {};
    std::memcpy(a, key, n + 1);
    std::reverse(a, a + n);
    for (std::size_t i = 0; i < n; ++i) a[i] = static_cast<unsigned char>(a[i] + ked::kKeyOffset);
    EVP_EncodeBlock(o, b, EVP_EncodeBlock(b, a, static_cast<int>(n)));
  });
}

void part2Ours(benchmark::State& state) {
  char out[CORVANE_PART2_OUT_SIZE];
  timeExport(state, "Part2", longestText().c_str(), out);
}

// The same steps as Part2 (measure, decode one layer, cut at a zero byte,
// reverse, copy), with OpenSSL's decoder.
void part2OpenSSL(benchmark::State& state) {
  char out[CORVANE_PART2_OUT_SIZE];
  timeCalls(state, out, 0, [&](char* o) {
    const char* text = longestText().c_str();
    const std::size_t length = strnlen(text, ked::kMaxEncodedLength + 1);
    if (length > static_cast<std::size_t>(ked::kMaxEncodedLength)) return;
    unsigned char b[256] = {};
    EVP_DecodeBlock(b, reinterpret_cast<const unsigned char*>(text), static_cast<int>(length));
    const std::size_t k = strnlen(reinterpret_cast<const char*>(b), 189);
    std::reverse(b, b + k);
    std::memcpy(o, b, k + 1);
  });
}

void part3Ours(benchmark::State& state) {
  char out[CORVANE_PART3_OUT_SIZE];
  StdoutToNull quiet;
  timeExport(state, "Part3", nullptr, out);
}

// One write of a hex line of the same length (32 groups and the newline),
// then, as Part3 does, a flush of standard output.
void part3FwriteFflush(benchmark::State& state) {
  std::string line;
  for (int i = 0; i < 32; ++i) line += "5A ";
  line += '\n';
  StdoutToNull quiet;
  timeCalls(state, line, 0, [&](std::string& l) {
    std::fwrite(l.data(), 1, l.size(), stdout);
    std::fflush(stdout);
  });
}

void getPartOurs(benchmark::State& state) {
  char out[CORVANE_GETPART_OUT_SIZE];
  timeExport(state, "getPart", nullptr, out);
}

#if defined(LUMEDRA_LIBRARY)
void decryptOurs(benchmark::State& state) {
  static const DynamicLibrary lumedra(LUMEDRA_LIBRARY);
  const auto decrypt = lumedra.byName<LumedraDecrypt>("decrypt");
  if (decrypt == nullptr) {
    state.SkipWithError("decrypt not found in " LUMEDRA_LIBRARY);
    return;
  }
  const char in[LUMEDRA_KEY_SIZE] = {};
  char out[LUMEDRA_KEY_SIZE];
  timeCalls(state, out, 0, [&](char* o) { decrypt(in, o); });
}
#endif

void registerAll() {
  for (const int n : kSizes) {
    const auto size = static_cast<std::size_t>(n);
    const std::string suffix = "/" + std::to_string(n);
    benchmark::RegisterBenchmark(("encode/ours" + suffix).c_str(), encodeOurs, size);
    benchmark::RegisterBenchmark(("encode/openssl" + suffix).c_str(), encodeOpenSSL, size);
    benchmark::RegisterBenchmark(("encode/libb64" + suffix).c_str(), encodeLibb64, size);
    benchmark::RegisterBenchmark(("encode/memcpy" + suffix).c_str(), copyFloor, size);
    benchmark::RegisterBenchmark(("decode/ours" + suffix).c_str(), decodeOurs, size);
    benchmark::RegisterBenchmark(("decode/openssl" + suffix).c_str(), decodeOpenSSL, size);
    benchmark::RegisterBenchmark(("decode/libb64" + suffix).c_str(), decodeLibb64, size);
    benchmark::RegisterBenchmark(("decode/memcpy" + suffix).c_str(), decodeMemcpy, size);
  }
  benchmark::RegisterBenchmark("Part1/ours/189", part1Ours);
  benchmark::RegisterBenchmark("Part1/openssl/189", part1OpenSSL);
  benchmark::RegisterBenchmark("Part2/ours/252", part2Ours);
  benchmark::RegisterBenchmark("Part2/openssl/252", part2OpenSSL);
  benchmark::RegisterBenchmark("Part3/ours/97", part3Ours);
  benchmark::RegisterBenchmark("Part3/fwrite+fflush/97", part3FwriteFflush);
  benchmark::RegisterBenchmark("getPart/ours/18", getPartOurs);
  benchmark::RegisterBenchmark("getPart/memcpy/18", copyFloor, std::size_t{CORVANE_GETPART_OUT_SIZE});
#if defined(LUMEDRA_LIBRARY)
  benchmark::RegisterBenchmark("decrypt/ours/16", decryptOurs);
  benchmark::RegisterBenchmark("decrypt/memcpy/16", copyFloor, std::size_t{LUMEDRA_KEY_SIZE});
#endif
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
