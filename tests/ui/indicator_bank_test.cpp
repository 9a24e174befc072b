// The lamp bank's drawing, pixel by pixel: cells of 4/79 of the width on an
// even pitch, two thirds as high, outlined in black and filled by their bit.
#include <gtest/gtest.h>

#include "platform/gdi.h"
#include "ui/indicator_bank.h"

namespace veltra {
namespace {

using namespace platform;

constexpr Colour kWhite = Rgb(255, 255, 255);
constexpr Colour kBlack = Rgb(0, 0, 0);
constexpr Colour kOff = Rgb(0, 55, 0);
constexpr Colour kOn = Rgb(0, 255, 0);

TEST(IndicatorLamps, CellsSitAtTheirPitchWithOutlinesAndFillsByBit) {
  const struct {
    int width;
    int left, right, height;  // of cell `lamp` (top row), right exclusive
    int lamp;
  } cases[] = {
      {316, 0, 16, 11, 0},    // 79 x 4: c 16, p 20, h 11
      {316, 300, 316, 11, 15},
      {237, 30, 42, 9, 2},    // 79 x 3: c 12, p 15, h 9
      {200, 12, 22, 7, 1},    // c 10, p 12.67: left 12, right 22
      {200, 25, 35, 7, 2},
  };
  for (const auto& c : cases) {
    DeviceContext screen = GetDC(nullptr);
    DeviceContext dc = CreateCompatibleDC(screen);
    Bitmap bitmap = CreateCompatibleBitmap(screen, c.width, 40);
    ReleaseDC(nullptr, screen);
    GdiObject previous = SelectObject(dc, bitmap);
    FillRect(dc, {0, 0, c.width, 40}, StockObject(kWhiteBrush));
    // Lit: this lamp in the top row, every lamp of the bottom row but this one.
    const std::uint32_t value = (1u << c.lamp) | (0xFFFF0000u & ~(1u << (c.lamp + 16)));
    ui::DrawIndicatorLamps(dc, c.width, value, kOff, kOn);

    const int bottomTop = c.height + 6;
    EXPECT_EQ(GetPixel(dc, c.left, 0), kBlack) << c.width << "/" << c.lamp;
    EXPECT_EQ(GetPixel(dc, c.right - 1, c.height - 1), kBlack) << c.width << "/" << c.lamp;
    EXPECT_EQ(GetPixel(dc, c.left + 1, 1), kOn) << c.width << "/" << c.lamp;
    EXPECT_EQ(GetPixel(dc, c.right - 2, c.height - 2), kOn) << c.width << "/" << c.lamp;
    EXPECT_EQ(GetPixel(dc, c.left + 1, c.height), kWhite) << "below the top cell";
    EXPECT_EQ(GetPixel(dc, c.left, bottomTop), kBlack) << c.width << "/" << c.lamp;
    EXPECT_EQ(GetPixel(dc, c.left + 1, bottomTop + 1), kOff) << c.width << "/" << c.lamp;
    EXPECT_EQ(GetPixel(dc, c.right - 1, 2 * c.height + 5), kBlack) << c.width << "/" << c.lamp;
    EXPECT_EQ(GetPixel(dc, c.left + 1, 2 * c.height + 6), kWhite) << "below the bottom cell";
    if (c.right < c.width) {
      EXPECT_NE(GetPixel(dc, c.right, 1), kOn) << "the cell ends at its right edge";
    }
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
}

}  // namespace
}  // namespace veltra
