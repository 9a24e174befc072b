/*
 * Runs a simulated machine in whole simulated milliseconds. Advance turns elapsed real time,
 * multiplied by the time scale, into steps. Each Step consumes buffered motion records at a rate
 * that ramps for the feedhold, then moves the jogs, and only when neither is active moves homing
 * and then the threading or tapping phases. Receive fills the buffer and keeps the underrun,
 * overrun and lowest-level counts; Execute starts jogs, homes, probes and phases; Stop forgets all
 * of it. Advance, Receive, Reported and the commands Execute handles end in ShowIfEngaged, which
 * writes the status fields while something is engaged and once more on coming to rest.
 */
#include "motion.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "cycle/cycle_commands.h"
#include "host/numeric.h"
#include "link/command_table.h"
#include "ops/operation_commands.h"

namespace veltra::emu {
namespace {

// One simulated millisecond in seconds; it turns the jog acceleration and velocity into per-step
// amounts.
constexpr double kSecondsPerStep = 0.001;

// In these modes records are counted and dropped, and jog, home, probe and the sequences are
// refused.
bool Halted(const cycle::StatusRecord& status) {
  return status.Mode == cycle::kModeEStop || status.Mode == cycle::kModeSafe;
}

}  // namespace

bool MachineMotion::SetTimeScale(double factor) {
  // The negated form also refuses NaN, since every comparison with NaN is false.
  if (!(factor > 0.0 && factor <= kLargestTimeScale)) return false;
  timeScale_ = factor;
  return true;
}

void MachineMotion::SetSoftLimits(const StepArray& minimum, const StepArray& maximum) {
  softMin_ = minimum;
  softMax_ = maximum;
}

void MachineMotion::SetControlFlags(std::uint16_t flags) {
  softLimitsOn_ = (flags & cycle::control_flag::kSoftLimits) != 0;
  feedhold_ = (flags & cycle::control_flag::kHardwareFeedhold) != 0;
}

// A probe move whose records have run out still counts as executing, so Step can later declare it
// NoContact.
bool MachineMotion::Executing() const { return !buffer_.empty() || probe_ == Probe::Moving; }

bool MachineMotion::Jogging() const {
  return std::any_of(jogs_.begin(), jogs_.end(), [](const Jog& jog) { return jog.active; });
}

// True from the moment the buffer ran dry until kStreamGapMs later; ran dry at 100 gives true at
// 150 and false at 150.5.
bool MachineMotion::Starving(double atMs) const { return ranDryAt_ && atMs - *ranDryAt_ <= kStreamGapMs; }

bool MachineMotion::Running() const {
  // Homing stops counting at HOME6, so Advance stops stepping until Reported ends it; queued homes
  // count so that StepHoming gets steps to start them.
  const bool homingRuns = homing_ ? homing_->sequence != cycle::kSequenceHomeLast : !homesQueued_.empty();
  return Executing() || Jogging() || homingRuns || !phases_.empty();
}

// Beyond Running, this covers a homing held at HOME6 and every non-idle probe state, such as
// Armed, NoContact or AwaitingEnd, so the status keeps showing them.
bool MachineMotion::Engaged() const { return Running() || homing_ || probe_ != Probe::Idle; }

// A queued home or any probe state refuses a jog; active jogs do not block jogs on other axes.
bool MachineMotion::Busy() const {
  return Executing() || homing_ || !homesQueued_.empty() || !phases_.empty() || probe_ != Probe::Idle;
}

bool MachineMotion::Advance(Clock::time_point now, cycle::StatusRecord& status) {
  // Time that does not move forward adds nothing, so repeated or earlier time points are harmless.
  if (now > lastAdvance_) {
    simulatedMs_ += std::chrono::duration<double, std::milli>(now - lastAdvance_).count() * timeScale_;
    lastAdvance_ = now;
  }
  bool withinLimits = true;
  // Only whole milliseconds are stepped and the remainder carries over: at scale 2, 3.7 ms of real
  // time gives 7.4 ms, 7 steps and 0.4 left. Stepping stops at the first soft-limit failure.
  while (withinLimits && !stalled_ && Running() && steppedMs_ + 1.0 <= simulatedMs_) {
    steppedMs_ += 1.0;
    withinLimits = Step(status);
  }
  // Time at rest or stalled is not made up later.
  if (!Running() || stalled_) steppedMs_ = simulatedMs_;
  ShowIfEngaged(status);
  return withinLimits;
}

bool MachineMotion::Step(cycle::StatusRecord& status) {
  if (!buffer_.empty()) {
    // speed_ moves by 1 per millisecond toward 0 in a feedhold or toward kFeedholdRampMs
    // otherwise. From a hold it takes speeds 1, 2, 3 and 4 to total 10, so the first record
    // completes on the fourth millisecond.
    const int target = feedhold_ ? 0 : kFeedholdRampMs;
    speed_ = speed_ > target ? speed_ - 1 : std::min(speed_ + 1, target);
    progress_ += speed_;
    if (progress_ >= kFeedholdRampMs) {
      progress_ -= kFeedholdRampMs;
      // False only when the record lay beyond the soft limits.
      if (!ExecuteNextRecord(status)) return false;
    }
  } else if (probe_ == Probe::Moving && !Starving(steppedMs_)) {
    probe_ = Probe::NoContact;
  }
  StepJogs(status);
  // Homing and the phases advance only while no record and no jog is active, and the phases only
  // while no homing is active.
  if (!Executing() && !Jogging()) {
    StepHoming(status);
    if (!homing_) StepPhases();
  }
  return true;
}

bool MachineMotion::ExecuteNextRecord(cycle::StatusRecord& status) {
  const cycle::MotionRecord& record = buffer_.front();
  StepArray target{};
  // Each axis is rounded to the nearest step and saturated to the int32 range before the limit
  // check.
  for (int a = 0; a < kAxisCount; ++a) target[a] = TruncateSaturating<std::int32_t>(std::round(record.Position[a]));
  // Checked before moving, so the machine stays at the previous record and the whole buffer is
  // dropped.
  if (softLimitsOn_ && BeyondSoftLimits(target)) {
    EmptyBuffer();
    return false;
  }
  // The position jumps straight to the record's target; there is no motion between records.
  status.StepPositions = target;
  executingLine_ = record.Line;
  ++recordsExecuted_;
  NoteStep(record);
  buffer_.pop_front();
  // The first record executed after CMD_PROBE starts the probe move.
  if (probe_ == Probe::Armed) probe_ = Probe::Moving;
  if (probe_ == Probe::Moving && Touches(target)) {
    // Stopped where it touched; the count restarts with the plugin's.
    probe_ = Probe::ContactPending;
    EmptyBuffer();
    status.ReceivedRecords = 0;
    return true;
  }
  if (buffer_.empty()) {
    // Mid-motion means the last step was at least half the one before: steps 4 then 2 qualify, 4
    // then 1 do not, and a stream's first record (stepBefore_ 0) never does.
    ranDryAt_ = steppedMs_;
    ranEmptyInMidMotion_ = stepBefore_ > 0.0 && 2.0 * lastStep_ >= stepBefore_;
  }
  return true;
}

// Measures the Euclidean distance between consecutive unrounded record positions, keeping the last
// two distances for the mid-motion test.
void MachineMotion::NoteStep(const cycle::MotionRecord& record) {
  double squares = 0.0;
  for (int a = 0; a < kAxisCount; ++a) {
    const double step = record.Position[a] - lastTarget_[a];
    squares += step * step;
  }
  stepBefore_ = lastStep_;
  lastStep_ = std::sqrt(squares);
  lastTarget_ = record.Position;
}

void MachineMotion::StepJogs(cycle::StatusRecord& status) {
  // 100000 steps/s² times 0.001 s changes the velocity by 100 steps/s per millisecond, so reaching
  // 5000 steps/s takes 50 ms.
  constexpr double kVelocityStep = kJogAcceleration * kSecondsPerStep;
  for (int a = 0; a < kAxisCount; ++a) {
    Jog& jog = jogs_[a];
    if (!jog.active) continue;
    jog.velocity = jog.target > jog.velocity ? std::min(jog.target, jog.velocity + kVelocityStep)
                                             : std::max(jog.target, jog.velocity - kVelocityStep);
    jog.partialSteps += jog.velocity * kSecondsPerStep;
    // Whole steps are moved and the fraction is kept; truncation toward zero leaves a fraction
    // with the velocity's sign.
    const std::int32_t whole = TruncateSaturating<std::int32_t>(jog.partialSteps);
    jog.partialSteps -= whole;
    std::int32_t& position = status.StepPositions[a];
    // The 64-bit sum keeps the limit comparison free of int32 overflow.
    const std::int64_t next = static_cast<std::int64_t>(position) + whole;
    if (softLimitsOn_ && softMax_[a] > softMin_[a] && (next < softMin_[a] || next > softMax_[a])) {
      // A jog stops at the soft limit; it is no fault.
      position = static_cast<std::int32_t>(std::clamp<std::int64_t>(next, softMin_[a], softMax_[a]));
      jog = Jog{};
      continue;
    }
    position = WrappingSum(position, whole);
    // After CMD_JOG_STOP the jog stays active while it decelerates and ends only once both
    // velocity and target reach zero.
    if (jog.velocity == 0.0 && jog.target == 0.0) jog = Jog{};
  }
}

void MachineMotion::StepHoming(cycle::StatusRecord& status) {
  if (!homing_) {
    // A queued home waits for the phases and the probe to finish; starting it uses up this
    // millisecond.
    if (homesQueued_.empty() || !phases_.empty() || probe_ != Probe::Idle) return;
    homing_ = Homing{homesQueued_.front()};
    homesQueued_.pop_front();
    return;
  }
  // HOME6 waits until a frame has reported it.
  if (homing_->sequence == cycle::kSequenceHomeLast || --homing_->msLeft > 0) return;
  ++homing_->sequence;
  homing_->msLeft = kHomePhaseMs;
  // Reaching HOME6 sets the homed axis counter to 0, where the home switch is taken to be.
  if (homing_->sequence == cycle::kSequenceHomeLast) status.StepPositions[homing_->axis] = 0;
}

void MachineMotion::StepPhases() {
  // The front phase counts down and is erased at zero, so the next phase starts on the following
  // millisecond; a rigid tap takes 100 + 100 ms.
  if (!phases_.empty() && --phases_.front().msLeft <= 0) phases_.erase(phases_.begin());
}

bool MachineMotion::BeyondSoftLimits(const StepArray& position) const {
  for (int a = 0; a < kAxisCount; ++a) {
    // An axis whose maximum is not above its minimum has no limits, equal bounds included.
    if (softMax_[a] > softMin_[a] && (position[a] < softMin_[a] || position[a] > softMax_[a])) return true;
  }
  return false;
}

bool MachineMotion::Touches(const StepArray& position) const {
  // Without a surface, or with an axis outside the range, no position ever touches.
  if (!surface_ || surface_->axis < 0 || surface_->axis >= kAxisCount) return false;
  const std::int32_t at = position[surface_->axis];
  return surface_->direction > 0 ? at >= surface_->level : at <= surface_->level;
}

// Clearing the dry-run state keeps a later stream from being counted as an underrun.
void MachineMotion::EmptyBuffer() {
  buffer_.clear();
  ranDryAt_.reset();
  ranEmptyInMidMotion_ = false;
  progress_ = 0;
}

void MachineMotion::Receive(std::span<const cycle::MotionRecord> records, cycle::StatusRecord& status) {
  // After a contact, records are dropped without being counted, because ReceivedRecords was reset
  // to 0 at the contact.
  if (records.empty() || probe_ == Probe::ContactPending || probe_ == Probe::AwaitingEnd) return;
  // The 16-bit counter wraps modulo 65536.
  status.ReceivedRecords = static_cast<std::uint16_t>(status.ReceivedRecords + records.size());
  if (Halted(status) || probe_ == Probe::NoContact) return;
  // A stream is under way when records are still waiting or when the buffer ran empty mid-motion;
  // in the second case the sampled level is 0 and an underrun is counted.
  const bool resumed = buffer_.empty() && ranEmptyInMidMotion_;
  if (!buffer_.empty() || resumed) {
    const int level = static_cast<int>(buffer_.size());
    lowestBufferLevel_ = std::min(lowestBufferLevel_.value_or(level), level);
  }
  if (resumed) ++underruns_;
  ranDryAt_.reset();
  ranEmptyInMidMotion_ = false;
  if (buffer_.empty()) {
    // The first record of a motion takes the next millisecond.
    progress_ = 0;
    speed_ = feedhold_ ? 0 : kFeedholdRampMs;
    // Aligns stepped time with now, so time that passed before the records arrived is not spent on
    // them.
    steppedMs_ = simulatedMs_;
    if (!resumed) {
      // A new stream starts from where the machine stands.
      std::copy(status.StepPositions.begin(), status.StepPositions.end(), lastTarget_.begin());
      lastStep_ = stepBefore_ = 0.0;
    }
  }
  // Whatever exceeds the free room is counted as an overrun and dropped, after already being
  // counted in ReceivedRecords.
  const std::size_t room = static_cast<std::size_t>(kBufferRecords) - buffer_.size();
  const std::size_t taken = std::min(room, records.size());
  buffer_.insert(buffer_.end(), records.begin(), records.begin() + static_cast<std::ptrdiff_t>(taken));
  overruns_ += static_cast<int>(records.size() - taken);
  ShowIfEngaged(status);
}

void MachineMotion::Execute(const ReceivedCommand& command, cycle::StatusRecord& status) {
  const bool halted = Halted(status);
  switch (command.code) {
    case link::CMD_JOG_START: {
      const auto payload = command.Payload<ops::JogStart>();
      // A missing payload, a halt or a busy machine ignores the command silently.
      if (!payload || halted || Busy()) break;
      const ops::JogStart& start = *payload;
      if (start.Axis >= kAxisCount || start.Rate <= 0 || start.Direction == 0) break;
      Jog& jog = jogs_[start.Axis];
      jog.active = true;
      // The target is a signed velocity in steps per second, and StepJogs ramps toward it.
      jog.target = start.Direction > 0 ? start.Rate : -static_cast<double>(start.Rate);
      break;
    }
    case link::CMD_JOG_STOP: {
      const auto payload = command.Payload<ops::JogStop>();
      if (!payload) break;
      const std::uint8_t axis = payload->Axis;
      // Only the target is zeroed, so the jog decelerates instead of stopping at once.
      if (axis < kAxisCount) jogs_[axis].target = 0.0;
      break;
    }
    case link::CMD_HOME:
    case link::CMD_HOME_VERIFY: {
      // Both carry the axis alone.
      const auto payload = command.Payload<ops::HomeStart>();
      if (!payload || halted) break;
      const std::int16_t axis = payload->Axis;
      // Homes queue in arrival order, and the same axis may be queued more than once.
      if (axis >= 0 && axis < kAxisCount) homesQueued_.push_back(axis);
      break;
    }
    case link::CMD_PROBE:
      if (!halted) probe_ = Probe::Armed;
      break;
    case link::CMD_END_PROBE:
      // Ends the probe from any state, which lets records be taken again.
      probe_ = Probe::Idle;
      break;
    case link::CMD_DISCARD_BUFFER:
      EmptyBuffer();
      break;
    case link::CMD_START_THREADING:
      // Assigning replaces any phases already running.
      if (!halted) phases_ = {{cycle::kSequenceThreading, kThreadingMs}};
      break;
    case link::CMD_START_RIGID_TAP:
      if (!halted) phases_ = {{cycle::kSequenceRigidTap1, kTapPhaseMs}, {cycle::kSequenceRigidTap2, kTapPhaseMs}};
      break;
    default:
      // Returning here skips ShowIfEngaged, so ignored commands leave the status untouched.
      return;
  }
  ShowIfEngaged(status);
}

void MachineMotion::Stop(cycle::StatusRecord& status) {
  EmptyBuffer();
  jogs_ = {};
  homing_.reset();
  homesQueued_.clear();
  phases_.clear();
  probe_ = Probe::Idle;
  // Writes the resting values only when the status was showing the model, and leaves the mode to
  // the caller.
  if (shown_) {
    status.BufferedRecords = 0;
    status.BufferFill = 0;
    status.ExecutingLine = -1;
    status.Flags = static_cast<std::uint16_t>(status.Flags & ~cycle::status_flag::kFeedhold);
  }
  shown_ = false;
}

void MachineMotion::Reported(cycle::StatusRecord& status) {
  // Once a frame has carried HOME6, the homing ends and the next queued home can start.
  if (homing_ && homing_->sequence == cycle::kSequenceHomeLast) homing_.reset();
  if (probe_ == Probe::ContactPending) probe_ = Probe::AwaitingEnd;
  ShowIfEngaged(status);
}

void MachineMotion::Show(cycle::StatusRecord& status) {
  const int buffered = static_cast<int>(buffer_.size());
  status.BufferedRecords = static_cast<std::uint16_t>(buffered);
  // The percentage truncates: 999 of 1000 records shows 99.
  status.BufferFill = static_cast<std::uint8_t>(buffered * 100 / kBufferRecords);
  status.ExecutingLine = Executing() ? executingLine_ : -1;

  if (Executing()) {
    // Hold means records are waiting and the ramp has brought speed_ down to 0.
    status.Mode = !buffer_.empty() && speed_ == 0 ? cycle::kModeHold : cycle::kModeSegment;
  } else {
    status.Mode = Jogging() ? cycle::kModeJog : cycle::kModeIdle;
  }

  // Homing takes precedence over the probe, and the probe over the phases, when choosing the
  // sequence.
  if (homing_) {
    status.Sequence = homing_->sequence;
    status.HomedAxis = static_cast<std::uint8_t>(homing_->axis);
  } else if (probe_ == Probe::Moving || probe_ == Probe::NoContact) {
    status.Sequence = cycle::kSequenceProbeMove;
  } else if (probe_ == Probe::ContactPending) {
    status.Sequence = cycle::kSequenceProbeContact;
  } else if (!phases_.empty()) {
    status.Sequence = phases_.front().sequence;
  } else {
    status.Sequence = cycle::kSequenceNone;
  }

  const bool holding = feedhold_ && Executing();
  status.Flags = static_cast<std::uint16_t>(holding ? status.Flags | cycle::status_flag::kFeedhold
                                                    : status.Flags & ~cycle::status_flag::kFeedhold);
}

// Writes once more on the step from engaged to rest, so the resting values appear, and then leaves
// the fields alone.
void MachineMotion::ShowIfEngaged(cycle::StatusRecord& status) {
  const bool engaged = Engaged();
  if (engaged || shown_) Show(status);
  shown_ = engaged;
}

MotionStats MachineMotion::Stats(const cycle::StatusRecord& status) const {
  return MotionStats{recordsExecuted_, underruns_, overruns_, lowestBufferLevel_, status.StepPositions};
}

}  // namespace veltra::emu
