/*
 * Builds the controller's MPG and joystick configurations from the host's planner values, the
 * uploaded configuration, the config dialog and the process settings, and sends them on the link.
 * SendMpgConfig rebuilds the MPG configuration on each call but sends it only while online and
 * when LastMpgConfig.Take accepts it. SendJoystickConfig sends only while JoystickPending is
 * raised, and clears the flag first.
 */
#include "cycle/mpg.h"

#include <algorithm>

#include "config/config_record.h"
#include "cycle/special_inputs.h"
#include "host/host_blocks.h"
#include "host/host_objects.h"
#include "host/numeric.h"
#include "link/command_table.h"
#include "link/commands.h"
#include "link/controller_socket.h"
#include "settings/process_settings.h"
#include "ui/config_dialog.h"

namespace veltra::cycle {
namespace {

constexpr std::uint8_t kHighestMpgAxis = 6;
constexpr double kStepScale = 40000.0;
constexpr double kSecondsPerMinute = 60.0;
constexpr std::int32_t kJogModeMpg = 2;

// The low byte of the host's axis number; anything above the spindle is
// sent as the spindle.
std::uint8_t MpgAxis(std::int32_t hostAxis) {
  // Only the low byte counts, capped at 6: host axis 0x0203 gives 3, and host axis 9 gives 6.
  return std::min(static_cast<std::uint8_t>(hostAxis & 0xFF), kHighestMpgAxis);
}

// Negative values become 0 and anything above 65535 saturates, e.g. -5 gives 0 and 70000 gives
// 65535.
std::uint16_t Millivolts(std::int32_t value) { return static_cast<std::uint16_t>(std::clamp(value, 0, 0xFFFF)); }

}  // namespace

MpgConfig BuildMpgConfig() {
  const config::UploadedConfig& uploaded = config::Uploaded();
  MpgConfig config;
  config.Axis = {MpgAxis(PlannerBlock::SelectedAxis.Get()), MpgAxis(PlannerBlock::Mpg2Axis.Get()),
                 MpgAxis(PlannerBlock::Mpg3Axis.Get())};
  const double increment = PlannerBlock::JogIncrement.Get();
  for (int i = 0; i < kMpgs; ++i) {
    // Increment over counts per unit, times 40000, truncated: an increment of 0.001 at 100 counts
    // per unit gives 0.4, which truncates to 0. SendMpgConfig then sends that step as 1. A
    // near-zero scale is read as 1, so the division never divides by 0.
    config.Step[i] =
        TruncateSaturating<std::int32_t>(increment / UsableCountsPerUnit(uploaded.MpgCountsPerUnit[i]) * kStepScale);
  }
  // FeedLimit stays 0 (none) unless the dialog enables it; the per-minute rate becomes per second,
  // so 600 gives 10.
  if (ui::TheConfigDialog().general.MPGfeedlimit != 0) {
    config.FeedLimit = TruncateSaturating<std::int32_t>(PlannerBlock::MpgFeedRate.Get() / kSecondsPerMinute);
  }
  // Mode 1 needs all three: MPG jog mode (2), a hardware MPG active and shuttle mode 0.
  const bool mpgJog =
      PlannerBlock::JogMode.Get() == kJogModeMpg && uploaded.HwMpgActive && Special().ShuttleMode == 0;
  config.Mode = mpgJog ? 1 : 0;
  return config;
}

JoystickConfig BuildJoystickConfig() {
  const settings::JoystickSettings& joystick = settings::Process().joystick;
  JoystickConfig config;
  for (int j = 0; j < kJoystickAxes; ++j) {
    const settings::JoystickAxis& axis = joystick.axes[j];
    // The enable bit needs both the global and the axis switch; the other fields are filled either
    // way.
    if (joystick.JoyEna != 0 && axis.Ena != 0) {
      config.EnabledAxes = static_cast<std::uint8_t>(config.EnabledAxes | (1u << j));
    }
    config.AnalogInput[j] = static_cast<std::uint8_t>(axis.Analog);
    config.Neutral[j] = Millivolts(axis.Neutral);
    config.DeadZone[j] = Millivolts(axis.Dead);
    config.FullWidth[j] = Millivolts(axis.Width);
    // Percent of the axis maximum velocity, in steps: 50 × 100 × 200 × 0.01 gives 10000.
    const double speed =
        axis.Speed * PlannerBlock::AxisMaxVelocity.Get(j) * PlannerBlock::AxisStepsPerUnit.Get(j) * 0.01;
    config.Speed[j] = TruncateSaturating<std::int32_t>(axis.Reverse != 0 ? -speed : speed);
  }
  return config;
}

// The configuration kept is the one built, so a step too small to count is
// reported once per change, and the controller gets the smallest step.
void SendMpgConfig() {
  const MpgConfig built = BuildMpgConfig();
  // Online is tested first, so offline Take is never called, and the configuration is still
  // compared once the link is up.
  if (!link::Online() || !Special().LastMpgConfig.Take(built)) return;
  MpgConfig sent = built;
  bool tooSmall = false;
  // Zero steps are raised to 1 only in the copy sent. The kept configuration keeps its zeros, so
  // an unchanged build is not taken again and the status shows once per change.
  for (std::int32_t& step : sent.Step) {
    if (step != 0) continue;
    step = 1;
    tooSmall = true;
  }
  if (tooSmall) host::ShowStatus("MPG step too small, using min.");
  link::SendPayload(sent);
}

void SendJoystickConfig() {
  SpecialInputs& special = Special();
  if (!special.JoystickPending || !link::Online()) return;
  special.JoystickPending = false;
  link::SendPayload(BuildJoystickConfig());
}

}  // namespace veltra::cycle
