// A writable page followed by a page that must not be touched, for the
// tests where it matters which bytes a call reads or writes.
#ifndef TESTS_SUPPORT_FENCED_PAGE_H
#define TESTS_SUPPORT_FENCED_PAGE_H

#include <cstddef>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

// A writable page followed by a page that must not be touched. Data placed
// so that it ends at the fence shows that a routine reads or writes no byte
// beyond it: such an access stops the program.
class FencedPage {
 public:
  FencedPage() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    size_ = info.dwPageSize;
    base_ = static_cast<char*>(VirtualAlloc(nullptr, 2 * size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD previous = 0;
    if (base_ != nullptr && !VirtualProtect(base_ + size_, size_, PAGE_NOACCESS, &previous)) release();
#else
    size_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* pages = mmap(nullptr, 2 * size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = pages == MAP_FAILED ? nullptr : static_cast<char*>(pages);
    if (base_ != nullptr && mprotect(base_ + size_, size_, PROT_NONE) != 0) release();
#endif
  }
  ~FencedPage() { release(); }
  FencedPage(const FencedPage&) = delete;
  FencedPage& operator=(const FencedPage&) = delete;

  bool ready() const { return base_ != nullptr; }
  // The first byte that must not be touched.
  char* fence() { return base_ + size_; }
  // Copies bytes (zero bytes included) so that they end at the fence.
  char* place(const std::string& bytes) {
    char* start = fence() - bytes.size();
    std::memcpy(start, bytes.data(), bytes.size());
    return start;
  }
  unsigned char* placeBytes(const std::string& bytes) { return reinterpret_cast<unsigned char*>(place(bytes)); }

 private:
  void release() {
    if (base_ == nullptr) return;
#if defined(_WIN32)
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    munmap(base_, 2 * size_);
#endif
    base_ = nullptr;
  }

  std::size_t size_ = 0;
  char* base_ = nullptr;
};

#endif  // TESTS_SUPPORT_FENCED_PAGE_H
