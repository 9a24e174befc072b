// The plugin's entry points where its code is linked into the program (the
// tests and the fuzzing harnesses) instead of loaded as a library.
#pragma once

#include "plugin_exports.h"

namespace veltra::hoststub {

PluginExports LinkedPlugin();

}  // namespace veltra::hoststub
