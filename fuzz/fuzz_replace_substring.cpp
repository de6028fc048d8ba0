// replaceSubstring on arbitrary text, pattern and replacement of any length,
// the pattern and the replacement either in buffers of their own or inside
// the text's buffer. The text's buffer has exactly the room the contract
// gives: the text and its terminator, or the result and its terminator
// where that is longer. The whole buffer is compared with the expected one.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

#include "fuzz_support.h"
#include "key_encrypt_decrypt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  const bool patternInText = provider.ConsumeBool();
  const bool replacementInText = provider.ConsumeBool();
  const std::string text = fuzz::upToZero(provider.ConsumeRandomLengthString());
  std::string pattern = fuzz::upToZero(provider.ConsumeRandomLengthString());
  std::string replacement = fuzz::upToZero(provider.ConsumeRandomLengthString());
  const std::size_t patternAt = provider.ConsumeIntegralInRange<std::size_t>(0, text.size());
  const std::size_t replacementAt = provider.ConsumeIntegralInRange<std::size_t>(0, text.size());
  if (patternInText) pattern = text.substr(patternAt);
  if (replacementInText) replacement = text.substr(replacementAt);

  // The expected buffer: unchanged when the pattern is absent or the result
  // would exceed 255 bytes; otherwise the result, and behind its terminator
  // the bytes the text had there.
  const std::size_t found = text.find(pattern);
  const std::size_t resultLength =
      found == std::string::npos ? text.size() : text.size() - pattern.size() + replacement.size();
  const bool replaced = found != std::string::npos && resultLength <= 255;
  const std::size_t room = std::max(text.size(), replaced ? resultLength : 0) + 1;
  std::string expected = text + '\0';
  expected.resize(room, static_cast<char>(fuzz::kFill));
  if (replaced) {
    const std::string result = text.substr(0, found) + replacement + text.substr(found + pattern.size());
    expected.replace(0, result.size() + 1, result + '\0');
  }

  fuzz::Buffer buffer(room);
  std::memcpy(buffer.bytes(), text.c_str(), text.size() + 1);
  fuzz::Buffer ownPattern = fuzz::textCopy(pattern);
  fuzz::Buffer ownReplacement = fuzz::textCopy(replacement);
  const char* patternArg = patternInText ? buffer.chars() + patternAt : ownPattern.chars();
  const char* replacementArg = replacementInText ? buffer.chars() + replacementAt : ownReplacement.chars();
  key_encrypt_decrypt::replaceSubstring(buffer.chars(), patternArg, replacementArg);
  FUZZ_CHECK(buffer.str() == expected);
  return 0;
}
