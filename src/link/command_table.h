// What travels on the two controller channels, apart from the big records
// that have headers of their own (status, motion, configuration): every
// command code with its payload size, the check that a payload's fields
// agree with it, the command frame, the identify reply and the debug record.
// The plugin's senders and the substitute controller both work from these
// declarations.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "link/wire.h"

namespace veltra::link {

// X(name, code, fewest payload bytes, most payload bytes)
#define VELTRA_COMMANDS(X)             \
  X(CMD_JOG_START, 2, 6, 6)            \
  X(CMD_JOG_STOP, 3, 1, 1)             \
  X(CMD_PROBE, 4, 48, 48)              \
  X(CMD_HOME, 5, 2, 2)                 \
  X(CMD_SET_OUTPUTS, 6, 6, 6)          \
  X(CMD_SPINDLE, 7, 10, 10)            \
  X(CMD_CONFIGURE, 9, 533, 533)        \
  X(CMD_DISCARD_BUFFER, 12, 4, 4)      \
  X(CMD_END_PROBE, 13, 0, 0)           \
  X(CMD_STOP, 14, 0, 1)                \
  X(CMD_SET_INPUT_OVERRIDES, 15, 4, 4) \
  X(CMD_START_THREADING, 16, 29, 29)   \
  X(CMD_SET_MPG, 17, 21, 21)           \
  X(CMD_HOME_VERIFY, 18, 2, 2)         \
  X(CMD_SET_THC, 19, 52, 52)           \
  X(CMD_HOST_REQUEST, 20, 0, 0)        \
  X(CMD_START_RIGID_TAP, 21, 14, 14)   \
  X(CMD_KEEPALIVE, 22, 0, 0)           \
  X(CMD_SET_THC_PID, 23, 16, 16)       \
  X(CMD_SET_PWM_DUTY, 24, 4, 4)        \
  X(CMD_SET_POSITION, 25, 25, 25)      \
  X(CMD_SET_JOYSTICK, 26, 34, 34)      \
  X(CMD_ACCEPT_REQUEST, 27, 1, 1)      \
  X(CMD_IDENTIFY, 240, 0, 0)           \
  X(CMD_BOOT_ENTER, 241, 0, 0)         \
  X(CMD_BOOT_ERASE, 242, 0, 0)         \
  X(CMD_BOOT_WRITE, 243, 2, 2 + 1024)  \
  X(CMD_BOOT_FINISH, 244, 0, 0)        \
  X(CMD_BOOT_START, 245, 0, 0)

#define VELTRA_DECLARE_COMMAND_CODE(name, code, fewest, most) inline constexpr std::uint8_t name = code;
VELTRA_COMMANDS(VELTRA_DECLARE_COMMAND_CODE)
#undef VELTRA_DECLARE_COMMAND_CODE

struct CommandSpec {
  std::uint8_t code;
  std::string_view name;
  std::uint16_t fewestPayloadBytes;
  std::uint16_t mostPayloadBytes;

