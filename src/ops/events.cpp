/*
 * Handles the host's notify codes: HandleNotify sends each known code to its stop, spindle,
 * feedhold, resume or tuning handler, and any other code to the handler installed through
 * OtherNotifyCodes. The handlers work on the host's blocks, the cycle's motion state and the
 * shared SpindleState, and most send to the controller only while link::Online() holds.
 * ChangeSpindleSpeed copies the speed and ratio into SpindleState, and SpindleStartPayload builds
 * the start record from those copies, so a start reflects the last speed change.
 */
#include "ops/events.h"

#include "config/config_record.h"
#include "cycle/cycle.h"
#include "cycle/motion.h"
#include "host/host_blocks.h"
#include "host/host_callbacks.h"
#include "host/host_codes.h"
#include "host/host_objects.h"
#include "host/numeric.h"
#include "link/command_table.h"
#include "link/commands.h"
#include "link/controller_socket.h"
#include "link/wire.h"
#include "ops/home.h"
#include "ops/probe.h"
#include "platform/message_box.h"
#include "settings/nominal_voltage.h"
#include "settings/process_settings.h"
#include "ui/config_dialog.h"

namespace veltra::ops {
namespace {

constexpr std::int32_t kEStopCauseNewConfiguration = 8;
constexpr int kSpindleAxis = 6;
constexpr std::int32_t kRunStateRunning = 1;
constexpr double kPwmFullScale = 65536.0;
constexpr double kPwmBipolarCentre = 32768.0;
// For example, 1000 ms gives 40 ticks.
constexpr double kDwellTicksPerMs = 0.04;  // one tick per 25 ms

std::uint8_t SpindleMotorMode() { return config::TheConfigRecord().Get(config::ConfigField::SpindleMotorMode); }

void SendSpindle(const wire::Bytes<SpindleCommand>& payload) { link::SendCommand(SpindleCommand::kCommand, payload); }

// The stop command goes out only while the link is online; the host-side clean-up runs either way.
void Stop() {
  if (link::Online()) link::SendCommand(link::CMD_STOP);
  EndMachineOperations();
  EngineBlock::DwellBusy.Set(0);
  host::PressButton(Button::Stop);
  cycle::Motion().MotionSyncPending = true;
}

void StartSpindle() {
  if (EngineBlock::EStop.Get() != 0) {
    host::ShowStatus("Cannot start Spindle in Estop!");
    return;
  }
  cycle::MotionState& motion = cycle::Motion();
  PlannerBlock::SpindleOn.Set(1);
  motion.SpindleRunning = true;
  // The host waits until the torch reports its arc.
  if (EngineBlock::PlasmaMode.Get() != 0 && ui::TheConfigDialog().thcOptions.THCDwell != 0) {
    EngineBlock::DwellBusy.Set(1);
    motion.ArcWait = true;
  }
  // With no spindle motor the bare start record goes out without the Online check that the motor
  // path below has.
  if (SpindleMotorMode() == config::SpindleMotor::None) {
    SendSpindle(link::EncodePayload(SpindleCommand{.Start = 1}));
    return;
  }
  const wire::Bytes<SpindleCommand> payload = SpindleStartPayload();
  if (link::Online()) SendSpindle(payload);
}

void StopSpindle() {
  cycle::MotionState& motion = cycle::Motion();
  if (motion.ArcWait) {
    motion.ArcWait = false;
    // DwellBusy is released only when no dwell is counting down, so a running dwell still holds
    // the host.
    if (motion.DwellTicks == 0) EngineBlock::DwellBusy.Set(0);
  }
  SpindleCommand stop;
  // A motor spindle's stop record carries the configured PWM and the current speed, saturated to
  // 32 bits.
  if (SpindleMotorMode() != config::SpindleMotor::None) {
    stop.Pwm = config::TheConfigRecord().Get(config::ConfigField::SpindlePwm);
    stop.Speed = TruncateSaturating<std::int32_t>(PlannerBlock::SpindleSpeed.Get());
  }
  PlannerBlock::SpindleOn.Set(0);
  motion.SpindleRunning = false;
  if (link::Online()) SendSpindle(link::EncodePayload(stop));
}

// A running spindle, or a PWM spindle that follows the laser, takes the new
// speed at once.
void ChangeSpindleSpeed() {
  SpindleState& spindle = Spindle();
  spindle.SpindleSpeedCopy = PlannerBlock::SpindleSpeed.Get();
  const double ratio = PlannerBlock::SpindleRatio.Get();
  // Capped at 1.0 so the PWM value never exceeds full scale; a negative ratio is not clamped.
  spindle.SpindleRatioCopy = ratio > 1.0 ? 1.0 : ratio;
  const bool running = PlannerBlock::SpindleOn.Get() != 0 && cycle::Motion().SpindleRunning;
  const bool laserSynced = config::TheConfigRecord().Get(config::ConfigField::LaserSyncOutput) != 0 &&
                           SpindleMotorMode() == config::SpindleMotor::Pwm;
  // In plasma mode the S word may carry the nominal torch voltage.
  if (EngineBlock::PlasmaMode.Get() != 0 && ui::TheConfigDialog().thcOptions.THCSWord != 0) {
    settings::SetThcNominalVoltage(spindle.SpindleSpeedCopy);
  }
  // StartSpindle also sets SpindleOn and SpindleRunning, so a speed change with a laser-synced PWM
  // spindle marks the spindle on.
  if (running || laserSynced) StartSpindle();
}

void WarnAboutSpindleTuning() {
  if (!host::StartUp().PostInitDone || EngineBlock::AxisEnabled.Get(kSpindleAxis) == 0 ||
      PlannerBlock::SpindleMotorEnabled.Get() == 0 || PlannerBlock::SpindlePwmControl.Get() != 0) {
    return;
  }
  platform::ShowMessageBox("Warning: Mach3 needs to be restarted if spindle axis motor tunings are changed.");
}

void Feedhold() {
  // Synced motion is refused until EndMachineOperations sets SyncedMotionState back to 0.
  if (cycle::Motion().SyncedMotionState != 0) {
    host::ShowStatus("Feedhold not allowed during synced motion!");
  } else if (EngineBlock::RunState.Get() == kRunStateRunning ||
             cycle::Cycle().ControllerMode == cycle::kModeSegment) {
    PlannerBlock::FeedholdRequest.Set(1);
    PlannerBlock::FeedholdActive.Set(1);
    host::SetLed(Led::Running, false);
    host::SetLed(Led::Feedhold, true);
  } else {
    host::ShowStatus("Nothing to feedhold.");
  }
}

void Resume() {
  PlannerBlock::FeedholdRequest.Set(0);
  PlannerBlock::FeedholdActive.Set(0);
  host::SetLed(Led::Running, true);
  host::SetLed(Led::Feedhold, false);
}

}  // namespace

// A function-local static that starts as null; a caller installs a handler by assigning through
// the returned reference.
OtherNotifyCodeHandler& OtherNotifyCodes() {
  static OtherNotifyCodeHandler handler = nullptr;
  return handler;
}

void ForceEStopForNewConfiguration() {
  EngineBlock::EStopCause.Set(kEStopCauseNewConfiguration);
  EngineBlock::EStop.Set(1);
}

SpindleState& Spindle() {
  static SpindleState state;
  return state;
}

void HandleNotify(std::int32_t event) {
  switch (event) {
    case host_event::kStop:
      Stop();
      break;
    case host_event::kSpindleStart:
      StartSpindle();
      break;
    case host_event::kSpindleStop:
      StopSpindle();
      break;
    case host_event::kSpindleSpeed:
      ChangeSpindleSpeed();
      break;
    case host_event::kTuningChanged:
      WarnAboutSpindleTuning();
      break;
    case host_event::kForceEStop:
      ForceEStopForNewConfiguration();
      break;
    case host_event::kFeedhold:
      Feedhold();
      break;
    case host_event::kResume:
      Resume();
      break;
    case host_event::kSyncedMotionAhead:
      cycle::Motion().SyncedMotionState = 1;
      break;
    default:
      if (OtherNotifyCodes()) OtherNotifyCodes()(event);
      break;
  }
}

wire::Bytes<SpindleCommand> SpindleStartPayload() {
  const SpindleState& spindle = Spindle();
  const settings::HostPreferences& tuning = settings::Process().preferences;
  const std::int32_t pulley = PlannerBlock::CurrentPulley.Get();
  // 0 for a pulley outside the host's table as well. Without a maximum the
  // speed cannot be scaled: the spindle then gets no step rate rather than
  // the highest there is.
  const double pulleyMax = PlannerBlock::PulleyMaxSpeed.Get(pulley);
  // For example, Steps6 1000, Vel6 60, pulley maximum 3000 and speed 1500 give 1000 × 60 / 3000 ×
  // 1500 = 30000.
  const std::int32_t speed =
      pulleyMax == 0.0 ? 0
                       : TruncateSaturating<std::int32_t>(tuning.Steps6 * tuning.Vel6 / pulleyMax *
                                                          spindle.SpindleSpeedCopy);
  const bool reverse = PlannerBlock::SpindleDirection.Get() != 0;
  std::int8_t direction = reverse ? -1 : 1;
  // A reversed pulley flips the sign, so reverse on a reversed pulley sends +1.
  if (PlannerBlock::PulleyReversed.Get(pulley) != 0) direction = static_cast<std::int8_t>(-direction);
  const double ratio = spindle.SpindleRatioCopy;
  double pwm = ratio * kPwmFullScale;
  // Bipolar PWM is centred on 32768: ratio 0.5 gives 16384 forward and 49152 reverse, and ratio 0
  // gives the centre either way; unipolar 0.5 gives 32768.
  if (config::Uploaded().PwmBipolar) {
    pwm = reverse ? (ratio + 1.0) * kPwmBipolarCentre : kPwmBipolarCentre - ratio * kPwmBipolarCentre;
  }

  // The braces are positional, so the values follow SpindleCommand's member order: start, PWM,
  // speed, direction.
  return link::EncodePayload(SpindleCommand{1, TruncateSaturating<std::int32_t>(pwm), speed, direction});
}

void DoDwell(double time) {
  // Without the milliseconds setting the time is in seconds: 0.5 becomes 500 ms and 20 ticks,
  // while 10 ms gives 0.4 and truncates to 0.
  const double milliseconds = PlannerBlock::DwellInMilliseconds.Get() != 0 ? time : time * 1000.0;
  const std::int32_t ticks = TruncateSaturating<std::int32_t>(milliseconds * kDwellTicksPerMs);
  // Shorter than a tick is one tick. So is no time or a negative one: a
  // count below zero would never run down and hold the host for ever.
  cycle::Motion().DwellTicks = ticks > 0 ? ticks : 1;
  EngineBlock::DwellBusy.Set(1);
}

void EndMachineOperations() {
  CancelHoming();
  StopProbeMove();
  // A threading move still waiting for the controller would otherwise start
  // after the stop.
  EngineBlock::ThreadingRequest.Set(0);
  EngineBlock::ThreadingActive.Set(0);
  PlannerBlock::VerifyActive.Set(0);
  cycle::MotionState& motion = cycle::Motion();
  motion.SyncedMotionState = 0;
  motion.ArcWait = false;
  motion.MotionSequence = 0;
  // With the PWM option for emergency stop set, both PWM duty user variables are driven to zero.
  if (ui::TheConfigDialog().specialFunctions.PWMEStop != 0) {
    SetupBlock::UserVariable.Set(UserVar::Pwm1Duty, 0.0);
    SetupBlock::UserVariable.Set(UserVar::Pwm2Duty, 0.0);
  }
}

}  // namespace veltra::ops
