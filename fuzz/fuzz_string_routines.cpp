// The string utilities and byte transforms on arbitrary input, in and out of
// their contracts: negative and huge lengths, key lengths below 1,
// overlapping source and destination for every copy routine. Each call gets
// heap buffers of exactly the room it may use (none at all where it must
// touch nothing), and the whole buffer is compared with what the routine's
// documented behaviour gives.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <limits>

#include "fuzz_support.h"
#include "key_encrypt_decrypt.h"

namespace ked = key_encrypt_decrypt;

namespace {

// A length: mostly from -4 to max, sometimes any 32-bit value. A positive
// value above max is folded into 0..max, so that buffers stay small.
int32_t anyLength(FuzzedDataProvider& p, int32_t max) {
  int32_t n = p.ConsumeBool() ? p.ConsumeIntegralInRange<int32_t>(-4, max) : p.ConsumeIntegral<int32_t>();
  if (n > max) n %= max + 1;
  return n;
}

void encryptDecrypt(FuzzedDataProvider& p) {
  const int32_t dataLength = anyLength(p, 512);
  const int32_t keyLength = p.ConsumeBool() ? anyLength(p, 64) : p.ConsumeIntegral<int32_t>();
  const std::string bytes = p.ConsumeRandomLengthString();
  if (dataLength < 1 || keyLength < 1) {
    fuzz::Buffer data(0), key(0);  // nothing may be read or written
    ked::encryptDecrypt(data.chars(), key.chars(), dataLength, keyLength);
    return;
  }
  // Only as many key bytes as there are data bytes may be read.
  const std::size_t keyRoom = static_cast<std::size_t>(std::min(keyLength, dataLength));
  fuzz::Buffer data(static_cast<std::size_t>(dataLength)), key(keyRoom);
  for (std::size_t i = 0; i < data.size() && !bytes.empty(); ++i) data.bytes()[i] = bytes[i % bytes.size()];
  for (std::size_t i = 0; i < key.size(); ++i) key.bytes()[i] = static_cast<unsigned char>(bytes.size() + 3 * i);
  const std::string before = data.str();
  std::string expected = before;
  for (std::size_t i = 0; i < expected.size(); ++i)
    expected[i] = static_cast<char>(expected[i] ^ key.chars()[i % static_cast<std::size_t>(keyLength)]);
  ked::encryptDecrypt(data.chars(), key.chars(), dataLength, keyLength);
  FUZZ_CHECK(data.str() == expected);
  ked::encryptDecrypt(data.chars(), key.chars(), dataLength, keyLength);
  FUZZ_CHECK(data.str() == before);
}

void copyString(FuzzedDataProvider& p) {
  const int32_t n = anyLength(p, 512);
  const std::string text = fuzz::upToZero(p.ConsumeRandomLengthString());
  if (n < 0) {
    fuzz::Buffer dest(0), source(0);
    ked::copyString(dest.chars(), source.chars(), n);
    return;
  }
  // With n = 0 nothing of the source is read.
  fuzz::Buffer source = n == 0 ? fuzz::Buffer(0) : fuzz::textCopy(text);
  fuzz::Buffer dest(static_cast<std::size_t>(n) + 1);
  ked::copyString(dest.chars(), source.chars(), n);
  std::string expected = text.substr(0, static_cast<std::size_t>(n));
  expected.resize(static_cast<std::size_t>(n) + 1, '\0');
  FUZZ_CHECK(dest.str() == expected);
}

// One buffer holding the fuzzer's bytes and a final zero, so that a text
// starting anywhere in it ends inside it.
fuzz::Buffer sharedBuffer(FuzzedDataProvider& p) {
  const std::string content = p.ConsumeRandomLengthString();
  return fuzz::textCopy(content);
}

void copyStringOverlapping(FuzzedDataProvider& p) {
  fuzz::Buffer buffer = sharedBuffer(p);
  const std::size_t last = buffer.size() - 1;
  const std::size_t d = p.ConsumeIntegralInRange<std::size_t>(0, last);
  const std::size_t s = p.ConsumeIntegralInRange<std::size_t>(0, last);
  const std::size_t n = p.ConsumeIntegralInRange<std::size_t>(0, last - d);  // dest gets n + 1 bytes
  std::string expected = buffer.str();
  const std::size_t length = strnlen(buffer.chars() + s, n);
  const std::string source = expected.substr(s, length);
  std::fill(expected.begin() + static_cast<std::ptrdiff_t>(d),
            expected.begin() + static_cast<std::ptrdiff_t>(d + n + 1), '\0');
  expected.replace(d, length, source);
  ked::copyString(buffer.chars() + d, buffer.chars() + s, static_cast<int32_t>(n));
  FUZZ_CHECK(buffer.str() == expected);
}

void concatStringOverlapping(FuzzedDataProvider& p) {
  const std::string content = p.ConsumeRandomLengthString() + '\0';
  const std::size_t d = p.ConsumeIntegralInRange<std::size_t>(0, content.size() - 1);
  const std::size_t s = p.ConsumeIntegralInRange<std::size_t>(0, content.size() - 1);
  const std::string destText = fuzz::upToZero(content.substr(d));
  const std::string sourceText = fuzz::upToZero(content.substr(s));
  // Room for the joined text and its terminator, where the content is shorter.
  const std::size_t room = std::max(content.size(), d + destText.size() + sourceText.size() + 1);
  fuzz::Buffer buffer(room);
  std::memcpy(buffer.bytes(), content.data(), content.size());
  std::string expected = buffer.str();
  expected.replace(d + destText.size(), sourceText.size() + 1, sourceText + '\0');
  ked::concatString(buffer.chars() + d, buffer.chars() + s);
  FUZZ_CHECK(buffer.str() == expected);
}

// What copying n bytes one at a time in increasing order gives.
void forwardCopy(std::string& image, std::size_t s, std::size_t d, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) image[d + i] = image[s + i];
}

