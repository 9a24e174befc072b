// The network setup dialog: how the plugin finds the controller, by a fixed
// IPv4 address or by its alias name. The three connection settings it edits
// live beside the configuration dialog (settings/process_settings.h).
#pragma once

namespace veltra::ui {

// Runs the dialog modally, owned by the host's main window; true when it
// ended with OK.
bool RunNetworkSetupDialog();

}  // namespace veltra::ui
