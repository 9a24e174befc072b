/*
 * Carries the plugin from load to unload: InitControl stores the host's block bases and reserves
 * four menu ids, SetProName loads the named profile's settings, and PostInitControl writes planner
 * defaults, installs the menu entries and records the version. host::StartUp().MenuBase links the
 * reservation, the menu insertion and HandleMenuCommand, so InitControl has to run before
 * PostInitControl and before any menu command arrives. HandleMenuCommand is installed as the
 * handler for non-event Notify codes while the library loads. StopPlug saves settings, stops the
 * cycle timer, parks the controller and closes the link and window threads.
 */
#include "plugin/lifecycle.h"

#include <cstdio>
#include <string>

#include "cycle/cycle.h"
#include "host/host_blocks.h"
#include "host/host_callbacks.h"
#include "host/host_codes.h"
#include "host/host_objects.h"
#include "host/numeric.h"
#include "link/command_table.h"
#include "link/commands.h"
#include "link/controller_socket.h"
#include "ops/events.h"
#include "platform/clock.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/owner_window.h"
#include "platform/timers.h"
#include "plugin/plugin_state.h"
#include "settings/nominal_voltage.h"
#include "settings/process_settings.h"
#include "settings/profile_io.h"
#include "settings/profile_store.h"
#include "ui/config_dialog.h"
#include "ui/network_setup_dialog.h"
#include "ui/status_window.h"
#include "ui/thc_graph_window.h"
#include "ui/window_handles.h"

