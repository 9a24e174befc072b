// The firmware image the plugin carries as its resource "BIN" 1013: the
// payload, uploaded to the controller's boot loader unchanged, followed by
// the CRC-16/XMODEM of the payload, little-endian. The one CRC function of
// the project is here: the build checks an image with it, the plugin checks
// its resource with it, and the substitute controller checks what it
// received with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace veltra::link {

inline constexpr std::string_view kFirmwareResourceType = "BIN";
inline constexpr int kFirmwareResourceId = 1013;
inline constexpr std::size_t kFirmwareCrcSize = 2;

namespace detail {
// Polynomial 0x1021, no reflection: the table of every byte's remainder.
constexpr std::array<std::uint16_t, 256> MakeCrc16Table() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    auto remainder = static_cast<std::uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) {
      remainder = static_cast<std::uint16_t>((remainder & 0x8000) ? (remainder << 1) ^ 0x1021 : remainder << 1);
    }
    table[byte] = remainder;
  }
  return table;
}
inline constexpr std::array<std::uint16_t, 256> kCrc16Table = MakeCrc16Table();
}  // namespace detail

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, no reflection, no
// final XOR.
constexpr std::uint16_t Crc16Xmodem(std::span<const std::byte> bytes) {
  std::uint16_t crc = 0;
  for (std::byte b : bytes) {
    crc = static_cast<std::uint16_t>((crc << 8) ^ detail::kCrc16Table[((crc >> 8) ^ std::to_integer<unsigned>(b)) & 0xFF]);
  }
  return crc;
}

namespace detail {
constexpr std::uint16_t CrcOfText(std::string_view text) {
  std::array<std::byte, 16> bytes{};
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = static_cast<std::byte>(text[i]);
  return Crc16Xmodem(std::span<const std::byte>(bytes.data(), text.size()));
}
}  // namespace detail
static_assert(detail::CrcOfText("123456789") == 0x31C3, "the published check value of CRC-16/XMODEM");

// The payload of an image whose stored CRC matches it; none for an image
// that is corrupted or holds no payload at all.
constexpr std::optional<std::span<const std::byte>> FirmwarePayload(std::span<const std::byte> image) {
  if (image.size() <= kFirmwareCrcSize) return std::nullopt;
  const std::span<const std::byte> payload = image.first(image.size() - kFirmwareCrcSize);
  const auto stored = static_cast<std::uint16_t>(std::to_integer<unsigned>(image[payload.size()]) |
                                                 std::to_integer<unsigned>(image[payload.size() + 1]) << 8);
  if (Crc16Xmodem(payload) != stored) return std::nullopt;
  return payload;
}

// The two bytes that follow a payload in its image.
constexpr std::array<std::byte, kFirmwareCrcSize> FirmwareCrcBytes(std::span<const std::byte> payload) {
  const std::uint16_t crc = Crc16Xmodem(payload);
  return {static_cast<std::byte>(crc & 0xFF), static_cast<std::byte>(crc >> 8)};
}

}  // namespace veltra::link
