// GDI on Linux: device contexts drawing into the pixels of a top-level
// window or of a bitmap. Lines and rectangles are rasterised here, pixel by
// pixel, so that GDI's rules hold exactly (right and bottom edges outside,
// a line's end point not drawn); text and stretching go through cairo, with
// Liberation fonts standing in for the Windows faces.

#include "platform/gdi.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "gdi_internal.h"
#include "platform/window.h"
#include "window_system.h"

namespace platform::posix {
namespace {

// Stock indices 0..31 become handles from kStockBase and system colour indices become handles from
// kSysColourBrushBase. Both ranges lie below the 0x10000 where created handles start, so they
// cannot collide.
constexpr std::uintptr_t kStockBase = 0x100;
constexpr std::uintptr_t kSysColourBrushBase = 0x200;
constexpr int kDefaultPixelsPerInch = 96;

// 0 means no override, and GetDeviceCaps then reports kDefaultPixelsPerInch.
std::atomic<int> pixelsPerInchOverride{0};

// Red goes to bits 16-23, green to 8-15 and blue to 0-7, with the top byte set to all ones.
// FromPixel reverses this and ignores the top byte.
std::uint32_t ToPixel(Colour colour) {
  return 0xFF000000u | (static_cast<std::uint32_t>(RedOf(colour)) << 16) |
         (static_cast<std::uint32_t>(GreenOf(colour)) << 8) | BlueOf(colour);
}

Colour FromPixel(std::uint32_t pixel) {
  return Rgb(static_cast<std::uint8_t>((pixel >> 16) & 0xFF), static_cast<std::uint8_t>((pixel >> 8) & 0xFF),
             static_cast<std::uint8_t>(pixel & 0xFF));
}

void SetSource(cairo_t* cr, Colour colour) {
  cairo_set_source_rgb(cr, RedOf(colour) / 255.0, GreenOf(colour) / 255.0, BlueOf(colour) / 255.0);
}

// Windows faces and the Liberation family drawn for each.
const char* FamilyFor(const FontSpec& spec) {
  // The face is lowercased before matching, so "Courier New" and "COURIER" both pick the mono
  // family. An empty face picks mono only when the low two pitch bits equal 1. Every other face
  // falls back to Liberation Sans.
  std::string face;
  for (char c : spec.face) face += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (face.find("courier") != std::string::npos || face == "fixedsys" || face == "terminal" ||
      face == "lucida console" || (face.empty() && (spec.pitchAndFamily & 0x03) == 1)) {
    return "Liberation Mono";
  }
  if (face.find("times") != std::string::npos || face == "georgia" || face == "serif") return "Liberation Serif";
  return "Liberation Sans";
}

// One mutex guards both maps. Objects and contexts draw their handles from the same counter, so a
// handle is never in both maps.
struct Registry {
  std::mutex mutex;
  std::map<std::uintptr_t, std::shared_ptr<GdiData>> objects;
  std::map<std::uintptr_t, std::shared_ptr<DcData>> contexts;
  std::uintptr_t next = 0x10000;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

// Returns null for an index with no stock object, and ObjectOf does not cache that null. The stock
// flag makes DeleteObject refuse the object.
std::shared_ptr<GdiData> MakeStock(int index) {
  auto data = std::make_shared<GdiData>();
  data->stock = true;
  switch (index) {
    case kWhiteBrush:
      data->kind = kObjBrush, data->colour = Rgb(255, 255, 255);
      break;
    case kLightGrayBrush:
      data->kind = kObjBrush, data->colour = Rgb(192, 192, 192);
      break;
    case kGrayBrush:
      data->kind = kObjBrush, data->colour = Rgb(128, 128, 128);
      break;
    case kDarkGrayBrush:
      data->kind = kObjBrush, data->colour = Rgb(64, 64, 64);
      break;
    case kBlackBrush:
      data->kind = kObjBrush, data->colour = Rgb(0, 0, 0);
      break;
    case kNullBrush:
      data->kind = kObjBrush, data->hollow = true;
      break;
    case kWhitePen:
      data->kind = kObjPen, data->colour = Rgb(255, 255, 255), data->penWidth = 1;
      break;
    case kBlackPen:
      data->kind = kObjPen, data->colour = Rgb(0, 0, 0), data->penWidth = 1;
      break;
    case kNullPen:
      data->kind = kObjPen, data->penStyle = kPsNull;
      break;
    case kSystemFont: {
      FontSpec spec;
      // A positive height is a cell height, which MakeFont turns into an em size; the GUI fonts
      // below give their em size directly as a negative height.
      spec.height = 16;
      spec.weight = kFwBold;
      spec.face = "System";
      data->kind = kObjFont;
      data->font = MakeFont(spec);
      break;
    }
    case kAnsiVarFont:
    case kDefaultGuiFont: {
      FontSpec spec;
      spec.height = -11;
      spec.face = "MS Sans Serif";
      data->kind = kObjFont;
      data->font = MakeFont(spec);
      break;
    }
    default:
      return nullptr;
  }
  return data;
}

Rect ClipOf(const DcData& dc) { return dc.state.clip; }

// Pixels of the context's surface within its clip.
void FillPixels(DcData& dc, Rect area, Colour colour) {
  // The area is cut to the clip and to the surface bounds first, so callers may pass any
  // rectangle. The flush before writing pixel memory directly and the mark_dirty after it keep
  // cairo's view of the surface consistent.
  area = area.Intersect(ClipOf(dc)).Intersect({0, 0, dc.surface->width, dc.surface->height});
  if (area.Empty()) return;
  cairo_surface_flush(dc.surface->image);
  const std::uint32_t pixel = ToPixel(colour);
  std::uint32_t* pixels = dc.surface->Pixels();
  const int stride = dc.surface->Stride();
  for (int y = area.top; y < area.bottom; ++y) {
    std::fill(pixels + y * stride + area.left, pixels + y * stride + area.right, pixel);
  }
  cairo_surface_mark_dirty(dc.surface->image);
}

void PlotPixel(DcData& dc, int x, int y, std::uint32_t pixel) {
  // Checks only the bounds; DrawLinePixels flushes and marks the surface around its whole run of
  // plots.
  if (!ClipOf(dc).Contains({x, y}) || x < 0 || y < 0 || x >= dc.surface->width || y >= dc.surface->height) return;
  dc.surface->Pixels()[y * dc.surface->Stride() + x] = pixel;
}

// A line in surface coordinates, end point excluded (Bresenham, as GDI
// draws cosmetic pens).
void DrawLinePixels(DcData& dc, int x0, int y0, int x1, int y1) {
  const GdiData* pen = dc.state.pen.get();
  // Draws nothing with no pen or a null pen. A pen wider than one pixel goes through cairo,
  // without antialiasing and with round caps. The 0.5 offsets centre the stroke on pixel centres,
  // and the end point is not left out on that path.
  if (!pen || pen->penStyle == kPsNull) return;
  if (pen->penWidth > 1) {
    cairo_t* cr = cairo_create(dc.surface->image);
    const Rect clip = ClipOf(dc);
    cairo_rectangle(cr, clip.left, clip.top, clip.Width(), clip.Height());
    cairo_clip(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, pen->penWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    SetSource(cr, pen->colour);
    cairo_move_to(cr, x0 + 0.5, y0 + 0.5);
    cairo_line_to(cr, x1 + 0.5, y1 + 0.5);
    cairo_stroke(cr);
    cairo_destroy(cr);
    return;
  }
  cairo_surface_flush(dc.surface->image);
  const std::uint32_t pixel = ToPixel(pen->colour);
  // Bresenham's error term combines both axes; the loop stops on reaching (x1, y1) without
  // plotting it, so a zero-length line plots nothing. From (0,0) to (3,1), error starts at 2, and
  // the loop plots (0,0), (1,0) and (2,1) before stopping at (3,1).
  const int dx = std::abs(x1 - x0);
  const int dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  int error = dx + dy;
  int x = x0;
  int y = y0;
  while (x != x1 || y != y1) {
    PlotPixel(dc, x, y, pixel);
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += sx;
    }
    if (twice <= dx) {
      error += dx;
      y += sy;
    }
  }
  cairo_surface_mark_dirty(dc.surface->image);
}

// Turns logical coordinates into surface coordinates by adding the context's origin.
Point Device(const DcData& dc, int x, int y) { return {x + dc.origin.x, y + dc.origin.y}; }

Rect DeviceRect(const DcData& dc, const Rect& rect) { return rect.Offset(dc.origin.x, dc.origin.y); }

// The string copy supplies the terminating zero that cairo needs; the advance is rounded to whole
// pixels.
double TextWidth(const FontData& font, std::string_view text) {
  if (text.empty()) return 0;
  const std::string copy(text);
  cairo_text_extents_t extents;
  cairo_scaled_font_text_extents(font.scaled, copy.c_str(), &extents);
  return std::round(extents.x_advance);
}

// Draws a run of text with its top-left corner at (x, y) in surface
// coordinates, inside `clip`; underlines the character at `underline`.
void DrawRun(DcData& dc, int x, int y, std::string_view text, const Rect& clip, std::ptrdiff_t underline = -1) {
  // The text's top sits at y and its baseline at y + ascent. In opaque mode a box as wide as the
  // text and one font height tall is filled with the background colour first. The underline is one
  // pixel high, one row below the baseline, and covers one byte's width when an index is given.
  const FontData& font = *dc.state.font->font;
  const Rect area = clip.Intersect(ClipOf(dc));
  if (area.Empty() || text.empty()) return;
  cairo_t* cr = cairo_create(dc.surface->image);
  cairo_rectangle(cr, area.left, area.top, area.Width(), area.Height());
  cairo_clip(cr);
  const int width = static_cast<int>(TextWidth(font, text));
  if (dc.state.bkMode == kOpaque) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    SetSource(cr, dc.state.bk);
    cairo_rectangle(cr, x, y, width, font.metrics.height);
    cairo_fill(cr);
  }
  cairo_set_scaled_font(cr, font.scaled);
  SetSource(cr, dc.state.text);
  const std::string copy(text);
  cairo_move_to(cr, x, y + font.metrics.ascent);
  cairo_show_text(cr, copy.c_str());
  if (font.spec.underline || underline >= 0) {
    int from = x;
    int to = x + width;
    if (underline >= 0) {
      from = x + static_cast<int>(TextWidth(font, text.substr(0, static_cast<std::size_t>(underline))));
      to = from + static_cast<int>(TextWidth(font, text.substr(static_cast<std::size_t>(underline), 1)));
    }
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(cr, from, y + font.metrics.ascent + 1, to - from, 1);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
}

// Removes the mnemonic prefixes of a label: "&&" is "&", "&x" underlines x.
std::string StripPrefix(std::string_view text, std::ptrdiff_t& underline) {
  // Only the first mnemonic is recorded, as a byte index into the stripped text. A trailing lone
  // "&" is kept. "&File" gives "File" with underline 0; "a&&b" gives "a&b" with underline -1.
  std::string plain;
  underline = -1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
      if (text[i] != '&' && underline < 0) underline = static_cast<std::ptrdiff_t>(plain.size());
    }
    plain += text[i];
  }
  return plain;
}

// The lines of a text block as DrawText breaks them.
std::vector<std::string> BreakLines(const FontData& font, std::string_view text, int width, std::uint32_t format) {
  std::vector<std::string> lines;
  // In single-line mode every CR and LF character is dropped and the text becomes one line.
  if (format & kDtSingleLine) {
    std::string line;
    for (char c : text) {
      if (c != '\r' && c != '\n') line += c;
    }
    lines.push_back(line);
    return lines;
  }
  std::size_t start = 0;
  // Splits at each LF and drops one trailing CR per paragraph. With word break, a paragraph that
  // does not fit is filled greedily word by word at spaces. A word wider than width still gets a
  // line of its own, unbroken.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string paragraph(text.substr(start, end - start));
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
    if (!(format & kDtWordBreak) || TextWidth(font, paragraph) <= width) {
      lines.push_back(paragraph);
    } else {
      std::string line;
      std::size_t at = 0;
      while (at < paragraph.size()) {
        std::size_t wordEnd = paragraph.find(' ', at);
        if (wordEnd == std::string::npos) wordEnd = paragraph.size();
        const std::string word = paragraph.substr(at, wordEnd - at);
        const std::string candidate = line.empty() ? word : line + " " + word;
        if (!line.empty() && TextWidth(font, candidate) > width) {
          lines.push_back(line);
          line = word;
        } else {
          line = candidate;
        }
        at = wordEnd + 1;
      }
      lines.push_back(line);
    }
    // A text ending in "\n" loops once more with start equal to its size and yields a final empty
    // line, so "a\n" gives two lines.
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

FontData::~FontData() {
  if (scaled) cairo_scaled_font_destroy(scaled);
}

std::shared_ptr<FontData> MakeFont(const FontSpec& spec) {
  auto font = std::make_shared<FontData>();
  font->spec = spec;
  // Weights from semibold upward get the bold face; quality 3 turns antialiasing off, and every
  // other quality uses grey antialiasing.
  const bool bold = spec.weight >= kFwSemiBold;
  cairo_font_face_t* face =
      cairo_toy_font_face_create(FamilyFor(spec), spec.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                 bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_antialias(options, spec.quality == 3 ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_GRAY);
  cairo_matrix_t identity;
  cairo_matrix_init_identity(&identity);
  // A zero height keeps an em of 11 pixels; a negative height is the em itself.
  double em = 11;
  if (spec.height < 0) {
    em = -spec.height;
  } else if (spec.height > 0) {
    // A cell height: the em is the cell less the font's own leading.
    cairo_matrix_t unit;
    cairo_matrix_init_scale(&unit, 1000, 1000);
    cairo_scaled_font_t* probe = cairo_scaled_font_create(face, &unit, &identity, options);
    cairo_font_extents_t extents;
    cairo_scaled_font_extents(probe, &extents);
    // A probe at scale 1000 gives ascent plus descent per 1000 em units. For example, if that sum
    // were 1150, a cell height of 16 would give an em of about 13.9.
    em = spec.height * 1000.0 / (extents.ascent + extents.descent);
    cairo_scaled_font_destroy(probe);
  }
  cairo_matrix_t matrix;
  cairo_matrix_init_scale(&matrix, em, em);
  font->scaled = cairo_scaled_font_create(face, &matrix, &identity, options);
  cairo_font_options_destroy(options);
  // The scaled font holds its own reference to the face, so the face can be released here.
  cairo_font_face_destroy(face);
  cairo_font_extents_t extents;
  cairo_scaled_font_extents(font->scaled, &extents);
  TextMetrics& metrics = font->metrics;
  metrics.ascent = static_cast<int>(std::lround(extents.ascent));
  metrics.descent = static_cast<int>(std::lround(extents.descent));
  metrics.height = metrics.ascent + metrics.descent;
  // The leading is the cell height minus the rounded em, and never less than zero; the average
  // width is measured from "x".
  metrics.internalLeading = std::max(0, metrics.height - static_cast<int>(std::lround(em)));
  metrics.averageCharWidth = static_cast<int>(TextWidth(*font, "x"));
  metrics.maxCharWidth = static_cast<int>(std::lround(extents.max_x_advance));
  metrics.weight = spec.weight;
  return font;
}

// Checks the registry first. Stock objects and system colour brushes are built on their first
// lookup and cached under their fixed handles. Any other unknown handle gives null.
std::shared_ptr<GdiData> ObjectOf(GdiObject object) {
  const auto handle = reinterpret_cast<std::uintptr_t>(object);
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  if (auto found = registry.objects.find(handle); found != registry.objects.end()) return found->second;
  if (handle >= kStockBase && handle < kStockBase + 32) {
    auto stock = MakeStock(static_cast<int>(handle - kStockBase));
    if (stock) {
      stock->handle = object;
      registry.objects[handle] = stock;
    }
    return stock;
  }
  if (handle >= kSysColourBrushBase && handle < kSysColourBrushBase + 32) {
    auto brush = std::make_shared<GdiData>();
    brush->kind = kObjBrush;
    brush->stock = true;
    brush->colour = SystemColour(static_cast<int>(handle - kSysColourBrushBase));
    brush->handle = object;
    registry.objects[handle] = brush;
    return brush;
  }
  return nullptr;
}

// The handle is stored in the data so that SelectObject and CurrentObject can report it later.
GdiObject AddObject(std::shared_ptr<GdiData> data) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  const std::uintptr_t handle = registry.next++;
  data->handle = reinterpret_cast<GdiObject>(handle);
  registry.objects[handle] = std::move(data);
  return reinterpret_cast<GdiObject>(handle);
}

std::shared_ptr<DcData> ContextOf(DeviceContext dc) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto found = registry.contexts.find(reinterpret_cast<std::uintptr_t>(dc));
  return found == registry.contexts.end() ? nullptr : found->second;
}

DeviceContext AddContext(std::shared_ptr<DcData> data) {
  // New contexts start with the black pen, white brush and system font. These lookups run before
  // the registry mutex is taken because ObjectOf locks that same mutex, which is not recursive.
  data->state.pen = ObjectOf(StockObject(kBlackPen));
  data->state.brush = ObjectOf(StockObject(kWhiteBrush));
  data->state.font = ObjectOf(StockObject(kSystemFont));
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  const std::uintptr_t handle = registry.next++;
  registry.contexts[handle] = std::move(data);
  return reinterpret_cast<DeviceContext>(handle);
}

// The pen, brush, font and bitmap the context holds are released with it; an object already
// removed by DeleteObject ends here.
void RemoveContext(DeviceContext dc) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  registry.contexts.erase(reinterpret_cast<std::uintptr_t>(dc));
}

