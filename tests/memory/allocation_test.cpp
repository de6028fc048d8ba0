// No export takes memory from the heap. Every allocation and release in the
// process goes through the counting replacements below (the C allocator's
// functions and the global operator new/delete), while each export of the
// real built libraries, loaded at run time, runs many times on inputs of
// every size class. The C runtime may buffer standard output once, so each
// export gets one warm-up call before counting starts. Lumedra's exports are
// covered when the build has it.
#include <corvane.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "support/dynamic_library.h"
#include "support/stdout_to_null.h"

#if defined(LUMEDRA_LIBRARY)
#include <lumedra.h>
#endif

// glibc's own allocator entry points, which the replacements forward to.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void __libc_free(void* pointer);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
std::atomic<long> releases{0};

void allocated() {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}
void released() {
  if (counting.load(std::memory_order_relaxed)) releases.fetch_add(1, std::memory_order_relaxed);
}

void* alignedOrNull(size_t alignment, size_t size) {
  allocated();
  return __libc_memalign(alignment, size);
}

void* newOrAbort(size_t size) {
  allocated();
  void* p = __libc_malloc(size == 0 ? 1 : size);
  if (p == nullptr) std::abort();
  return p;
}

void* alignedNewOrAbort(size_t size, std::align_val_t alignment) {
  allocated();
  void* p = __libc_memalign(static_cast<size_t>(alignment), size == 0 ? 1 : size);
  if (p == nullptr) std::abort();
  return p;
}

void release(void* p) {
  released();
  __libc_free(p);
}

}  // namespace

extern "C" {
void* malloc(size_t size) noexcept {
  allocated();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
  allocated();
  return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) noexcept {
  allocated();
  return __libc_realloc(pointer, size);
}
void free(void* pointer) noexcept { release(pointer); }
void* aligned_alloc(size_t alignment, size_t size) noexcept { return alignedOrNull(alignment, size); }
void* memalign(size_t alignment, size_t size) noexcept { return alignedOrNull(alignment, size); }
int posix_memalign(void** pointer, size_t alignment, size_t size) noexcept {
  void* p = alignedOrNull(alignment, size);
  if (p == nullptr) return ENOMEM;
  *pointer = p;
  return 0;
}
void* valloc(size_t size) noexcept {
  allocated();
  return __libc_valloc(size);
}
void* pvalloc(size_t size) noexcept {
  allocated();
  return __libc_pvalloc(size);
}
}  // extern "C"

