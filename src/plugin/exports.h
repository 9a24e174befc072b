// The 21 functions the host calls, each listed once (result, name,
// parameters): C linkage, arguments on the stack, the caller removing them.
// From this list come the declarations that the definitions in exports.cpp
// must match, the host stand-in's table of the plugin's entry points, and,
// when the build is configured, exports.def (the DLL's names and ordinals,
// 1 to 21 in alphabetical order) and exports.map (the shared library's),
// against which the tests and tests/windows/check-dll.sh check the built
// library.
#pragma once

#include <cstdint>

#include "host/host_callbacks.h"

// X(result, name, parameters), one a line and in alphabetical order: the
// build reads the names from these lines.
#define VELTRA_PLUGIN_EXPORTS(X)                                                         \
  X(void, Config, ())                                                                    \
  X(void, DoDwell, (double time))                                                        \
  X(void, Home, (std::int16_t axis))                                                     \
  X(std::int32_t, InitControl, (void* engine, void* setup, void* planner, void* view))   \
  X(void, JogOff, (std::int16_t axis))                                                   \
  X(void, JogOn, (std::int16_t axis, std::int16_t direction, double speed))              \
  X(void, Notify, (std::int32_t event))                                                  \
  X(void, PostInitControl, ())                                                           \
  X(void, Probe, ())                                                                     \
  X(void, Purge, (std::int16_t flags))                                                   \
  X(void, Reset, ())                                                                     \
  X(void, SetCode, (veltra::host::CodeFn function))                                      \
  X(void, SetDoButton, (veltra::host::DoButtonFn function))                              \
  X(void, SetGetDRO, (veltra::host::GetDroFn function))                                  \
  X(void, SetGetLED, (veltra::host::GetLedFn function))                                  \
  X(void, SetGetMenuRange, (veltra::host::GetMenuRangeFn function))                      \
  X(const char*, SetProName, (const char* name))                                         \
  X(void, SetSetDRO, (veltra::host::SetDroFn function))                                  \
  X(void, SetSetLED, (veltra::host::SetLedFn function))                                  \
  X(void, StopPlug, ())                                                                  \
  X(void, Update, ())

#if defined(_WIN32)
#define VELTRA_EXPORT __declspec(dllexport)
#else
#define VELTRA_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
#define VELTRA_DECLARE_EXPORT(result, name, parameters) VELTRA_EXPORT result VELTRA_CDECL name parameters;
VELTRA_PLUGIN_EXPORTS(VELTRA_DECLARE_EXPORT)
#undef VELTRA_DECLARE_EXPORT
}

namespace veltra::plugin {

#define VELTRA_COUNT_EXPORT(result, name, parameters) +1
inline constexpr int kExportCount = 0 VELTRA_PLUGIN_EXPORTS(VELTRA_COUNT_EXPORT);
#undef VELTRA_COUNT_EXPORT
static_assert(kExportCount == 21, "the host calls exactly 21 functions");

}  // namespace veltra::plugin
