// Linux only: the objects behind GDI handles, for the controls, the frame
// painter, the icons and the driver.
#pragma once

#include <memory>
#include <vector>

#include "platform/gdi.h"
#include "window_system.h"

namespace platform::posix {

struct FontData {
  FontSpec spec;
  cairo_scaled_font_t* scaled = nullptr;
  TextMetrics metrics;
  FontData() = default;
  ~FontData();
  FontData(const FontData&) = delete;
  FontData& operator=(const FontData&) = delete;
};
std::shared_ptr<FontData> MakeFont(const FontSpec& spec);

struct GdiData {
  GdiObject handle = nullptr;
  int kind = 0;  // kObjPen, kObjBrush, kObjFont, kObjBitmap
  bool stock = false;
  int penStyle = kPsSolid;
  int penWidth = 1;
  Colour colour = 0;
  bool hollow = false;
  std::shared_ptr<FontData> font;
  std::shared_ptr<Surface> bitmap;
};

struct DcState {
  std::shared_ptr<GdiData> pen;
  std::shared_ptr<GdiData> brush;
  std::shared_ptr<GdiData> font;
  std::shared_ptr<GdiData> bitmap;
  Colour text = Rgb(0, 0, 0);
  Colour bk = Rgb(255, 255, 255);
  int bkMode = kOpaque;
  std::uint32_t align = 0;
  Point position;
  int stretchMode = 1;
  Rect clip;  // surface coordinates
};

struct DcData {
  Window window = nullptr;
  bool memory = false;
  std::shared_ptr<Surface> surface;
  Point origin;  // where logical (0, 0) lies on the surface
  Rect limit;    // the most the context may draw on, surface coordinates
  DcState state;
  std::vector<DcState> saved;
};

std::shared_ptr<GdiData> ObjectOf(GdiObject object);
std::shared_ptr<DcData> ContextOf(DeviceContext dc);
GdiObject AddObject(std::shared_ptr<GdiData> data);
// A context on a window's client area (or, with wholeWindow, its frame
// too), limited to paintArea (client coordinates) when given.
DeviceContext WindowContext(Window window, const Rect* paintArea, bool wholeWindow);
std::shared_ptr<Surface> BitmapSurface(Bitmap bitmap);

}  // namespace platform::posix
