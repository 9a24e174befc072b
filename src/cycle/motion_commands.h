// The motion record of the bulk channel and the payloads of the commands
// that start the motion phases the controller runs itself, each declared
// once as its list of fields. The plugin encodes them; the substitute
// controller decodes them from the same declarations.
#pragma once

#include <array>
#include <cstdint>

#include "link/command_table.h"

namespace veltra::cycle {

// One millisecond of motion: six absolute step positions, the host line,
// an output marker and the laser power. A bulk batch is 1..150 of them back
// to back.
struct MotionRecord {
  std::array<double, 6> Position{};  // steps
  std::int32_t Line = -1;            // -1: no host line
  std::uint8_t Marker = 0;           // 0, 0x10 + n or 0x20 + n
  std::uint8_t LaserPower = 0;

  bool operator==(const MotionRecord&) const = default;
};

namespace motion_record {
// Records a batch may hold, and records the controller's buffer holds.
inline constexpr int kMaxPerBatch = 150;
inline constexpr int kControllerBufferRecords = 1000;
}  // namespace motion_record

// CMD_DISCARD_BUFFER.
struct DiscardBuffer {
  static constexpr std::uint8_t kCommand = link::CMD_DISCARD_BUFFER;
  std::uint32_t Zero = 0;
};

// CMD_START_THREADING: the spindle-synchronised moves the controller runs.
struct ThreadingStart {
  static constexpr std::uint8_t kCommand = link::CMD_START_THREADING;
  static constexpr std::uint8_t kModePlain = 3;
  static constexpr std::uint8_t kModeBlended = 11;

  double ZStart = 0.0;  // steps
  double XEnd = 0.0;    // steps, machine coordinates
  double ZEnd = 0.0;    // steps, machine coordinates
  std::uint8_t Mode = kModePlain;
  std::int32_t Parameter = 0;

  bool operator==(const ThreadingStart&) const = default;
};

// CMD_START_RIGID_TAP: pitch and depth in Z steps, the tap selector and
// whether the controller waits for the spindle.
struct RigidTapStart {
  static constexpr std::uint8_t kCommand = link::CMD_START_RIGID_TAP;

  double Pitch = 0.0;         // Z steps per turn; negative: left-hand
  std::int32_t Depth = 0;     // Z steps
  std::uint8_t Selector = 2;  // the host's tap selector - 2, or 2
  std::uint8_t WaitSpindle = 0;

  bool operator==(const RigidTapStart&) const = default;
};

}  // namespace veltra::cycle
