// The payloads of the commands that start and stop jogging, homing and
// probing, each declared once as its list of fields. The plugin encodes
// them; the substitute controller decodes them from the same declarations.
#pragma once

#include <array>
#include <cstdint>

#include "link/command_table.h"

namespace veltra::ops {

// CMD_JOG_START: axis, direction +1/-1, rate in steps per second.
struct JogStart {
  static constexpr std::uint8_t kCommand = link::CMD_JOG_START;

  std::uint8_t Axis = 0;
  std::int8_t Direction = 1;
  std::int32_t Rate = 0;

  bool operator==(const JogStart&) const = default;
};

// CMD_JOG_STOP: the axis.
struct JogStop {
  static constexpr std::uint8_t kCommand = link::CMD_JOG_STOP;
  std::uint8_t Axis = 0;
};

// CMD_HOME and CMD_HOME_VERIFY: the axis.
template <std::uint8_t Command>
struct HomeAxis {
  static constexpr std::uint8_t kCommand = Command;
  std::int16_t Axis = 0;
};
using HomeStart = HomeAxis<link::CMD_HOME>;
using HomeVerifyStart = HomeAxis<link::CMD_HOME_VERIFY>;

// CMD_PROBE: per axis the acceleration and the velocity the controller
// stops with at contact, both in 1/10000 steps per second (squared).
struct ProbeLimits {
  static constexpr std::uint8_t kCommand = link::CMD_PROBE;

  std::array<std::int32_t, 6> Acceleration{};
  std::array<std::int32_t, 6> Velocity{};

  bool operator==(const ProbeLimits&) const = default;
};

}  // namespace veltra::ops
