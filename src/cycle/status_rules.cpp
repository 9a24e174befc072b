/*
 * Copies a controller status frame into the host's engine and planner blocks. It sets the input
 * signals wired to controller pins, and the THC up and down signals when those are not wired
 * inputs. It also sets the true spindle speed, the axis velocities, the step positions and the
 * executing line. Velocity alone keeps state between frames: TheVelocityWindow holds the timestamp
 * and step counts at which the current measuring window began.
 */
#include "cycle/status_rules.h"

#include "config/config_record.h"
#include "host/host_blocks.h"
#include "host/numeric.h"
#include "settings/process_settings.h"
#include "ui/config_dialog.h"

namespace veltra::cycle {
namespace {

constexpr std::uint8_t kControllerPort = 1;
constexpr std::uint32_t kVelocityWindowTicks = 10000000;
constexpr double kVelocityScale = 10000000.0;
constexpr double kVelocityWindowSkew = 100.0;

void SetActive(int signal, bool active) { EngineBlock::InputSignalActive.Set(signal, active ? 1 : 0); }

}  // namespace

VelocityWindow& TheVelocityWindow() {
  static VelocityWindow window;
  return window;
}

void MirrorInputPins(const StatusRecord& record) {
  for (int signal = 0; signal < kInputSignalCount; ++signal) {
    // Only enabled, non-emulated signals on port 1 are taken from the frame.
    if (EngineBlock::InputSignalEnabled.Get(signal) == 0 || EngineBlock::InputSignalEmulated.Get(signal) != 0 ||
        EngineBlock::InputSignalPort.Get(signal) != kControllerPort) {
      continue;
    }
    const int pin = EngineBlock::InputSignalPin.Get(signal);
    // Pins above the highest are left as they are; pin 0 or below is forced inactive. Pin 3 reads
    // bit 2.
    if (pin > kHighestInputPin) continue;
    if (pin <= 0) {
      SetActive(signal, false);
      continue;
    }
    const bool high = (record.InputPins >> (pin - 1)) & 1u;
    // An active-low signal is active while its pin is low.
    SetActive(signal, EngineBlock::InputSignalActiveLow.Get(signal) != 0 ? !high : high);
  }
}

void MirrorThcSignals(const StatusRecord& record) {
  // The flags stand in for a THC signal only while that signal is not enabled as an input.
  if (EngineBlock::InputSignalEnabled.Get(kInputThcUp) == 0) {
    SetActive(kInputThcUp, (record.Flags & status_flag::kThcUp) != 0);
  }
  if (EngineBlock::InputSignalEnabled.Get(kInputThcDown) == 0) {
    SetActive(kInputThcDown, (record.Flags & status_flag::kThcDown) != 0);
  }
}

void MirrorSpindleSpeed(const StatusRecord& record) {
  const auto& ratios = settings::Process().preferences.SPINRATIO;
  const std::int32_t pulley = PlannerBlock::CurrentPulley.Get();
  // A pulley outside the ratio table, or a divisor of 0, leaves the speed unchanged.
  if (pulley < 0 || pulley >= static_cast<std::int32_t>(ratios.size())) return;
  // The divisor is 1 when encoder RPM is in force, else the dialog's index count: a rate of 1200
  // with count 4 and ratio 0.5 gives 150.
  const double divisor = config::Uploaded().EncRpmInForce ? 1.0 : static_cast<double>(ui::TheConfigDialog().general.IndexCnt);
  if (divisor == 0.0) return;
  PlannerBlock::TrueSpindleSpeed.Set(static_cast<double>(record.SpindleRate) / divisor * ratios[pulley]);
}

void MeasureAxisVelocities(const StatusRecord& record) {
  VelocityWindow& window = TheVelocityWindow();
  // The unsigned difference stays correct across a timestamp wrap. A window shorter than 10000000
  // ticks is kept open and measures nothing.
  const std::uint32_t elapsed = record.TimeStamp - window.VelocityWindowStart;
  if (elapsed < kVelocityWindowTicks) return;
  for (int a = 0; a < kStatusAxisCount; ++a) {
    // In floating point: the step difference of two i32 counters can
    // overflow an i32.
    const double moved = static_cast<double>(record.StepPositions[a]) - window.VelocityWindowSteps[a];
    // Steps over the window less a skew of 100, scaled and rounded: 500 steps over 10000100 ticks
    // give 500.5, truncated to 500.
    const double velocity = moved / (static_cast<double>(elapsed) - kVelocityWindowSkew) * kVelocityScale + 0.5;
    EngineBlock::AxisVelocity.Set(a, TruncateSaturating<std::int32_t>(velocity));
    window.VelocityWindowSteps[a] = record.StepPositions[a];
  }
  // The next window starts at this frame.
  window.VelocityWindowStart = record.TimeStamp;
}

void PublishStepPositions(const StatusRecord& record) {
  for (int a = 0; a < kStatusAxisCount; ++a) EngineBlock::AxisPosition.Set(a, record.StepPositions[a]);
}

void MirrorExecutingLine(const StatusRecord& record) {
  // A frame with no record executing (-1) leaves the last line published.
  if (record.ExecutingLine != -1) EngineBlock::ExecutingLine.Set(record.ExecutingLine);
}

}  // namespace veltra::cycle
