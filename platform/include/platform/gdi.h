// Drawing with GDI's rules: device contexts of windows and of off-screen
// bitmaps, solid pens and brushes, rectangles whose right and bottom edges
// are outside, lines without their end point, text with alignment,
// clipping and extent, the stock and created fonts, halftone stretching,
// and icons and cursors from the module's resources.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/geometry.h"
#include "platform/messages.h"

namespace platform {

struct DeviceContextTag;
using DeviceContext = DeviceContextTag*;
// Pens, brushes, fonts and bitmaps are GDI objects, selected into a
// context and deleted alike.
struct GdiObjectTag;
using GdiObject = GdiObjectTag*;
using Pen = GdiObject;
using Brush = GdiObject;
using Font = GdiObject;
using Bitmap = GdiObject;
struct IconTag;
using Icon = IconTag*;
struct CursorTag;
using Cursor = CursorTag*;

// A colour as COLORREF holds it: 0x00BBGGRR.
using Colour = std::uint32_t;
constexpr Colour Rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<Colour>(red) | (static_cast<Colour>(green) << 8) | (static_cast<Colour>(blue) << 16);
}
constexpr std::uint8_t RedOf(Colour colour) { return static_cast<std::uint8_t>(colour & 0xFF); }
constexpr std::uint8_t GreenOf(Colour colour) { return static_cast<std::uint8_t>((colour >> 8) & 0xFF); }
constexpr std::uint8_t BlueOf(Colour colour) { return static_cast<std::uint8_t>((colour >> 16) & 0xFF); }
inline constexpr Colour kInvalidColour = 0xFFFFFFFF;

// System colours (GetSysColor indices).
inline constexpr int kColorActiveCaption = 2;
inline constexpr int kColorWindow = 5;
inline constexpr int kColorWindowText = 8;
inline constexpr int kColorCaptionText = 9;
inline constexpr int kColorHighlight = 13;
inline constexpr int kColorHighlightText = 14;
inline constexpr int kColorBtnFace = 15;
inline constexpr int kColorBtnShadow = 16;
inline constexpr int kColorGrayText = 17;
inline constexpr int kColorBtnText = 18;
inline constexpr int kColorBtnHighlight = 20;
inline constexpr int kColor3dDkShadow = 21;
inline constexpr int kColor3dLight = 22;
inline constexpr int kColorHotLight = 26;
inline constexpr int kColorGradientActiveCaption = 27;
Colour SystemColour(int index);
// A brush of a system colour; owned by the system, never deleted.
Brush SystemColourBrush(int index);

// Stock objects (GetStockObject indices).
inline constexpr int kWhiteBrush = 0;
inline constexpr int kLightGrayBrush = 1;
inline constexpr int kGrayBrush = 2;
inline constexpr int kDarkGrayBrush = 3;
inline constexpr int kBlackBrush = 4;
inline constexpr int kNullBrush = 5;
inline constexpr int kWhitePen = 6;
inline constexpr int kBlackPen = 7;
inline constexpr int kNullPen = 8;
inline constexpr int kAnsiVarFont = 12;  // the variable-pitch system font
inline constexpr int kSystemFont = 13;
inline constexpr int kDefaultGuiFont = 17;
GdiObject StockObject(int index);

// Pens and brushes.
inline constexpr int kPsSolid = 0;
inline constexpr int kPsNull = 5;
Pen CreatePen(int style, int width, Colour colour);
Brush CreateSolidBrush(Colour colour);

