/*
 * Runs the plugin's work at the host's periodic update. Update marks the update as seen, re-arms
 * the cycle timer, then calls the pendant, encoder mirror, jog mode, probe, status window, verify,
 * host request and THC steps in a fixed order, and finally dumps debug records. State that must
 * survive from one update to the next (the pendant's last wheel count, the encoder offsets, the
 * probe and verify edges) lives in the UpdateState returned by Updates. Special().ShuttleMode is
 * refreshed from the host LED only after RunPendant, so the pendant steps see the previous
 * update's value. The data comes from the controller's last status frame and the host's blocks,
 * DROs and LEDs.
 */
#include "plugin/update.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "config/config_record.h"
#include "cycle/cycle.h"
#include "cycle/special_inputs.h"
#include "cycle/status_rules.h"
#include "cycle/thc.h"
#include "host/host_blocks.h"
#include "host/host_callbacks.h"
#include "host/host_codes.h"
#include "host/host_objects.h"
#include "host/numeric.h"
#include "link/command_table.h"
#include "link/commands.h"
#include "link/controller_socket.h"
#include "link/wire.h"
#include "platform/keyboard.h"
#include "platform/messages.h"
#include "plugin/plugin_state.h"
#include "settings/process_settings.h"
#include "ui/config_dialog.h"
#include "ui/window_handles.h"