  constexpr bool Allows(std::size_t payloadBytes) const {
    return payloadBytes >= fewestPayloadBytes && payloadBytes <= mostPayloadBytes;
  }
};

#define VELTRA_DESCRIBE_COMMAND(name, code, fewest, most) CommandSpec{code, #name, fewest, most},
inline constexpr CommandSpec kCommandTable[] = {VELTRA_COMMANDS(VELTRA_DESCRIBE_COMMAND)};
#undef VELTRA_DESCRIBE_COMMAND

// The entry of a code the plugin sends; nothing for any other code.
constexpr const CommandSpec* FindCommand(std::uint8_t code) {
  for (const CommandSpec& spec : kCommandTable) {
    if (spec.code == code) return &spec;
  }
  return nullptr;
}

// The payload size of a command whose payload has one size.
constexpr std::size_t PayloadSize(std::uint8_t code) {
  const CommandSpec* spec = FindCommand(code);
  return spec ? spec->mostPayloadBytes : 0;
}

// A command payload: a wire record that names the command it goes with.
template <typename T>
concept CommandPayload = wire::Record<T> && requires {
  { T::kCommand } -> std::convertible_to<std::uint8_t>;
};

// The table has the code and allows it a payload of that many bytes.
constexpr bool CommandAllows(std::uint8_t code, std::size_t payloadBytes) {
  for (const CommandSpec& spec : kCommandTable) {
    if (spec.code == code) return spec.Allows(payloadBytes);
  }
  return false;
}

// The payload's fields add up to a size the table allows for its command.
template <CommandPayload T>
constexpr bool FitsItsCommand() {
  return CommandAllows(T::kCommand, wire::kSize<T>);
}

// A payload is encoded and decoded only through these, so a field list and
// the table that disagree do not compile.
template <CommandPayload T>
wire::Bytes<T> EncodePayload(const T& payload) {
  static_assert(FitsItsCommand<T>(), "the payload's fields and the command table disagree on its size");
  return wire::Encode(payload);
}

template <CommandPayload T>
T DecodePayload(std::span<const std::byte, wire::kSize<T>> bytes) {
  static_assert(FitsItsCommand<T>(), "the payload's fields and the command table disagree on its size");
  return wire::Decode<T>(bytes);
}

// CMD_STOP with its one-byte mode; without a payload it is a plain stop.
struct StopMode {
  static constexpr std::uint8_t kCommand = CMD_STOP;
  static constexpr std::uint8_t kEmergency = 1;
  static constexpr std::uint8_t kShutDown = 3;
  std::uint8_t Mode = 0;
};

// A firmware chunk of CMD_BOOT_WRITE: u16 k, then k image bytes.
inline constexpr std::size_t kBootChunkMaxBytes = 1024;
// The boot loader answers each command but CMD_BOOT_ENTER with one byte:
// this one for success, any other for a failure.
inline constexpr std::uint8_t kBootAcknowledge = 111;  // the character o

// The header of a command frame, which the payload follows. Frames are
// built in a buffer of frame::kBufferSize bytes.
struct FrameHeader {
  std::uint8_t code = 0;
  std::uint8_t complement = 0;  // code XOR 255
  std::uint16_t payloadLength = 0;

  bool ComplementMatches() const { return static_cast<std::uint8_t>(code ^ 0xFF) == complement; }
};

namespace frame {
inline constexpr std::size_t kHeaderSize = wire::kSize<FrameHeader>;
inline constexpr std::size_t kBufferSize = 10000;
inline constexpr std::size_t kMostPayloadBytes = kBufferSize - kHeaderSize;
}  // namespace frame

// Writes the frame into out; returns its size, or 0 when it does not fit.
inline std::size_t EncodeCommandFrame(std::uint8_t code, std::span<const std::byte> payload, std::span<std::byte> out) {
  const std::size_t size = frame::kHeaderSize + payload.size();
  if (payload.size() > frame::kMostPayloadBytes || size > out.size()) return 0;
  const auto header = wire::Encode(
      FrameHeader{code, static_cast<std::uint8_t>(code ^ 0xFF), static_cast<std::uint16_t>(payload.size())});
  std::memcpy(out.data(), header.data(), header.size());
  if (!payload.empty()) std::memcpy(out.data() + frame::kHeaderSize, payload.data(), payload.size());
  return size;
}

// The header of the frame at the start of bytes, once all of it is there.
inline std::optional<FrameHeader> DecodeFrameHeader(std::span<const std::byte> bytes) {
  if (bytes.size() < frame::kHeaderSize) return std::nullopt;
  return wire::Decode<FrameHeader>(bytes.first<frame::kHeaderSize>());
}

// The controller's answer to CMD_IDENTIFY on the bulk channel.
struct IdentifyReply {
  std::uint8_t BootloaderActive = 0;
  std::array<char, 6> FirmwareVersion{};  // five characters and a zero byte
};

// A debug record the controller sends on the bulk channel.
struct DebugRecord {
  std::int32_t first = 0;
  double real = 0.0;  // at offset 4, not aligned
  std::int32_t second = 0;
};

}  // namespace veltra::link