// Returns null for an unknown window or one without a placement. For the whole window the origin
// moves back by the frame, so (0,0) is the window's top-left corner and the limit is the window
// area. Otherwise the limit is the visible client part. A paint area is given in logical
// coordinates and moved by the origin.
DeviceContext WindowContext(Window window, const Rect* paintArea, bool wholeWindow) {
  auto dc = std::make_shared<DcData>();
  {
    std::lock_guard lock(WindowLock());
    const WindowData* data = Find(window);
    Placement placement;
    if (!data || !PlacementOf(*data, placement)) return nullptr;
    dc->window = window;
    dc->surface = placement.surface;
    if (wholeWindow) {
      const Frame frame = FrameOf(*data);
      dc->origin = {placement.clientOrigin.x - frame.left, placement.clientOrigin.y - frame.top};
      dc->limit = placement.windowArea;
    } else {
      dc->origin = placement.clientOrigin;
      dc->limit = placement.visible;
    }
    if (paintArea) dc->limit = dc->limit.Intersect(paintArea->Offset(dc->origin.x, dc->origin.y));
  }
  dc->state.clip = dc->limit;
  return AddContext(std::move(dc));
}

std::shared_ptr<Surface> BitmapSurface(Bitmap bitmap) {
  auto data = ObjectOf(bitmap);
  return data && data->kind == kObjBitmap ? data->bitmap : nullptr;
}

}  // namespace platform::posix

