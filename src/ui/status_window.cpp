#include "ui/status_window.h"

#include <array>
#include <atomic>
#include <thread>

#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/owner_window.h"
#include "ui/window_handles.h"

namespace veltra::ui {
namespace {

using namespace platform;

constexpr std::uint32_t kEndPollMs = 200;

// Template 1001, a popup with a caption, the system menu and the minimise
// box; the caption is set when it opens.
constexpr DialogTemplate kTemplate{{0, 0, 270, 190},
                                   kWsPopup | kWsCaption | kWsSysMenu | kWsMinimizeBox | kWsVisible | kDsSetFont |
                                       kDs3dLook,
                                   0,
                                   "",
                                   8,
                                   "MS Sans Serif",
                                   {}};

std::thread statusThread;
// From the command that starts the thread until the thread ends.
std::atomic<bool> threadRunning{false};

std::intptr_t Procedure(const Message& message) {
  switch (message.id) {
    case kMsgInitDialog:
      SetText(message.window, "VELTRA status");
      return 1;
    case kMsgCommand:
      // Escape or the close box.
      if (LowWord(message.wparam) != kIdCancel) return 0;
      DestroyWindow(message.window);
      return 1;
    case kMsgDestroy: {
      Window closing = message.window;
      Windows().statusWindow.compare_exchange_strong(closing, nullptr);
      return 0;
    }
    default:
      return 0;
  }
}

void StatusWindowThread(Window owner) {
  const Window window = CreateModelessDialog(kTemplate, owner, Procedure);
  if (window) {
    Windows().statusWindow = window;
    RunDialogLoop(window);
    // Ended by a quit message with the window still there.
    if (IsWindow(window)) DestroyWindow(window);
  }
  threadRunning = false;
}

}  // namespace

void ShowStatusWindow() {
  const Window window = Windows().statusWindow;
  if (WindowExists(window)) {
    if (IsIconic(window)) ShowWindow(window, kSwRestore);
    ActivateWindow(window);
    return;
  }
  // A thread that is still making its window, or ending, is left to it.
  if (threadRunning) return;
  if (statusThread.joinable()) statusThread.join();
  threadRunning = true;
  statusThread = std::thread(StatusWindowThread, OwnerWindow());
}

void EndStatusWindowThread() {
  bool told = false;
  for (;;) {
    const Window window = Windows().statusWindow;
    const bool exists = WindowExists(window);
    if (!exists && !threadRunning) break;
    if (exists && !told) {
      PostToWindow(window, kMsgQuit);
      told = true;
    }
    Sleep(kEndPollMs);
  }
  if (statusThread.joinable()) statusThread.join();
}

}  // namespace veltra::ui
