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
// Set by the command that starts the thread, cleared by the thread once its
// window exists (or could not be made): a command meanwhile leaves it be.
std::atomic<bool> threadStarting{false};

std::intptr_t Procedure(const Message& message) {
  switch (message.id) {
    case kMsgInitDialog:
      // Known before the window shows: a command that finds it shown
      // finds its handle too.
      Windows().statusWindow = message.window;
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
  threadStarting = false;
  if (!window) return;
  RunDialogLoop(window);
  // Ended by a quit message with the window still there.
  if (IsWindow(window)) DestroyWindow(window);
}

}  // namespace

void ShowStatusWindow() {
  const Window window = Windows().statusWindow;
  if (WindowExists(window)) {
    if (IsIconic(window)) ShowWindow(window, kSwRestore);
    ActivateWindow(window);
    return;
  }
  // A thread still making its window is left to it; one whose window is
  // gone is ending and is waited for.
  if (threadStarting) return;
  if (statusThread.joinable()) statusThread.join();
  threadStarting = true;
  statusThread = std::thread(StatusWindowThread, OwnerWindow());
}

void EndStatusWindowThread() {
  bool told = false;
  for (;;) {
    const Window window = Windows().statusWindow;
    const bool exists = WindowExists(window);
    if (!exists && !threadStarting) break;
    if (exists && !told) {
      PostToWindow(window, kMsgQuit);
      told = true;
    }
    Sleep(kEndPollMs);
  }
  // Its window gone, the thread is ending.
  if (statusThread.joinable()) statusThread.join();
}

}  // namespace veltra::ui
