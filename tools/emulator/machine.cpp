/*
 * The simulated machine's command and report handling. Each entry point (Report, ReceiveMotion,
 * Execute) first runs the motion up to the given time through Advance, so a record beyond the soft
 * limits puts the machine into emergency stop before the frame or command is handled. Report then
 * advances the time stamp, lets the panel and torch write into the status, and takes a snapshot.
 * Execute shows every command to the panel and the torch, then applies the machine's own handling,
 * then passes it to the motion model.
 */
#include "machine.h"

#include <cstring>
#include <span>

#include "cycle/cycle_commands.h"
#include "host/numeric.h"
#include "link/command_table.h"

namespace veltra::emu {
namespace {

// At time scale 2, 10 ms of real time adds 10000 × 10 × 2 = 200000 ticks.
constexpr std::int64_t kTicksPerMicrosecond = 10;

}  // namespace

SimulatedMachine::SimulatedMachine(const cycle::StatusRecord& initial, Clock::time_point now)
    : status_(initial), lastReport_(now), lastReportedSequence_(initial.Sequence), motion_(now) {}

void SimulatedMachine::Advance(Clock::time_point now) {
  // A false result means the motion left its soft limits. With motion disabled nothing moves and
  // no such check runs.
  if (motionEnabled_ && !motion_.Advance(now, status_)) EnterEStop(cycle::kFaultSoftLimit);
}

cycle::StatusRecord SimulatedMachine::Report(Clock::time_point now) {
  Advance(now);
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - lastReport_).count();
  // Within the same microsecond lastReport_ stays put, so the time is counted at a later report
  // instead of being lost.
  if (elapsed > 0) {
    // The counter wraps, as the controller's does.
    const double ticks = static_cast<double>(elapsed) * kTicksPerMicrosecond * motion_.TimeScale();
    // Added as an unsigned 32-bit value, so the stamp wraps modulo 2^32.
    status_.TimeStamp += static_cast<std::uint32_t>(TruncateSaturating<std::int64_t>(ticks));
    lastReport_ = now;
  }
  // A probe contact restarts the count, as the plugin restarts its own.
  if (status_.Sequence == cycle::kSequenceProbeContact && lastReportedSequence_ != cycle::kSequenceProbeContact) {
    RestartReceivedCount();
  }
  lastReportedSequence_ = status_.Sequence;
  panel_.Report(now, status_);
  torch_.Report(now, (controlFlags_ & cycle::control_flag::kPlasmaMode) != 0, ZStepsPerUnit(), status_);
  // The snapshot is taken before motion_.Reported sees the status, so anything that call does
  // shows only in later reports.
  const cycle::StatusRecord report = status_;
  if (motionEnabled_) motion_.Reported(status_);
  return report;
}

void SimulatedMachine::ReceiveMotion(std::span<const cycle::MotionRecord> records, Clock::time_point now) {
  Advance(now);
  if (motionEnabled_) motion_.Receive(records, status_);
}

void SimulatedMachine::Execute(const ReceivedCommand& command, Clock::time_point now) {
  Advance(now);
  // The panel and torch see every valid command, even with motion disabled.
  panel_.Execute(command);
  torch_.Execute(command);
  switch (command.code) {
    case link::CMD_CONFIGURE:
      Configure(command);
      break;
    case link::CMD_SET_OUTPUTS:
      SetOutputs(command);
      break;
    case link::CMD_SET_POSITION:
      SetPositions(command);
      break;
    case link::CMD_STOP:
      StopCommanded(command);
      break;
    case link::CMD_END_PROBE:
      EndProbe();
      break;
    case link::CMD_DISCARD_BUFFER:
      // Only the buffer level is cleared; the received count keeps running.
      status_.BufferedRecords = 0;
      break;
    default:
      // Keep-alives, accepted and host requests only show that the plugin
      // is there.
      break;
  }
  // The motion model sees the command after the machine's own state has changed, for example after
  // Configure has stopped motion.
  if (motionEnabled_) motion_.Execute(command, status_);
}

