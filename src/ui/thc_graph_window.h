// The THC voltage graph: a window on a thread of its own that plots the
// torch voltage the cycle appends to the graph's ring, opened from the
// status window and the THC options page.
#pragma once

#include "ui/curve_control.h"
#include "ui/resource_types.h"

namespace veltra::ui {

// The graph button's icon, drawn for the plugin; the plot takes the cursor
// the curve editor shows over its curve (one resource for both).
inline constexpr int kGraphIconId = 1022;
inline constexpr int kGraphCursorId = kCurveLineCursorId;

// Opens the graph window, or restores and activates the open one.
void OpenThcGraphWindow();

// At shutdown: a quit message to the graph window, then waits in 200 ms
// steps until it is gone and its thread has ended.
void EndThcGraphWindowThread();

}  // namespace veltra::ui