namespace veltra::plugin {
namespace {


// With these offsets, OEM input 3 is record 31 and OEM output 2 is record 8.
constexpr int kFirstOemInputRecord = 28;   // OEM input n is record 28 + n
constexpr int kFirstOemOutputRecord = 6;   // OEM output n is record n + 6
constexpr int kMpg1 = 4;                   // the pendant's wheel among the counters
constexpr int kFirstMpg = 4;
constexpr int kCounterCount = 7;
constexpr std::int32_t kJogModeMpg = 2;
constexpr std::uint8_t kFirstCounterShuttleSource = 4;  // below: an analog input
constexpr std::size_t kShuttleRowsFrom = 3;             // rows 3..5 may be set to Shuttle
constexpr std::int32_t kPendantFunctionShuttle = 1;
constexpr std::int32_t kHighestPendantFunction = 5;

constexpr double kOverrideMin = 0.0, kOverrideMax = 250.0;
constexpr double kNominalVoltageMin = 50.0, kNominalVoltageMax = 300.0;
constexpr double kVoltageOverrideMin = 80.0, kVoltageOverrideMax = 120.0;
constexpr double kVoltsPerWheelUnit = 0.1;

constexpr std::size_t kDebugPeekBytes = 16000;

// OEM numbers come from the profile; one that names no host record reads as
// inactive and drives nothing.
bool OemInputActive(std::int32_t oem) {
  // Computed in 64 bits, so no OEM number can overflow the sum; oem −30 gives record −2, which is
  // out of range and reads as inactive.
  const std::int64_t record = kFirstOemInputRecord + std::int64_t{oem};
  return record >= 0 && record < cycle::kInputSignalCount && EngineBlock::InputSignalActive.Get(record) != 0;
}

void SetOemOutputIfEnabled(std::int32_t oem, bool on) {
  const std::int64_t record = std::int64_t{oem} + kFirstOemOutputRecord;
  // Outputs the host has not enabled are never written.
  if (record < 0 || record >= cycle::kOutputSignalCount || EngineBlock::OutputSignalEnabled.Get(record) == 0) return;
  EngineBlock::OutputSignalState.Set(record, on ? 1 : 0);
}

const cycle::StatusRecord& LastStatus() { return cycle::Cycle().Status; }

// --- The pendant ---

void PendantEStopButton(const settings::PendantSettings& pendant) {
  // The button only ever raises E-stop; it never clears it.
  if (pendant.button.enabled == 0 || !OemInputActive(pendant.button.oem)) return;
  EngineBlock::EStopCause.Set(0);
  EngineBlock::EStop.Set(1);
}

// The last active row decides; a row set to a function that does not exist
// selects nothing.
std::int32_t SelectByAxisSelector(const settings::PendantSettings& pendant) {
  std::int32_t selection = pendant_selection::kNothing;
  for (const settings::PendantAxisRow& row : pendant.axisRows) {
    // Rows with a function outside 0..kHighestPendantFunction are skipped, as are disabled rows
    // and rows whose input is off.
    if (row.enabled == 0 || row.function < 0 || row.function > kHighestPendantFunction || !OemInputActive(row.oem)) {
      continue;
    }
    // Function 0 gives kAxis, function 1 gives kShuttle, and function 5 gives kThcVoltageOverride.
    selection = row.function + 1;
    // Each active axis row writes its axis, so the last one wins.
    if (selection == pendant_selection::kAxis) PlannerBlock::SelectedAxis.Set(row.row);
  }
  return selection;
}

// Shuttle mode follows the selector when a row is set to Shuttle.
void FollowShuttleSelection(const settings::PendantSettings& pendant, std::int32_t selection) {
  const bool shuttleOn = host::GetLed(Led::ShuttleMode);
  if (selection == pendant_selection::kShuttle) {
    // The toggle is pressed only when the mode has to change, so shuttle is never switched off by
    // mistake.
    if (!shuttleOn) host::PressButton(Button::ShuttleToggle);
    return;
  }
  // Only rows from index 3 on are checked. When one of them is set to Shuttle and the selector
  // points elsewhere, shuttle mode is switched off.
  const bool aRowIsShuttle = std::any_of(pendant.axisRows.begin() + kShuttleRowsFrom, pendant.axisRows.end(),
                                         [](const auto& row) { return row.function == kPendantFunctionShuttle; });
  if (aRowIsShuttle && shuttleOn) host::PressButton(Button::ShuttleToggle);
}

void SelectJogStep(const settings::PendantSettings& pendant) {
  for (const settings::PendantStepRow& row : pendant.stepRows) {
    // Every active row writes its step, so the last active row decides.
    if (row.enabled != 0 && OemInputActive(row.oem)) PlannerBlock::JogIncrement.Set(row.step);
  }
}

void FollowJogMode(std::int32_t selection) {
  if (cycle::Special().ShuttleMode == 0 && selection != pendant_selection::kShuttle) {
    // Outside shuttle mode, selecting an axis enters MPG jog mode. Any other selection leaves MPG
    // mode, and leaves other jog modes unchanged.
    if (selection == pendant_selection::kAxis) {
      PlannerBlock::JogMode.Set(kJogModeMpg);
    } else if (PlannerBlock::JogMode.Get() == kJogModeMpg) {
      PlannerBlock::JogMode.Set(0);
    }
  } else if (selection == pendant_selection::kAxis) {
    // In shuttle mode the jog mode is left as it is, and an axis selection only produces this
    // message.
    host::ShowStatus("End shuttle mode first!");
  }
}

void AdjustDro(std::int32_t dro, double change, double low, double high) {
  // The result is clamped after the change is added, so the DRO stays within low..high.
  host::SetDro(dro, std::clamp(host::GetDro(dro) + change, low, high));
}

void TurnWheel(std::int32_t selection, std::int32_t counts) {
  // Counts per unit of the pendant's wheel (MPG1).
  const double scale = cycle::UsableCountsPerUnit(PlannerBlock::EncoderScale.Get(kMpg1));
  switch (selection) {
    case pendant_selection::kFeedOverride:
      AdjustDro(Dro::FeedRateOverride, counts / scale, kOverrideMin, kOverrideMax);
      break;
    case pendant_selection::kSpindleOverride:
      AdjustDro(Dro::SpindleRateOverride, counts / scale, kOverrideMin, kOverrideMax);
      break;
    case pendant_selection::kThcNominalVoltage:
      // With scale 4 and 8 counts, an override selection moves 2 percent and a voltage selection
      // moves 0.1 / 4 × 8 = 0.2 V.
      AdjustDro(Dro::ThcNominalVoltage, kVoltsPerWheelUnit / scale * counts, kNominalVoltageMin, kNominalVoltageMax);
      break;
    case pendant_selection::kThcVoltageOverride:
      AdjustDro(Dro::ThcVoltageOverride, kVoltsPerWheelUnit / scale * counts, kVoltageOverrideMin,
                kVoltageOverrideMax);
      break;
    default:
      break;
  }
}

// The wheel counts from the first count a connection reports: a controller
// whose MPG1 already stands at 1000 turns nothing. Until the first frame of
// a connection has based the counters (as for the special functions), the
// count shown is not the connection's.
void FollowWheel(UpdateState& state) {
  // While the special functions rebase the counters, the wheel is only flagged, and the first
  // count after the rebase becomes the base.
  if (cycle::Special().EncoderRebase) {
    state.PendantRebase = true;
    return;
  }
  const std::int32_t wheel = LastStatus().EncoderCounts[kMpg1];
  if (state.PendantRebase) {
    state.PendantRebase = false;
  } else if (const std::int32_t turned = WrappingDifference(wheel, state.PendantLastCount); turned != 0) {
    TurnWheel(state.PendantSelection, turned);
  }
  state.PendantLastCount = wheel;
}

void RunPendant() {
  const settings::PendantSettings& pendant = settings::Process().pendant;
  // With the pendant disabled, nothing runs and UpdateState keeps its pendant fields unchanged.
  if (pendant.EnablePendant == 0) return;
  UpdateState& state = Updates();
  PendantEStopButton(pendant);
  state.PendantSelection = SelectByAxisSelector(pendant);
  FollowShuttleSelection(pendant, state.PendantSelection);
  // The jog step is read only while an axis is selected.
  if (state.PendantSelection == pendant_selection::kAxis) SelectJogStep(pendant);
  // Under E-stop an axis selection is dropped after the jog step is taken, so the LED goes off and
  // FollowJogMode leaves MPG mode.
  if (EngineBlock::EStop.Get() != 0 && state.PendantSelection == pendant_selection::kAxis) {
    state.PendantSelection = pendant_selection::kNothing;
  }
  // The LED is lit for any selection other than kNothing.
  if (pendant.led.enabled != 0) SetOemOutputIfEnabled(pendant.led.oem, state.PendantSelection != 0);
  FollowJogMode(state.PendantSelection);
  FollowWheel(state);
}

// --- Encoders, jog mode, probe, verify, host request ---

void MirrorEncoders() {
  UpdateState& state = Updates();
  const auto& wired = config::Uploaded().EncoderWired;
  const auto& counts = LastStatus().EncoderCounts;
  for (int i = 0; i < kMirroredEncoders; ++i) {
    const std::int32_t host = EngineBlock::EncoderCount.Get(i);
    // Any change the host made since the last mirror goes into the offset. For example, the host
    // zeroing 500 gives −500, and a controller count of 520 then shows as 20.
    const std::int32_t changedByHost = WrappingDifference(host, state.EncoderLastMirrored[i]);
    if (changedByHost != 0) state.EncoderOffset[i] = WrappingSum(state.EncoderOffset[i], changedByHost);
    // Unwired encoders keep the host's value, and the next line still records it as mirrored.
    if (wired[i]) EngineBlock::EncoderCount.Set(i, WrappingSum(state.EncoderOffset[i], counts[i]));
    state.EncoderLastMirrored[i] = EngineBlock::EncoderCount.Get(i);
  }
  // With a hardware MPG, the MPG counters are left to the host.
  if (ui::TheConfigDialog().general.HwMPG != 0) return;
  for (int i = kFirstMpg; i < kCounterCount; ++i) {
    // Counters 4..6 are copied raw, with no offset.
    if (wired[i]) EngineBlock::EncoderCount.Set(i, counts[i]);
  }
}

void MirrorEncodersOrShuttle() {
  if (cycle::Special().ShuttleMode == 0) {
    MirrorEncoders();
  } else if (config::TheConfigRecord().Get(config::ConfigField::ShuttleSource) >= kFirstCounterShuttleSource) {
    PlannerBlock::JogMode.Set(kJogModeMpg);
  }
}

void LeaveMpgModeWithoutMpg() {
  const auto& wired = config::Uploaded().EncoderWired;
  // Only counters 4..6 count as MPGs.
  const bool anyMpg = std::any_of(wired.begin() + kFirstMpg, wired.end(), [](bool w) { return w; });
  if (PlannerBlock::JogMode.Get() == kJogModeMpg && !anyMpg) PlannerBlock::JogMode.Set(0);
}

// A probe hit raises the host's probe input for at least one update; the
// end of the probe lowers it at the next one.
void PulseProbeInput() {
  UpdateState& state = Updates();
  cycle::CycleState& cycle = cycle::Cycle();
  // Lowering is checked before raising, so an input raised in this update stays up until at least
  // the next one.
  if (!cycle.ProbeHitFlag && state.ProbeSignalRaised) {
    EngineBlock::InputSignalActive.Set(cycle::kInputProbe, 0);
    state.ProbeSignalRaised = false;
  }
  if (cycle.ProbeHitFlag) {
    // ProbeSignalRaised is set only when this code raised the input from 0, so an input the host
    // raised itself is never lowered here.
    if (EngineBlock::InputSignalActive.Get(cycle::kInputProbe) == 0) state.ProbeSignalRaised = true;
    EngineBlock::InputSignalActive.Set(cycle::kInputProbe, 1);
  }
  if (cycle.ProbeEndFlag) {
    // Clearing both flags here means the next update lowers the input: a hit and its end in the
    // same update still give a one-update pulse.
    cycle.ProbeEndFlag = false;
    cycle.ProbeHitFlag = false;
  }
}

// The cycle feeds the status window only while frames come; an offline
// window is told once there is nothing more.
void RefreshOfflineStatusWindow() {
  const ui::CycleWindows& windows = ui::Windows();
  if (ui::WindowExists(windows.statusWindow) && windows.statusWindowShowsOnline && !link::Online()) {
    // Posted at every update while the window exists, still shows an online state and the link is
    // down.
    platform::PostToWindow(windows.statusWindow, ui::kMsgNewData, 0, 0);
  }
}

void StartVerify() {
  UpdateState& state = Updates();
  if (PlannerBlock::VerifyActive.Get() == 0) {
    state.VerifyButtonPressed = false;
  } else if (!state.VerifyButtonPressed) {
    state.VerifyButtonPressed = true;
    host::PressButton(Button::Verify);
  }
}

void ForwardHostRequest() {
  // While offline, the request stays set in the block and is sent once the link is up.
  if (EngineBlock::HostRequest.Get() == 0 || !link::Online()) return;
  link::SendCommand(link::CMD_HOST_REQUEST);
  EngineBlock::HostRequest.Set(0);
}

// --- THC indicators ---

void ShowManualThc() {
  // Lit only when the manual THC option is on and Num Lock is on.
  host::SetLed(Led::ManualThc, ui::TheConfigDialog().thcOptions.ManualTHC != 0 && platform::NumLockOn());
}

void LimitVoltageOverride() {
  const double percent = host::GetDro(Dro::ThcVoltageOverride);
  // Applied at every update, so a user edit outside 80..120 percent is pulled back to the nearer
  // end.
  if (percent > kVoltageOverrideMax) {
    host::SetDro(Dro::ThcVoltageOverride, kVoltageOverrideMax);
  } else if (percent < kVoltageOverrideMin) {
    host::SetDro(Dro::ThcVoltageOverride, kVoltageOverrideMin);
  }
}

void ShowEffectiveThcVoltage() {
  const cycle::ThcRuntime& thc = cycle::Thc();
  const bool sampled = ui::TheConfigDialog().thcOptions.THCVSample != 0 && thc.SampledVoltageValid;
  // The sampled voltage is used only when sampling is on and a valid sample exists; otherwise the
  // nominal DRO is the base.
  const double base = sampled ? thc.SampledVoltage : host::GetDro(Dro::ThcNominalVoltage);
  // For example, base 120 V at 105 percent gives 126 V and lights the LED; at 100.04 percent,
  // 120.048 rounds to the same tenth as the base and the LED stays off.
  const double effective = host::GetDro(Dro::ThcVoltageOverride) * base * 0.01;
  host::SetDro(Dro::ThcEffectiveVoltage, effective);
  // Lit when the override changes the voltage by a tenth of a volt or more.
  host::SetLed(Led::ThcOverride, std::floor(base * 10 + 0.5) != std::floor(effective * 10 + 0.5));
}

}  // namespace

UpdateState& Updates() {
  // A function-local static, constructed on the first call and kept for the library's lifetime.
  static UpdateState state;
  return state;
}

void Update() {
  // Set before anything else at each call.
  cycle::Cycle().UpdateSeen = true;
  cycle::ArmCycleTimer();
  RunPendant();
  // Refreshed after RunPendant and before the mirror, so the mirror and the shuttle handling see
  // this update's LED.
  cycle::Special().ShuttleMode = host::GetLed(Led::ShuttleMode) ? 1 : 0;
  MirrorEncodersOrShuttle();
  LeaveMpgModeWithoutMpg();
  PulseProbeInput();
  RefreshOfflineStatusWindow();
  StartVerify();
  ForwardHostRequest();
  ShowManualThc();
  LimitVoltageOverride();
  ShowEffectiveThcVoltage();
  // The result is ignored here.
  DebugDump();
}

bool DebugDump() {
  link::ControllerSocket& bulk = link::BulkChannel();
  if (bulk.Connected == 0) return false;
  // A static buffer of kDebugPeekBytes, reused on every call.
  static std::array<std::byte, kDebugPeekBytes> bytes;
  constexpr std::size_t kRecordSize = wire::kSize<link::DebugRecord>;
  // Called with the flag set, this first receive only sizes what is waiting; the second one takes
  // the bytes.
  const int waiting = bulk.Receive(bytes, true);
  if (waiting < static_cast<int>(kRecordSize)) return false;
  // Rounds down to whole records: if 3.5 records are waiting, only 3 records' bytes are taken and
  // the rest waits for a later call.
  const std::size_t whole = static_cast<std::size_t>(waiting) / kRecordSize * kRecordSize;
  const int taken = bulk.Receive(std::span<std::byte>(bytes.data(), whole), false);
  if (taken <= 0) return false;
  // Records taken are gone even when the file cannot be opened.
  std::FILE* file = std::fopen("dbg.txt", "a");
  if (!file) return false;
  // Any bytes taken beyond a whole record are dropped.
  const std::size_t records = static_cast<std::size_t>(taken) / kRecordSize;
  for (std::size_t r = 0; r < records; ++r) {
    const auto record = wire::Decode<link::DebugRecord>(
        std::span<const std::byte, kRecordSize>(bytes.data() + r * kRecordSize, kRecordSize));
    // One tab-separated line per record: two integers and one real.
    std::fprintf(file, "%d\t%d\t%f\n", record.first, record.second, record.real);
  }
  std::fclose(file);
  return true;
}

}  // namespace veltra::plugin