namespace platform {

using posix::ContextOf;
using posix::ObjectOf;

// An index not listed gets the button-face grey.
Colour SystemColour(int index) {
  switch (index) {
    case kColorActiveCaption:
      return Rgb(10, 36, 106);
    case kColorGradientActiveCaption:
      return Rgb(166, 202, 240);
    case kColorWindow:
      return Rgb(255, 255, 255);
    case kColorWindowText:
      return Rgb(0, 0, 0);
    case kColorCaptionText:
      return Rgb(255, 255, 255);
    case kColorHighlight:
      return Rgb(10, 36, 106);
    case kColorHighlightText:
      return Rgb(255, 255, 255);
    case kColorBtnFace:
      return Rgb(212, 208, 200);
    case kColorBtnShadow:
      return Rgb(128, 128, 128);
    case kColorGrayText:
      return Rgb(128, 128, 128);
    case kColorBtnText:
      return Rgb(0, 0, 0);
    case kColorBtnHighlight:
      return Rgb(255, 255, 255);
    case kColor3dDkShadow:
      return Rgb(64, 64, 64);
    case kColor3dLight:
      return Rgb(212, 208, 200);
    case kColorHotLight:
      return Rgb(0, 0, 128);
    default:
      return Rgb(212, 208, 200);
  }
}

// Computes the handle only; the brush object is made when ObjectOf first sees it. Indices outside
// 0..31 give null.
Brush SystemColourBrush(int index) {
  if (index < 0 || index >= 32) return nullptr;
  return reinterpret_cast<Brush>(posix::kSysColourBrushBase + static_cast<std::uintptr_t>(index));
}

GdiObject StockObject(int index) {
  if (index < 0 || index >= 32) return nullptr;
  return reinterpret_cast<GdiObject>(posix::kStockBase + static_cast<std::uintptr_t>(index));
}

Pen CreatePen(int style, int width, Colour colour) {
  auto data = std::make_shared<posix::GdiData>();
  data->kind = kObjPen;
  data->penStyle = style;
  // Widths of 0 or less become 1, so those pens take the single-pixel line path.
  data->penWidth = std::max(width, 1);
  data->colour = colour;
  return posix::AddObject(std::move(data));
}

Brush CreateSolidBrush(Colour colour) {
  auto data = std::make_shared<posix::GdiData>();
  data->kind = kObjBrush;
  data->colour = colour;
  return posix::AddObject(std::move(data));
}

Font CreateFontFrom(const FontSpec& spec) {
  auto data = std::make_shared<posix::GdiData>();
  data->kind = kObjFont;
  data->font = posix::MakeFont(spec);
  return posix::AddObject(std::move(data));
}

FontSpec DescribeFont(Font font) {
  auto data = ObjectOf(font);
  return data && data->kind == kObjFont ? data->font->spec : FontSpec{};
}

// Stock objects and unknown handles are refused with false.
bool DeleteObject(GdiObject object) {
  auto& registry = posix::TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto found = registry.objects.find(reinterpret_cast<std::uintptr_t>(object));
  if (found == registry.objects.end() || found->second->stock) return false;
  registry.objects.erase(found);  // a context that still holds it keeps it alive
  return true;
}

// Takes the invalid area and the erase flag and clears both under the window lock, so later
// invalidation starts afresh. The frame is drawn before the client context, which is limited to
// the taken area, is created. paint.erase is 0 when the erase message returns nonzero, otherwise
// 1.
DeviceContext BeginPaint(Window window, PaintInfo& paint) {
  paint = PaintInfo{};
  Rect area;
  bool erase = false;
  {
    std::lock_guard lock(posix::WindowLock());
    posix::WindowData* data = posix::Find(window);
    if (!data) return nullptr;
    area = data->invalid;
    erase = data->erase;
    data->invalid = {};
    data->erase = false;
  }
  posix::DrawFrame(window);
  paint.paint = area;
  paint.dc = posix::WindowContext(window, &area, false);
  if (paint.dc && erase) {
    paint.erase = posix::CallWindow(window, kMsgEraseBackground, reinterpret_cast<std::uintptr_t>(paint.dc)) ? 0 : 1;
  }
  return paint.dc;
}

void EndPaint(Window, const PaintInfo& paint) {
  if (paint.dc) posix::RemoveContext(paint.dc);
}

DeviceContext GetDC(Window window) {
  // Without a window, drawing lands on a 1x1 scratch surface, which still serves for measuring
  // text.
  if (!window) {
    auto dc = std::make_shared<posix::DcData>();
    dc->surface = std::make_shared<posix::Surface>(1, 1, false);
    dc->limit = dc->state.clip = {0, 0, 1, 1};
    return posix::AddContext(std::move(dc));
  }
  return posix::WindowContext(window, nullptr, false);
}

int ReleaseDC(Window, DeviceContext dc) {
  posix::RemoveContext(dc);
  return 1;
}

DeviceContext CreateCompatibleDC(DeviceContext) {
  // The given context is ignored. The memory flag lets bitmaps be selected into this context, and
  // it draws on a 1x1 surface until one is.
  auto dc = std::make_shared<posix::DcData>();
  dc->memory = true;
  dc->surface = std::make_shared<posix::Surface>(1, 1, false);
  dc->limit = dc->state.clip = {0, 0, 1, 1};
  return posix::AddContext(std::move(dc));
}

bool DeleteDC(DeviceContext dc) {
  posix::RemoveContext(dc);
  return true;
}

Bitmap CreateCompatibleBitmap(DeviceContext, int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  auto data = std::make_shared<posix::GdiData>();
  data->kind = kObjBitmap;
  data->bitmap = std::make_shared<posix::Surface>(width, height, false);
  return posix::AddObject(std::move(data));
}

Bitmap CreateBitmapFromPixels(int width, int height, std::span<const std::uint32_t> pixels) {
  // pixels is read row-major with width values per row; any extra values are ignored, and each
  // stored pixel gets its top byte set.
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return nullptr;
  }
  auto data = std::make_shared<posix::GdiData>();
  data->kind = kObjBitmap;
  data->bitmap = std::make_shared<posix::Surface>(width, height, false);
  std::uint32_t* target = data->bitmap->Pixels();
  const int stride = data->bitmap->Stride();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      target[y * stride + x] = 0xFF000000u | pixels[static_cast<std::size_t>(y) * width + x];
    }
  }
  cairo_surface_mark_dirty(data->bitmap->image);
  return posix::AddObject(std::move(data));
}

