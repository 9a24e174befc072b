/*
 * Drives the two spindle-synchronised motions that the controller runs. For rigid tapping,
 * RunRigidTapStep is called repeatedly and moves Motion().SyncedMotionState through spindle start,
 * the tap command, spindle stop and reversal, reading the controller's sequence from
 * Cycle().Status. For threading, StartThreadingWhenAllowed waits for both the host's request and
 * the controller's allowed flag. Both build their start payloads from host blocks, user variables
 * and the config dialog, turning units into steps with each axis's steps per unit.
 */
#include "cycle/synced_motion.h"

#include "cycle/cycle.h"
#include "cycle/motion.h"
#include "cycle/motion_commands.h"
#include "host/host_blocks.h"
#include "host/host_callbacks.h"
#include "host/host_codes.h"
#include "host/numeric.h"
#include "link/command_table.h"
#include "link/commands.h"
#include "ui/config_dialog.h"

namespace veltra::cycle {
namespace {

constexpr std::int32_t kLowestTapSelector = 2;
constexpr int kAxisX = 0;
constexpr int kAxisZ = 2;

double UserVariable(int n) { return SetupBlock::UserVariable.Get(n); }

// The host's spindle direction pair: each button toggles its direction.
void StartSpindle(double speed, bool reverse) {
  host::SetDro(Dro::TapSpindleSpeed, speed);
  const std::int32_t wanted = reverse ? Led::SpindleReverse : Led::SpindleForward;
  const std::int32_t other = reverse ? Led::SpindleForward : Led::SpindleReverse;
  const std::int32_t wantedButton = reverse ? Button::SpindleReverse : Button::SpindleForward;
  const std::int32_t otherButton = reverse ? Button::SpindleForward : Button::SpindleReverse;
  // The buttons toggle, so the opposite direction is pressed only while its LED is lit, and the
  // wanted one only while it is dark. For example, running forward and asked for reverse presses
  // forward, then reverse.
  if (host::GetLed(other)) host::PressButton(otherButton);
  if (!host::GetLed(wanted)) host::PressButton(wantedButton);
}

void StopSpindle() {
  // Forward is checked first, and at most one button is pressed per call.
  if (host::GetLed(Led::SpindleForward)) {
    host::PressButton(Button::SpindleForward);
  } else if (host::GetLed(Led::SpindleReverse)) {
    host::PressButton(Button::SpindleReverse);
  }
}

bool HostDwelling() { return EngineBlock::DwellBusy.Get() != 0; }

bool ControllerTappingOut() { return Cycle().Status.Sequence == kSequenceRigidTap2; }

RigidTapStart RigidTapFromHost() {
  const double zSteps = PlannerBlock::AxisStepsPerUnit.Get(kAxisZ);
  const std::int32_t selector = SetupBlock::TapSelector.Get();
  RigidTapStart start;
  // The pitch stays a double in Z steps, while the depth is truncated to a saturated 32-bit step
  // count.
  start.Pitch = UserVariable(UserVar::TapPitch) * zSteps;
  start.Depth = TruncateSaturating<std::int32_t>(UserVariable(UserVar::TapDepth) * zSteps);
  start.Selector =
      selector >= kLowestTapSelector ? static_cast<std::uint8_t>(selector - kLowestTapSelector) : kLowestTapSelector;
  start.WaitSpindle = ui::TheConfigDialog().syncedModes.WaitSpindle != 0 ? 1 : 0;
  return start;
}

ThreadingStart ThreadingFromHost() {
  const double xSteps = PlannerBlock::AxisStepsPerUnit.Get(kAxisX);
  const double zSteps = PlannerBlock::AxisStepsPerUnit.Get(kAxisZ);
  ThreadingStart start;
  start.ZStart = host::GetDro(Dro::ThreadZStart) * zSteps;
  // The ends add the work offset to the thread end before scaling: a Z end of 10 with an offset of
  // 2 at 100 steps per unit gives 1200 steps.
  start.XEnd = (SetupBlock::AxisWorkOffset.Get(kAxisX) + PlannerBlock::ThreadEnd.Get(kAxisX)) * xSteps;
  start.ZEnd = (SetupBlock::AxisWorkOffset.Get(kAxisZ) + PlannerBlock::ThreadEnd.Get(kAxisZ)) * zSteps;
  start.Mode =
      ui::TheConfigDialog().syncedModes.ThrBlend != 0 ? ThreadingStart::kModeBlended : ThreadingStart::kModePlain;
  start.Parameter = PlannerBlock::ThreadParameter.Get();
  return start;
}

}  // namespace

// The spindle turns into the hole in the pitch's direction, the controller
// taps, and at the bottom (its second tapping phase) the spindle is stopped
// and turned the other way at the speed out.
void RunRigidTapStep() {
  MotionState& motion = Motion();
  switch (motion.SyncedMotionState) {
    case tap_state::kAnnounced:
      // The direction and the exit speed are captured once and kept in MotionState, so kReverse
      // still uses them if the user variables change later.
      motion.TapReverse = UserVariable(UserVar::TapPitch) < 0.0;
      motion.TapSpeedOut = UserVariable(UserVar::TapSpeedOut);
      StartSpindle(UserVariable(UserVar::TapSpeedIn), motion.TapReverse);
      motion.SyncedMotionState = tap_state::kSpindleStartingIn;
      break;
    case tap_state::kSpindleStartingIn:
      // This waits until the host's dwell is over and the spindle is running, then falls through
      // so that the start is sent in the same call.
      if (HostDwelling() || !motion.SpindleRunning) break;
      motion.SyncedMotionState = tap_state::kStart;
      [[fallthrough]];
    case tap_state::kStart:
      link::SendPayload(RigidTapFromHost());
      motion.SyncedMotionState = tap_state::kTappingIn;
      break;
    case tap_state::kTappingIn:
      // The controller's switch to its second tap sequence marks the bottom of the hole.
      if (!ControllerTappingOut()) break;
      StopSpindle();
      motion.SyncedMotionState = tap_state::kSpindleStopping;
      break;
    case tap_state::kSpindleStopping:
      if (HostDwelling() || motion.SpindleRunning) break;
      motion.SyncedMotionState = tap_state::kReverse;
      [[fallthrough]];
    case tap_state::kReverse:
      // The spindle turns opposite to the way in, whatever the sign of the pitch.
      StartSpindle(motion.TapSpeedOut, !motion.TapReverse);
      motion.SyncedMotionState = tap_state::kTappingOut;
      break;
    case tap_state::kTappingOut:
      // Leaving the second sequence ends the cycle, and kNone makes later calls do nothing.
      if (ControllerTappingOut()) break;
      StopSpindle();
      motion.SyncedMotionState = tap_state::kNone;
      break;
    default:
      break;
  }
}

void StartThreadingWhenAllowed() {
  if (EngineBlock::ThreadingRequest.Get() == 0) return;
  if ((Cycle().Status.Flags & status_flag::kThreadingStartAllowed) == 0) return;
  // The request is cleared before sending, so one request sends exactly one start.
  EngineBlock::ThreadingRequest.Set(0);
  const ThreadingStart start = ThreadingFromHost();
  EngineBlock::ThreadingActive.Set(1);
  link::SendPayload(start);
}

}  // namespace veltra::cycle
