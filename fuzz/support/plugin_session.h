// One run of the plugin for a harness: a host stand-in with the plugin's
// code linked in, time that moves only when the harness moves it, the
// in-memory network with a controller on it, and every message box
// answered and counted. The plugin keeps its state process-wide; a session
// puts all of it back to what it is at load when it ends, so that each
// input runs from the same start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host_stand_in.h"
#include "memory_controller.h"
#include "platform/clock.h"
#include "platform/memory_sockets.h"
#include "platform/message_box.h"

namespace veltra::fuzz {

class PluginSession {
 public:
  // The plugin is not started yet; the host's fields may be prepared.
  PluginSession();
  // Stops the plugin if it runs and forgets everything it kept.
  ~PluginSession();
  PluginSession(const PluginSession&) = delete;
  PluginSession& operator=(const PluginSession&) = delete;

  // A folder of this process's own, on a memory file system where there is
  // one, for the profile. (The plugin's diagnostic files go to the current
  // folder: fuzz/run-fuzz.sh runs the harnesses in a folder of their own.)
  static const std::string& Folder();
  // The profile of the sessions that keep one: Folder()/profile.xml.
  static std::string ProfilePath();

  // The host's start-up order, and the controller's address as the one to
  // connect to. Without a profile (an empty name) the plugin runs on its
  // defaults and saves nothing, which spares the harnesses that do not test
  // the profile its reading and writing.
  void Start(const std::string& profile = "");
  void Stop();
  bool Started() const { return started_; }
  // The host's Reset button out of e-stop; true when the plugin is online.
  bool ResetOnline();
  // What a harness checks of the channels after each step: every command
  // frame the plugin sent since passed the controller's parser, and the
  // bulk channel, once drained, carried whole motion records only. The
  // fault found, if any; the frames taken are forgotten.
  std::optional<std::string> ChannelFault();

  // The answer to the firmware question (and any other Yes/No box).
  platform::MessageBoxAnswer yesNoAnswer = platform::MessageBoxAnswer::No;
  const std::vector<std::string>& Boxes() const { return boxes_; }

  platform::ManualClock clock;
  platform::MemoryNetwork network;
  MemoryController controller{network};
  hoststub::HostStandIn host;

 private:
  std::vector<std::string> boxes_;
  bool started_ = false;
};

// The plugin's process-wide state as it is when the library loads.
void ForgetPluginState();

}  // namespace veltra::fuzz
