// The stand-in MFC modules, loaded as the real host loads its MFC.

#include <windows.h>

#include "mfc_strings.h"

namespace veltra::hoststub::mfc {

// Looks up an export by name or ordinal and casts it to the function type the caller names. The
// result is null when the module has no such export.
template <typename Fn>
Fn Export(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

bool LoadModuleFunctions(StringKind kind, const char* path, StringFunctions& functions) {
  HMODULE module = LoadLibraryA(path);
  if (!module) return false;
  const bool mfc42 = kind == StringKind::Mfc42;
  functions.init = Export<void (*)(void*)>(module, mfc42 ? "StandInMfc42Init" : "StandInAtlInit");
  functions.assign = mfc42 ? Export<host::Mfc42AssignFn>(module, MAKEINTRESOURCEA(host::kMfc42AssignOrdinal))
                           : Export<host::Mfc42AssignFn>(module, "StandInAtlAssign");
  functions.copy = Export<void (*)(void*, const void*)>(module, mfc42 ? "StandInMfc42Copy" : "StandInAtlCopy");
  functions.release = Export<void (*)(void*)>(module, mfc42 ? "StandInMfc42Release" : "StandInAtlRelease");
  functions.liveBuffers = Export<std::int32_t (*)()>(module, "StandInLiveBuffers");
  functions.buffersSound = Export<std::int32_t (*)()>(module, "StandInBuffersSound");
  return functions.init && functions.assign && functions.copy && functions.release && functions.liveBuffers &&
         functions.buffersSound;
}

}  // namespace veltra::hoststub::mfc
