// The window that owns every message box and modal dialog the plugin shows:
// the host's main window, once the plugin has found it. While an owned box
// is open the host's window is disabled (the user cannot start a second
// Reset inside the first) and the box stays in front of it.
#pragma once

#include "platform/messages.h"

namespace platform {

void SetOwnerWindow(Window window);
// Null until a window is set, and when the one set no longer exists.
Window OwnerWindow();

}  // namespace platform