void countedCopy(FuzzedDataProvider& p, bool terminate) {
  const std::string content = p.ConsumeRandomLengthString();
  const std::size_t size = content.size();
  const std::size_t s = p.ConsumeIntegralInRange<std::size_t>(0, size);
  const std::size_t d = p.ConsumeIntegralInRange<std::size_t>(0, size);
  int32_t n = anyLength(p, 512);
  fuzz::Buffer buffer(content.data(), size);
  std::string expected = content;
  const bool copies = terminate ? n >= 0 : n > 0;
  if (copies) {
    // The largest n whose bytes (and terminator) fit from both positions.
    const std::size_t room = std::min(size - s, size - d);
    if (terminate && room == 0) return;  // no room for the terminator
    const std::size_t most = terminate ? room - 1 : room;
    n = static_cast<int32_t>(static_cast<std::size_t>(n) % (most + 1));
    forwardCopy(expected, s, d, static_cast<std::size_t>(n));
    if (terminate) expected[d + static_cast<std::size_t>(n)] = '\0';
  } else {
    buffer = fuzz::Buffer(0);  // nothing may be read or written
    expected.clear();
  }
  unsigned char* base = buffer.bytes();
  if (terminate)
    ked::bytesToString(copies ? base + s : base, reinterpret_cast<char*>(copies ? base + d : base), n);
  else
    ked::stringToBytes(reinterpret_cast<const char*>(copies ? base + s : base), copies ? base + d : base, n);
  FUZZ_CHECK(buffer.str() == expected);
}

void reverse(FuzzedDataProvider& p) {
  const int32_t length = anyLength(p, 512);
  const std::string bytes = p.ConsumeRandomLengthString();
  const std::size_t room = length > 0 ? static_cast<std::size_t>(length) : 0;
  std::string original(room, 'x');
  for (std::size_t i = 0; i < room && !bytes.empty(); ++i) original[i] = bytes[i % bytes.size()];
  std::string expected = original;
  if (length > 1) std::reverse(expected.begin(), expected.end());
  for (auto routine : {&ked::reverse_string, &ked::reverse_string2}) {
    fuzz::Buffer buffer(original.data(), room);
    routine(buffer.chars(), length);
    FUZZ_CHECK(buffer.str() == expected);
  }
}