// Fonts, described as LOGFONT describes them. A negative height is the
// character height in pixels, a positive one the cell height.
inline constexpr int kFwNormal = 400;
inline constexpr int kFwSemiBold = 600;
inline constexpr int kFwBold = 700;
inline constexpr std::uint8_t kAnsiCharset = 0;
inline constexpr std::uint8_t kDefaultCharset = 1;
inline constexpr std::uint8_t kOutDefaultPrecision = 0;
inline constexpr std::uint8_t kOutStrokePrecision = 3;
inline constexpr std::uint8_t kClipDefaultPrecision = 0;
inline constexpr std::uint8_t kDefaultQuality = 0;
inline constexpr std::uint8_t kProofQuality = 2;
inline constexpr std::uint8_t kVariablePitch = 2;
inline constexpr std::uint8_t kFfRoman = 0x10;
inline constexpr std::uint8_t kFfSwiss = 0x20;
struct FontSpec {
  std::int32_t height = 0;
  std::int32_t width = 0;
  std::int32_t escapement = 0;
  std::int32_t orientation = 0;
  std::int32_t weight = kFwNormal;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  std::uint8_t charSet = kDefaultCharset;
  std::uint8_t outPrecision = kOutDefaultPrecision;
  std::uint8_t clipPrecision = kClipDefaultPrecision;
  std::uint8_t quality = kDefaultQuality;
  std::uint8_t pitchAndFamily = 0;
  std::string face;
};
Font CreateFontFrom(const FontSpec& spec);
// What a font was created with (its face, height and weight); an empty
// face for something that is no font.
FontSpec DescribeFont(Font font);

struct TextMetrics {
  std::int32_t height = 0;
  std::int32_t ascent = 0;
  std::int32_t descent = 0;
  std::int32_t internalLeading = 0;
  std::int32_t externalLeading = 0;
  std::int32_t averageCharWidth = 0;
  std::int32_t maxCharWidth = 0;
  std::int32_t weight = 0;
};

// Deletes a pen, brush, font or bitmap; stock objects stay.
bool DeleteObject(GdiObject object);

// Device contexts. Painting happens between BeginPaint and EndPaint, in
// answer to kMsgPaint; the layout is that of PAINTSTRUCT.
struct PaintInfo {
  DeviceContext dc = nullptr;
  std::int32_t erase = 0;
  Rect paint;
  std::int32_t restore = 0;
  std::int32_t incUpdate = 0;
  std::uint8_t reserved[32] = {};
};
DeviceContext BeginPaint(Window window, PaintInfo& paint);
void EndPaint(Window window, const PaintInfo& paint);
// The client area of a window; null for the whole screen.
DeviceContext GetDC(Window window);
int ReleaseDC(Window window, DeviceContext dc);
DeviceContext CreateCompatibleDC(DeviceContext dc);
bool DeleteDC(DeviceContext dc);
Bitmap CreateCompatibleBitmap(DeviceContext dc, int width, int height);
// A 32-bit device-independent bitmap from top-down 0xAARRGGBB pixels.
Bitmap CreateBitmapFromPixels(int width, int height, std::span<const std::uint32_t> pixels);
Size BitmapSize(Bitmap bitmap);
GdiObject SelectObject(DeviceContext dc, GdiObject object);
GdiObject CurrentObject(DeviceContext dc, int kind);
inline constexpr int kObjPen = 1;
inline constexpr int kObjBrush = 2;
inline constexpr int kObjFont = 6;
inline constexpr int kObjBitmap = 7;

// Text settings.
inline constexpr int kTransparent = 1;
inline constexpr int kOpaque = 2;
inline constexpr std::uint32_t kTaLeft = 0;
inline constexpr std::uint32_t kTaRight = 2;
inline constexpr std::uint32_t kTaCenter = 6;
inline constexpr std::uint32_t kTaTop = 0;
inline constexpr std::uint32_t kTaBottom = 8;
inline constexpr std::uint32_t kTaBaseline = 24;
Colour SetTextColor(DeviceContext dc, Colour colour);
Colour SetBkColor(DeviceContext dc, Colour colour);
int SetBkMode(DeviceContext dc, int mode);
std::uint32_t SetTextAlign(DeviceContext dc, std::uint32_t align);

// Lines: the end point is not drawn.
bool MoveToEx(DeviceContext dc, int x, int y, Point* previous);
bool LineTo(DeviceContext dc, int x, int y);
bool Polyline(DeviceContext dc, std::span<const Point> points);
// Outlined with the pen and filled with the brush; right and bottom outside.
bool Rectangle(DeviceContext dc, int left, int top, int right, int bottom);
int FillRect(DeviceContext dc, const Rect& rect, Brush brush);
int FrameRect(DeviceContext dc, const Rect& rect, Brush brush);
Colour GetPixel(DeviceContext dc, int x, int y);
Colour SetPixel(DeviceContext dc, int x, int y, Colour colour);
// Narrows the clipping area to the rectangle (logical coordinates).
int IntersectClipRect(DeviceContext dc, int left, int top, int right, int bottom);
int SaveDC(DeviceContext dc);
bool RestoreDC(DeviceContext dc, int saved);

