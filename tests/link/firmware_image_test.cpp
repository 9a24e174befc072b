// The firmware image: its CRC, and the substitute image's header that only
// the substitute controller reads.
#include "link/firmware_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "substitute_image.h"

namespace veltra::link {
namespace {

using Bytes = std::vector<std::byte>;

// One change to a whole substitute image, and whether FirmwarePayload should still accept the
// result.
struct PayloadCase {
  const char* name;
  std::function<void(Bytes&)> change;
  bool intact;
};

class ImageCrc : public ::testing::TestWithParam<PayloadCase> {};

// MakeSubstituteImage's size includes the two CRC bytes, so an accepted image yields a payload two
// bytes shorter than the image.
TEST_P(ImageCrc, HoldsOnlyForTheBytesItWasMadeOf) {
  Bytes image = firmware_image::MakeSubstituteImage("01.09", 5000);
  GetParam().change(image);
  const auto payload = FirmwarePayload(image);
  ASSERT_EQ(payload.has_value(), GetParam().intact);
  if (payload) {
    EXPECT_EQ(payload->size(), image.size() - 2);
  }
}

// Any changed byte, the CRC bytes in swapped order, a truncated image, and images too small to
// leave a payload are all refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageCrc,
    ::testing::Values(PayloadCase{"Unchanged", [](Bytes&) {}, true},
                      PayloadCase{"FirstByteFlipped", [](Bytes& b) { b[0] ^= std::byte{1}; }, false},
                      PayloadCase{"LastPayloadByteFlipped", [](Bytes& b) { b[b.size() - 3] ^= std::byte{0x80}; }, false},
                      PayloadCase{"CrcLowByteFlipped", [](Bytes& b) { b[b.size() - 2] ^= std::byte{4}; }, false},
                      PayloadCase{"CrcBytesSwapped", [](Bytes& b) { std::swap(b[b.size() - 2], b[b.size() - 1]); },
                                  false},
                      PayloadCase{"OneByteShort", [](Bytes& b) { b.pop_back(); }, false},
                      PayloadCase{"OnlyTheCrcOfNothing", [](Bytes& b) { b.assign(2, std::byte{0}); }, false},
                      PayloadCase{"Empty", [](Bytes& b) { b.clear(); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// 0x31C3 is the standard CRC-16/XMODEM check value for the digits 1 to 9; FirmwareCrcBytes must
// store it low byte first.
TEST(ImageCrc, IsStoredLittleEndian) {
  const Bytes payload{std::byte{'1'}, std::byte{'2'}, std::byte{'3'}, std::byte{'4'}, std::byte{'5'},
                      std::byte{'6'}, std::byte{'7'}, std::byte{'8'}, std::byte{'9'}};
  EXPECT_EQ(Crc16Xmodem(payload), 0x31C3);
  const auto crc = FirmwareCrcBytes(payload);
  EXPECT_EQ(crc[0], std::byte{0xC3});
  EXPECT_EQ(crc[1], std::byte{0x31});
}

// version is what SubstituteImageVersion should return for the changed payload, or nullopt.
struct HeaderCase {
  const char* name;
  std::function<void(Bytes&)> change;  // of the payload
  std::optional<std::string> version;
};

class SubstituteHeader : public ::testing::TestWithParam<HeaderCase> {};

// The CRC is cut off first because SubstituteImageVersion reads a bare payload.
TEST_P(SubstituteHeader, NamesTheApplicationOnlyOfAWholeImage) {
  Bytes payload = firmware_image::MakeSubstituteImage("02.17", 4000);
  payload.resize(payload.size() - kFirmwareCrcSize);
  GetParam().change(payload);
  EXPECT_EQ(firmware_image::SubstituteImageVersion(payload), GetParam().version);
}

// A version comes back only when the magic, which includes byte 3, matches and the payload is
// intact and exactly as long as it was made. A flipped byte at 3000, a cut to 3000 bytes, one
// extra byte, or only 20 bytes all give no version.
INSTANTIATE_TEST_SUITE_P(
    Cases, SubstituteHeader,
    ::testing::Values(HeaderCase{"Whole", [](Bytes&) {}, "02.17"},
                      HeaderCase{"OtherMagic", [](Bytes& p) { p[3] = std::byte{'x'}; }, std::nullopt},
                      HeaderCase{"BodyByteFlipped", [](Bytes& p) { p[3000] ^= std::byte{2}; }, std::nullopt},
                      HeaderCase{"LastChunkMissing", [](Bytes& p) { p.resize(3000); }, std::nullopt},
                      HeaderCase{"OneByteMore", [](Bytes& p) { p.push_back(std::byte{0}); }, std::nullopt},
                      HeaderCase{"HeaderOnlyInPart", [](Bytes& p) { p.resize(20); }, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltra::link