void offsets(FuzzedDataProvider& p) {
  const int32_t amount = p.ConsumeIntegral<int32_t>();
  const std::string text = fuzz::upToZero(p.ConsumeRandomLengthString());
  std::string raised = text;
  for (char& c : raised) c = static_cast<char>(static_cast<unsigned char>(c) + static_cast<unsigned>(amount));
  fuzz::Buffer buffer = fuzz::textCopy(text);
  ked::add_offset(buffer.chars(), amount);
  FUZZ_CHECK(buffer.str() == raised + '\0');
  // Bytes raised to zero count as text no more; restore them from a copy.
  fuzz::Buffer lowered = fuzz::textCopy(text);
  ked::subtract_offset(lowered.chars(), amount);
  for (std::size_t i = 0; i < text.size(); ++i)
    FUZZ_CHECK(static_cast<unsigned char>(lowered.chars()[i] + static_cast<unsigned char>(amount)) ==
               static_cast<unsigned char>(text[i]));
}

void texts(FuzzedDataProvider& p) {
  const std::string text = fuzz::upToZero(p.ConsumeRandomLengthString());
  const std::string pattern = fuzz::upToZero(p.ConsumeRandomLengthString());

  fuzz::Buffer reversed = fuzz::textCopy(text);
  ked::reverseString(reversed.chars());
  FUZZ_CHECK(reversed.str() == std::string(text.rbegin(), text.rend()) + '\0');

  fuzz::Buffer toggled = fuzz::textCopy(text);
  ked::toggleCase(toggled.chars());
  std::string expected = text;
  for (char& c : expected) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 0x20);
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + 0x20);
  }
  FUZZ_CHECK(toggled.str() == expected + '\0');

  fuzz::Buffer closed = fuzz::textCopy(text);
  ked::removeSpaces(closed.chars());
  std::string noSpaces = text;
  noSpaces.erase(std::remove(noSpaces.begin(), noSpaces.end(), ' '), noSpaces.end());
  std::string expectedClosed = text + '\0';
  expectedClosed.replace(0, noSpaces.size() + 1, noSpaces + '\0');
  FUZZ_CHECK(closed.str() == expectedClosed);

  fuzz::Buffer same = fuzz::textCopy(text);
  FUZZ_CHECK(ked::isPalindrome(same.chars()) == (text == std::string(text.rbegin(), text.rend()) ? 1 : 0));

  fuzz::Buffer haystack = fuzz::textCopy(text), needle = fuzz::textCopy(pattern);
  const std::size_t at = text.find(pattern);
  FUZZ_CHECK(ked::findSubstring(haystack.chars(), needle.chars()) ==
             (at == std::string::npos ? -1 : static_cast<int32_t>(at)));
}

void printBytes(FuzzedDataProvider& p) {
  const int32_t n = anyLength(p, 256);
  const std::string bytes = p.ConsumeRandomLengthString();
  fuzz::Buffer buffer(n > 0 ? static_cast<std::size_t>(n) : 0);
  for (std::size_t i = 0; i < buffer.size() && !bytes.empty(); ++i) buffer.bytes()[i] = bytes[i % bytes.size()];
  ked::printBytes(buffer.bytes(), n);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // printBytes writes hex lines; the fuzzer reports on standard error.
  FUZZ_CHECK(std::freopen("/dev/null", "w", stdout) != nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider p(data, size);
  switch (p.ConsumeIntegralInRange(0, 9)) {
    case 0:
      encryptDecrypt(p);
      break;
    case 1:
      copyString(p);
      break;
    case 2:
      copyStringOverlapping(p);
      break;
    case 3:
      concatStringOverlapping(p);
      break;
    case 4:
      countedCopy(p, false);
      break;
    case 5:
      countedCopy(p, true);
      break;
    case 6:
      reverse(p);
      break;
    case 7:
      offsets(p);
      break;
    case 8:
      texts(p);
      break;
    default:
      printBytes(p);
      break;
  }
  return 0;
}
