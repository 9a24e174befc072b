// The 106-byte frames the controller sends on the command channel: the
// status record as its list of fields, its flag bits and the name tables of
// its codes. The substitute controller encodes the record from the same
// declaration.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "link/wire.h"

namespace veltra::cycle {

inline constexpr std::uint8_t kStatusTag = 106;
// A request frame: same length, only its tag is read.
inline constexpr std::uint8_t kRequestTag = 14;
inline constexpr int kStatusAxisCount = 6;
inline constexpr int kStatusEncoderCount = 7;  // Encoder1..4, Mpg1..3
inline constexpr int kStatusAnalogCount = 4;

// The fields in their order on the wire, from byte 0.
struct StatusRecord {
  std::uint8_t Tag = kStatusTag;
  std::uint8_t Mode = 0;
  std::uint8_t Sequence = 0;
  wire::Reserved<1> Reserved3{};
  std::uint16_t Flags = 0;
  std::uint32_t InputPins = 0;   // bit n-1: controller input pin n, 1 = high
  std::uint32_t OutputPins = 0;  // bit n-1: controller output pin n
  std::array<std::int32_t, kStatusAxisCount> StepPositions{};
  wire::Reserved<4> Reserved38{};
  float SpindleRate = 0.0f;
  std::uint16_t BufferedRecords = 0;
  std::uint32_t TimeStamp = 0;
  std::array<std::int32_t, kStatusEncoderCount> EncoderCounts{};
  wire::Reserved<4> Reserved80{};
  std::uint8_t Fault = 0;
  std::uint8_t HomedAxis = 0;
  std::int32_t ExecutingLine = -1;                               // -1: no record executing
  std::array<std::uint16_t, kStatusAnalogCount> AnalogInputs{};  // 0..65535 spans 0..5 V
  std::uint8_t ShuttleSpeed = 0;                                 // 128 = 100 %
  std::uint8_t BufferFill = 0;                                   // percent
  std::int32_t ThcOffset = 0;                                    // Z steps
  std::uint16_t ReceivedRecords = 0;                             // modulo 65536

  bool operator==(const StatusRecord&) const = default;
};

inline constexpr std::size_t kStatusRecordSize = wire::kSize<StatusRecord>;  // 106

// Bits of Flags that the plugin reads.
namespace status_flag {
inline constexpr std::uint16_t kResynchronise = 1u << 0;
inline constexpr std::uint16_t kThcRunning = 1u << 1;
inline constexpr std::uint16_t kArcOk = 1u << 3;
inline constexpr std::uint16_t kThcUp = 1u << 4;
inline constexpr std::uint16_t kThcDown = 1u << 5;
inline constexpr std::uint16_t kFeedhold = 1u << 6;
inline constexpr std::uint16_t kThreadingStartAllowed = 1u << 7;
inline constexpr std::uint16_t kSampleTorchVoltage = 1u << 8;
inline constexpr std::uint16_t kControllerFlag = 1u << 9;  // the host shows it as Led::ControllerFlag
}  // namespace status_flag

// Codes of Mode, Sequence and Fault that the cycle acts upon.
inline constexpr std::uint8_t kModeIdle = 0;
inline constexpr std::uint8_t kModeJog = 1;
inline constexpr std::uint8_t kModeSegment = 2;
inline constexpr std::uint8_t kModeHold = 3;
inline constexpr std::uint8_t kModeEStop = 4;
inline constexpr std::uint8_t kModeSafe = 5;

inline constexpr std::uint8_t kSequenceNone = 0;
inline constexpr std::uint8_t kSequenceHomeFirst = 1;  // HOME0
inline constexpr std::uint8_t kSequenceHomeLast = 7;
inline constexpr std::uint8_t kSequenceProbeMove = 8;
inline constexpr std::uint8_t kSequenceProbeContact = 9;
inline constexpr std::uint8_t kSequenceMpg = 10;
inline constexpr std::uint8_t kSequenceRigidTap1 = 11;
inline constexpr std::uint8_t kSequenceRigidTap2 = 12;
inline constexpr std::uint8_t kSequenceThreading = 13;

inline constexpr std::uint8_t kFaultLimitSwitch = 2;
inline constexpr std::uint8_t kFaultSoftLimit = 3;

inline constexpr std::array<std::string_view, 7> kModeNames{"IDLE", "JOG", "SEGM", "HOLD", "ESTOP", "SAFE", "RDOWN"};
inline constexpr std::array<std::string_view, 14> kSequenceNames{"NONE",  "HOME0", "HOME1", "HOME2",  "HOME3",
                                                                 "HOME4", "HOME5", "HOME6", "PROBE1", "PROBE2",
                                                                 "MPG",   "RTAP1", "RTAP2", "THREAD"};
inline constexpr std::array<std::string_view, 7> kFaultNames{"NONE",  "UNKNOWN", "LIMITSW", "SOFTLIMIT",
                                                             "ESTOP", "COMMERR", "FEEDHOLD"};

// A code from the network is looked up, never used as an index unchecked.
template <std::size_t N>
constexpr std::optional<std::string_view> NameOf(const std::array<std::string_view, N>& table, std::uint8_t code) {
  if (code >= N) return std::nullopt;
  return table[code];
}

constexpr std::optional<std::string_view> ModeName(std::uint8_t code) { return NameOf(kModeNames, code); }
constexpr std::optional<std::string_view> SequenceName(std::uint8_t code) { return NameOf(kSequenceNames, code); }
constexpr std::optional<std::string_view> FaultName(std::uint8_t code) { return NameOf(kFaultNames, code); }

}  // namespace veltra::cycle