void* operator new(size_t size) { return newOrAbort(size); }
void* operator new[](size_t size) { return newOrAbort(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return newOrAbort(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return newOrAbort(size); }
void* operator new(size_t size, std::align_val_t alignment) { return alignedNewOrAbort(size, alignment); }
void* operator new[](size_t size, std::align_val_t alignment) { return alignedNewOrAbort(size, alignment); }
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return alignedNewOrAbort(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return alignedNewOrAbort(size, alignment);
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { release(p); }

namespace {

struct Counts {
  long allocations;
  long releases;
};

// Allocations and releases made while work runs.
Counts countDuring(const std::function<void()>& work) {
  allocations = 0;
  releases = 0;
  counting = true;
  work();
  counting = false;
  return {allocations.load(), releases.load()};
}

constexpr int kRepeats = 200;

// The counters must see each kind of allocation, also one made inside
// another shared object (the C library's strdup), or a zero proves nothing.
TEST(AllocationCounter, SeesEveryKindOfAllocation) {
  // Through volatile pointers, so that the compiler cannot drop a pair.
  static void* (*volatile mallocFn)(size_t) = &malloc;
  static void* (*volatile callocFn)(size_t, size_t) = &calloc;
  static void* (*volatile reallocFn)(void*, size_t) = &realloc;
  static void* (*volatile alignedAllocFn)(size_t, size_t) = &aligned_alloc;
  static int (*volatile posixMemalignFn)(void**, size_t, size_t) = &posix_memalign;
  static char* (*volatile strdupFn)(const char*) = &strdup;
  static void (*volatile freeFn)(void*) = &free;
  struct Case {
    const char* what;
    std::function<void()> work;
    long allocations, releases;
  } const cases[] = {
      {"malloc", [] { freeFn(mallocFn(24)); }, 1, 1},
      {"calloc", [] { freeFn(callocFn(3, 8)); }, 1, 1},
      {"realloc", [] { freeFn(reallocFn(nullptr, 40)); }, 1, 1},
      {"aligned_alloc", [] { freeFn(alignedAllocFn(64, 128)); }, 1, 1},
      {"posix_memalign",
       [] {
         void* p = nullptr;
         if (posixMemalignFn(&p, 64, 128) == 0) freeFn(p);
       },
       1, 1},
      {"strdup in the C library", [] { freeFn(strdupFn("text")); }, 1, 1},
      {"new and delete",
       [] {
         int* volatile p = new int(7);
         delete p;
       },
       1, 1},
      {"new[] and delete[]",
       [] {
         char* volatile p = new char[33];
         delete[] p;
       },
       1, 1},
      {"std::string", [] { std::string s(100, 'x'); }, 1, 1},
  };
  for (const auto& c : cases) {
    const Counts counts = countDuring(c.work);
    EXPECT_GE(counts.allocations, c.allocations) << c.what;
    EXPECT_GE(counts.releases, c.releases) << c.what;
  }
}

struct Call {
  const char* name;
  std::function<void()> once;  // one call on each of the export's inputs
};

// Warms each export up with one call, then counts while it runs kRepeats
// times over all of its inputs.
void expectNoAllocations(const std::vector<Call>& calls) {
  for (const Call& call : calls) {
    Counts counts{};
    {
      StdoutToNull quiet;
      call.once();
      counts = countDuring([&] {
        for (int i = 0; i < kRepeats; ++i) call.once();
      });
    }
    EXPECT_EQ(counts.allocations, 0) << call.name;
    EXPECT_EQ(counts.releases, 0) << call.name;
  }
}

// Base64 text of n characters: whole groups of "QUJD" with the remainder
// taken from its start.
std::string base64Text(std::size_t n) {
  std::string s;
  while (s.size() < n) s += "QUJD";
  s.resize(n);
  return s;
}

TEST(NoHeapAllocation, CorvaneExports) {
  ASSERT_TRUE(corvaneLibrary().loaded()) << CORVANE_LIBRARY;
  CorvaneExport part[10] = {};
  const char* const names[] = {"Part1", "Part2", "Part3", "Part4", "Part5", "Part6", "Part7", "Part8", "getPart"};
  for (int i = 0; i < 9; ++i) {
    part[i + 1] = corvaneLibrary().byName<CorvaneExport>(names[i]);
    ASSERT_NE(part[i + 1], nullptr) << names[i];
  }
  CorvaneExport getPartFn = part[9];

  std::string high(CORVANE_PART1_MAX_KEY, '\0');
  for (std::size_t i = 0; i < high.size(); ++i) high[i] = static_cast<char>(0x80 + i % 0x7F);
  // Empty, small, the longest legal key, bytes the offset wraps, and keys
  // that are refused for their length.
  const std::vector<std::string> keys = {"",
                                         "abc",
                                         std::string(16, '#'),
                                         std::string(CORVANE_PART1_MAX_KEY, 'k'),
                                         high,
                                         std::string(CORVANE_PART1_MAX_KEY + 1, 'k'),
                                         std::string(1000, 'k')};
  // Empty, short, the longest legal text (valid and not), a text whose
  // decoded bytes hold a zero, and texts refused for their length.
  const std::vector<std::string> texts = {"",
                                          "YWJj",
                                          base64Text(CORVANE_PART2_MAX_TEXT),
                                          std::string(CORVANE_PART2_MAX_TEXT, '!'),
                                          "YWIAY2Q=",
                                          base64Text(CORVANE_PART2_MAX_TEXT + 1),
                                          base64Text(4000)};
  char out[CORVANE_PART1_OUT_SIZE];

  std::vector<Call> calls = {
      {"Part1",
       [&] {
         for (const std::string& key : keys) {
           std::memset(out, 0, sizeof out);
           part[1](key.c_str(), out);
         }
       }},
      {"Part2",
       [&] {
         for (const std::string& text : texts) part[2](text.c_str(), out);
       }},
  };
  for (int i = 3; i <= 8; ++i) {
    const CorvaneExport fn = part[i];
    calls.push_back({names[i - 1], [fn, &out] {
                       fn(nullptr, out);
                       fn("ignored", out);
                     }});
  }
  calls.push_back({"getPart", [getPartFn, &out] {
                     getPartFn(nullptr, out);
                     getPartFn("ignored", out);
                   }});
  expectNoAllocations(calls);
}

#if defined(LUMEDRA_LIBRARY)
TEST(NoHeapAllocation, LumedraExports) {
  ASSERT_TRUE(lumedraLibrary().loaded()) << LUMEDRA_LIBRARY;
  const auto decrypt = lumedraLibrary().byName<LumedraDecrypt>("decrypt");
  const auto encrypt = lumedraLibrary().byName<LumedraEncrypt>("encrypt");
  ASSERT_NE(decrypt, nullptr);
  ASSERT_NE(encrypt, nullptr);
  char in[LUMEDRA_KEY_SIZE] = {};
  char out[LUMEDRA_KEY_SIZE + 1];
  char same[LUMEDRA_KEY_SIZE] = {};
  expectNoAllocations({
      // Its one size: a 16-byte block in, 16 bytes out; the same buffer as
      // both; and the null pointers it refuses.
      {"decrypt",
       [&] {
         decrypt(in, out);
         decrypt(same, same);
         decrypt(nullptr, out);
         decrypt(in, nullptr);
       }},
      {"encrypt", [&] { encrypt(); }},
  });
}
#endif

}  // namespace