Size BitmapSize(Bitmap bitmap) {
  auto surface = posix::BitmapSurface(bitmap);
  return surface ? Size{surface->width, surface->height} : Size{};
}

GdiObject SelectObject(DeviceContext dc, GdiObject object) {
  auto context = ContextOf(dc);
  auto data = ObjectOf(object);
  if (!context || !data) return nullptr;
  std::shared_ptr<posix::GdiData>* slot = nullptr;
  switch (data->kind) {
    case kObjPen:
      slot = &context->state.pen;
      break;
    case kObjBrush:
      slot = &context->state.brush;
      break;
    case kObjFont:
      slot = &context->state.font;
      break;
    case kObjBitmap: {
      // Bitmaps go only into memory contexts. Selecting one swaps the drawing surface and resets
      // both limit and clip to the bitmap's bounds. When no bitmap was selected before, the new
      // bitmap's own handle is returned.
      if (!context->memory) return nullptr;
      GdiObject previous = context->state.bitmap ? context->state.bitmap->handle : nullptr;
      context->state.bitmap = data;
      context->surface = data->bitmap;
      context->limit = context->state.clip = {0, 0, data->bitmap->width, data->bitmap->height};
      return previous ? previous : object;
    }
    default:
      return nullptr;
  }
  GdiObject previous = *slot ? (*slot)->handle : nullptr;
  *slot = data;
  return previous;
}

