/*
 * Implements host-side string buffers for both MFC string layouts on top of a tracked allocator.
 * Allocate surrounds every buffer with guard bytes and records it in a map. Free refuses any block
 * it does not know or whose guards were overwritten, and flags it instead. MFC 4.2 strings point
 * just past a header of refs, length and alloc, and a static empty string has refs -1. ATL headers
 * also carry a manager whose function table serves allocate, free, reallocate, nil string and
 * clone. The exported init, assign, copy and release functions work on string objects, and the two
 * account functions let tests check for leaks and damage.
 */
#include "mfc_strings.h"

#include <cstring>
#include <map>
#include <mutex>

namespace {

namespace host = veltra::host;

// --- the tracked allocator ---------------------------------------------------

constexpr std::size_t kGuard = 16;
// Fills both guards; any other value found there means a write went outside the buffer.
constexpr std::byte kGuardByte{0xA5};

// One allocator is shared by the strings of both kinds, and the mutex is held on every access to
// live and strayFree.
struct Allocator {
  std::mutex mutex;
  std::map<std::byte*, std::size_t> live;  // by the address handed out
  // Set when any free is refused and never cleared, so StandInBuffersSound returns 0 from then on.
  bool strayFree = false;
};

Allocator& TheAllocator() {
  static Allocator allocator;
  return allocator;
}

// Checks the kGuard bytes just before the block and the kGuard bytes just after its size bytes.
// Here block is the address handed out, not the raw allocation.
bool GuardsIntact(const std::byte* block, std::size_t size) {
  for (std::size_t i = 0; i < kGuard; ++i) {
    if (block[-1 - static_cast<std::ptrdiff_t>(i)] != kGuardByte || block[size + i] != kGuardByte) return false;
  }
  return true;
}

std::byte* Allocate(std::size_t size) {
  // Layout is 16 guard bytes, then size usable bytes, then 16 guard bytes. For example, size 70
  // allocates 102 bytes and returns raw + 16.
  auto* raw = new std::byte[size + 2 * kGuard];
  std::memset(raw, static_cast<int>(kGuardByte), size + 2 * kGuard);
  Allocator& allocator = TheAllocator();
  std::lock_guard lock(allocator.mutex);
  allocator.live[raw + kGuard] = size;
  return raw + kGuard;
}

void Free(std::byte* block) {
  Allocator& allocator = TheAllocator();
  std::lock_guard lock(allocator.mutex);
  auto found = allocator.live.find(block);
  // A block that is not in the map, or whose guard is damaged, is only flagged and left allocated.
  // A second free of the same block, or a foreign pointer, therefore never reaches delete[], and a
  // damaged block still counts as live.
  if (found == allocator.live.end() || !GuardsIntact(block, found->second)) {
    allocator.strayFree = true;
    return;
  }
  allocator.live.erase(found);
  delete[] (block - kGuard);
}

// Reads through memcpy, so header fields need no alignment and no type punning.
std::int32_t ReadI32(const std::byte* at) {
  std::int32_t value = 0;
  std::memcpy(&value, at, sizeof value);
  return value;
}
void WriteI32(std::byte* at, std::int32_t value) { std::memcpy(at, &value, sizeof value); }

// A string object is a single pointer to its characters; this copies that pointer out of the
// object's bytes.
std::byte* Characters(const void* string) {
  std::byte* characters = nullptr;
  std::memcpy(&characters, string, sizeof characters);
  return characters;
}
void SetCharacters(void* string, std::byte* characters) { std::memcpy(string, &characters, sizeof characters); }

// Room for more characters than asked, as MFC's fixed-size allocators give
// (64, 128, 256 or 512 characters), so that most later texts fit in place.
std::int32_t Rounded(std::size_t length) {
  // For example, length 70 gives 128 and length 600 gives 600: above 512 the exact length is used.
  for (const std::size_t block : {64u, 128u, 256u, 512u}) {
    if (length <= block) return static_cast<std::int32_t>(block);
  }
  return static_cast<std::int32_t>(length);
}

// --- MFC 4.2 -------------------------------------------------------------------

std::byte* Mfc42Header(const void* string) { return Characters(string) - host::kMfc42HeaderSize; }

// The shared empty MFC 4.2 string. It is a zeroed header plus room for the terminator, and refs -1
// marks it static so that copy does not count it and release does not free it.
struct Mfc42Empty {
  alignas(4) std::byte bytes[host::kMfc42HeaderSize + 4] = {};
  Mfc42Empty() { WriteI32(bytes + host::kMfc42RefsOffset, -1); }
  std::byte* Characters() { return bytes + host::kMfc42HeaderSize; }
};
Mfc42Empty mfc42Empty;

// Gives string a fresh buffer with refs 1 and the given length. Alloc is rounded up, and one more
// byte holds the terminator. The caller writes the characters.
void Mfc42AllocBuffer(void* string, std::size_t length) {
  const std::int32_t alloc = Rounded(length);
  std::byte* header = Allocate(host::kMfc42HeaderSize + static_cast<std::size_t>(alloc) + 1);
  WriteI32(header + host::kMfc42RefsOffset, 1);
  WriteI32(header + host::kMfc42LengthOffset, static_cast<std::int32_t>(length));
  WriteI32(header + host::kMfc42AllocOffset, alloc);
  SetCharacters(string, header + host::kMfc42HeaderSize);
}

// --- the ATL string and its manager -----------------------------------------

VELTRA_THISCALL_TYPES_BEGIN
void* VELTRA_THISCALL AtlAllocate(void* manager, int chars, int charSize);
void VELTRA_THISCALL AtlFree(void* manager, void* data);
void* VELTRA_THISCALL AtlReallocate(void* manager, void* data, int chars, int charSize);
void* VELTRA_THISCALL AtlGetNilString(void* manager);
void* VELTRA_THISCALL AtlClone(void* manager);
VELTRA_THISCALL_TYPES_END

struct AtlManager {
  // The first and only member is the function table the ATL string calls through, so the address
  // of atlManager can be stored in each header as its manager.
  const void* const* table;
};
// The entries must stay in this order (allocate, free, reallocate, nil string, clone), because the
// string code calls them by slot.
const void* const kAtlTable[] = {reinterpret_cast<const void*>(&AtlAllocate), reinterpret_cast<const void*>(&AtlFree),
                                 reinterpret_cast<const void*>(&AtlReallocate),
                                 reinterpret_cast<const void*>(&AtlGetNilString),
                                 reinterpret_cast<const void*>(&AtlClone)};
AtlManager atlManager{kAtlTable};

// The manager's nil string. It holds this manager and refs 2, and the zero-initialised bytes give
// it length 0 and a terminating zero.
struct AtlNil {
  alignas(void*) std::byte bytes[host::kAtlHeaderSize + 4] = {};
  AtlNil() {
    void* manager = &atlManager;
    std::memcpy(bytes + host::kAtlManagerOffset, &manager, sizeof manager);
    WriteI32(bytes + host::kAtlRefsOffset, 2);  // never freed: every holder adds one
  }
};
AtlNil atlNil;

std::byte* AtlHeader(const void* string) { return Characters(string) - host::kAtlHeaderSize; }

VELTRA_THISCALL_TYPES_BEGIN
void* VELTRA_THISCALL AtlAllocate(void* manager, int chars, int charSize) {
  // Allocates a header plus (alloc + 1) characters of charSize bytes; 10 one-byte characters give
  // alloc 64 and 65 character bytes. The buffer starts empty with refs 1, and the header is
  // returned rather than the characters.
  const std::int32_t alloc = Rounded(static_cast<std::size_t>(chars));
  std::byte* data = Allocate(host::kAtlHeaderSize + static_cast<std::size_t>((alloc + 1) * charSize));
  std::memcpy(data + host::kAtlManagerOffset, &manager, sizeof manager);
  WriteI32(data + host::kAtlLengthOffset, 0);
  WriteI32(data + host::kAtlAllocOffset, alloc);
  WriteI32(data + host::kAtlRefsOffset, 1);
  data[host::kAtlHeaderSize] = std::byte{0};
  return data;
}

void VELTRA_THISCALL AtlFree(void*, void* data) { Free(static_cast<std::byte*>(data)); }

// Always moves to a fresh buffer. It copies the old length plus the terminator from the old
// buffer, then frees the old one.
void* VELTRA_THISCALL AtlReallocate(void* manager, void* data, int chars, int charSize) {
  auto* old = static_cast<std::byte*>(data);
  auto* fresh = static_cast<std::byte*>(AtlAllocate(manager, chars, charSize));
  const std::int32_t length = ReadI32(old + host::kAtlLengthOffset);
  std::memcpy(fresh + host::kAtlHeaderSize, old + host::kAtlHeaderSize, static_cast<std::size_t>(length + 1));
  WriteI32(fresh + host::kAtlLengthOffset, length);
  Free(old);
  return fresh;
}

void* VELTRA_THISCALL AtlGetNilString(void*) {
  // Each call counts one more holder of the nil string.
  WriteI32(atlNil.bytes + host::kAtlRefsOffset, ReadI32(atlNil.bytes + host::kAtlRefsOffset) + 1);
  return atlNil.bytes;
}

// There is only one manager, so a clone is the manager itself.
void* VELTRA_THISCALL AtlClone(void* manager) { return manager; }
VELTRA_THISCALL_TYPES_END

void AtlReleaseData(std::byte* header) {
  // Drops one reference and frees the header's buffer once the count reaches zero or below.
  const std::int32_t refs = ReadI32(header + host::kAtlRefsOffset) - 1;
  WriteI32(header + host::kAtlRefsOffset, refs);
  if (refs <= 0) AtlFree(&atlManager, header);
}

}  // namespace

