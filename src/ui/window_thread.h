// A modeless window on a thread of its own that runs the window's loop
// until the window is gone: the status window and the THC voltage graph.
// The window's own code keeps its handle (set at initialisation, cleared
// when it is destroyed); this keeps the thread.
#pragma once

#include <atomic>
#include <thread>

#include "platform/messages.h"

namespace veltra::ui {

class WindowOnThread {
 public:
  using Create = platform::Window (*)(platform::Window owner);

  // Makes the window on a new thread, owned by the host's window, or
  // restores and activates the one that exists.
  void OpenOrRaise(const std::atomic<platform::Window>& handle, Create create);
  // A quit message to the window's loop, then waits in 200 ms steps until
  // the window is gone and its thread has ended.
  void End(const std::atomic<platform::Window>& handle);

 private:
  std::thread thread_;
  // Set by the command that starts the thread, cleared by the thread once
  // its window exists (or could not be made): a command meanwhile leaves
  // it be.
  std::atomic<bool> starting_{false};
};

}  // namespace veltra::ui