GdiObject CurrentObject(DeviceContext dc, int kind) {
  auto context = ContextOf(dc);
  if (!context) return nullptr;
  switch (kind) {
    case kObjPen:
      return context->state.pen ? context->state.pen->handle : nullptr;
    case kObjBrush:
      return context->state.brush ? context->state.brush->handle : nullptr;
    case kObjFont:
      return context->state.font ? context->state.font->handle : nullptr;
    case kObjBitmap:
      return context->state.bitmap ? context->state.bitmap->handle : nullptr;
    default:
      return nullptr;
  }
}

Colour SetTextColor(DeviceContext dc, Colour colour) {
  auto context = ContextOf(dc);
  if (!context) return kInvalidColour;
  // Each setter returns the previous value; a handle that is not a context gives kInvalidColour or
  // 0.
  return std::exchange(context->state.text, colour);
}

Colour SetBkColor(DeviceContext dc, Colour colour) {
  auto context = ContextOf(dc);
  if (!context) return kInvalidColour;
  return std::exchange(context->state.bk, colour);
}

int SetBkMode(DeviceContext dc, int mode) {
  auto context = ContextOf(dc);
  if (!context) return 0;
  return std::exchange(context->state.bkMode, mode);
}

std::uint32_t SetTextAlign(DeviceContext dc, std::uint32_t align) {
  auto context = ContextOf(dc);
  if (!context) return 0;
  return std::exchange(context->state.align, align);
}

