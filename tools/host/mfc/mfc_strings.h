// The host side of MFC's two string types, for the 32-bit stand-ins that
// play the real host: MFC 4.2's CString (served to the plugin by the
// stand-in MFC42.DLL, or linked into the program) and the ATL string of MFC 7
// and later with its string manager (the stand-in mfc140.dll, or linked in).
// The layouts are those of host/host_objects.h. Every buffer comes from a
// tracked allocator with guard bytes on both sides, so a test sees a write
// outside a string and a buffer freed by hands other than its allocator's.
//
// `string` is the address of a string object: the one pointer to its
// characters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host_objects.h"

extern "C" {
VELTRA_THISCALL_TYPES_BEGIN
// CString::operator=(const char*), exported by MFC42.DLL as ordinal 860.
const void* VELTRA_THISCALL StandInMfc42Assign(void* string, const char* text);
VELTRA_THISCALL_TYPES_END
void StandInMfc42Init(void* string);                        // the shared empty string
void StandInMfc42Copy(void* string, const void* source);    // shares the source's buffer
void StandInMfc42Release(void* string);

void StandInAtlInit(void* string);  // the manager's nil string
VELTRA_THISCALL_TYPES_BEGIN
const void* VELTRA_THISCALL StandInAtlAssign(void* string, const char* text);  // CStringT::operator=
VELTRA_THISCALL_TYPES_END
void StandInAtlCopy(void* string, const void* source);
void StandInAtlRelease(void* string);

// The allocator's account: buffers alive, and whether every guard is intact
// and nothing was freed that it did not allocate.
std::int32_t StandInLiveBuffers();
std::int32_t StandInBuffersSound();
}

namespace veltra::hoststub::mfc {

// One string type's functions, from the program itself or from a stand-in
// MFC module.
struct StringFunctions {
  void (*init)(void*) = nullptr;
  host::Mfc42AssignFn assign = nullptr;  // operator=(const char*) of either type
  void (*copy)(void*, const void*) = nullptr;
  void (*release)(void*) = nullptr;
  std::int32_t (*liveBuffers)() = nullptr;
  std::int32_t (*buffersSound)() = nullptr;
};

enum class StringKind { Mfc42, Atl };

// Linked into the program: MFC linked statically.
StringFunctions LinkedFunctions(StringKind kind);
// From the stand-in MFC module at that path (MFC42.dll, mfc140.dll), loaded
// into the process as the real host loads its MFC; false when it cannot be.
bool LoadModuleFunctions(StringKind kind, const char* path, StringFunctions& functions);

}  // namespace veltra::hoststub::mfc
