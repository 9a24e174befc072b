#include "ui/window_thread.h"

#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/owner_window.h"
#include "platform/window.h"
#include "ui/window_handles.h"

namespace veltra::ui {
namespace {

constexpr std::uint32_t kEndPollMs = 200;

}  // namespace

void WindowOnThread::OpenOrRaise(const std::atomic<platform::Window>& handle, Create create) {
  const platform::Window window = handle;
  if (WindowExists(window)) {
    if (platform::IsIconic(window)) platform::ShowWindow(window, platform::kSwRestore);
    platform::ActivateWindow(window);
    return;
  }
  // A thread still making its window is left to it; one whose window is
  // gone is ending and is waited for.
  if (starting_) return;
  if (thread_.joinable()) thread_.join();
  starting_ = true;
  thread_ = std::thread(
      [this, create](platform::Window owner) {
        const platform::Window made = create(owner);
        starting_ = false;
        if (!made) return;
        platform::RunDialogLoop(made);
        // Ended by a quit message with the window still there.
        if (platform::IsWindow(made)) platform::DestroyWindow(made);
      },
      platform::OwnerWindow());
}

void WindowOnThread::End(const std::atomic<platform::Window>& handle) {
  bool told = false;
  for (;;) {
    const platform::Window window = handle;
    const bool exists = WindowExists(window);
    if (!exists && !starting_) break;
    if (exists && !told) {
      platform::PostToWindow(window, platform::kMsgQuit);
      told = true;
    }
    platform::Sleep(kEndPollMs);
  }
  // Its window gone, the thread is ending.
  if (thread_.joinable()) thread_.join();
}

}  // namespace veltra::ui