bool MoveToEx(DeviceContext dc, int x, int y, Point* previous) {
  auto context = ContextOf(dc);
  if (!context) return false;
  if (previous) *previous = context->state.position;
  context->state.position = {x, y};
  return true;
}

// Draws from the stored logical position, excluding x and y, then makes them the new position.
bool LineTo(DeviceContext dc, int x, int y) {
  auto context = ContextOf(dc);
  if (!context) return false;
  const Point from = posix::Device(*context, context->state.position.x, context->state.position.y);
  const Point to = posix::Device(*context, x, y);
  posix::DrawLinePixels(*context, from.x, from.y, to.x, to.y);
  context->state.position = {x, y};
  return true;
}

bool Polyline(DeviceContext dc, std::span<const Point> points) {
  auto context = ContextOf(dc);
  // Needs at least two points and leaves the current position alone. Each segment leaves out its
  // end, so inner vertices are drawn by the next segment and the last point is never drawn.
  if (!context || points.size() < 2) return false;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Point from = posix::Device(*context, points[i - 1].x, points[i - 1].y);
    const Point to = posix::Device(*context, points[i].x, points[i].y);
    posix::DrawLinePixels(*context, from.x, from.y, to.x, to.y);
  }
  return true;
}

bool Rectangle(DeviceContext dc, int left, int top, int right, int bottom) {
  auto context = ContextOf(dc);
  if (!context) return false;
  // The corners are put in order first. The outline is four one-pixel strips in the pen's colour,
  // whatever the pen's width. With a pen, (0,0,4,3) gets a ring and a fill of just (1,1,3,2).
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  const Rect area = posix::DeviceRect(*context, {left, top, right, bottom});
  const posix::GdiData* pen = context->state.pen.get();
  const posix::GdiData* brush = context->state.brush.get();
  const bool outlined = pen && pen->penStyle != kPsNull;
  // Without a pen the filled area is one pixel smaller on the right and at
  // the bottom, as on Windows.
  const Rect inside = outlined ? area.Inflate(-1, -1) : Rect{area.left, area.top, area.right - 1, area.bottom - 1};
  if (brush && !brush->hollow) posix::FillPixels(*context, inside, brush->colour);
  if (outlined && !area.Empty()) {
    const Colour colour = pen->colour;
    posix::FillPixels(*context, {area.left, area.top, area.right, area.top + 1}, colour);
    posix::FillPixels(*context, {area.left, area.bottom - 1, area.right, area.bottom}, colour);
    posix::FillPixels(*context, {area.left, area.top, area.left + 1, area.bottom}, colour);
    posix::FillPixels(*context, {area.right - 1, area.top, area.right, area.bottom}, colour);
  }
  return true;
}

int FillRect(DeviceContext dc, const Rect& rect, Brush brush) {
  auto context = ContextOf(dc);
  auto data = ObjectOf(brush);
  if (!context || !data || data->kind != kObjBrush) return 0;
  // Right and bottom are exclusive; a hollow brush paints nothing yet still returns 1.
  if (!data->hollow) posix::FillPixels(*context, posix::DeviceRect(*context, rect), data->colour);
  return 1;
}

int FrameRect(DeviceContext dc, const Rect& rect, Brush brush) {
  auto context = ContextOf(dc);
  auto data = ObjectOf(brush);
  if (!context || !data || data->kind != kObjBrush || rect.Empty()) return 0;
  if (data->hollow) return 1;
  const Rect area = posix::DeviceRect(*context, rect);
  posix::FillPixels(*context, {area.left, area.top, area.right, area.top + 1}, data->colour);
  posix::FillPixels(*context, {area.left, area.bottom - 1, area.right, area.bottom}, data->colour);
  posix::FillPixels(*context, {area.left, area.top, area.left + 1, area.bottom}, data->colour);
  posix::FillPixels(*context, {area.right - 1, area.top, area.right, area.bottom}, data->colour);
  return 1;
}

Colour GetPixel(DeviceContext dc, int x, int y) {
  auto context = ContextOf(dc);
  if (!context) return kInvalidColour;
  const Point at = posix::Device(*context, x, y);
  // Tests against the context's limit, not the current clip, and flushes before reading pixel
  // memory.
  if (!context->limit.Contains(at) || at.x >= context->surface->width || at.y >= context->surface->height) {
    return kInvalidColour;
  }
  cairo_surface_flush(context->surface->image);
  return posix::FromPixel(context->surface->Pixels()[at.y * context->surface->Stride() + at.x]);
}

Colour SetPixel(DeviceContext dc, int x, int y, Colour colour) {
  auto context = ContextOf(dc);
  if (!context) return kInvalidColour;
  const Point at = posix::Device(*context, x, y);
  // Returns the requested colour even when the pixel lies outside the clip and nothing is drawn.
  posix::FillPixels(*context, {at.x, at.y, at.x + 1, at.y + 1}, colour);
  return colour;
}

