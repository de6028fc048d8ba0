// Several threads call the exports of the loaded library at once, each on
// buffers of its own, and every result must be the one a single thread gets.
// The hex lines that Part3 to Part8 print are captured; lines of different
// threads may interleave group by group, so the captured text is checked as
// a sequence of whole groups and newlines.
#include <corvane.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "build_constants.h"
#include "support/dynamic_library.h"
#include "support/guarded_buffer.h"
#include "support/library_stdout.h"
#include "support/reference.h"

namespace ked = key_encrypt_decrypt;

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 100;
constexpr unsigned char kFill = 0xCC;

// One export, its input (null for the fragment exports), the output room it
// needs, how that room is filled before the call and the bytes it must hold
// afterwards.
struct Job {
  std::string what;
  CorvaneExport call;
  bool nullInput;
  std::string input;
  std::size_t outSize;
  unsigned char fill;
  bool printsHexLine;
  std::string expected;

  const char* in() const { return nullInput ? nullptr : input.c_str(); }
};

std::vector<Job> makeJobs() {
  std::vector<Job> jobs;
  const auto byName = [](const char* name) { return corvaneLibrary().byName<CorvaneExport>(name); };

  // Part1: out zero-filled first, since it writes no terminator.
  for (const std::string& key : {std::string(), std::string("abc"), std::string("sample key"),
                                 std::string(CORVANE_PART1_MAX_KEY, 'z'), std::string("\x01\x7F\x80\xFE\xFF")}) {
    std::string expected = reference::encodeKey(key, ked::kKeyOffset);
    expected.resize(CORVANE_PART1_OUT_SIZE, '\0');
    jobs.push_back({"Part1 " + std::to_string(key.size()), byName("Part1"), false, key, CORVANE_PART1_OUT_SIZE, 0,
                    false, expected});
  }
  // Part2 removes one layer and reverses; out receives the text and its
  // terminator, the rest keeps the fill.
  for (const std::string& plain :
       {std::string("abc"), std::string("Hello, World"), std::string(189, 'q'), std::string("\x01\x7F\x80\xFE\xFF")}) {
    std::string expected = reference::reversed(plain) + '\0';
    expected.resize(CORVANE_PART2_OUT_SIZE, static_cast<char>(kFill));
    jobs.push_back({"Part2 " + std::to_string(plain.size()), byName("Part2"), false, reference::base64(plain),
                    CORVANE_PART2_OUT_SIZE, kFill, false, expected});
  }
  const struct {
    const char* name;
    std::size_t outSize;
    const char* text;
  } fragments[] = {
      {"Part3", CORVANE_PART3_OUT_SIZE, ked::kPart3Text},       {"Part4", CORVANE_PART4_OUT_SIZE, ked::kPart4Text},
      {"Part5", CORVANE_PART5_OUT_SIZE, ked::kPart5Text},       {"Part6", CORVANE_PART6_OUT_SIZE, ked::kPart6Text},
      {"Part7", CORVANE_PART7_OUT_SIZE, ked::kPart7Text},       {"Part8", CORVANE_PART8_OUT_SIZE, ked::kPart8Text},
      {"getPart", CORVANE_GETPART_OUT_SIZE, ked::kGetPartText},
  };
  for (const auto& f : fragments)
    jobs.push_back({f.name, byName(f.name), true, "", f.outSize, kFill, std::strcmp(f.name, "getPart") != 0,
                    std::string(f.text, f.outSize)});
  return jobs;
}

// Bytes behind each out that must keep kFill.
constexpr std::size_t kSlack = 8;

struct Outcome {
  int calls = 0;
  int hexLines = 0;
  std::vector<std::string> failures;
};

void work(const std::vector<Job>& jobs, int thread, Outcome& outcome) {
  std::vector<GuardedBuffer> buffers;
  for (const auto& job : jobs) buffers.emplace_back(job.outSize + kSlack, kFill);
  for (int round = 0; round < kRounds; ++round) {
    // Each thread walks the jobs from its own starting point, so that
    // different exports overlap in time.
    for (std::size_t k = 0; k < jobs.size(); ++k) {
      const std::size_t j = (k + static_cast<std::size_t>(thread)) % jobs.size();
      const Job& job = jobs[j];
      GuardedBuffer& out = buffers[j];
      std::memset(out.data(), job.fill, job.outSize);
      std::memset(out.data() + job.outSize, kFill, kSlack);
      job.call(job.in(), out.data());
      ++outcome.calls;
      if (job.printsHexLine) ++outcome.hexLines;
      const bool right = out.head(job.outSize) == job.expected &&
                         out.head(job.outSize + kSlack).substr(job.outSize) == std::string(kSlack, kFill) &&
                         out.guardsIntact();
      if (!right && outcome.failures.size() < 10)
        outcome.failures.push_back("thread " + std::to_string(thread) + " round " + std::to_string(round) + ": " +
                                   job.what);
    }
  }
}

TEST(Concurrency, ExportsGiveTheSameResultsOnManyThreadsAtOnce) {
  ASSERT_TRUE(corvaneLibrary().loaded()) << CORVANE_LIBRARY;
  const std::vector<Job> jobs = makeJobs();
  for (const auto& job : jobs) ASSERT_NE(job.call, nullptr) << job.what;

  // The expectations hold on a single thread first.
  captureLibraryStdout();
  for (const auto& job : jobs) {
    GuardedBuffer out(job.outSize + kSlack, kFill);
    std::memset(out.data(), job.fill, job.outSize);
    job.call(job.in(), out.data());
    EXPECT_EQ(out.head(job.outSize + kSlack), job.expected + std::string(kSlack, static_cast<char>(kFill)))
        << job.what << " on one thread";
  }
  capturedLibraryStdout();

  std::vector<Outcome> outcomes(kThreads);
  captureLibraryStdout();
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, std::cref(jobs), t, std::ref(outcomes[t]));
    for (auto& thread : threads) thread.join();
  }
  const std::string printed = capturedLibraryStdout();

  int hexLines = 0;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(outcomes[t].calls, kRounds * static_cast<int>(jobs.size())) << "thread " << t;
    for (const auto& failure : outcomes[t].failures) ADD_FAILURE() << "wrong result: " << failure;
    hexLines += outcomes[t].hexLines;
  }
  ASSERT_GT(hexLines, 0);

  // Each group ("XX ") and each newline is one print of its own and arrives
  // whole; their order across threads is free. Count them, by value.
  const std::string working = std::string(ked::kBaseText) + ked::kSuffixText;
  std::array<long, 256> perLine{};
  for (unsigned char c : working) ++perLine[c];

  std::array<long, 256> groups{};
  long newlines = 0;
  std::size_t bad = std::string::npos;
  const auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
  for (std::size_t p = 0; p < printed.size();) {
    if (printed[p] == '\n') {
      ++newlines;
      ++p;
      continue;
    }
    if (p + 2 >= printed.size() || hex(printed[p]) < 0 || hex(printed[p + 1]) < 0 || printed[p + 2] != ' ') {
      bad = p;
      break;
    }
    ++groups[16 * hex(printed[p]) + hex(printed[p + 1])];
    p += 3;
  }
  ASSERT_EQ(bad, std::string::npos) << "not a group or a newline at offset " << bad << ": " << printed.substr(bad, 12);
  EXPECT_EQ(newlines, hexLines);
  EXPECT_EQ(printed.size(), static_cast<std::size_t>(hexLines) * 97);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(groups[v], perLine[v] * hexLines) << "groups of value " << v;
}

}  // namespace
