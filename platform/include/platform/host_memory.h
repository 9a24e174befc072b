// Whether memory someone else owns (the host's objects) may be read, written
// or run over its whole length, asked of the system without touching it: a
// check that could fault on a wild pointer would defeat its purpose.
#pragma once

#include <cstddef>

namespace platform {

bool IsReadableMemory(const void* address, std::size_t size);
bool IsWritableMemory(const void* address, std::size_t size);
bool IsExecutableMemory(const void* address);

}  // namespace platform
