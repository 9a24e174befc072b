#include "dotted_quad.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct QuadCase {
  const char* text;
  std::optional<platform::Ipv4Bytes> address;  // none: not an address
};

class DottedQuad : public ::testing::TestWithParam<QuadCase> {};

TEST_P(DottedQuad, ReadsExactlyFourDecimalPartsAndWritesThemBack) {
  const QuadCase& c = GetParam();
  platform::Ipv4Bytes address{9, 9, 9, 9};
  ASSERT_EQ(platform::ParseDottedQuad(c.text, address), c.address.has_value()) << c.text;
  if (c.address) {
    EXPECT_EQ(address, *c.address) << c.text;
    EXPECT_EQ(platform::FormatDottedQuad(address), c.text);
  } else {
    EXPECT_EQ(address, (platform::Ipv4Bytes{9, 9, 9, 9})) << c.text << " changed the result";
  }
}

// Rejected cases cover each rule once: a part over 255, three or five parts, an empty part at
// either end or in the middle, a leading zero in the first or last part, four digits, a plus sign,
// surrounding spaces, hex, a host name and the empty string.
INSTANTIATE_TEST_SUITE_P(
    Cases, DottedQuad,
    ::testing::Values(QuadCase{"127.0.0.1", platform::Ipv4Bytes{127, 0, 0, 1}},
                      QuadCase{"0.0.0.0", platform::Ipv4Bytes{0, 0, 0, 0}},
                      QuadCase{"255.255.255.255", platform::Ipv4Bytes{255, 255, 255, 255}},
                      QuadCase{"192.168.100.7", platform::Ipv4Bytes{192, 168, 100, 7}},
                      QuadCase{"256.1.1.1", std::nullopt}, QuadCase{"1.2.3", std::nullopt},
                      QuadCase{"1.2.3.4.5", std::nullopt}, QuadCase{"1.2.3.", std::nullopt},
                      QuadCase{".1.2.3", std::nullopt}, QuadCase{"1..2.3", std::nullopt},
                      QuadCase{"01.2.3.4", std::nullopt}, QuadCase{"1.2.3.04", std::nullopt},
                      QuadCase{"1234.1.1.1", std::nullopt}, QuadCase{"+1.2.3.4", std::nullopt},
                      QuadCase{"1.2.3.4 ", std::nullopt}, QuadCase{" 1.2.3.4", std::nullopt},
                      QuadCase{"0x7f.0.0.1", std::nullopt}, QuadCase{"VELTRA-0A1B2C", std::nullopt},
                      QuadCase{"", std::nullopt}));

}  // namespace
