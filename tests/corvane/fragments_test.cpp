// The fragment exports, called through the real built library loaded at run
// time: what each writes into out, and the hex line that Part3 to Part8 print.
#include <corvane.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "build_constants.h"
#include "support/dynamic_library.h"
#include "support/guarded_buffer.h"
#include "support/library_stdout.h"

#if !defined(_WIN32)
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace ked = key_encrypt_decrypt;

namespace {

struct Fragment {
  const char* name;
  unsigned ordinal;
  std::size_t outSize;  // text + terminator
  bool printsHexLine;
  bool lettersOnly;
  const char* text;  // the build's constant for this export
};

const Fragment kFragments[] = {
    {"Part3", 3, CORVANE_PART3_OUT_SIZE, true, false, ked::kPart3Text},
    {"Part4", 4, CORVANE_PART4_OUT_SIZE, true, false, ked::kPart4Text},
    {"Part5", 5, CORVANE_PART5_OUT_SIZE, true, false, ked::kPart5Text},
    {"Part6", 6, CORVANE_PART6_OUT_SIZE, true, false, ked::kPart6Text},
    {"Part7", 7, CORVANE_PART7_OUT_SIZE, true, false, ked::kPart7Text},
    {"Part8", 8, CORVANE_PART8_OUT_SIZE, true, true, ked::kPart8Text},
    {"getPart", 9, CORVANE_GETPART_OUT_SIZE, false, false, ked::kGetPartText},
};

// Every way a host reaches an export: by name, and on Windows by ordinal.
struct Entry {
  std::string how;
  CorvaneExport call;
};
std::vector<Entry> entriesOf(const Fragment& fragment) {
  std::vector<Entry> entries = {
      {std::string(fragment.name) + " by name", corvaneLibrary().byName<CorvaneExport>(fragment.name)}};
#if defined(_WIN32)
  entries.push_back({std::string(fragment.name) + " by ordinal " + std::to_string(fragment.ordinal),
                     corvaneLibrary().byOrdinal<CorvaneExport>(fragment.ordinal)});
#endif
  return entries;
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpperHex(char c) { return isDigit(c) || (c >= 'A' && c <= 'F'); }
int hexValue(char c) { return isDigit(c) ? c - '0' : c - 'A' + 10; }
// Printable ASCII other than letters, digits and the blank.
bool isPunctuation(int c) {
  return c > 0x20 && c < 0x7F && !isLetter(static_cast<char>(c)) && !isDigit(static_cast<char>(c));
}

// The line the sequence prints: the base text followed by the suffix text,
// each byte as "%02X ", then a newline.
std::string expectedHexLine() {
  const std::string working = std::string(ked::kBaseText) + ked::kSuffixText;
  std::string line;
  for (unsigned char c : working) {
    char group[4];
    std::snprintf(group, sizeof group, "%02X ", static_cast<unsigned>(c));
    line += group;
  }
  return line + '\n';
}

// The form of the hex line: 32 groups of two upper-case hex digits and a
// blank, then a newline; 13 letter codes, then 19 punctuation codes.
testing::AssertionResult isWellFormedHexLine(const std::string& line) {
  if (line.size() != 97) return testing::AssertionFailure() << line.size() << " characters: " << line;
  if (line[96] != '\n') return testing::AssertionFailure() << "no newline at the end: " << line;
  for (int g = 0; g < 32; ++g) {
    const char* group = &line[3 * g];
    if (!isUpperHex(group[0]) || !isUpperHex(group[1]) || group[2] != ' ')
      return testing::AssertionFailure() << "group " << g << " is \"" << std::string(group, 3) << "\"";
    const int value = 16 * hexValue(group[0]) + hexValue(group[1]);
    if (value == 0x20) return testing::AssertionFailure() << "group " << g << " is the code of a blank";
    if (g < 13 && !isLetter(static_cast<char>(value)))
      return testing::AssertionFailure() << "group " << g << " (" << value << ") is not a letter's code";
    if (g >= 13 && !isPunctuation(value))
      return testing::AssertionFailure() << "group " << g << " (" << value << ") is not a punctuation code";
  }
  return testing::AssertionSuccess();
}

// Calls the export once with out pre-filled; returns what it printed.
std::string callCapturingStdout(CorvaneExport call, const char* in, GuardedBuffer& out) {
  captureLibraryStdout();
  call(in, out.data());
  return capturedLibraryStdout();
}

TEST(FragmentExports, EveryFragmentExportResolves) {
  ASSERT_TRUE(corvaneLibrary().loaded()) << CORVANE_LIBRARY;
  for (const auto& fragment : kFragments) {
    for (const auto& entry : entriesOf(fragment)) EXPECT_NE(entry.call, nullptr) << entry.how;
  }
}

TEST(FragmentExports, WriteExactlyTheirTextAndTerminatorAndNothingBehind) {
  ASSERT_TRUE(corvaneLibrary().loaded());
  for (const auto& fragment : kFragments) {
    for (const auto& entry : entriesOf(fragment)) {
      ASSERT_NE(entry.call, nullptr) << entry.how;
      for (unsigned char fill : {0xCC, 0xFF, 0x01}) {
        GuardedBuffer out(64, fill);
        callCapturingStdout(entry.call, nullptr, out);
        const std::size_t n = fragment.outSize - 1;
        EXPECT_EQ(out.extentWritten(), fragment.outSize) << entry.how;
        EXPECT_EQ(out.data()[n], '\0') << entry.how;
        EXPECT_EQ(std::strlen(out.data()), n) << entry.how;
        EXPECT_TRUE(out.guardsIntact()) << entry.how;
        const std::string text = out.head(n);
        for (char c : text) {
          if (fragment.lettersOnly)
            EXPECT_TRUE(isLetter(c)) << entry.how << ": '" << c << "' in " << text;
          else
            EXPECT_TRUE(isLetter(c) || isDigit(c)) << entry.how << ": '" << c << "' in " << text;
        }
        EXPECT_EQ(text, fragment.text) << entry.how;
      }
    }
  }
}

TEST(FragmentExports, TheSevenTextsAreDistinct) {
  ASSERT_TRUE(corvaneLibrary().loaded());
  std::set<std::string> texts;
  for (const auto& fragment : kFragments) {
    const auto call = corvaneLibrary().byName<CorvaneExport>(fragment.name);
    ASSERT_NE(call, nullptr) << fragment.name;
    GuardedBuffer out(64, 0xCC);
    callCapturingStdout(call, nullptr, out);
    texts.insert(out.data());
  }
  EXPECT_EQ(texts.size(), 7u);
}

TEST(FragmentExports, RepeatedCallsAgreeAndInIsNeverRead) {
  ASSERT_TRUE(corvaneLibrary().loaded());
  // in may be null or point anywhere; it makes no difference.
  const char* const inputs[] = {nullptr, "", "some key text", "\xFF\x80"};
  for (const auto& fragment : kFragments) {
    const auto call = corvaneLibrary().byName<CorvaneExport>(fragment.name);
    ASSERT_NE(call, nullptr) << fragment.name;
    GuardedBuffer first(64, 0xCC);
    const std::string firstLine = callCapturingStdout(call, nullptr, first);
    for (int round = 0; round < 3; ++round) {
      for (const char* in : inputs) {
        GuardedBuffer out(64, 0xCC);
        EXPECT_EQ(callCapturingStdout(call, in, out), firstLine) << fragment.name;
        EXPECT_EQ(out.head(out.size()), first.head(first.size())) << fragment.name;
      }
    }
  }
}

TEST(FragmentExports, HexLineOfPart3ToPart8) {
  ASSERT_TRUE(corvaneLibrary().loaded());
  const std::string expected = expectedHexLine();
  ASSERT_TRUE(isWellFormedHexLine(expected)) << "the built-in texts do not have the required form";
  for (const auto& fragment : kFragments) {
    for (const auto& entry : entriesOf(fragment)) {
      ASSERT_NE(entry.call, nullptr) << entry.how;
      GuardedBuffer out(64, 0xCC);
      const std::string line = callCapturingStdout(entry.call, nullptr, out);
      if (!fragment.printsHexLine) {
        EXPECT_EQ(line, "") << entry.how << " prints";
        continue;
      }
      EXPECT_TRUE(isWellFormedHexLine(line)) << entry.how;
      // All six print the very same line: the base text and the suffix text.
      EXPECT_EQ(line, expected) << entry.how;
    }
  }
}

#if !defined(_WIN32)
// A child process with standard output on a pipe, fully buffered as the C
// library makes a pipe, calls the export with the given out and ends at
// once with _exit, which flushes nothing: the parent still reads the whole
// hex line, because the export flushed it before returning. (Under Wine the
// C runtime writes a pipe unbuffered, so only a native run can show a
// missing flush.) With an out that cannot be written, the child dies on the
// fragment's write, after the line. Returns what the child printed and
// whether it ended by exiting normally.
struct ChildResult {
  std::string printed;
  bool exited = false;
};
ChildResult lineLeftByChild(CorvaneExport call, char* out) {
  int fds[2];
  if (pipe(fds) != 0) return {"pipe failed", false};
  std::fflush(stdout);  // nothing of ours is left for the child to repeat
  const pid_t child = fork();
  if (child == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    call(nullptr, out);
    _exit(0);
  }
  close(fds[1]);
  ChildResult result;
  char chunk[256];
  for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;)
    result.printed.append(chunk, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  result.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

TEST(FragmentExports, HexLineIsFlushedBeforeTheExportReturns) {
  ASSERT_TRUE(corvaneLibrary().loaded());
  for (const auto& fragment : kFragments) {
    if (!fragment.printsHexLine) continue;
    const auto call = corvaneLibrary().byName<CorvaneExport>(fragment.name);
    ASSERT_NE(call, nullptr) << fragment.name;
    char out[64];
    const ChildResult result = lineLeftByChild(call, out);
    EXPECT_TRUE(result.exited) << fragment.name;
    EXPECT_EQ(result.printed, expectedHexLine()) << fragment.name;
  }
}

// The line comes before the fragment is written: with an out on a page that
// cannot be written, the child dies at the fragment, and its line is out.
TEST(FragmentExports, HexLineIsPrintedBeforeTheFragmentIsWritten) {
  ASSERT_TRUE(corvaneLibrary().loaded());
  const long page = sysconf(_SC_PAGESIZE);
  void* readOnly = mmap(nullptr, static_cast<std::size_t>(page), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(readOnly, MAP_FAILED);
  for (const auto& fragment : kFragments) {
    if (!fragment.printsHexLine) continue;
    const auto call = corvaneLibrary().byName<CorvaneExport>(fragment.name);
    ASSERT_NE(call, nullptr) << fragment.name;
    const ChildResult result = lineLeftByChild(call, static_cast<char*>(readOnly));
    EXPECT_FALSE(result.exited) << fragment.name << " wrote to a read-only page";
    EXPECT_EQ(result.printed, expectedHexLine()) << fragment.name;
  }
  munmap(readOnly, static_cast<std::size_t>(page));
}
#endif

}  // namespace
