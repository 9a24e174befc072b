/*
 * Checks that IsReadableMemory, IsWritableMemory and IsExecutableMemory report the access rights
 * of a range without touching it. The ranges tested are heap, constant data, the function's own
 * code and a pair of pages whose second has no access. Ranges that straddle that boundary, a null
 * pointer, zero length and a length past the end of the address space must all be reported as not
 * accessible.
 */
#include "platform/host_memory.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include <cstdint>
#include <vector>

namespace {

// Assumed page size; the pair of pages is allocated and protected in these units.
constexpr std::size_t kPage = 4096;

// Two pages: the first readable and writable, the second no access at all.
class TwoPages {
 public:
  // The second page's protection is dropped, so a readable page ends exactly at a no-access one.
  TwoPages() {
#if defined(_WIN32)
    base_ = static_cast<std::byte*>(VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    VirtualProtect(base_ + kPage, kPage, PAGE_NOACCESS, &old);
#else
    base_ = static_cast<std::byte*>(mmap(nullptr, 2 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(base_ + kPage, kPage, PROT_NONE);
#endif
  }
  ~TwoPages() {
#if defined(_WIN32)
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    munmap(base_, 2 * kPage);
#endif
  }
  std::byte* Open() const { return base_; }
  std::byte* Closed() const { return base_ + kPage; }

 private:
  std::byte* base_ = nullptr;
};

// A constant array at namespace scope, which the test expects to be readable but not writable.
const char kConstantText[] = "read only";

TEST(HostMemory, TellsReadableWritableAndExecutableMemoryWithoutTouchingIt) {
  TwoPages pages;
  std::vector<std::byte> heap(100);
  EXPECT_TRUE(platform::IsReadableMemory(heap.data(), heap.size()));
  EXPECT_TRUE(platform::IsWritableMemory(heap.data(), heap.size()));
  EXPECT_TRUE(platform::IsReadableMemory(kConstantText, sizeof kConstantText));
  EXPECT_FALSE(platform::IsWritableMemory(kConstantText, sizeof kConstantText));
  EXPECT_TRUE(platform::IsExecutableMemory(reinterpret_cast<const void*>(&platform::IsExecutableMemory)));
  EXPECT_FALSE(platform::IsExecutableMemory(heap.data()));

  EXPECT_TRUE(platform::IsWritableMemory(pages.Open(), kPage));
  EXPECT_FALSE(platform::IsReadableMemory(pages.Closed(), 1));
  EXPECT_FALSE(platform::IsWritableMemory(pages.Closed(), 1));
  // A range that runs from open memory into the closed page.
  EXPECT_FALSE(platform::IsReadableMemory(pages.Open() + kPage - 8, 16));
  EXPECT_TRUE(platform::IsReadableMemory(pages.Open() + kPage - 8, 8));

  EXPECT_FALSE(platform::IsReadableMemory(nullptr, 4));
  EXPECT_FALSE(platform::IsReadableMemory(heap.data(), 0));
  // A size that overflows the pointer arithmetic is refused rather than wrapped around.
  EXPECT_FALSE(platform::IsReadableMemory(heap.data(), SIZE_MAX));  // past the end of the address space
}

}  // namespace
