/*
 * Models a plasma torch and its height control for the substitute controller. Execute stores the
 * THC parameters and manual keys and fires or extinguishes the torch. Report then advances the
 * model to the given time: ignition, arc OK after the pierce delay, the regulator run in 1 ms
 * steps, and a one-time voltage sample. Show writes the owned flags, the analog input and
 * ThcOffset into the status. State is kept in state_, direction_, firedAt_ and lit_, and only
 * Report changes the timing.
 */
#include "torch.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "link/command_table.h"
#include "ops/events.h"

namespace veltra::emu {
namespace {

// Show clears exactly these bits before setting its own, so other bits of status.Flags are kept.
constexpr std::uint16_t kOwnedFlags = cycle::status_flag::kThcRunning | cycle::status_flag::kArcOk |
                                      cycle::status_flag::kThcUp | cycle::status_flag::kThcDown |
                                      cycle::status_flag::kSampleTorchVoltage;
// The low seven bits of Type select the regulator: 0 off, kTypeUpDown by hysteresis, any other
// value proportional.
constexpr std::uint8_t kTypeMask = 0x7F;
constexpr std::uint8_t kTypeUpDown = 1;
// The proportional regulator moves at full speed from this error on.
constexpr double kFullSpeedErrorVolts = 5.0;
// Longer gaps between reports are not integrated further.
constexpr int kMostStepsPerReport = 2000;
// Each regulator step stands for one of the whole milliseconds counted in Report.
constexpr double kStepSeconds = 0.001;
// A voltage equal to FullScale maps to 65536, which Show clamps to 65535.
constexpr double kRawFullScale = 65536.0;

std::int64_t Milliseconds(PlasmaTorch::Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

}  // namespace

void PlasmaTorch::Execute(const ReceivedCommand& command) {
  switch (command.code) {
    case link::CMD_SET_THC:
      if (const auto parameters = command.Payload<cycle::ThcParameters>()) state_.parameters = *parameters;
      break;
    case link::CMD_SET_THC_PID:
      if (const auto pid = command.Payload<cycle::ThcPidConstants>()) state_.pid = *pid;
      break;
    case link::CMD_SET_INPUT_OVERRIDES:
      if (const auto overrides = command.Payload<cycle::InputOverrides>()) overrides_ = overrides->Bits;
      break;
    case link::CMD_SPINDLE:
      // Only a payload with Start set fires the torch; a missing payload or Start 0 puts it out.
      // Firing again while fired keeps the original firing time.
      if (const auto spindle = command.Payload<ops::SpindleCommand>(); spindle && spindle->Start != 0) {
        state_.fired = true;
      } else {
        Extinguish();
      }
      break;
    default:
      break;
  }
}

void PlasmaTorch::Extinguish() {
  state_.fired = false;
  state_.arcOn = false;
  state_.arcOk = false;
  state_.volts = 0.0;
  state_.offset = 0.0;
  direction_ = 0;
  // With the firing time gone, the next Report restarts ignition timing and the sample.
  firedAt_.reset();
}

void PlasmaTorch::Report(Clock::time_point now, bool plasmaMode, double zStepsPerUnit, cycle::StatusRecord& status) {
  if (!state_.fired || !plasmaMode) {
    // Leaving plasma mode or stopping the torch writes 0 V and no owned flags exactly once. fired
    // is kept, so returning to plasma mode relights the torch with fresh timing.
    if (lit_) {
      const bool fired = state_.fired;
      Extinguish();
      state_.fired = fired;
      sampleFlag_ = false;
      Show(status);
      lit_ = false;
    }
    return;
  }
  // Timing starts at the first report after firing, and no steps are run in that report.
  if (!firedAt_) {
    firedAt_ = now;
    lastReport_ = now;
    sampled_ = false;
  }
  lit_ = true;
  const std::int64_t sinceFire = Milliseconds(now - *firedAt_);
  const std::int64_t pierce = state_.parameters ? state_.parameters->PierceDelay : 0;
  // Example: with PierceDelay 500 the arc forms at 50 ms and arc OK follows at 500 ms; with
  // PierceDelay 20 both come at 50 ms.
  state_.arcOn = sinceFire >= kIgnitionMs;
  state_.arcOk = state_.arcOn && sinceFire >= std::max(kIgnitionMs, pierce);

  // A Z scale of zero or below counts as 1 step per unit.
  const double stepsPerUnit = zStepsPerUnit > 0.0 ? zStepsPerUnit : 1.0;
  const double z = status.StepPositions[2];
  // Example: z 800 steps, offset -200 and 100 steps per unit give 6 units, so 80 + 20 * 6 = 200 V.
  // Heights below the work count as 0.
  const auto voltsAt = [&](double offset) {
    const double height = std::max((z + offset) / stepsPerUnit, 0.0);
    return state_.arcOn ? kVoltsAtSurface + kVoltsPerUnit * height : 0.0;
  };
  // Whole milliseconds since the last report, at most 2000 of them.
  const int steps = static_cast<int>(std::min<std::int64_t>(Milliseconds(now - lastReport_), kMostStepsPerReport));
  lastReport_ = now;
  // direction_ only shows movement made during this report.
  direction_ = 0;
  for (int i = 0; i < steps; ++i) {
    state_.volts = voltsAt(state_.offset);
    Regulate(kStepSeconds, z);
  }
  state_.volts = voltsAt(state_.offset);

  const bool sampling = state_.parameters && (state_.parameters->Type & cycle::kThcTypeSampleVoltage) != 0;
  // The sample is taken once per firing. Example: with PierceDelay 500 it comes in the first
  // report at or after 700 ms.
  sampleFlag_ = sampling && state_.arcOk && !sampled_ && sinceFire >= pierce + kSampleDelayMs;
  if (sampleFlag_) {
    sampled_ = true;
    state_.sampledVolts = state_.volts;
  }
  Show(status);
}

// One step of the regulator at the present voltage: towards the target
// beyond the hysteresis, or in proportion to the error, or by the keys.
void PlasmaTorch::Regulate(double seconds, double zSteps) {
  // With no parameters nothing moves, not even by the manual keys.
  if (!state_.parameters) return;
  const cycle::ThcParameters& p = *state_.parameters;
  double rate = p.Speed;
  int direction = 0;
  if ((overrides_ & cycle::input_override::kManualThc) != 0) {
    // When both keys are held, down wins because it is tested last.
    if ((overrides_ & cycle::input_override::kThcUp) != 0) direction = 1;
    if ((overrides_ & cycle::input_override::kThcDown) != 0) direction = -1;
  } else {
    const std::uint8_t type = p.Type & kTypeMask;
    const bool sampling = (p.Type & cycle::kThcTypeSampleVoltage) != 0;
    if (type == 0 || !state_.arcOk || (sampling && !sampled_)) return;
    // VoltageOverride is in thousandths and Nominal in tenths of a volt. Example: Nominal 1200 and
    // override 1050 give 120 V * 1.05 = 126 V.
    const double factor = p.VoltageOverride != 0 ? p.VoltageOverride / 1000.0 : 1.0;
    const double target = (sampling ? state_.sampledVolts : p.Nominal / 10.0) * factor;
    const double error = state_.volts - target;
    if (type == kTypeUpDown) {
      const double hysteresis = p.Hysteresis / 10.0;
      if (error > hysteresis) direction = -1;
      if (error < -hysteresis) direction = 1;
    } else {
      direction = error > 0.0 ? -1 : error < 0.0 ? 1 : 0;
      // Example: an error of 2 V moves at 2/5, that is 40 % of Speed; 5 V or more moves at full
      // Speed.
      rate *= std::min(std::abs(error) / kFullSpeedErrorVolts, 1.0);
    }
  }
  if (direction == 0) return;
  direction_ = direction;
  double offset = state_.offset + direction * rate * seconds;
  // Keeps z + offset between ZMin and ZMax, but only when the limits form a range.
  if (p.ZMax > p.ZMin) offset = std::clamp(offset, p.ZMin - zSteps, p.ZMax - zSteps);
  state_.offset = offset;
}

void PlasmaTorch::Show(cycle::StatusRecord& status) const {
  status.Flags = static_cast<std::uint16_t>(status.Flags & ~kOwnedFlags);
  std::uint16_t flags = 0;
  const std::uint8_t type = state_.parameters ? (state_.parameters->Type & kTypeMask) : 0;
  if (state_.arcOk) flags |= cycle::status_flag::kArcOk;
  if (state_.arcOk && type != 0) flags |= cycle::status_flag::kThcRunning;
  if (direction_ > 0) flags |= cycle::status_flag::kThcUp;
  if (direction_ < 0) flags |= cycle::status_flag::kThcDown;
  if (sampleFlag_) flags |= cycle::status_flag::kSampleTorchVoltage;
  status.Flags = static_cast<std::uint16_t>(status.Flags | flags);

  const std::uint8_t input = state_.parameters ? state_.parameters->AnalogInput : 0;
  const double fullScale = state_.parameters ? state_.parameters->FullScale : 0.0;
  // An AnalogInput outside the status array writes no voltage. Example: 120 V with FullScale 300
  // gives 26214.
  if (input < cycle::kStatusAnalogCount) {
    const double raw = fullScale > 0.0 ? state_.volts / fullScale * kRawFullScale : 0.0;
    status.AnalogInputs[input] = static_cast<std::uint16_t>(std::clamp(raw, 0.0, 65535.0));
  }
  status.ThcOffset = static_cast<std::int32_t>(std::lround(state_.offset));
}

}  // namespace veltra::emu
