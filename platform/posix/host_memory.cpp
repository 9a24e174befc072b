// The mappings' permissions from /proc/self/maps, Linux's counterpart of
// VirtualQuery.

#include "platform/host_memory.h"

#include <cstdint>
#include <cstdio>

namespace platform {
namespace {

// permission: 0 read, 1 write, 2 execute (the columns of "rwxp").
bool Allows(const void* address, std::size_t size, int permission) {
  auto at = reinterpret_cast<std::uintptr_t>(address);
  if (at == 0 || size == 0 || size - 1 > UINTPTR_MAX - at) return false;
  const std::uintptr_t last = at + (size - 1);
  std::FILE* maps = std::fopen("/proc/self/maps", "r");
  if (!maps) return false;
  bool allowed = false;
  unsigned long start = 0;
  unsigned long end = 0;
  char permissions[5] = {};
  // The mappings come in ascending order; the range must be covered without a gap.
  while (std::fscanf(maps, "%lx-%lx %4s%*[^\n]", &start, &end, permissions) == 3) {
    if (end <= at) continue;
    if (start > at || permissions[permission] == '-') break;
    if (end - 1 >= last) {
      allowed = true;
      break;
    }
    at = end;
  }
  std::fclose(maps);
  return allowed;
}

}  // namespace

bool IsReadableMemory(const void* address, std::size_t size) { return Allows(address, size, 0); }
bool IsWritableMemory(const void* address, std::size_t size) { return Allows(address, size, 1); }
bool IsExecutableMemory(const void* address) { return Allows(address, 1, 2); }

}  // namespace platform