namespace veltra::plugin {
namespace {

// The ceiling MaxPulseRateFor applies to every step output.
constexpr std::uint32_t kMaxPulseRateLimit = 5000000;

void InsertPluginMenu(platform::Menu bar, std::int32_t menuBase) {
  const int position = host::PluginMenuPosition(bar);
  // A negative position means the host's plugin menu was not found, and no entries are added.
  if (position < 0) return;
  if (platform::Menu dropDown = platform::MenuItemPopup(bar, position)) {
    // The three entries take the ids menuBase to menuBase + 2; menuBase + 3 is left for the
    // General Config takeover.
    platform::AppendMenuString(dropDown, static_cast<std::uint32_t>(menuBase), "VELTRA config...");
    platform::AppendMenuString(dropDown, static_cast<std::uint32_t>(menuBase + 1), "VELTRA status...");
    platform::AppendMenuString(dropDown, static_cast<std::uint32_t>(menuBase + 2), "VELTRA network setup...");
  }
}

void TakeOverGeneralConfig(platform::Menu bar, std::int32_t menuBase) {
  platform::MenuItemInfo item;
  if (!platform::FindMenuItemById(bar, kGeneralConfigCommand, &item)) return;
  // The item is renumbered only when it is a string item with exactly this text, so a host menu
  // laid out differently is left alone.
  if (item.type != platform::MenuItemType::String || item.text != "General Config...") return;
  // Once renumbered, the host's General Config click arrives as menuBase + 3 in HandleMenuCommand,
  // which hands it back to the host through RunHostGeneralConfig.
  platform::SetMenuItemId(bar, kGeneralConfigCommand, static_cast<std::uint32_t>(menuBase + 3));
}

void RunNetworkSetupCommand() {
  // A cancelled dialog changes nothing; only an accepted one forces E-stop and re-resolves the
  // host address from the new network settings.
  if (!ui::RunNetworkSetupDialog()) return;
  ops::ForceEStopForNewConfiguration();
  settings::ChooseHostAddress();
}

void RunHostGeneralConfig() {
  // Sends the host's original General Config command id to the main window, because the menu item
  // itself now carries our id.
  platform::SendToWindow(host::MainWindow(), platform::kMsgCommand, kGeneralConfigCommand, 0);
  ops::ForceEStopForNewConfiguration();
}

// The Notify codes that are no host event come here: the menu ids are ours.
[[maybe_unused]] const bool menuCommandsTaken = [] {
  // The assignment runs during static initialization of this library, so the handler is in place
  // before the host calls any entry point.
  ops::OtherNotifyCodes() = &HandleMenuCommand;
  return true;
}();

}  // namespace

PluginState& State() {
  // A function-local static, constructed on the first call.
  static PluginState state;
  return state;
}

double MaxPulseRateFor(std::int32_t maxFrequency) {
  // For example, 100000 becomes 105263 after truncation, and 4750000 reaches exactly the 5000000
  // ceiling.
  const std::int32_t rate = TruncateSaturating<std::int32_t>(maxFrequency * 1.0526315789473684);
  // A negative rate becomes a large value once cast to unsigned, so it also yields the ceiling.
  const std::uint32_t limited =
      static_cast<std::uint32_t>(rate) > kMaxPulseRateLimit ? kMaxPulseRateLimit : static_cast<std::uint32_t>(rate);
  return static_cast<double>(limited);
}

std::string FormatPluginVersion(const std::optional<platform::ProductVersion>& version) {
  if (!version) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%d%d.%d%d", version->major, version->minor, version->build, version->revision);
  return text;
}

bool InitControl(void* engine, void* setup, void* planner, void* view) {
  // The bases must be stored before DetectHostObjects or any block field is read or written,
  // because every block accessor relies on them.
  host::SetBlockBases(static_cast<std::byte*>(engine), static_cast<std::byte*>(setup),
                      static_cast<std::byte*>(planner), static_cast<std::byte*>(view));
  host::DetectHostObjects();
  // Reserves four consecutive ids: three for the plugin's menu entries and one for the General
  // Config takeover.
  host::StartUp().MenuBase = host::ReserveMenuIds(4);
  ViewBlock::InitClearedFlag.Set(0);
  // Both cycle flags start cleared; Update sets UpdateSeen once the host's periodic calls begin.
  cycle::Cycle().TimerRunning = false;
  cycle::Cycle().UpdateSeen = false;
  // Always reports success to the host.
  return true;
}

const char* SetProName(const char* name) {
  // A null name is stored as an empty profile name.
  State().profileName = name ? name : "";
  // The path is set before LoadSettings, so the load reads this profile.
  settings::ProfilePath() = State().profileName;
  settings::LoadSettings();
  return kPluginDisplayName;
}

void PostInitControl() {
  host::StartUp().PostInitDone = true;

  PlannerBlock::PostInitWordOne.Set(1);
  PlannerBlock::PostInitRealMilli.Set(0.001);
  PlannerBlock::PostInitCount350.Set(350);
  PlannerBlock::PostInitByteZero.Set(0);
  PlannerBlock::PostInitByteOne.Set(1);
  PlannerBlock::PostInitPercent.Set(100.0);
  // Reads the configuration dialog's values, which SetProName has already loaded from the profile.
  PlannerBlock::HardwareFeedhold.Set(ui::TheConfigDialog().general.HwFeedhold != 0 ? 1 : 0);

  const auto& maxFrequency = ui::TheConfigDialog().pulseEngine.MaxFreq;
  for (int n = 0; n < ui::kStepOutputCount; ++n) {
    // One rate per step output, each taken from that output's configured maximum frequency.
    PlannerBlock::MaxPulseRate.Set(n, MaxPulseRateFor(maxFrequency[n]));
  }

  // Every message box from here on, and every modal dialog, is owned by the
  // host's main window.
  const platform::Window mainWindow = host::FindMainWindow();
  platform::SetOwnerWindow(mainWindow);
  if (platform::Menu bar = platform::GetWindowMenu(mainWindow)) {
    InsertPluginMenu(bar, host::StartUp().MenuBase);
    TakeOverGeneralConfig(bar, host::StartUp().MenuBase);
  }

  // When the module has no version record, PluginVersion is an empty string.
  host::StartUp().PluginVersion = FormatPluginVersion(platform::ModuleProductVersion());
  // Every element of the block is zeroed, for however many elements it holds.
  for (std::uint32_t i = 0; i < EngineBlock::PostInitCleared.count; ++i) EngineBlock::PostInitCleared.Set(i, 0);
  host::ShowStatus("Ethernet controller plugin initialized.");
}

bool HandleMenuCommand(std::int32_t id) {
  const std::int32_t base = host::StartUp().MenuBase;
  // Ids are compared relative to MenuBase; base + 3 only arrives here after TakeOverGeneralConfig
  // renumbered the host's item.
  if (id == base) {
    RunConfigCommand();
  } else if (id == base + 1) {
    ui::ShowStatusWindow();
  } else if (id == base + 2) {
    RunNetworkSetupCommand();
  } else if (id == base + 3) {
    RunHostGeneralConfig();
  } else {
    return false;
  }
  return true;
}

void RunConfigCommand() {
  ui::ThcOptionsPage& thcPage = ui::TheConfigDialog().thcOptions;
  // The DRO holds seconds and the dialog milliseconds: 1.5 s shows as 1500.
  thcPage.pierceDelay = TruncateSaturating<std::int32_t>(host::GetDro(Dro::PierceDelay) * 1000.0);
  thcPage.nominalVoltage = NarrowToFloat(settings::Process().THCnomvoltage);

  // A cancelled dialog returns here, so neither the DRO nor the settings are touched.
  if (!ui::TheConfigDialog().Run()) return;

  // E-stop comes before anything is written back, so no motion runs while the new values take
  // effect.
  ops::ForceEStopForNewConfiguration();
  // Converts back to seconds: 1500 ms becomes 1.5.
  host::SetDro(Dro::PierceDelay, thcPage.pierceDelay * 0.001);
  settings::SetThcNominalVoltage(thcPage.nominalVoltage);
  // Index 3 is the A axis named in the warning.
  if (ui::TheConfigDialog().general.LaserGL && SetupBlock::AxisWorkOffset.Get(3) != 0.0) {
    platform::ShowMessageBox(
        "WARNING: gray level laser engraving option is selected but current working offset for A axis is not "
        "zero.");
  }
}

void StopPlug() {
  // Settings are saved first, so they are kept even if the rest of shutdown stalls.
  settings::SaveSettings();
  cycle::CycleState& cycle = cycle::Cycle();
  // Waits up to 6 × 100 ms = 600 ms for a running cycle to finish before the timer is killed.
  for (int wait = 0; wait < 6 && cycle.TimerRunning; ++wait) platform::Sleep(100);
  // Nothing dispatches the timer while the host waits here, so it would
  // still be armed when the host unloads the library, and its next tick
  // would call into unloaded code.
  if (cycle.cycleTimer != 0) {
    platform::KillThreadTimer(cycle.cycleTimer);
    cycle.cycleTimer = 0;
    cycle.TimerRunning = false;
  }

  // The controller's outputs go to what the host last asked for, without the
  // control flags, before it shuts down.
  if (link::Online()) {
    link::SendPayload(cycle::Outputs{cycle::OutputPinMask(), 0});
    // Checked again because the first send can leave the link offline.
    if (link::Online()) {
      link::SendPayload(link::StopMode{link::StopMode::kShutDown});
    }
  }
  // Waiting frames are taken before the link is marked offline and disconnected.
  cycle::TakeWaitingFrames();
  link::Link().ControllerOnline = false;
  link::Disconnect();

  // The status and THC graph window threads are ended last, after the link is closed.
  ui::EndStatusWindowThread();
  ui::EndThcGraphWindowThread();
}

}  // namespace veltra::plugin