// Text.
inline constexpr std::uint32_t kEtoOpaque = 0x0002;
inline constexpr std::uint32_t kEtoClipped = 0x0004;
inline constexpr std::uint32_t kDtTop = 0x0000;
inline constexpr std::uint32_t kDtLeft = 0x0000;
inline constexpr std::uint32_t kDtCenter = 0x0001;
inline constexpr std::uint32_t kDtRight = 0x0002;
inline constexpr std::uint32_t kDtVCenter = 0x0004;
inline constexpr std::uint32_t kDtBottom = 0x0008;
inline constexpr std::uint32_t kDtWordBreak = 0x0010;
inline constexpr std::uint32_t kDtSingleLine = 0x0020;
inline constexpr std::uint32_t kDtExpandTabs = 0x0040;
inline constexpr std::uint32_t kDtNoClip = 0x0100;
inline constexpr std::uint32_t kDtCalcRect = 0x0400;
inline constexpr std::uint32_t kDtNoPrefix = 0x0800;
inline constexpr std::uint32_t kDtEndEllipsis = 0x8000;
bool TextOutAt(DeviceContext dc, int x, int y, std::string_view text);
bool ExtTextOutAt(DeviceContext dc, int x, int y, std::uint32_t options, const Rect* rect, std::string_view text);
// Returns the height of the text drawn; with kDtCalcRect measures only and
// sets the rectangle's right and bottom.
int DrawTextIn(DeviceContext dc, std::string_view text, Rect& rect, std::uint32_t format);
Size TextExtent(DeviceContext dc, std::string_view text);
TextMetrics TextMetricsOf(DeviceContext dc);

// Copies.
inline constexpr std::uint32_t kSrcCopy = 0x00CC0020;
inline constexpr std::uint32_t kPatCopy = 0x00F00021;
inline constexpr int kColorOnColor = 3;
inline constexpr int kHalftone = 4;
bool BitBlt(DeviceContext target, int x, int y, int width, int height, DeviceContext source, int sourceX, int sourceY,
            std::uint32_t rop);
bool StretchBlt(DeviceContext target, int x, int y, int width, int height, DeviceContext source, int sourceX,
                int sourceY, int sourceWidth, int sourceHeight, std::uint32_t rop);
int SetStretchBltMode(DeviceContext dc, int mode);
// Needed after choosing halftone stretching, as on Windows.
bool SetBrushOrgEx(DeviceContext dc, int x, int y, Point* previous);

// Device capabilities.
inline constexpr int kHorzRes = 8;
inline constexpr int kVertRes = 10;
inline constexpr int kBitsPixel = 12;
inline constexpr int kLogPixelsX = 88;
inline constexpr int kLogPixelsY = 90;
int GetDeviceCaps(DeviceContext dc, int index);
// What GetDeviceCaps answers for the logical pixels per inch instead of the
// display's own (0 restores the display's), for a host stand-in that plays
// another display.
void OverridePixelsPerInch(int pixelsPerInch);

// Icons and cursors from the module's resources ("ICON" and "CURSOR" as
// .ico and .cur files where the module registers them), loaded once and
// shared: they are never destroyed. Null when there is no such resource.
Icon LoadIconResource(int id, int width, int height);
inline constexpr std::uint32_t kDiNormal = 0x0003;
bool DrawIconEx(DeviceContext dc, int x, int y, Icon icon, int width, int height, std::uint32_t flags = kDiNormal);
Cursor LoadCursorResource(int id);
enum class StandardCursorKind { Arrow, Hand, IBeam, Wait, SizeWE, No };
Cursor StandardCursor(StandardCursorKind kind);
// Shows the cursor; returns the previous one. CurrentCursor answers the
// calling thread's.
Cursor SetCursor(Cursor cursor);
Cursor CurrentCursor();

}  // namespace platform
