/*
 * Stores the panel settings that host commands set and turns the encoder rates into counts in each
 * status report. Execute only stores settings; Report adds counts from rates_, keeping fractions
 * in partialCounts_ from one report to the next.
 */
#include "panel.h"

#include <span>

#include "host/numeric.h"
#include "link/command_table.h"

namespace veltra::emu {
void PanelInputs::Execute(const ReceivedCommand& command) {
  switch (command.code) {
    case link::CMD_SET_INPUT_OVERRIDES:
      // When Payload yields nothing, the setting stays as it was; every other command code is
      // ignored.
      if (const auto overrides = command.Payload<cycle::InputOverrides>()) settings_.inputOverrides = overrides->Bits;
      break;
    case link::CMD_SET_MPG:
      if (const auto mpg = command.Payload<cycle::MpgConfig>()) settings_.mpg = *mpg;
      break;
    case link::CMD_SET_PWM_DUTY:
      if (const auto duties = command.Payload<cycle::PwmDuties>()) settings_.pwmDuties = *duties;
      break;
    case link::CMD_SET_JOYSTICK:
      if (const auto joystick = command.Payload<cycle::JoystickConfig>()) settings_.joystick = *joystick;
      break;
    default:
      break;
  }
}

// Whole counts are added; what is left of a count waits for the next report.
void PanelInputs::Report(Clock::time_point now, cycle::StatusRecord& status) {
  // The first report only records the time, so it adds no counts.
  if (!lastReport_) lastReport_ = now;
  const double seconds = std::chrono::duration<double>(now - *lastReport_).count();
  lastReport_ = now;
  for (int k = 0; k < cycle::kStatusEncoderCount; ++k) {
    // Example: 250 counts per second over 13 ms gives 3.25, so 3 counts are added now and 0.25 is
    // kept.
    partialCounts_[k] += rates_[k] * seconds;
    const std::int32_t whole = TruncateSaturating<std::int32_t>(partialCounts_[k]);
    partialCounts_[k] -= whole;
    status.EncoderCounts[k] = WrappingSum(status.EncoderCounts[k], whole);
  }
}

}  // namespace veltra::emu
