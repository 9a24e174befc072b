// The plugin's entry points as the host resolves them by name, from the
// plugin's one list of them.
#pragma once

#include "plugin/exports.h"

namespace veltra::hoststub {

struct PluginExports {
#define VELTRA_EXPORT_POINTER(result, name, parameters) result(VELTRA_CDECL* name) parameters = nullptr;
  VELTRA_PLUGIN_EXPORTS(VELTRA_EXPORT_POINTER)
#undef VELTRA_EXPORT_POINTER
};

// The entry points of the plugin linked into this program (the tests and
// the benchmarks link it; the stand-in's program loads it instead).
inline PluginExports LinkedPlugin() {
  PluginExports exports;
#define VELTRA_TAKE_EXPORT(result, name, parameters) exports.name = &::name;
  VELTRA_PLUGIN_EXPORTS(VELTRA_TAKE_EXPORT)
#undef VELTRA_TAKE_EXPORT
  return exports;
}

}  // namespace veltra::hoststub
