// Drawing with GDI's rules on off-screen bitmaps: what a pixel-exact
// drawing (the curve editor, the lamp banks, the graph) relies on.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/gdi.h"
#include "platform/module.h"

namespace {

using namespace platform;

// kGreen is the green of the opaque pixels of the icon built below, as the icon test asserts.
constexpr Colour kWhite = Rgb(255, 255, 255);
constexpr Colour kBlack = Rgb(0, 0, 0);
constexpr Colour kRed = Rgb(255, 0, 0);
constexpr Colour kBlue = Rgb(0, 0, 255);
constexpr Colour kGreen = Rgb(0, 200, 0);

// A white off-screen bitmap selected into a memory context.
class Canvas {
 public:
  // The bitmap is made compatible with the screen context, not with the new memory context, which
  // under GDI starts with a one-by-one monochrome bitmap.
  Canvas(int width, int height) : width_(width), height_(height) {
    DeviceContext screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    // The context's previous bitmap is kept and put back in the destructor, because GDI cannot
    // delete a bitmap while it is selected into a context.
    previous_ = SelectObject(dc_, bitmap_);
    // Filled white so that Inked sees only what a test draws.
    FillRect(dc_, {0, 0, width, height}, StockObject(kWhiteBrush));
  }
  ~Canvas() {
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  DeviceContext dc() const { return dc_; }
  Colour At(int x, int y) const { return GetPixel(dc_, x, y); }
  // The smallest rectangle holding every pixel that is not white.
  Rect Inked() const {
    // The box starts inverted, left at the width and right at 0, so the first inked pixel sets it.
    // A single pixel at (3,4) gives {3,4,4,5}; with nothing inked the result stays inverted and so
    // is empty.
    Rect box{width_, height_, 0, 0};
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        if (At(x, y) == kWhite) continue;
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
      }
    }
    return box;
  }

 private:
  int width_;
  int height_;
  DeviceContext dc_ = nullptr;
  Bitmap bitmap_ = nullptr;
  GdiObject previous_ = nullptr;
};

