// Dialog scenarios: the calling thread runs a modal dialog, as the host's
// main thread does, while a user thread drives it through the driver. Test
// dialogs end with OK (result 1) or Cancel (result 2) unless their procedure
// handles those commands itself; a user who leaves the dialog open gets it
// cancelled, so a failed scenario cannot hang the test.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/dialog.h"
#include "platform/driver.h"

namespace veltra::testing {

inline std::intptr_t RunWithUser(const platform::DialogTemplate& dialogTemplate, platform::DialogProcedure procedure,
                                 const std::function<void(platform::Window dialog)>& user,
                                 platform::Window owner = nullptr) {
  const platform::driver::ScreenHold screen;
  std::atomic<platform::Window> opened{nullptr};
  auto wrapped = [&, procedure](const platform::Message& message) -> std::intptr_t {
    if (message.id == platform::kMsgInitDialog) opened = message.window;
    const std::intptr_t handled = procedure ? procedure(message) : 0;
    if (!handled && message.id == platform::kMsgCommand) {
      const int id = platform::LowWord(message.wparam);
      if (id == platform::kIdOk || id == platform::kIdCancel) {
        platform::EndDialog(message.window, id);
        return 1;
      }
    }
    return handled;
  };
  std::thread userThread([&] {
    const platform::Window dialog = platform::driver::WaitForWindow(dialogTemplate.caption);
    if (dialog) user(dialog);
    const platform::Window left = opened.load();
    if (left && platform::IsWindow(left) && platform::IsWindowVisible(left)) {
      platform::PostToWindow(left, platform::kMsgCommand, platform::kIdCancel);
    }
  });
  const std::intptr_t result = platform::RunModalDialog(dialogTemplate, owner, wrapped);
  userThread.join();
  return result;
}

// The calling thread does what opens a window (an entry point, a menu
// command) and so runs that window's loop, as the host's main thread does,
// while a user thread waits for the window with that caption and drives it.
// A window the user leaves open is cancelled.
inline void WithUser(std::string_view caption, const std::function<void()>& open,
                     const std::function<void(platform::Window window)>& user) {
  const platform::driver::ScreenHold screen;
  std::thread userThread([&] {
    const platform::Window window = platform::driver::WaitForWindow(caption);
    if (!window) return;
    user(window);
    if (platform::IsWindow(window) && platform::IsWindowVisible(window)) {
      platform::PostToWindow(window, platform::kMsgCommand, platform::kIdCancel);
    }
  });
  open();
  userThread.join();
}

// The captions of the windows the action opens, each cancelled by the user
// as soon as it shows: for commands that open one dialog after the other,
// or none.
inline std::vector<std::string> CancelledWindows(const std::function<void()>& action) {
  const platform::driver::ScreenHold screen;
  std::set<platform::Window> seen;
  for (const platform::driver::OpenWindow& open : platform::driver::OpenWindows()) seen.insert(open.window);
  std::vector<std::string> captions;
  std::atomic<bool> done{false};
  std::thread userThread([&] {
    while (!done) {
      for (const platform::driver::OpenWindow& open : platform::driver::OpenWindows()) {
        if (!seen.insert(open.window).second) continue;
        captions.push_back(open.caption);
        platform::driver::Click(platform::driver::Control(open.window, platform::kIdCancel));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  action();
  done = true;
  userThread.join();
  return captions;
}

// Handles one command id with a function of the dialog; for procedures.
inline bool IsCommand(const platform::Message& message, int id, std::uint16_t code = platform::kBnClicked) {
  return message.id == platform::kMsgCommand && platform::LowWord(message.wparam) == id &&
         platform::HighWord(message.wparam) == code;
}

}  // namespace veltra::testing
