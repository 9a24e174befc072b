// The pages' state and protection, region by region, from VirtualQuery.

#include "platform/host_memory.h"

#include <windows.h>

#include <cstdint>

namespace platform {
namespace {

constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                            PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
constexpr DWORD kWritable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
constexpr DWORD kExecutable = PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

// Walks the address range region by region with VirtualQuery. Every region it touches must be
// committed, neither guard nor no-access, and carry at least one of the wanted protection bits.
bool Allows(const void* address, std::size_t size, DWORD wanted) {
  auto at = reinterpret_cast<std::uintptr_t>(address);
  // A null address or a zero size fails. So does a range whose last byte would wrap past the top
  // of the address space.
  if (at == 0 || size == 0 || size - 1 > UINTPTR_MAX - at) return false;
  const std::uintptr_t last = at + (size - 1);
  for (;;) {
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(reinterpret_cast<const void*>(at), &region, sizeof region) != sizeof region) return false;
    if (region.State != MEM_COMMIT || (region.Protect & (PAGE_GUARD | PAGE_NOACCESS)) != 0 ||
        (region.Protect & wanted) == 0) {
      return false;
    }
    const std::uintptr_t regionLast = reinterpret_cast<std::uintptr_t>(region.BaseAddress) + (region.RegionSize - 1);
    // Checking 0x1000 for 0x3000 bytes gives a last byte of 0x3FFF. A region from 0x1000 of size
    // 0x2000 ends at 0x2FFF, so the walk resumes at 0x3000 and continues until a region reaches
    // 0x3FFF.
    if (regionLast >= last) return true;
    at = regionLast + 1;
  }
}

}  // namespace

bool IsReadableMemory(const void* address, std::size_t size) { return Allows(address, size, kReadable); }
bool IsWritableMemory(const void* address, std::size_t size) { return Allows(address, size, kWritable); }
// Only the single byte at the address is checked.
bool IsExecutableMemory(const void* address) { return Allows(address, 1, kExecutable); }

}  // namespace platform
