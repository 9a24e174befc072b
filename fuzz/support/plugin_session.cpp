#include "plugin_session.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "config/config_record.h"
#include "cycle/cycle.h"
#include "cycle/motion.h"
#include "cycle/motion_commands.h"
#include "cycle/special_inputs.h"
#include "cycle/status_rules.h"
#include "cycle/straight_move_planner.h"
#include "cycle/thc.h"
#include "link/controller_socket.h"
#include "link/host_address.h"
#include "link/wire.h"
#include "plugin_exports.h"
#include "ops/events.h"
#include "ops/home.h"
#include "ops/jog.h"
#include "ops/probe.h"
#include "platform/messages.h"
#include "platform/timers.h"
#include "host/host_blocks.h"
#include "host/host_callbacks.h"
#include "plugin/plugin_state.h"
#include "plugin/update.h"
#include "settings/process_settings.h"
#include "settings/profile_store.h"
#include "ui/config_dialog.h"
#include "ui/window_handles.h"

namespace veltra::fuzz {

namespace {

std::string MakeFolder() {
  const std::filesystem::path base =
      std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
  // The process id in the name keeps parallel fuzzing processes apart.
  const std::filesystem::path folder = base / ("veltra-fuzz-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // Gone with the process, whichever way it ends normally.
  static const std::string removed = folder.string();
  std::atexit([] {
    std::error_code error;
    std::filesystem::remove_all(removed, error);
  });
  return folder.string();
}

}  // namespace

const std::string& PluginSession::Folder() {
  // The first call creates the folder; every later call returns the same path.
  static const std::string folder = MakeFolder();
  return folder;
}

std::string PluginSession::ProfilePath() { return Folder() + "/profile.xml"; }

PluginSession::PluginSession() {
  Folder();
  platform::SetClock(&clock);
  platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& request) {
    boxes_.push_back(request.text);
    // Every box that is not Yes/No is answered Ok.
    return request.buttons == platform::MessageBoxButtons::YesNo ? yesNoAnswer : platform::MessageBoxAnswer::Ok;
  });
  host.UsePlugin(hoststub::LinkedPlugin());
  host::SetBlockBases(host.Block(host::Block::Engine), host.Block(host::Block::Setup),
                      host.Block(host::Block::Planner), host.Block(host::Block::View));
}

PluginSession::~PluginSession() {
  Stop();
  // The state is forgotten after Stop, so the plugin's shutdown still runs on the state it kept.
  ForgetPluginState();
  // Notifications and posts still queued would outlive the session.
  platform::DispatchWaitingMessages();
  host::SetBlockBases(nullptr, nullptr, nullptr, nullptr);
  platform::SetMessageBoxResponder(nullptr);
  platform::SetClock(nullptr);
  std::error_code error;
  // Errors are ignored; the files may not exist.
  for (const char* file : {"dbg.txt", "thc_voltage.log"}) std::filesystem::remove(file, error);
}

void PluginSession::Start(const std::string& profile) {
  host.StartPlugin(profile);
  link::SetHostAddressFromName(MemoryController::kAddress);
  started_ = true;
}

void PluginSession::Stop() {
  // Stop does nothing when not started, so the destructor may call it after an explicit Stop.
  if (!started_) return;
  host.StopPlugin();
  started_ = false;
}

std::optional<std::string> PluginSession::ChannelFault() {
  // Rejects are never cleared here, so once one appears every later call reports the first reject
  // again.
  if (!controller.rejects.empty()) return "the controller rejected a frame: " + controller.rejects.front();
  controller.commands.clear();
  constexpr std::size_t kMotionRecordSize = wire::kSize<cycle::MotionRecord>;
  const link::ControllerSocket& bulk = link::BulkChannel();
  // The check is made only when the plugin's bulk socket is open and drained. For example, if a
  // record were 40 bytes, 120 received would pass and 100 would fail.
  if (bulk.IsOpen() && bulk.WritePos == bulk.ReadPos && controller.BulkBytesReceived() % kMotionRecordSize != 0) {
    return "the bulk channel carried part of a motion record";
  }
  return std::nullopt;
}

bool PluginSession::ResetOnline() {
  // The host's e-stop field is set before Reset is pressed.
  host.Write(host::EngineBlock::EStop, 1);
  host.PressReset();
  return link::Online();
}

void ForgetPluginState() {
  link::Link().ControllerOnline = false;
  // Disconnect runs on the link state as it stands; only afterwards is that state wiped.
  link::Disconnect();
  link::Link() = {};
  // The timer id lives in the cycle state, so it is killed before that state is rebuilt.
  if (cycle::Cycle().cycleTimer != 0) platform::KillThreadTimer(cycle::Cycle().cycleTimer);
  plugin::State() = {};
  plugin::Updates() = {};
  host::TheCallbacks() = {};
  host::StartUp() = {};
  // The status window's mailbox holds a lock and is not assignable: the
  // cycle's state is made afresh where it lives.
  std::destroy_at(&cycle::Cycle());
  std::construct_at(&cycle::Cycle());
  cycle::Motion() = {};
  cycle::Thc() = {};
  cycle::Special() = {};
  cycle::TheVelocityWindow() = {};
  ops::Jog() = {};
  ops::Homing() = {};
  ops::Spindle() = {};
  cycle::ThePlanner() = {};
  ui::Windows() = {};
  ui::TheConfigDialog() = {};
  config::TheConfigRecord() = {};
  config::Uploaded() = {};
  settings::Process() = {};
  // The path is cleared in place rather than assigned a new object.
  settings::ProfilePath().clear();
}

}  // namespace veltra::fuzz
