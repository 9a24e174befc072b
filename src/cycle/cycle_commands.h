// The payloads of the commands the cycle sends, as the controller reads
// them.
#pragma once

#include <array>
#include <cstdint>

#include "link/command_table.h"

namespace veltra::cycle {

// CMD_SET_OUTPUTS: the output pin mask and the control flags.
struct Outputs {
  static constexpr std::uint8_t kCommand = link::CMD_SET_OUTPUTS;
  std::uint32_t PinMask = 0;  // bit n-1: controller output pin n
  std::uint16_t ControlFlags = 0;
};

// Bits of the control flags word.
namespace control_flag {
inline constexpr std::uint16_t kSoftLimits = 1u << 0;
inline constexpr std::uint16_t kShuttleMode = 1u << 1;
inline constexpr std::uint16_t kHostFlag2 = 1u << 2;
inline constexpr std::uint16_t kPlasmaMode = 1u << 3;
inline constexpr std::uint16_t kCompareBelowLimit = 1u << 5;
inline constexpr std::uint16_t kHardwareFeedhold = 1u << 6;
}  // namespace control_flag

// CMD_SET_POSITION: six step positions, then the mask of the axes whose
// slot counts.
struct SetPosition {
  static constexpr std::uint8_t kCommand = link::CMD_SET_POSITION;
  std::array<std::int32_t, 6> Positions{};
  std::uint8_t AxisMask = 0;
};

// CMD_ACCEPT_REQUEST: the answer to the controller's request frame.
struct AcceptRequest {
  static constexpr std::uint8_t kCommand = link::CMD_ACCEPT_REQUEST;
  std::uint8_t Accept = 1;
};

}  // namespace veltra::cycle
