// The payloads of the hand jogging and extended PWM commands: the MPG and
// joystick configurations and the two PWM duties, each declared once as its
// list of fields. The plugin encodes them; the substitute controller decodes
// them from the same declarations.
#pragma once

#include <array>
#include <cstdint>

#include "link/command_table.h"

namespace veltra::cycle {

inline constexpr int kMpgs = 3;
inline constexpr int kJoystickAxes = 3;  // X, Y, Z

// CMD_SET_MPG.
struct MpgConfig {
  static constexpr std::uint8_t kCommand = link::CMD_SET_MPG;

  std::array<std::uint8_t, kMpgs> Axis{};  // 0..6
  std::array<std::int32_t, kMpgs> Step{};  // jog increment / counts per unit x 40000
  std::int32_t FeedLimit = 0;              // units per second; 0: none
  std::uint16_t Mode = 0;                  // 1: the controller jogs by its MPGs

  bool operator==(const MpgConfig&) const = default;
};

// CMD_SET_PWM_DUTY: the duties of the two extended PWM outputs, 0..65535.
struct PwmDuties {
  static constexpr std::uint8_t kCommand = link::CMD_SET_PWM_DUTY;

  std::uint16_t Output1 = 0;
  std::uint16_t Output2 = 0;

  bool operator==(const PwmDuties&) const = default;
};

// CMD_SET_JOYSTICK: per axis X, Y, Z the analog input and its geometry in
// mV, and the full speed in steps per second (negative: reversed).
struct JoystickConfig {
  static constexpr std::uint8_t kCommand = link::CMD_SET_JOYSTICK;

  std::uint8_t EnabledAxes = 0;  // bit j: axis j
  std::array<std::uint8_t, kJoystickAxes> AnalogInput{};
  std::array<std::uint16_t, kJoystickAxes> Neutral{};
  std::array<std::uint16_t, kJoystickAxes> DeadZone{};
  std::array<std::uint16_t, kJoystickAxes> FullWidth{};
  std::array<std::int32_t, kJoystickAxes> Speed{};

  bool operator==(const JoystickConfig&) const = default;
};

}  // namespace veltra::cycle
