// The status window's command: the window runs on a thread of its own,
// owned by the host's main window, and is fed by the cycle's posts. Until
// its displays come, it is an empty window captioned "VELTRA status".
#pragma once

namespace veltra::ui {

// Opens the status window, or makes the open one the active window.
void ShowStatusWindow();

// At shutdown: a quit message to the status window, then waits in 200 ms
// steps until it is gone and its thread has ended.
void EndStatusWindowThread();

}  // namespace veltra::ui