extern "C" {

VELTRA_THISCALL_TYPES_BEGIN
const void* VELTRA_THISCALL StandInMfc42Assign(void* string, const char* text) {
  const std::size_t length = std::strlen(text);
  std::byte* header = Mfc42Header(string);
  // Writes in place only when this string alone holds a buffer large enough for the text;
  // otherwise the buffer is released and replaced by a fresh one of the rounded size. The empty
  // string has refs -1 and alloc 0, so any non-empty text sends it to a fresh buffer.
  if (ReadI32(header + host::kMfc42RefsOffset) > 1 ||
      length > static_cast<std::size_t>(ReadI32(header + host::kMfc42AllocOffset))) {
    StandInMfc42Release(string);
    Mfc42AllocBuffer(string, length);
    header = Mfc42Header(string);
  }
  std::memcpy(Characters(string), text, length + 1);
  WriteI32(header + host::kMfc42LengthOffset, static_cast<std::int32_t>(length));
  return string;
}

const void* VELTRA_THISCALL StandInAtlAssign(void* string, const char* text) {
  const std::size_t length = std::strlen(text);
  std::byte* header = AtlHeader(string);
  const std::int32_t refs = ReadI32(header + host::kAtlRefsOffset);
  // A shared buffer is never written. Instead a fresh buffer is allocated and this string's
  // reference is dropped. The nil string, with refs of at least 2, always takes this path. A sole
  // owner grows through reallocate.
  if (refs > 1) {
    auto* fresh = static_cast<std::byte*>(AtlAllocate(&atlManager, static_cast<int>(length), 1));
    AtlReleaseData(header);
    header = fresh;
  } else if (length > static_cast<std::size_t>(ReadI32(header + host::kAtlAllocOffset))) {
    header = static_cast<std::byte*>(AtlReallocate(&atlManager, header, static_cast<int>(length), 1));
  }
  std::memcpy(header + host::kAtlHeaderSize, text, length + 1);
  WriteI32(header + host::kAtlLengthOffset, static_cast<std::int32_t>(length));
  // Points the string at the characters of what may now be a new buffer.
  SetCharacters(string, header + host::kAtlHeaderSize);
  return string;
}
VELTRA_THISCALL_TYPES_END

void StandInMfc42Init(void* string) { SetCharacters(string, mfc42Empty.Characters()); }

// Shares the source's buffer by adding a reference. The empty string, with refs -1, is shared
// without counting.
void StandInMfc42Copy(void* string, const void* source) {
  std::byte* header = Mfc42Header(source);
  if (ReadI32(header + host::kMfc42RefsOffset) > 0) {
    WriteI32(header + host::kMfc42RefsOffset, ReadI32(header + host::kMfc42RefsOffset) + 1);
  }
  SetCharacters(string, Characters(source));
}

void StandInMfc42Release(void* string) {
  std::byte* header = Mfc42Header(string);
  // The static empty string is never counted or freed, and after release the string always points
  // at it.
  if (Characters(string) != mfc42Empty.Characters()) {
    const std::int32_t refs = ReadI32(header + host::kMfc42RefsOffset) - 1;
    WriteI32(header + host::kMfc42RefsOffset, refs);
    if (refs <= 0) Free(header);
  }
  StandInMfc42Init(string);
}

void StandInAtlInit(void* string) {
  // Takes a reference on the nil string and points the string at its characters.
  SetCharacters(string, static_cast<std::byte*>(AtlGetNilString(&atlManager)) + host::kAtlHeaderSize);
}

// Unlike MFC 4.2, every ATL buffer is counted, the nil string included.
void StandInAtlCopy(void* string, const void* source) {
  std::byte* header = AtlHeader(source);
  WriteI32(header + host::kAtlRefsOffset, ReadI32(header + host::kAtlRefsOffset) + 1);
  SetCharacters(string, Characters(source));
}

void StandInAtlRelease(void* string) {
  AtlReleaseData(AtlHeader(string));
  StandInAtlInit(string);
}

// Counts the buffers still allocated, including any whose free was refused.
std::int32_t StandInLiveBuffers() {
  Allocator& allocator = TheAllocator();
  std::lock_guard lock(allocator.mutex);
  return static_cast<std::int32_t>(allocator.live.size());
}

// Returns 1 only when no free was refused and every live buffer's guards are intact.
std::int32_t StandInBuffersSound() {
  Allocator& allocator = TheAllocator();
  std::lock_guard lock(allocator.mutex);
  if (allocator.strayFree) return 0;
  for (const auto& [block, size] : allocator.live) {
    if (!GuardsIntact(block, size)) return 0;
  }
  return 1;
}

}  // extern "C"

namespace veltra::hoststub::mfc {

StringFunctions LinkedFunctions(StringKind kind) {
  if (kind == StringKind::Mfc42) {
    return {&StandInMfc42Init, &StandInMfc42Assign, &StandInMfc42Copy, &StandInMfc42Release, &StandInLiveBuffers,
            &StandInBuffersSound};
  }
  return {&StandInAtlInit, &StandInAtlAssign, &StandInAtlCopy, &StandInAtlRelease, &StandInLiveBuffers,
          &StandInBuffersSound};
}

}  // namespace veltra::hoststub::mfc
