// The payloads of the torch height control's commands: the emulated and
// manual inputs, the regulator's parameters and its PID constants, each
// declared once as its list of fields. The plugin encodes them; the
// substitute controller decodes them from the same declarations.
#pragma once

#include <cstdint>

#include "link/command_table.h"
#include "link/wire.h"

namespace veltra::cycle {

// CMD_SET_INPUT_OVERRIDES: one word of bits.
struct InputOverrides {
  static constexpr std::uint8_t kCommand = link::CMD_SET_INPUT_OVERRIDES;
  std::uint32_t Bits = 0;  // input_override bits
};

// Bits of the input overrides word: bits 0..24 are the host's emulated
// inputs (home, limits, probe, index, timing, ESTOP, THC on/up/down).
namespace input_override {
inline constexpr int kEmulatedInputCount = 25;
inline constexpr std::uint32_t kThcOn = 1u << 22;
inline constexpr std::uint32_t kThcUp = 1u << 23;
inline constexpr std::uint32_t kThcDown = 1u << 24;
// Manual THC mode takes bits 0..4 out of the emulated inputs.
inline constexpr std::uint32_t kClearedInManualMode = 0x1Fu;
inline constexpr std::uint32_t kManualThc = 1u << 31;
}  // namespace input_override

// CMD_SET_THC: the regulator's parameters. Voltages are in 0.1 V unless
// said otherwise, positions and speeds in Z steps.
struct ThcParameters {
  static constexpr std::uint8_t kCommand = link::CMD_SET_THC;

  std::int32_t Speed = 0;  // steps per second
  std::int32_t ZMin = 0;
  std::int32_t ZMax = 0;
  std::uint16_t PierceDelay = 0;  // ms
  std::uint8_t Type = 0;          // 0 external, 1 up/down, 2 PID; plus kThcTypeSampleVoltage
  std::uint8_t AnalogInput = 0;
  std::uint16_t Nominal = 0;
  std::uint16_t Hysteresis = 0;
  std::uint16_t FullScale = 0;         // V of torch voltage at 5 V on the input
  std::uint16_t ArcDetectVoltage = 0;  // V; 0: no arc detection
  std::uint16_t ArcDetectTime = 0;     // ms
  std::uint16_t SampleDelta = 0;
  std::uint16_t VoltageOverride = 0;  // 0.1 %
  std::uint16_t Options = 0;          // thc_option bits
  std::uint16_t KerfVoltage = 0;
  std::uint16_t KerfTime = 0;  // ms
  std::int32_t LowPassB0 = 0;  // first-order filter at 1 kHz, scaled by 32768
  std::int32_t LowPassB1 = 0;
  std::int32_t LowPassA1 = 0;
  std::uint16_t LockMax = 0;
  std::uint16_t LockMin = 0;

  bool operator==(const ThcParameters&) const = default;
};

inline constexpr std::uint8_t kThcTypeSampleVoltage = 0x80;

namespace thc_option {
inline constexpr std::uint16_t kKerfDetect = 1u << 0;
inline constexpr std::uint16_t kLowPass = 1u << 1;
inline constexpr std::uint16_t kLock = 1u << 2;
inline constexpr std::uint16_t kLockCommand = 1u << 3;
}  // namespace thc_option

// CMD_SET_THC_PID: the three gains and a zero word.
struct ThcPidConstants {
  static constexpr std::uint8_t kCommand = link::CMD_SET_THC_PID;

  float P = 0.0f;
  float I = 0.0f;
  float D = 0.0f;
  wire::Reserved<4> Zero{};

  bool operator==(const ThcPidConstants&) const = default;
};

}  // namespace veltra::cycle
