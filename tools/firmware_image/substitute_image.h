// The substitute firmware image: we have no controller firmware of our own,
// so the build makes an image for the substitute controller. Its payload
// starts with a small header of ours that only the substitute controller
// reads (the plugin uploads the payload unchanged and never looks inside):
// a magic text, the version of the application it starts, the payload's
// length and the CRC of the bytes after the header. Filler bytes follow,
// up to the size of the shipped image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/firmware_image.h"
#include "link/wire.h"

namespace veltra::firmware_image {

// The image as the shipped plugin carries it, CRC included.
inline constexpr std::size_t kShippedImageSize = 326624;
inline constexpr std::string_view kMagic = "VELTRA-EMU-IMAGE";
inline constexpr std::size_t kVersionSize = 6;  // five characters and a zero byte

namespace header {
inline constexpr std::size_t kMagic = 0;
inline constexpr std::size_t kVersion = 16;
inline constexpr std::size_t kPayloadLength = 22;  // u32, the whole payload, this header included
inline constexpr std::size_t kBodyCrc = 26;        // u16, CRC-16/XMODEM of the bytes after the header
inline constexpr std::size_t kSize = 28;
}  // namespace header

// A whole image (payload and CRC) of imageSize bytes that starts the
// application of that version; the filler is the same for every build.
inline std::vector<std::byte> MakeSubstituteImage(std::string_view version, std::size_t imageSize = kShippedImageSize) {
  const std::size_t payloadSize = imageSize - link::kFirmwareCrcSize;
  std::vector<std::byte> image(imageSize);
  const std::span<std::byte> payload(image.data(), payloadSize);
  std::uint32_t state = 0x2545F491;  // xorshift32: filler that does not look like an empty flash
  for (std::size_t i = header::kSize; i < payloadSize; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    payload[i] = static_cast<std::byte>(state);
  }
  for (std::size_t i = 0; i < kMagic.size(); ++i) payload[header::kMagic + i] = static_cast<std::byte>(kMagic[i]);
  for (std::size_t i = 0; i < version.size() && i + 1 < kVersionSize; ++i) {
    payload[header::kVersion + i] = static_cast<std::byte>(version[i]);
  }
  wire::Put(payload, header::kPayloadLength, static_cast<std::uint32_t>(payloadSize));
  wire::Put(payload, header::kBodyCrc, link::Crc16Xmodem(payload.subspan(header::kSize)));
  const auto crc = link::FirmwareCrcBytes(payload);
  image[payloadSize] = crc[0];
  image[payloadSize + 1] = crc[1];
  return image;
}

// The application version a received payload starts; none when the
// payload is not a whole substitute image (its header, its length or its
// CRC do not hold).
inline std::optional<std::string> SubstituteImageVersion(std::span<const std::byte> payload) {
  if (payload.size() < header::kSize) return std::nullopt;
  for (std::size_t i = 0; i < kMagic.size(); ++i) {
    if (payload[header::kMagic + i] != static_cast<std::byte>(kMagic[i])) return std::nullopt;
  }
  if (wire::Get<std::uint32_t>(payload, header::kPayloadLength) != payload.size()) return std::nullopt;
  if (wire::Get<std::uint16_t>(payload, header::kBodyCrc) != link::Crc16Xmodem(payload.subspan(header::kSize))) {
    return std::nullopt;
  }
  std::string version;
  for (std::size_t i = 0; i < kVersionSize && payload[header::kVersion + i] != std::byte{0}; ++i) {
    version += static_cast<char>(payload[header::kVersion + i]);
  }
  return version;
}

}  // namespace veltra::firmware_image