int IntersectClipRect(DeviceContext dc, int left, int top, int right, int bottom) {
  auto context = ContextOf(dc);
  if (!context) return 0;
  // The clip can only shrink here; RestoreDC brings back a wider one.
  context->state.clip = context->state.clip.Intersect(posix::DeviceRect(*context, {left, top, right, bottom}));
  return context->state.clip.Empty() ? 1 : 2;  // NULLREGION, SIMPLEREGION
}

int SaveDC(DeviceContext dc) {
  auto context = ContextOf(dc);
  if (!context) return 0;
  context->saved.push_back(context->state);
  // Returns the new depth, which starts at 1.
  return static_cast<int>(context->saved.size());
}

bool RestoreDC(DeviceContext dc, int saved) {
  auto context = ContextOf(dc);
  if (!context || context->saved.empty()) return false;
  // A positive level restores that save and drops it and every later save. A negative one counts
  // back from the newest save and stops at the oldest. With three saves, -1 restores the third and
  // 2 restores the second; 0 is rejected. The surface is not part of state, so a memory context is
  // pointed back at the restored bitmap.
  const std::size_t level = saved < 0 ? context->saved.size() - static_cast<std::size_t>(std::min<int>(
                                                                    -saved, static_cast<int>(context->saved.size())))
                                      : static_cast<std::size_t>(saved - 1);
  if (level >= context->saved.size()) return false;
  context->state = context->saved[level];
  context->saved.resize(level);
  if (context->memory && context->state.bitmap) context->surface = context->state.bitmap->bitmap;
  return true;
}

bool TextOutAt(DeviceContext dc, int x, int y, std::string_view text) {
  return ExtTextOutAt(dc, x, y, 0, nullptr, text);
}

bool ExtTextOutAt(DeviceContext dc, int x, int y, std::uint32_t options, const Rect* rect, std::string_view text) {
  auto context = ContextOf(dc);
  if (!context) return false;
  // The opaque rectangle is filled before the text and is independent of the alignment.
  if (rect && (options & kEtoOpaque)) {
    posix::FillPixels(*context, posix::DeviceRect(*context, *rect), context->state.bk);
  }
  const posix::FontData& font = *context->state.font->font;
  const int width = static_cast<int>(posix::TextWidth(font, text));
  // Only the listed alignment values move the text: right alignment ends it at x and centring
  // splits its width around x. Bottom alignment puts the cell's bottom at y and baseline alignment
  // puts the baseline there. Without kEtoClipped a huge rectangle stands in, so only the context's
  // clip applies.
  const std::uint32_t horizontal = context->state.align & 6;
  const std::uint32_t vertical = context->state.align & 24;
  int left = x;
  if (horizontal == kTaRight) left = x - width;
  if (horizontal == kTaCenter) left = x - width / 2;
  int top = y;
  if (vertical == kTaBottom) top = y - font.metrics.height;
  if (vertical == kTaBaseline) top = y - font.metrics.ascent;
  const Point at = posix::Device(*context, left, top);
  const Rect clip =
      rect && (options & kEtoClipped) ? posix::DeviceRect(*context, *rect) : Rect{-1000000, -1000000, 1000000, 1000000};
  posix::DrawRun(*context, at.x, at.y, text, clip);
  return true;
}

int DrawTextIn(DeviceContext dc, std::string_view text, Rect& rect, std::uint32_t format) {
  auto context = ContextOf(dc);
  if (!context) return 0;
  const posix::FontData& font = *context->state.font->font;
  std::ptrdiff_t underline = -1;
  const std::string plain = (format & kDtNoPrefix) ? std::string(text) : posix::StripPrefix(text, underline);
  const std::vector<std::string> lines = posix::BreakLines(font, plain, rect.Width(), format);
  const int lineHeight = font.metrics.height;
  const int height = lineHeight * static_cast<int>(lines.size());
  // Measuring only: the height is lines times the line height. The right edge shrinks to the
  // widest line unless word break is on and that line is at least as wide as rect. Nothing is
  // drawn.
  if (format & kDtCalcRect) {
    int widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, static_cast<int>(posix::TextWidth(font, line)));
    if (!(format & kDtWordBreak) || widest < rect.Width()) rect.right = rect.left + widest;
    rect.bottom = rect.top + height;
    return height;
  }
  int top = rect.top;
  // Vertical centring and bottom alignment apply only to single-line text. A rect 20 high with
  // 13-pixel lines starts the text 3 pixels down.
  if (format & kDtSingleLine) {
    if (format & kDtVCenter) top = rect.top + (rect.Height() - lineHeight) / 2;
    if (format & kDtBottom) top = rect.bottom - lineHeight;
  }
  const Rect clip =
      (format & kDtNoClip) ? Rect{-1000000, -1000000, 1000000, 1000000} : posix::DeviceRect(*context, rect);
  std::size_t consumed = 0;
  for (const std::string& line : lines) {
    const int width = static_cast<int>(posix::TextWidth(font, line));
    int left = rect.left;
    if (format & kDtCenter) left = rect.left + (rect.Width() - width) / 2;
    if (format & kDtRight) left = rect.right - width;
    const std::ptrdiff_t mark = underline >= static_cast<std::ptrdiff_t>(consumed) &&
                                        underline < static_cast<std::ptrdiff_t>(consumed + line.size())
                                    ? underline - static_cast<std::ptrdiff_t>(consumed)
                                    : -1;
    const Point at = posix::Device(*context, left, top);
    posix::DrawRun(*context, at.x, at.y, line, clip, mark);
    // Counts one extra byte per line for the separator, so the underline index keeps pointing into
    // the right line.
    consumed += line.size() + 1;
    top += lineHeight;
  }
  return height;
}

