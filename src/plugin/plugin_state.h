// Plugin-wide state of the entry points and the lifecycle, created zeroed
// when the library loads.
#pragma once

#include <string>

namespace veltra::plugin {

struct PluginState {
  std::string profileName;
};

PluginState& State();

}  // namespace veltra::plugin
