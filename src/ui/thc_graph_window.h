// The THC voltage graph: a window on a thread of its own that plots the
// torch voltage the cycle appends to the graph's ring, opened from the
// status window and the THC options page.
#pragma once

namespace veltra::ui {

// The graph button's icon and the plot's cursor, drawn for the plugin.
inline constexpr int kGraphIconId = 1022;
inline constexpr int kGraphCursorId = 1006;
inline constexpr const char* kIconResourceType = "ICON";

// Opens the graph window, or restores and activates the open one.
void OpenThcGraphWindow();

// At shutdown: a quit message to the graph window, then waits in 200 ms
// steps until it is gone and its thread has ended.
void EndThcGraphWindowThread();

}  // namespace veltra::ui