double SimulatedMachine::ZStepsPerUnit() const {
  // Axis 2's steps per unit; 0.0 before any configuration.
  return configuration_ ? configuration_->Get(config::AxisConfig::StepsPerUnit, 2) : 0.0;
}

void SimulatedMachine::EnterEStop(std::uint8_t fault) {
  torch_.Extinguish();
  motion_.Stop(status_);
  status_.Mode = cycle::kModeEStop;
  status_.Sequence = cycle::kSequenceNone;
  status_.Fault = fault;
  status_.BufferedRecords = 0;
}

void SimulatedMachine::SetEStopInput(bool active) {
  eStopInput_ = active;
  // Clearing the input does not leave emergency stop; only a configuration does.
  if (active) EnterEStop(kFaultEStop);
}

// A new configuration is a fresh start: out of e-stop unless the input
// holds it there.
void SimulatedMachine::Configure(const ReceivedCommand& command) {
  const auto bytes = command.Record<config::kConfigRecordSize>();
  // A payload too short for a configuration record leaves everything unchanged.
  if (!bytes) return;
  configuration_ = config::ConfigRecord::FromBytes(*bytes);
  shutDown_ = false;
  motion_.Stop(status_);
  status_.BufferedRecords = 0;
  RestartReceivedCount();
  StepArray softMin{};
  StepArray softMax{};
  for (int a = 0; a < kAxisCount; ++a) {
    softMin[a] = configuration_->Get(config::AxisConfig::SoftMinSteps, a);
    softMax[a] = configuration_->Get(config::AxisConfig::SoftMaxSteps, a);
  }
  motion_.SetSoftLimits(softMin, softMax);
  // With the input active, the configuration, limits and counts still take effect, but the mode
  // and fault stay those of emergency stop.
  if (eStopInput_) return;
  status_.Mode = cycle::kModeIdle;
  status_.Sequence = cycle::kSequenceNone;
  status_.Fault = kFaultNone;
}

void SimulatedMachine::SetOutputs(const ReceivedCommand& command) {
  const auto outputs = command.Payload<cycle::Outputs>();
  if (!outputs) return;
  status_.OutputPins = outputs->PinMask;
  controlFlags_ = outputs->ControlFlags;
  motion_.SetControlFlags(controlFlags_);
}

void SimulatedMachine::SetPositions(const ReceivedCommand& command) {
  const auto positions = command.Payload<cycle::SetPosition>();
  if (!positions) return;
  for (int a = 0; a < cycle::kStatusAxisCount; ++a) {
    // Only axes whose mask bit is set change; mask 0b101 sets axes 0 and 2.
    if ((positions->AxisMask >> a) & 1u) status_.StepPositions[a] = positions->Positions[a];
  }
}

void SimulatedMachine::StopCommanded(const ReceivedCommand& command) {
  motion_.Stop(status_);
  RestartReceivedCount();
  status_.BufferedRecords = 0;
  const auto stop = command.Payload<link::StopMode>();
  // A stop without a full payload counts as mode 0.
  const std::uint8_t mode = stop ? stop->Mode : 0;
  if (mode == link::StopMode::kEmergency) {
    EnterEStop(kFaultEStop);
  } else if (mode == link::StopMode::kShutDown) {
    shutDown_ = true;
    status_.Mode = cycle::kModeSafe;
    status_.Sequence = cycle::kSequenceNone;
  } else if (status_.Mode != cycle::kModeEStop && status_.Mode != cycle::kModeSafe) {
    status_.Mode = cycle::kModeIdle;
    status_.Sequence = cycle::kSequenceNone;
  }
}

void SimulatedMachine::EndProbe() {
  // Ignored unless a probe move or contact is in progress.
  if (status_.Sequence != cycle::kSequenceProbeMove && status_.Sequence != cycle::kSequenceProbeContact) return;
  status_.Sequence = cycle::kSequenceNone;
  if (status_.Mode != cycle::kModeEStop) status_.Mode = cycle::kModeIdle;
}

}  // namespace veltra::emu
