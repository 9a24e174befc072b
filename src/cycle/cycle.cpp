#include "cycle/cycle.h"

#include <cstdio>

#include "cycle/motion.h"
#include "cycle/mpg.h"
#include "cycle/operation_reports.h"
#include "cycle/special_inputs.h"
#include "cycle/status_rules.h"
#include "cycle/straight_move_planner.h"
#include "cycle/synced_motion.h"
#include "cycle/thc.h"
#include "host/host_blocks.h"
#include "host/host_callbacks.h"
#include "host/host_codes.h"
#include "host/host_objects.h"
#include "link/command_table.h"
#include "link/commands.h"
#include "link/controller_socket.h"
#include "link/wire.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "settings/process_settings.h"
#include "ui/config_dialog.h"
#include "ui/runtime_links.h"
#include "ui/window_handles.h"

namespace veltra::cycle {
namespace {

constexpr int kHighestOutputPin = 32;

// Host stop causes of a controller emergency stop.
constexpr std::int32_t kCauseLimitSwitch = 4;
constexpr std::int32_t kCauseControllerStop = 6;
constexpr std::int32_t kCauseSoftLimit = 7;

constexpr int kFramesTakenBeforeShutdown = 5;
constexpr std::uint32_t kFramePauseMs = 100;

// Clears CycleBusy on every way out of a cycle.
class BusyGuard {
 public:
  explicit BusyGuard(bool& busy) : busy_(busy) { busy_ = true; }
  ~BusyGuard() { busy_ = false; }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  bool& busy_;
};

// --- The controller's request frame ---

// The controller asks to move on its own (a jog of its own inputs); it may
// only while nothing else feeds it motion.
void AnswerRequest() {
  if (ThePlanner().PlannerActive || EngineBlock::TrajectoryTail.Get() != EngineBlock::TrajectoryHead.Get()) {
    return;
  }
  PlannerBlock::MotionIdle.Set(0);
  PlannerBlock::MotionFlags.Set(PlannerBlock::MotionFlags.Get() | kMotionFlagJogging);
  EngineBlock::AxisJogging.Set(0, 1);
  Cycle().JogHoldFrames = kJogHoldFrames;
  link::SendPayload(AcceptRequest{});
}

// --- The steps of a status frame ---

void TakeStatus(const StatusRecord& record) {
  CycleState& cycle = Cycle();
  cycle.Status = record;
  cycle.ControllerBuffered = record.BufferedRecords;
  cycle.ControllerReceived = record.ReceivedRecords;
  cycle.ControllerMode = record.Mode;
  cycle.LastStatusTick = platform::TickCount();
}

// The window takes its own copy of the record, so the next frame can be
// decoded meanwhile.
void FeedStatusWindow() {
  const platform::Window window = ui::Windows().statusWindow;
  if (!ui::WindowExists(window)) return;
  CycleState& cycle = Cycle();
  cycle.StatusCopy.Put(cycle.Status);
  const bool internalThc = ui::TheConfigDialog().thcOptions.THCtype != 0;
  platform::PostToWindow(window, ui::kMsgNewData, reinterpret_cast<std::uintptr_t>(&cycle.StatusCopy),
                         internalThc ? 1 : 0);
}

void FeedThcOptionsPage(const StatusRecord& record) {
  const platform::Window window = ui::Windows().thcOptionsPage;
  if (!ui::WindowExists(window)) return;
  const std::int32_t input = settings::Process().LiveAnalogIndex;
  if (input < 0 || input >= kStatusAnalogCount) return;
  platform::PostToWindow(window, ui::kMsgNewData, record.AnalogInputs[input], 0);
}

void KeepAnalogInputs(const StatusRecord& record) {
  for (int i = 0; i < kStatusAnalogCount; ++i) Cycle().AnalogRaw[i] = record.AnalogInputs[i];
}

void MirrorControllerLed(const StatusRecord& record) {
  host::SetLed(Led::ControllerFlag, (record.Flags & status_flag::kControllerFlag) != 0);
}

// The cause is the first one: a later e-stop frame leaves it.
void MirrorControllerEStop(const StatusRecord& record) {
  if (EngineBlock::EStop.Get() == 0) {
    std::int32_t cause = kCauseControllerStop;
    if (record.Fault == kFaultLimitSwitch) {
      cause = kCauseLimitSwitch;
    } else if (record.Fault == kFaultSoftLimit) {
      cause = kCauseSoftLimit;
      EngineBlock::LimitFaultLatch.Set(1);
    }
    EngineBlock::EStopCause.Set(cause);
  }
  EngineBlock::EStop.Set(1);
}

void NoteLimitOverride() {
  if (EngineBlock::InputSignalActive.Get(kInputLimitOverride) != 0) EngineBlock::LimitOverrideSeen.Set(1);
}

// After a contact the controller gets a few idle frames before the probe is
// ended.
void CountDownProbeHit(const StatusRecord& record) {
  CycleState& cycle = Cycle();
  if (!cycle.ProbeHitPending || record.Mode != kModeIdle) return;
  if (cycle.ProbeHitDelay > 0) {
    --cycle.ProbeHitDelay;
    return;
  }
  cycle.ProbeHitPending = false;
  link::SendCommand(link::CMD_END_PROBE);
  Motion().MotionSyncPending = true;
  cycle.ProbeEndFlag = true;
}

void ReportProbeMoveEnded() {
  if (Reports().probeMoveEnded) Reports().probeMoveEnded();
}

void EndProbeWithoutContact() {
  Motion().MotionSyncPending = true;
  ReportProbeMoveEnded();
  link::SendCommand(link::CMD_END_PROBE);
  host::ShowStatus("Probe move finished with NO hit!");
  host::PressButton(Button::ProbeFailed);
}

// Every contact frame latches the positions again and restarts the delay.
void LatchProbeContact(const StatusRecord& record) {
  CycleState& cycle = Cycle();
  cycle.ProbeHitPending = true;
  ReportProbeMoveEnded();
  Motion().MotionSequence = 0;
  std::array<double, kStatusAxisCount> work{};
  for (int a = 0; a < kStatusAxisCount; ++a) {
    EngineBlock::AxisProbePosition.Set(a, record.StepPositions[a]);
    // An axis without steps per unit has no position in units: its contact
    // variable keeps what it held, and the status line shows 0.
    const double stepsPerUnit = PlannerBlock::AxisStepsPerUnit.Get(a);
    if (stepsPerUnit == 0.0) continue;
    work[a] = record.StepPositions[a] / stepsPerUnit - SetupBlock::AxisWorkOffset.Get(a);
    SetupBlock::UserVariable.Set(UserVar::ProbeContact + a, work[a]);
  }
  cycle.ProbeHitFlag = true;
  char text[4 * 320 + 32];  // room for four of the widest "%f"
  std::snprintf(text, sizeof text, "Probe hit (%f,%f,%f,%f)", work[0], work[1], work[2], work[3]);
  host::ShowStatus(text);
  cycle.ProbeHitDelay = kProbeHitDelayFrames;
}

void CompleteOperation(const StatusRecord& record) {
  switch (record.Sequence) {
    case kSequenceProbeMove:
      if (record.Mode == kModeIdle) EndProbeWithoutContact();
      break;
    case kSequenceProbeContact:
      LatchProbeContact(record);
      break;
    case kSequenceHomeLast:
      if (Reports().homingPhaseEnded) Reports().homingPhaseEnded(record);
      break;
    default:
      break;
  }
}

// A position the host changed since the last frame reaches the controller
// before the frame's positions overwrite it. Every slot carries the host's
// value; the mask says which ones count.
void SendHostPositionChanges() {
  const CycleState& cycle = Cycle();
  if (!cycle.PositionsValid) return;
  SetPosition payload;
  for (int a = 0; a < kStatusAxisCount; ++a) {
    const std::int32_t host = EngineBlock::AxisPosition.Get(a);
    payload.Positions[a] = host;
    if (host != cycle.LastPublishedSteps[a]) payload.AxisMask = static_cast<std::uint8_t>(payload.AxisMask | (1u << a));
  }
  if (payload.AxisMask == 0) return;
  link::SendPayload(payload);
}

void PublishPositions(const StatusRecord& record) {
  PublishStepPositions(record);
  CycleState& cycle = Cycle();
  cycle.LastPublishedSteps = record.StepPositions;
  cycle.PositionsValid = true;
}

void ReleaseJogHold() {
  if (Cycle().JogHoldFrames > 0) --Cycle().JogHoldFrames;
}

void NoteMpgMotion(const StatusRecord& record) {
  if (record.Sequence == kSequenceMpg) Motion().MotionSyncPending = true;
}

void ResynchroniseWhenIdle(const StatusRecord& record) {
  const bool due = Motion().MotionSyncPending || (record.Flags & status_flag::kResynchronise) != 0;
  if (due && record.Mode == kModeIdle && PlannerBlock::VerifyActive.Get() == 0) Resynchronise();
}

void MarkMpgAxisJogging(const StatusRecord& record) {
  if (record.Sequence != kSequenceMpg) return;
  const std::int32_t axis = PlannerBlock::SelectedAxis.Get();
  if (axis >= 0 && axis < kStatusAxisCount) EngineBlock::AxisJogging.Set(axis, 1);
}

// The host may go on when the controller is idle with nothing pending: a
// controller that lags behind the plugin (it reads late, or it ran dry
// while records were on their way) is idle only for the moment, and a host
// that went on then would switch its spindle off or start a dwell while the
// rest of the motion still comes.
void MirrorMotionIdle(const StatusRecord& record) {
  const CycleState& cycle = Cycle();
  const bool idle = cycle.JogHoldFrames == 0 && cycle.ProbeHitDelay == 0 && EngineBlock::Jogging.Get() == 0 &&
                    record.Mode == kModeIdle && record.Sequence == kSequenceNone && !RecordsOnTheirWay();
  PlannerBlock::MotionIdle.Set(idle ? 1 : 0);
}

// The host's jogging state stays raised while anything jogs: the host, the
// controller, an MPG or an accepted request.
void MirrorJogState(const StatusRecord& record) {
  const bool quiet = Cycle().JogHoldFrames == 0 && EngineBlock::Jogging.Get() == 0 && record.Mode != kModeJog &&
                     record.Sequence != kSequenceMpg;
  const std::uint32_t flags = PlannerBlock::MotionFlags.Get();
  PlannerBlock::MotionFlags.Set(quiet ? flags & ~kMotionFlagJogging : flags | kMotionFlagJogging);
  if (!quiet) return;
  for (int a = 0; a < kStatusAxisCount; ++a) EngineBlock::AxisJogging.Set(a, 0);
}

// Asked again on every frame until the controller reports it has stopped.
void StopControllerInHostEStop(const StatusRecord& record) {
  if (EngineBlock::EStop.Get() == 0 || record.Mode == kModeEStop || record.Mode == kModeSafe) return;
  if (link::Online()) {
    link::SendPayload(link::StopMode{link::StopMode::kEmergency});
  }
  Motion().MotionSequence = 0;
}

void NoteRigidTapEnd(const StatusRecord& record) {
  CycleState& cycle = Cycle();
  const bool tapping = record.Sequence == kSequenceRigidTap1 || record.Sequence == kSequenceRigidTap2;
  if (cycle.RigidTapSeen && !tapping) SetupBlock::UserVariable.Set(UserVar::TapFinished, 1.0);
  cycle.RigidTapSeen = tapping;
}

// The steps of one status frame, in order.
// False when the controller is in emergency stop: the drain ends with this
// frame.
bool RunFrameSteps(const StatusRecord& record) {
  TakeStatus(record);
  MirrorInputPins(record);
  MirrorExecutingLine(record);
  FeedStatusWindow();
  FeedThcOptionsPage(record);
  KeepAnalogInputs(record);
  RunVoltageStep(record);
  MirrorThcSignals(record);
  MirrorControllerLed(record);
  if (record.Mode == kModeEStop) {
    MirrorControllerEStop(record);
    return false;
  }
  NoteLimitOverride();
  CountDownProbeHit(record);
  CompleteOperation(record);
  MirrorSpindleSpeed(record);
  SendHostPositionChanges();
  PublishPositions(record);
  MeasureAxisVelocities(record);
  ReleaseJogHold();
  NoteMpgMotion(record);
  ResynchroniseWhenIdle(record);
  MarkMpgAxisJogging(record);
  MirrorMotionIdle(record);
  MirrorJogState(record);
  StopControllerInHostEStop(record);
  RunAnalogFunctions(record);
  RunEncoderFunctions(record);
  NoteRigidTapEnd(record);
  return true;
}

// --- The steps of a tick ---

enum class DrainEnd { AllTaken, ControllerEStop };

// True for an e-stop frame while the configuration settles; the link is
// alive all the same. The first frame without e-stop ends the settling.
bool SentBeforeConfiguration(const StatusRecord& record) {
  CycleState& cycle = Cycle();
  if (cycle.ConfigurationSettleTicks == 0) return false;
  if (record.Mode != kModeEStop) {
    cycle.ConfigurationSettleTicks = 0;
    return false;
  }
  cycle.LastStatusTick = platform::TickCount();
  return true;
}

// Every whole frame that has arrived, in arrival order, up to the most a
// tick takes; a partial frame waits for the next tick.
DrainEnd DrainFrames() {
  std::array<std::byte, kStatusRecordSize> frame{};
  for (int taken = 0; taken < kMostFramesPerTick && link::Online() && link::ReadReply(frame); ++taken) {
    const auto record = wire::Decode<StatusRecord>(frame);
    switch (record.Tag) {
      case kRequestTag:
        AnswerRequest();
        break;
      case kStatusTag:
        if (!SentBeforeConfiguration(record) && !RunFrameSteps(record)) return DrainEnd::ControllerEStop;
        break;
      default:
        break;  // no frame of ours
    }
  }
  return DrainEnd::AllTaken;
}

// A link lost while in use leaves the host in emergency stop, with the
// reason shown, and (if the user wants it) the axes no longer referenced.
void LoseLink() {
  link::Disconnect();
  link::Link().ControllerOnline = false;
  link::Link().LostWhileOnline = false;
  host::ShowStatus("ERROR! Connection closed!");
  EngineBlock::EStop.Set(1);
  if (ui::TheConfigDialog().general.DerefOnDisc != 0) {
    if (Reports().referencesLost) Reports().referencesLost();
    for (int a = 0; a < kStatusAxisCount; ++a) EngineBlock::AxisReferenced.Set(a, 0);
  }
}

// False when the link was found dead or lost to a failed write; the tick
// ends there. While offline the window restarts, so a later connection gets
// its full time.
bool WatchLink() {
  CycleState& cycle = Cycle();
  const std::uint32_t now = platform::TickCount();
  if (link::Link().LostWhileOnline) {
    LoseLink();
    return false;
  }
  if (!link::Online()) {
    cycle.LastStatusTick = now;
    return true;
  }
  if (now - cycle.LastStatusTick <= kLinkTimeoutMs) return true;
  LoseLink();
  return false;
}

void KeepHostIdleWhileThreading() {
  if (EngineBlock::ThreadingActive.Get() != 0) PlannerBlock::MotionIdle.Set(1);
}

// The controller's torch height correction, shown as none while feedhold is lit.
void MirrorThcOffset() {
  EngineBlock::ThcZOffset.Set(host::GetLed(Led::Feedhold) ? 0 : Cycle().Status.ThcOffset);
}

std::uint16_t ControlFlags() {
  std::uint16_t flags = 0;
  auto set = [&flags](bool on, std::uint16_t bit) {
    if (on) flags = static_cast<std::uint16_t>(flags | bit);
  };
  const bool plasma = EngineBlock::PlasmaMode.Get() != 0;
  set(EngineBlock::SoftLimitsOn.Get() != 0, control_flag::kSoftLimits);
  set(Special().ShuttleMode != 0, control_flag::kShuttleMode);
  set(EngineBlock::ControlFlag2.Get() != 0, control_flag::kHostFlag2);
  set(plasma, control_flag::kPlasmaMode);
  set(plasma && EngineBlock::CompareEnable.Get() != 0 &&
          EngineBlock::CompareValue.Get() < EngineBlock::CompareLimit.Get(),
      control_flag::kCompareBelowLimit);
  set(PlannerBlock::HardwareFeedhold.Get() != 0 && PlannerBlock::FeedholdRequest.Get() != 0,
      control_flag::kHardwareFeedhold);
  return flags;
}

void SendOutputs() {
  const Outputs payload{OutputPinMask(), ControlFlags()};
  if (link::Online()) SendWhenChanged(Cycle().LastOutputs, payload);
}

void SendKeepAlive() {
  if (!link::Online()) return;
  CycleState& cycle = Cycle();
  if (++cycle.KeepAliveTicks < kKeepAliveEveryTicks) return;
  link::SendCommand(link::CMD_KEEPALIVE);
  cycle.KeepAliveTicks = 0;
}

// The special functions page sets a joystick's neutral from the last raw
// reading of its analog input.
[[maybe_unused]] const bool analogReadingsLinked = [] {
  ui::Runtime().analogRaw = [](int input) -> std::uint32_t {
    return input >= 0 && input < kStatusAnalogCount ? Cycle().AnalogRaw[static_cast<std::size_t>(input)] : 0;
  };
  return true;
}();

}  // namespace

CycleState& Cycle() {
  static CycleState state;
  return state;
}

OperationReports& Reports() {
  static OperationReports reports;
  return reports;
}

void ArmCycleTimer() {
  CycleState& cycle = Cycle();
  if (cycle.TimerRunning) return;
  cycle.cycleTimer = platform::StartThreadTimer(kCyclePeriodMs, &TimerTick);
  // A timer the system refused is asked for again by the next update.
  cycle.TimerRunning = cycle.cycleTimer != 0;
}

void TimerTick(platform::TimerId timer) {
  CycleState& cycle = Cycle();
  ++cycle.TicksWithoutUpdate;
  if (cycle.UpdateSeen) {
    cycle.UpdateSeen = false;
    cycle.TicksWithoutUpdate = 0;
    cycle.TimerRunning = true;
  } else if (cycle.TicksWithoutUpdate > kTicksWithoutUpdateLimit) {
    platform::KillThreadTimer(timer);
    cycle.cycleTimer = 0;
    cycle.TimerRunning = false;
    return;
  }
  RunCycle();
}

void RunCycle() {
  CycleState& cycle = Cycle();
  if (cycle.CycleBusy) return;
  const BusyGuard busy(cycle.CycleBusy);

  // The steps of a tick, in order.
  const DrainEnd drain = DrainFrames();
  if (cycle.ConfigurationSettleTicks > 0) --cycle.ConfigurationSettleTicks;
  // A controller in emergency stop gets neither tapping nor motion this tick.
  if (drain != DrainEnd::ControllerEStop) {
    RunRigidTapStep();
    if (!WatchLink()) return;
    ReleaseArcWait();
    // After a probe contact the controller gets its idle frames first. After
    // a configuration, motion waits for the configured controller's first
    // frame: records that overtook the configuration on the other channel
    // would be counted before the controller restarts its count, or dropped
    // by a controller still in e-stop, and the host would wait for them.
    if (EngineBlock::EStop.Get() == 0 && cycle.ProbeHitDelay == 0 && cycle.ConfigurationSettleTicks == 0) {
      StreamMotion();
    }
  }
  StartThreadingWhenAllowed();
  KeepHostIdleWhileThreading();
  MirrorThcOffset();
  SendOutputs();
  SendInputOverrides();
  SendMpgConfig();
  SendPwmDuties();
  SendThcParameters();
  SendJoystickConfig();
  CountConsumables();
  SendPidConstants();
  SendKeepAlive();
}

std::uint32_t OutputPinMask() {
  std::uint32_t mask = 0;
  for (int k = 0; k < kOutputSignalCount; ++k) {
    const int pin = EngineBlock::OutputSignalPin.Get(k);
    if (EngineBlock::OutputSignalEnabled.Get(k) == 0 || EngineBlock::OutputSignalPort.Get(k) != host::kControllerPort ||
        pin < 1 || pin > kHighestOutputPin) {
      continue;
    }
    bool high = EngineBlock::OutputSignalState.Get(k) != 0;
    if (EngineBlock::OutputSignalActiveLow.Get(k) != 0) high = !high;
    if (high) mask |= 1u << (pin - 1);
  }
  return mask;
}

void ForgetFramesBeforeConfiguration() {
  std::array<std::byte, kStatusRecordSize> frame{};
  int dropped = 0;
  while (dropped < kMostFramesPerTick && link::ReadReply(frame)) ++dropped;
  CycleState& cycle = Cycle();
  cycle.ConfigurationSettleTicks = kConfigurationSettleTicks;
  cycle.ControllerReceived = 0;
  cycle.ControllerBuffered = 0;
}

void TakeWaitingFrames() {
  platform::Sleep(kFramePauseMs);
  std::array<std::byte, kStatusRecordSize> frame{};
  for (int i = 0; i < kFramesTakenBeforeShutdown; ++i) {
    if (link::ReadReply(frame)) Cycle().Status = wire::Decode<StatusRecord>(frame);
    platform::Sleep(kFramePauseMs);
  }
}

}  // namespace veltra::cycle
