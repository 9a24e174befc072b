// What the driver needs of each backend beyond the window functions: the
// process's top-level windows, another thread's focus and capture, waiting
// until a window's thread has handled what was posted to it, and the
// pixels a window shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/driver.h"

namespace platform::driver::backend {

std::vector<Window> TopLevelWindows();
// The screen, held by one scenario at a time (null where there is nothing to
// share).
void* HoldScreen();
void ReleaseScreen(void* handle);
// A top-level window's caption, read without asking the window's thread.
std::string Caption(Window window);
Window ThreadFocus(Window anyWindowOfTheThread);
Window ThreadCapture(Window anyWindowOfTheThread);
// True once the window's thread has handled everything posted to it before
// the call (or the window is gone); false after the time-out.
bool Sync(Window window, std::uint32_t timeoutMs);
std::optional<Picture> Capture(Window window);
std::uint32_t ClassStyle(Window window);
void MovePointer(Point screen);
// The lparam of a key message for this key (repeat count and scan code).
std::intptr_t KeyParameter(std::uint32_t virtualKey, bool release);

}  // namespace platform::driver::backend
