// The user in front of the firmware update dialog, on a thread of their own
// while the test's thread runs the dialog's modal loop (the reset sequence
// runs it, or a test itself): they wait for the dialog, read it while the
// update goes on, and press OK as soon as it is enabled. A user who cannot
// press OK leaves the dialog to the test's time-out.
//
// What they do during the upload they do while the upload holds still: the
// dialog's thread, at the next pause between two chunks, dispatches the
// thread's messages (the user's among them) and nothing else until the user
// is done. However busy the machine, the upload cannot end while they look.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "loopback.h"
#include "platform/controls.h"
#include "platform/driver.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "ui/firmware_update_dialog.h"

namespace veltra::testing {

class FirmwareDialogUser {
 public:
  struct Seen {
    bool opened = false;
    // Each text of the progress line, in the order they were read (a text
    // shown only between two looks is missed).
    std::vector<std::string> progressLines;
    // The OK button was disabled at every look while the upload showed.
    bool okDisabledWhileUploading = true;
    int uploadLooks = 0;
    // What the dialog showed once OK was enabled.
    std::string headline;
    std::string progressLine;
    int barPosition = -1;
  };

  // `duringUpload`, when given, runs once with the dialog when the progress
  // line first shows at least that percent of the upload, with the upload
  // held still. Made on the thread that runs the dialog.
  explicit FirmwareDialogUser(std::function<void(platform::Window dialog)> duringUpload = nullptr,
                              int atPercent = 0)
      : duringUpload_(std::move(duringUpload)), atPercent_(atPercent), thread_([this] { Play(); }) {}
  ~FirmwareDialogUser() {
    if (thread_.joinable()) thread_.join();
    platform::DestroyWindow(holder_);
  }
  FirmwareDialogUser(const FirmwareDialogUser&) = delete;
  FirmwareDialogUser& operator=(const FirmwareDialogUser&) = delete;

  // Once the dialog has ended (or never opened).
  const Seen& Result() {
    if (thread_.joinable()) thread_.join();
    return seen_;
  }

  static constexpr std::uint32_t kLongestUpdateMs = 90000;

 private:
  void Play() {
    namespace control = ui::firmware_update_control;
    const platform::Window dialog = platform::driver::WaitForWindow(ui::FirmwareUpdateDialog::kCaption);
    if (!dialog) return;
    seen_.opened = true;
    const platform::Window ok = platform::driver::Control(dialog, control::kOk);
    const platform::Window line = platform::driver::Control(dialog, control::kProgressLine);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongestUpdateMs);
    for (;;) {
      // Enabled first: the progress line holds its last text before OK is
      // enabled, so an upload line read after a disabled OK was one shown
      // while OK was disabled.
      const bool enabled = platform::driver::IsEnabled(ok);
      const std::string text = platform::driver::ControlText(line);
      if (seen_.progressLines.empty() || seen_.progressLines.back() != text) seen_.progressLines.push_back(text);
      int percent = -1;
      if (std::sscanf(text.c_str(), "Uploading %d %%", &percent) == 1) {
        ++seen_.uploadLooks;
        if (enabled) seen_.okDisabledWhileUploading = false;
        if (duringUpload_ && percent >= atPercent_) {
          HoldUpload(deadline);
          std::exchange(duringUpload_, nullptr)(dialog);
          released_ = true;
        }
      }
      if (enabled || std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    seen_.headline = platform::driver::ControlText(platform::driver::Control(dialog, control::kHeadline));
    seen_.progressLine = platform::driver::ControlText(line);
    seen_.barPosition = static_cast<int>(
        platform::SendToWindow(platform::driver::Control(dialog, control::kProgressBar), platform::kPbmGetPos));
    platform::driver::Click(ok);
    platform::driver::WaitUntilClosed(dialog);
  }

  // Returns once the dialog's thread holds the upload.
  void HoldUpload(std::chrono::steady_clock::time_point deadline) {
    platform::PostToWindow(holder_, kHoldUpload);
    while (!held_ && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  static constexpr std::uint32_t kHoldUpload = platform::kMsgUser + 200;

  const platform::driver::ScreenHold screen_;
  std::function<void(platform::Window dialog)> duringUpload_;
  int atPercent_;
  Seen seen_;
  std::atomic<bool> held_{false};
  std::atomic<bool> released_{false};
  // On the dialog's thread: the hold, between two chunks of the upload.
  const platform::Window holder_ = platform::MakeWindow([this](const platform::Message& message) -> std::intptr_t {
    if (message.id != kHoldUpload) return 0;
    held_ = true;
    PumpUntil([this] { return released_.load(); }, kLongestUpdateMs);
    return 0;
  });
  std::thread thread_;
};

}  // namespace veltra::testing
