// GDI on Windows is Windows' own; texts go through the wide functions from
// UTF-8. Icons and cursors come from the module's resources, or from .ico
// and .cur files registered in their place (tests).

#include "platform/gdi.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "icon_file.h"
#include "platform/module.h"
#include "windows_common.h"

namespace platform {
namespace {

// Handles cross the platform interface as opaque values. Dc and Object turn them back into GDI
// handles, and As narrows a generic GDI handle to the typed one that a call such as FillRect
// needs.
HDC Dc(DeviceContext dc) { return reinterpret_cast<HDC>(dc); }
HGDIOBJ Object(GdiObject object) { return reinterpret_cast<HGDIOBJ>(object); }
template <typename T>
T As(HGDIOBJ object) {
  return reinterpret_cast<T>(object);
}

// Pixels per inch that GetDeviceCaps reports for the two logical-pixel indices. Zero means no
// override, so the real device value is used. It is atomic because it can be set and read from
// different threads.
std::atomic<int> pixelsPerInchOverride{0};

// An icon or cursor from registered .ico or .cur bytes.
HICON FromFile(std::span<const std::byte> file, bool cursor, int width, int height) {
  // Reads the icon or cursor directory and takes the entry that BestEntry picks for the requested
  // size. With no entry there is nothing to build, and the caller gets null.
  const auto entry = icon_file::BestEntry(icon_file::ReadDirectory(file, cursor), width, height);
  if (!entry) return nullptr;
  std::vector<BYTE> resource;
  if (cursor) {
    // A cursor resource starts with its hot spot.
    const WORD hotspot[2] = {static_cast<WORD>(entry->hotspotX), static_cast<WORD>(entry->hotspotY)};
    // The two WORDs are four bytes, X first and then Y. They go ahead of the image bytes so the
    // buffer has the layout of a cursor resource.
    resource.insert(resource.end(), reinterpret_cast<const BYTE*>(hotspot), reinterpret_cast<const BYTE*>(hotspot) + 4);
  }
  const auto* bytes = reinterpret_cast<const BYTE*>(entry->image.data());
  resource.insert(resource.end(), bytes, bytes + entry->image.size());
  // The third argument tells the call whether the buffer is an icon (TRUE) or a cursor (FALSE).
  // The handle is built from the local buffer, which goes away when the function returns.
  return CreateIconFromResourceEx(resource.data(), static_cast<DWORD>(resource.size()), cursor ? FALSE : TRUE,
                                  0x00030000, width, height, LR_DEFAULTCOLOR);
}

std::mutex imagesMutex;
// Caches each icon and cursor that loaded successfully, keyed by kind, resource id and requested
// size. Asking again for the same key returns the stored handle without loading. Nothing here ever
// removes an entry.
std::map<std::tuple<bool, int, int, int>, HANDLE> loadedImages;

// Bytes from FindModuleResource, registered or built in, come first and are converted by FromFile.
// Only when that finds nothing does the loader fall back to LoadImageW on the module's own
// resources.
HANDLE LoadImageResource(bool cursor, int id, int width, int height) {
  const auto key = std::make_tuple(cursor, id, width, height);
  {
    std::lock_guard lock(imagesMutex);
    // The lock covers only the lookup and the insert, and loading runs without it. A failed load
    // is never stored, so the next call for the same key tries again.
    if (auto found = loadedImages.find(key); found != loadedImages.end()) return found->second;
  }
  HANDLE image = nullptr;
  const auto file = FindModuleResource(cursor ? "CURSOR" : "ICON", id);
  if (!file.empty()) {
    image = FromFile(file, cursor, width, height);
  } else {
    // LR_SHARED asks the system for its shared copy of the resource image.
    image = LoadImageW(win32::OwnModule(), MAKEINTRESOURCEW(id), cursor ? IMAGE_CURSOR : IMAGE_ICON, width, height,
                       LR_SHARED);
  }
  if (!image) return nullptr;
  std::lock_guard lock(imagesMutex);
  loadedImages[key] = image;
  return image;
}

}  // namespace

Colour SystemColour(int index) { return GetSysColor(index); }
Brush SystemColourBrush(int index) { return reinterpret_cast<Brush>(GetSysColorBrush(index)); }
GdiObject StockObject(int index) { return reinterpret_cast<GdiObject>(GetStockObject(index)); }

Pen CreatePen(int style, int width, Colour colour) { return reinterpret_cast<Pen>(::CreatePen(style, width, colour)); }
Brush CreateSolidBrush(Colour colour) { return reinterpret_cast<Brush>(::CreateSolidBrush(colour)); }

// Copies each field of the spec into a zeroed LOGFONTW. It widens the UTF-8 face name to UTF-16
// before creating the font.
Font CreateFontFrom(const FontSpec& spec) {
  LOGFONTW font{};
  font.lfHeight = spec.height;
  font.lfWidth = spec.width;
  font.lfEscapement = spec.escapement;
  font.lfOrientation = spec.orientation;
  font.lfWeight = spec.weight;
  font.lfItalic = spec.italic;
  font.lfUnderline = spec.underline;
  font.lfStrikeOut = spec.strikeOut;
  font.lfCharSet = spec.charSet;
  font.lfOutPrecision = spec.outPrecision;
  font.lfClipPrecision = spec.clipPrecision;
  font.lfQuality = spec.quality;
  font.lfPitchAndFamily = spec.pitchAndFamily;
  const std::wstring face = win32::Widen(spec.face);
  // At most LF_FACESIZE - 1 characters are copied into a buffer that starts zeroed, so the name
  // stays terminated. A longer face name is cut to that length.
  wcsncpy(font.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  return reinterpret_cast<Font>(CreateFontIndirectW(&font));
}

FontSpec DescribeFont(Font font) {
  LOGFONTW described{};
  FontSpec spec;
  // If the handle does not describe a font, GetObjectW fails and the caller gets a default
  // FontSpec.
  if (!GetObjectW(Object(font), sizeof described, &described)) return spec;
  spec.height = described.lfHeight;
  spec.width = described.lfWidth;
  spec.escapement = described.lfEscapement;
  spec.orientation = described.lfOrientation;
  spec.weight = described.lfWeight;
  // The LOGFONT flags are bytes, and any nonzero value reads back as true.
  spec.italic = described.lfItalic != 0;
  spec.underline = described.lfUnderline != 0;
  spec.strikeOut = described.lfStrikeOut != 0;
  spec.charSet = described.lfCharSet;
  spec.outPrecision = described.lfOutPrecision;
  spec.clipPrecision = described.lfClipPrecision;
  spec.quality = described.lfQuality;
  spec.pitchAndFamily = described.lfPitchAndFamily;
  spec.face = win32::Narrow(described.lfFaceName);
  return spec;
}

bool DeleteObject(GdiObject object) { return ::DeleteObject(Object(object)) != 0; }

// PaintInfo and Point are passed through as PAINTSTRUCT and POINT by casting. Each must keep the
// exact layout of its Windows counterpart.
DeviceContext BeginPaint(Window window, PaintInfo& paint) {
  return reinterpret_cast<DeviceContext>(
      ::BeginPaint(reinterpret_cast<HWND>(window), reinterpret_cast<PAINTSTRUCT*>(&paint)));
}

void EndPaint(Window window, const PaintInfo& paint) {
  ::EndPaint(reinterpret_cast<HWND>(window), reinterpret_cast<const PAINTSTRUCT*>(&paint));
}

DeviceContext GetDC(Window window) { return reinterpret_cast<DeviceContext>(::GetDC(reinterpret_cast<HWND>(window))); }
int ReleaseDC(Window window, DeviceContext dc) { return ::ReleaseDC(reinterpret_cast<HWND>(window), Dc(dc)); }
DeviceContext CreateCompatibleDC(DeviceContext dc) {
  return reinterpret_cast<DeviceContext>(::CreateCompatibleDC(Dc(dc)));
}
bool DeleteDC(DeviceContext dc) { return ::DeleteDC(Dc(dc)) != 0; }

Bitmap CreateCompatibleBitmap(DeviceContext dc, int width, int height) {
  return reinterpret_cast<Bitmap>(::CreateCompatibleBitmap(Dc(dc), width, height));
}

// Builds a top-down 32-bit DIB section and copies the caller's pixels into it, one uint32 per
// pixel.
Bitmap CreateBitmapFromPixels(int width, int height, std::span<const std::uint32_t> pixels) {
  // Rejects non-positive sizes and too few pixels. For example, a 3 by 2 bitmap needs at least 6
  // values, and any pixels beyond width times height are ignored.
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return nullptr;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return nullptr;
  // The copy is width times height times 4 bytes, so a 3 by 2 bitmap copies 24 bytes. The size
  // check above keeps this within the span.
  std::memcpy(bits, pixels.data(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  return reinterpret_cast<Bitmap>(bitmap);
}

Size BitmapSize(Bitmap bitmap) {
  BITMAP described{};
  // A failed GetObjectW, for instance on a handle that is not a bitmap, yields an empty size.
  if (!GetObjectW(Object(bitmap), sizeof described, &described)) return {};
  return {described.bmWidth, described.bmHeight};
}

GdiObject SelectObject(DeviceContext dc, GdiObject object) {
  return reinterpret_cast<GdiObject>(::SelectObject(Dc(dc), Object(object)));
}

GdiObject CurrentObject(DeviceContext dc, int kind) {
  return reinterpret_cast<GdiObject>(GetCurrentObject(Dc(dc), static_cast<UINT>(kind)));
}

Colour SetTextColor(DeviceContext dc, Colour colour) { return ::SetTextColor(Dc(dc), colour); }
Colour SetBkColor(DeviceContext dc, Colour colour) { return ::SetBkColor(Dc(dc), colour); }
int SetBkMode(DeviceContext dc, int mode) { return ::SetBkMode(Dc(dc), mode); }
std::uint32_t SetTextAlign(DeviceContext dc, std::uint32_t align) { return ::SetTextAlign(Dc(dc), align); }

bool MoveToEx(DeviceContext dc, int x, int y, Point* previous) {
  return ::MoveToEx(Dc(dc), x, y, reinterpret_cast<POINT*>(previous)) != 0;
}
bool LineTo(DeviceContext dc, int x, int y) { return ::LineTo(Dc(dc), x, y) != 0; }
bool Polyline(DeviceContext dc, std::span<const Point> points) {
  return ::Polyline(Dc(dc), reinterpret_cast<const POINT*>(points.data()), static_cast<int>(points.size())) != 0;
}
bool Rectangle(DeviceContext dc, int left, int top, int right, int bottom) {
  return ::Rectangle(Dc(dc), left, top, right, bottom) != 0;
}
// The platform Rect is copied into a RECT for the call. FillRect and FrameRect return the Windows
// result unchanged.
int FillRect(DeviceContext dc, const Rect& rect, Brush brush) {
  const RECT area{rect.left, rect.top, rect.right, rect.bottom};
  return ::FillRect(Dc(dc), &area, As<HBRUSH>(Object(brush)));
}
int FrameRect(DeviceContext dc, const Rect& rect, Brush brush) {
  const RECT area{rect.left, rect.top, rect.right, rect.bottom};
  return ::FrameRect(Dc(dc), &area, As<HBRUSH>(Object(brush)));
}
Colour GetPixel(DeviceContext dc, int x, int y) { return ::GetPixel(Dc(dc), x, y); }
Colour SetPixel(DeviceContext dc, int x, int y, Colour colour) { return ::SetPixel(Dc(dc), x, y, colour); }
int IntersectClipRect(DeviceContext dc, int left, int top, int right, int bottom) {
  return ::IntersectClipRect(Dc(dc), left, top, right, bottom);
}
int SaveDC(DeviceContext dc) { return ::SaveDC(Dc(dc)); }
bool RestoreDC(DeviceContext dc, int saved) { return ::RestoreDC(Dc(dc), saved) != 0; }

// Text arrives as UTF-8 and is widened first. The counts passed to Windows are UTF-16 code units
// of the widened string, not bytes of the input.
bool TextOutAt(DeviceContext dc, int x, int y, std::string_view text) {
  const std::wstring wide = win32::Widen(text);
  return TextOutW(Dc(dc), x, y, wide.c_str(), static_cast<int>(wide.size())) != 0;
}

bool ExtTextOutAt(DeviceContext dc, int x, int y, std::uint32_t options, const Rect* rect, std::string_view text) {
  const std::wstring wide = win32::Widen(text);
  // With no rect the call gets a null rectangle pointer, and the zero RECT built in that case is
  // never passed.
  const RECT area = rect ? RECT{rect->left, rect->top, rect->right, rect->bottom} : RECT{};
  return ExtTextOutW(Dc(dc), x, y, options, rect ? &area : nullptr, wide.c_str(), static_cast<UINT>(wide.size()),
                     nullptr) != 0;
}

// The rect is both input and output. Whatever DrawTextW writes back into it, as it does when asked
// only to measure, is copied into the caller's Rect. The return value is DrawTextW's text height.
int DrawTextIn(DeviceContext dc, std::string_view text, Rect& rect, std::uint32_t format) {
  std::wstring wide = win32::Widen(text);
  RECT area{rect.left, rect.top, rect.right, rect.bottom};
  const int height = DrawTextW(Dc(dc), wide.data(), static_cast<int>(wide.size()), &area, format);
  rect = {area.left, area.top, area.right, area.bottom};
  return height;
}

Size TextExtent(DeviceContext dc, std::string_view text) {
  const std::wstring wide = win32::Widen(text);
  SIZE size{};
  // If the measurement fails, the zero-initialized SIZE comes back as a 0 by 0 extent.
  // TextMetricsOf likewise returns zeroes when GetTextMetricsW fails.
  GetTextExtentPoint32W(Dc(dc), wide.c_str(), static_cast<int>(wide.size()), &size);
  return {size.cx, size.cy};
}

TextMetrics TextMetricsOf(DeviceContext dc) {
  TEXTMETRICW metrics{};
  GetTextMetricsW(Dc(dc), &metrics);
  return {metrics.tmHeight,          metrics.tmAscent,       metrics.tmDescent,      metrics.tmInternalLeading,
          metrics.tmExternalLeading, metrics.tmAveCharWidth, metrics.tmMaxCharWidth, metrics.tmWeight};
}

bool BitBlt(DeviceContext target, int x, int y, int width, int height, DeviceContext source, int sourceX, int sourceY,
            std::uint32_t rop) {
  return ::BitBlt(Dc(target), x, y, width, height, Dc(source), sourceX, sourceY, rop) != 0;
}

bool StretchBlt(DeviceContext target, int x, int y, int width, int height, DeviceContext source, int sourceX,
                int sourceY, int sourceWidth, int sourceHeight, std::uint32_t rop) {
  return ::StretchBlt(Dc(target), x, y, width, height, Dc(source), sourceX, sourceY, sourceWidth, sourceHeight, rop) !=
         0;
}

int SetStretchBltMode(DeviceContext dc, int mode) { return ::SetStretchBltMode(Dc(dc), mode); }

bool SetBrushOrgEx(DeviceContext dc, int x, int y, Point* previous) {
  return ::SetBrushOrgEx(Dc(dc), x, y, reinterpret_cast<POINT*>(previous)) != 0;
}

// Answers device capabilities, with two special cases checked in order.
int GetDeviceCaps(DeviceContext dc, int index) {
  // The override applies only to kLogPixelsX and kLogPixelsY, and it wins even over a given device
  // context. With the override at 144, both return 144 whatever the dc.
  const int overridden = pixelsPerInchOverride.load();
  if (overridden > 0 && (index == kLogPixelsX || index == kLogPixelsY)) return overridden;
  if (dc) return ::GetDeviceCaps(Dc(dc), index);
  // With no device context, the screen's context is borrowed for this one query and released
  // before returning.
  HDC screen = ::GetDC(nullptr);
  const int value = ::GetDeviceCaps(screen, index);
  ::ReleaseDC(nullptr, screen);
  return value;
}

// Any value of zero or less clears the override. OverridePixelsPerInch(-5) stores 0, and real
// device values are reported again after that.
void OverridePixelsPerInch(int pixelsPerInch) { pixelsPerInchOverride = pixelsPerInch > 0 ? pixelsPerInch : 0; }

// Icons are cached per requested width and height, so one id asked at two sizes gives two cache
// entries.
Icon LoadIconResource(int id, int width, int height) {
  return reinterpret_cast<Icon>(LoadImageResource(false, id, width, height));
}

bool DrawIconEx(DeviceContext dc, int x, int y, Icon icon, int width, int height, std::uint32_t flags) {
  return ::DrawIconEx(Dc(dc), x, y, reinterpret_cast<HICON>(icon), width, height, 0, nullptr, flags) != 0;
}

// Cursors are always loaded with a width and height of 0, so every call for one id shares a single
// cache entry.
Cursor LoadCursorResource(int id) { return reinterpret_cast<Cursor>(LoadImageResource(true, id, 0, 0)); }

Cursor StandardCursor(StandardCursorKind kind) {
  // Maps the kind to a predefined cursor id. A kind outside the cases keeps the arrow set here.
  LPCWSTR name = MAKEINTRESOURCEW(32512);  // the arrow
  switch (kind) {
    case StandardCursorKind::Arrow:
      name = MAKEINTRESOURCEW(32512);
      break;
    case StandardCursorKind::IBeam:
      name = MAKEINTRESOURCEW(32513);
      break;
    case StandardCursorKind::Wait:
      name = MAKEINTRESOURCEW(32514);
      break;
    case StandardCursorKind::SizeWE:
      name = MAKEINTRESOURCEW(32644);
      break;
    case StandardCursorKind::No:
      name = MAKEINTRESOURCEW(32648);
      break;
    case StandardCursorKind::Hand:
      name = MAKEINTRESOURCEW(32649);
      break;
  }
  // A null instance makes LoadCursorW load a system cursor rather than one of the module's
  // resources.
  return reinterpret_cast<Cursor>(LoadCursorW(nullptr, name));
}

// Returns the cursor that was in effect before the change, as ::SetCursor does.
Cursor SetCursor(Cursor cursor) { return reinterpret_cast<Cursor>(::SetCursor(reinterpret_cast<HCURSOR>(cursor))); }
Cursor CurrentCursor() { return reinterpret_cast<Cursor>(::GetCursor()); }

}  // namespace platform