// Rectangle 2,3 to 8,7 with a pen borders x 2 to 7 and y 3 to 6 in black around red. FillRect
// 10,10 to 13,12 covers x 10 to 12 and y 10 to 11. FrameRect 20,2 to 25,6 outlines x 20 to 24 and
// y 2 to 5, leaving the inside white.
TEST(Gdi, RectanglesLeaveOutTheirRightAndBottomEdges) {
  Canvas canvas(40, 20);
  const DeviceContext dc = canvas.dc();
  Pen black = CreatePen(kPsSolid, 1, kBlack);
  Brush red = CreateSolidBrush(kRed);
  GdiObject oldPen = SelectObject(dc, black);
  GdiObject oldBrush = SelectObject(dc, red);
  Rectangle(dc, 2, 3, 8, 7);
  Brush blue = CreateSolidBrush(kBlue);
  FillRect(dc, {10, 10, 13, 12}, blue);
  Brush green = CreateSolidBrush(kGreen);
  FrameRect(dc, {20, 2, 25, 6}, green);
  SelectObject(dc, StockObject(kNullPen));
  Rectangle(dc, 30, 2, 34, 6);  // without a pen: one pixel less at the right and bottom
  const struct {
    int x, y;
    Colour colour;
  } pixels[] = {
      {2, 3, kBlack},   {7, 3, kBlack},   {2, 6, kBlack},  {7, 6, kBlack},  {3, 4, kRed},
      {6, 5, kRed},     {8, 5, kWhite},   {5, 7, kWhite},  {10, 10, kBlue}, {12, 11, kBlue},
      {13, 11, kWhite}, {12, 12, kWhite}, {20, 2, kGreen}, {24, 5, kGreen}, {22, 3, kWhite},
      {25, 5, kWhite},  {30, 2, kRed},    {32, 4, kRed},   {33, 4, kWhite}, {32, 5, kWhite},
  };
  for (const auto& p : pixels) EXPECT_EQ(canvas.At(p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  // The created objects are deleted only after the old pen and brush are selected back in.
  for (GdiObject object : {black, red, blue, green}) DeleteObject(object);
}

// Each line draws its start but not its end point. Going from (0,10) to (4,14), the last pixel
// drawn is (3,13).
TEST(Gdi, LinesLeaveOutTheirEndPoint) {
  const struct {
    Point from, to, lastDrawn;
  } lines[] = {
      {{0, 0}, {5, 0}, {4, 0}},
      {{10, 9}, {10, 2}, {10, 3}},
      {{0, 10}, {4, 14}, {3, 13}},
      {{20, 10}, {14, 13}, {16, 12}},
  };
  for (const auto& line : lines) {
    Canvas canvas(30, 20);
    Pen black = CreatePen(kPsSolid, 1, kBlack);
    GdiObject old = SelectObject(canvas.dc(), black);
    MoveToEx(canvas.dc(), line.from.x, line.from.y, nullptr);
    LineTo(canvas.dc(), line.to.x, line.to.y);
    EXPECT_EQ(canvas.At(line.from.x, line.from.y), kBlack);
    EXPECT_EQ(canvas.At(line.lastDrawn.x, line.lastDrawn.y), kBlack);
    EXPECT_EQ(canvas.At(line.to.x, line.to.y), kWhite) << "end point " << line.to.x << "," << line.to.y;
    SelectObject(canvas.dc(), old);
    DeleteObject(black);
  }
  // A polyline draws each corner once, as the start of the next segment.
  Canvas canvas(30, 20);
  Pen black = CreatePen(kPsSolid, 1, kBlack);
  GdiObject old = SelectObject(canvas.dc(), black);
  // The corner (5,10) is inked as the start of the second segment; the final point (5,15) is left
  // out, so the ink spans x 0 to 5 and y 10 to 14.
  const std::array<Point, 3> corners = {Point{0, 10}, Point{5, 10}, Point{5, 15}};
  Polyline(canvas.dc(), corners);
  EXPECT_EQ(canvas.At(5, 10), kBlack);
  EXPECT_EQ(canvas.At(5, 14), kBlack);
  EXPECT_EQ(canvas.At(5, 15), kWhite);
  EXPECT_EQ(canvas.Inked(), (Rect{0, 10, 6, 15}));
  SelectObject(canvas.dc(), old);
  DeleteObject(black);
}

// Transparent background mode, so only glyph pixels are inked. With right and bottom alignment,
// (150,40) is the bottom-right corner of the text box, so ink must lie within [150 minus cx, 150]
// by [40 minus cy, 40]. The three-quarter width check rules out text that was barely drawn.
TEST(Gdi, TextIsPlacedByItsAlignmentMeasuredByItsExtentAndClipped) {
  Canvas canvas(200, 60);
  const DeviceContext dc = canvas.dc();
  SelectObject(dc, StockObject(kAnsiVarFont));
  SetBkMode(dc, kTransparent);
  SetTextColor(dc, kBlack);
  const std::string text = "[%] of nominal feedrate";
  const Size extent = TextExtent(dc, text);
  ASSERT_GT(extent.cx, 50);
  EXPECT_EQ(extent.cy, TextMetricsOf(dc).height);
  SetTextAlign(dc, kTaRight | kTaBottom);
  TextOutAt(dc, 150, 40, text);
  const Rect inked = canvas.Inked();
  EXPECT_GE(inked.left, 150 - extent.cx);
  EXPECT_LE(inked.right, 150);
  EXPECT_GE(inked.top, 40 - extent.cy);
  EXPECT_LE(inked.bottom, 40);
  EXPECT_GT(inked.Width(), extent.cx * 3 / 4);
  Rect measured{0, 0, 1000, 0};
  // With kDtCalcRect nothing is drawn; the rectangle's right edge is moved to fit the text, so its
  // width must equal the measured extent.
  DrawTextIn(dc, text, measured, kDtSingleLine | kDtCalcRect | kDtNoPrefix);
  EXPECT_EQ(measured.Width(), extent.cx);

  Canvas clipped(200, 60);
  SelectObject(clipped.dc(), StockObject(kAnsiVarFont));
  SetBkMode(clipped.dc(), kTransparent);
  const Rect clip{10, 10, 40, 30};
  ExtTextOutAt(clipped.dc(), 10, 10, kEtoClipped, &clip, text);
  const Rect inside = clipped.Inked();
  EXPECT_FALSE(inside.Empty());
  // Ink is found, and intersecting it with the clip changes nothing, so every glyph pixel lies
  // inside the clip rectangle.
  EXPECT_EQ(inside.Intersect(clip), inside);
}

TEST(Gdi, SystemFontsAndCreatedFonts) {
  Canvas canvas(10, 10);
  const DeviceContext dc = canvas.dc();
  SelectObject(dc, StockObject(kSystemFont));
  const TextMetrics system = TextMetricsOf(dc);
  SelectObject(dc, StockObject(kAnsiVarFont));
  const TextMetrics variable = TextMetricsOf(dc);
  EXPECT_GT(system.height, variable.height);
  EXPECT_GE(system.weight, kFwBold);
  FontSpec spec;
  // In GDI a negative height asks for the character height without internal leading, so the
  // resulting cell height may exceed 24. The test allows 24 to 30, and DescribeFont returns the
  // requested -24.
  spec.height = -24;
  spec.weight = kFwNormal;
  spec.charSet = kAnsiCharset;
  spec.outPrecision = kOutStrokePrecision;
  spec.quality = kProofQuality;
  spec.pitchAndFamily = kVariablePitch | kFfRoman;
  spec.face = "Arial";
  Font arial = CreateFontFrom(spec);
  SelectObject(dc, arial);
  EXPECT_GE(TextMetricsOf(dc).height, 24);
  EXPECT_LE(TextMetricsOf(dc).height, 30);
  const FontSpec described = DescribeFont(arial);
  EXPECT_EQ(described.face, "Arial");
  EXPECT_EQ(described.height, -24);
  // The system font is selected back before deleting arial, since a selected font is not deleted.
  SelectObject(dc, StockObject(kSystemFont));
  DeleteObject(arial);
}

TEST(Gdi, CopiesAreExactAndHalftoneStretchingKeepsTheColour) {
  Canvas source(4, 4);
  Brush red = CreateSolidBrush(kRed);
  FillRect(source.dc(), {0, 0, 4, 4}, red);
  SetPixel(source.dc(), 1, 2, kBlue);
  Canvas target(40, 40);
  // The source pixel (1,2) lands at (11,22); ink stops at x 14 and y 24, exactly 4 by 4.
  BitBlt(target.dc(), 10, 20, 4, 4, source.dc(), 0, 0, kSrcCopy);
  EXPECT_EQ(target.At(11, 22), kBlue);
  EXPECT_EQ(target.At(10, 20), kRed);
  EXPECT_EQ(target.At(14, 20), kWhite);
  EXPECT_EQ(target.Inked(), (Rect{10, 20, 14, 24}));

  // Refilled red so the blue pixel does not spread into the stretched copy.
  FillRect(source.dc(), {0, 0, 4, 4}, red);
  Canvas stretched(40, 40);
  SetStretchBltMode(stretched.dc(), kHalftone);
  // GDI needs the brush origin set after switching to halftone mode.
  SetBrushOrgEx(stretched.dc(), 0, 0, nullptr);
  // 4 by 4 is stretched to 40 by 20, so rows 0 to 19 are red and row 25 stays white.
  StretchBlt(stretched.dc(), 0, 0, 40, 20, source.dc(), 0, 0, 4, 4, kSrcCopy);
  EXPECT_EQ(stretched.At(20, 10), kRed);
  EXPECT_EQ(stretched.At(20, 25), kWhite);
  DeleteObject(red);
}

// A 16 x 16 icon file, 32 bits with alpha: the left half opaque green, the
// right half transparent.
std::vector<std::byte> GreenHalfIcon() {
  std::vector<std::uint8_t> file;
  // put appends value as little-endian bytes, lowest byte first, as many as asked.
  auto put = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) file.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  // A 40-byte header, then 16 times 16 four-byte pixels, then 16 mask rows of four bytes each.
  const std::uint32_t imageSize = 40 + 16 * 16 * 4 + 16 * 4;
  put(0, 2), put(1, 2), put(1, 2);                                       // directory: one icon
  put(16, 1), put(16, 1), put(0, 1), put(0, 1), put(1, 2), put(32, 2);   // 16 x 16, 32 bits
  put(imageSize, 4), put(22, 4);                                         // size, offset
  put(40, 4), put(16, 4), put(32, 4), put(1, 2), put(32, 2), put(0, 4);  // the bitmap header
  put(0, 4), put(0, 4), put(0, 4), put(0, 4), put(0, 4);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) put(x < 8 ? 0xFF00C800u : 0x00000000u, 4);  // BGRA, bottom row first
  }
  for (int y = 0; y < 16; ++y) put(0x0000FF00u, 4);  // the mask: the right half transparent
  std::vector<std::byte> bytes(file.size());
  std::memcpy(bytes.data(), file.data(), file.size());
  return bytes;
}

TEST(Gdi, IconsComeFromTheModulesResourcesAndDrawWithTheirTransparency) {
  // Static, so the bytes given to RegisterModuleResource stay alive after the test returns.
  static const std::vector<std::byte> icon = GreenHalfIcon();
  RegisterModuleResource("ICON", 9001, icon);
  const Icon loaded = LoadIconResource(9001, 16, 16);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(LoadIconResource(9001, 16, 16), loaded);  // loaded once, shared
  EXPECT_EQ(LoadIconResource(9002, 16, 16), nullptr);
  Canvas canvas(40, 40);
  EXPECT_TRUE(DrawIconEx(canvas.dc(), 10, 10, loaded, 16, 16));
  EXPECT_EQ(canvas.At(12, 15), kGreen);
  EXPECT_EQ(canvas.At(20, 15), kWhite);
  // Only the 8 opaque columns are inked: x 10 to 17 and y 10 to 25.
  EXPECT_EQ(canvas.Inked(), (Rect{10, 10, 18, 26}));
}

}  // namespace