Size TextExtent(DeviceContext dc, std::string_view text) {
  auto context = ContextOf(dc);
  if (!context) return {};
  const posix::FontData& font = *context->state.font->font;
  // The height is the font's cell height, whatever the text is.
  return {static_cast<int>(posix::TextWidth(font, text)), font.metrics.height};
}

TextMetrics TextMetricsOf(DeviceContext dc) {
  auto context = ContextOf(dc);
  return context ? context->state.font->font->metrics : TextMetrics{};
}

bool BitBlt(DeviceContext target, int x, int y, int width, int height, DeviceContext source, int sourceX, int sourceY,
            std::uint32_t rop) {
  auto to = ContextOf(target);
  if (!to) return false;
  const Rect area = posix::DeviceRect(*to, {x, y, x + width, y + height});
  // kPatCopy fills with the current brush and ignores the source. Any raster operation except
  // kSrcCopy fails.
  if (rop == kPatCopy) {
    if (to->state.brush && !to->state.brush->hollow) posix::FillPixels(*to, area, to->state.brush->colour);
    return true;
  }
  auto from = ContextOf(source);
  if (!from || rop != kSrcCopy) return false;
  const Point origin = posix::Device(*from, sourceX, sourceY);
  cairo_surface_flush(from->surface->image);
  cairo_surface_flush(to->surface->image);
  const Rect clipped = area.Intersect(to->state.clip).Intersect({0, 0, to->surface->width, to->surface->height});
  // Rows in the direction that survives an overlap within one surface.
  std::vector<std::uint32_t> row;
  // When the source lies above the target on the same surface, rows go from the bottom up, so rows
  // not yet read are not overwritten. Each row is gathered into a buffer before it is written,
  // which covers horizontal overlap. Source pixels outside the source surface arrive as
  // 0xFF000000u.
  const bool upward = from->surface == to->surface && origin.y < area.top;
  for (int k = 0; k < clipped.Height(); ++k) {
    const int ty = upward ? clipped.bottom - 1 - k : clipped.top + k;
    const int sy = origin.y + (ty - area.top);
    if (sy < 0 || sy >= from->surface->height) continue;
    row.assign(static_cast<std::size_t>(clipped.Width()), 0xFF000000u);
    for (int tx = clipped.left; tx < clipped.right; ++tx) {
      const int sx = origin.x + (tx - area.left);
      if (sx >= 0 && sx < from->surface->width) {
        row[static_cast<std::size_t>(tx - clipped.left)] = from->surface->Pixels()[sy * from->surface->Stride() + sx];
      }
    }
    std::copy(row.begin(), row.end(), to->surface->Pixels() + ty * to->surface->Stride() + clipped.left);
  }
  cairo_surface_mark_dirty(to->surface->image);
  return true;
}

bool StretchBlt(DeviceContext target, int x, int y, int width, int height, DeviceContext source, int sourceX,
                int sourceY, int sourceWidth, int sourceHeight, std::uint32_t rop) {
  auto to = ContextOf(target);
  auto from = ContextOf(source);
  // A negative width or height mirrors the image through the scale. The result is clipped to both
  // the context's clip and the target rectangle. Padding repeats the edge pixels. Halftone mode
  // uses cairo's best filter; every other mode uses nearest neighbour.
  if (!to || !from || rop != kSrcCopy || sourceWidth == 0 || sourceHeight == 0 || width == 0 || height == 0) {
    return false;
  }
  const Point at = posix::Device(*to, x, y);
  const Point origin = posix::Device(*from, sourceX, sourceY);
  cairo_surface_flush(from->surface->image);
  cairo_t* cr = cairo_create(to->surface->image);
  const Rect clip = to->state.clip;
  cairo_rectangle(cr, clip.left, clip.top, clip.Width(), clip.Height());
  cairo_clip(cr);
  cairo_rectangle(cr, std::min(at.x, at.x + width), std::min(at.y, at.y + height), std::abs(width), std::abs(height));
  cairo_clip(cr);
  cairo_translate(cr, at.x, at.y);
  cairo_scale(cr, static_cast<double>(width) / sourceWidth, static_cast<double>(height) / sourceHeight);
  cairo_set_source_surface(cr, from->surface->image, -origin.x, -origin.y);
  cairo_pattern_set_filter(cairo_get_source(cr),
                           to->state.stretchMode == kHalftone ? CAIRO_FILTER_BEST : CAIRO_FILTER_NEAREST);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_destroy(cr);
  return true;
}

int SetStretchBltMode(DeviceContext dc, int mode) {
  auto context = ContextOf(dc);
  if (!context) return 0;
  return std::exchange(context->state.stretchMode, mode);
}

bool SetBrushOrgEx(DeviceContext dc, int, int, Point* previous) {
  // Has no effect; it reports an origin of (0,0) and succeeds for any known context.
  if (previous) *previous = {};
  return ContextOf(dc) != nullptr;
}

int GetDeviceCaps(DeviceContext, int index) {
  // The context is ignored; every context reports 32 bits per pixel and the same pixels per inch.
  switch (index) {
    case kHorzRes:
      return SystemMetric(kSmCxScreen);
    case kVertRes:
      return SystemMetric(kSmCyScreen);
    case kBitsPixel:
      return 32;
    case kLogPixelsX:
    case kLogPixelsY: {
      const int overridden = posix::pixelsPerInchOverride.load();
      return overridden > 0 ? overridden : posix::kDefaultPixelsPerInch;
    }
    default:
      return 0;
  }
}

// Negative values become 0, which brings back the default.
void OverridePixelsPerInch(int pixelsPerInch) { posix::pixelsPerInchOverride = std::max(pixelsPerInch, 0); }

}  // namespace platform
