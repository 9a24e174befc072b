// The windows the cycle feeds by posting them the new-data message: the
// status window, the THC options page and the THC voltage graph. Each
// handle is null while its window does not exist; the window's own code
// sets it when it opens and clears it when it closes, on the window's own
// thread (the status window and the graph have threads of their own).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/messages.h"

namespace veltra::ui {

// New data for a window; always posted, never sent.
inline constexpr std::uint32_t kMsgNewData = platform::kMsgUser + 100;

struct CycleWindows {
  std::atomic<platform::Window> statusWindow{nullptr};
  // The status window shows the controller as online.
  std::atomic<bool> statusWindowShowsOnline{false};
  std::atomic<platform::Window> thcOptionsPage{nullptr};
  std::atomic<platform::Window> thcGraph{nullptr};

  CycleWindows() = default;
  // Copies take each handle as it is now.
  CycleWindows(const CycleWindows& other) { *this = other; }
  CycleWindows& operator=(const CycleWindows& other) {
    statusWindow = other.statusWindow.load();
    statusWindowShowsOnline = other.statusWindowShowsOnline.load();
    thcOptionsPage = other.thcOptionsPage.load();
    thcGraph = other.thcGraph.load();
    return *this;
  }
};

CycleWindows& Windows();

// True when the handle names a window that exists.
bool WindowExists(platform::Window window);

}  // namespace veltra::ui
