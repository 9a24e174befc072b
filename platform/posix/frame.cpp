// The frames of windows, drawn by the system in the classic look: the
// dialog frame with its caption bar, single borders, client and static
// edges, and the window's own scroll bars.

#include <algorithm>

#include "drawing.h"
#include "gdi_internal.h"
#include "window_system.h"

namespace platform::posix {
namespace {

// Fills the bar one column at a time with a gradient, then draws the caption and, when closable, a
// close button. Each channel is a + (b - a) * k / width in integer arithmetic. For a bar 100 wide,
// at column 50, with red going from 10 to 166, that gives 10 + 156 * 50 / 100 = 88.
void DrawCaption(DeviceContext dc, const Rect& bar, const std::string& caption, bool closable) {
  const Colour from = SystemColour(kColorActiveCaption);
  const Colour to = SystemColour(kColorGradientActiveCaption);
  // At least 1, so an empty bar cannot divide by zero.
  const int width = std::max(bar.Width(), 1);
  for (int x = bar.left; x < bar.right; ++x) {
    const int k = x - bar.left;
    auto mix = [&](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>(a + (b - a) * k / width); };
    FillColour(dc, {x, bar.top, x + 1, bar.bottom},
               Rgb(mix(RedOf(from), RedOf(to)), mix(GreenOf(from), GreenOf(to)), mix(BlueOf(from), BlueOf(to))));
  }
  FontSpec spec;
  spec.height = -11;
  spec.weight = kFwBold;
  spec.face = "MS Sans Serif";
  Font font = CreateFontFrom(spec);
  GdiObject previous = SelectObject(dc, font);
  // Keeps 22 pixels clear at the right for the close button when there is one.
  Rect text{bar.left + 4, bar.top, bar.right - (closable ? 22 : 4), bar.bottom};
  SetBkMode(dc, kTransparent);
  SetTextColor(dc, SystemColour(kColorCaptionText));
  DrawTextIn(dc, caption, text, kDtSingleLine | kDtVCenter | kDtNoPrefix | kDtLeft);
  // The previous font goes back into the context before the temporary one is deleted.
  SelectObject(dc, previous);
  DeleteObject(font);
  if (closable) {
    Rect button{bar.right - 18, bar.top + 2, bar.right - 2, bar.bottom - 2};
    DrawEdge(dc, button, Edge::Raised);
    FillColour(dc, button, SystemColour(kColorBtnFace));
    // The close cross, two pixels thick.
    const int cx = button.left + button.Width() / 2;
    const int cy = button.top + button.Height() / 2;
    // Seven steps along each diagonal, each step a block two pixels wide and one pixel high.
    for (int i = -3; i <= 3; ++i) {
      FillColour(dc, {cx + i - 1, cy + i, cx + i + 1, cy + i + 1}, Rgb(0, 0, 0));
      FillColour(dc, {cx + i - 1, cy - i, cx + i + 1, cy - i + 1}, Rgb(0, 0, 0));
    }
  }
}

// Arrow buttons are always drawn; the thumb is drawn only when max exceeds min. The thumb's height
// is the page's share of the track, or 17 without a page, and never less than 8. Its offset scales
// pos - min across the range that is left. A 100-pixel track, range 0..99 and page 10 give a
// 10-pixel thumb and a range of 90, so pos 45 gives an offset of 45.
void DrawVerticalScrollBar(DeviceContext dc, const Rect& strip, const ScrollBar& bar) {
  constexpr int kSize = 17;
  const bool usable = bar.max > bar.min;
  FillColour(dc, strip, Rgb(236, 234, 230));
  DrawArrowButton(dc, {strip.left, strip.top, strip.right, strip.top + kSize}, Arrow::Up, usable);
  DrawArrowButton(dc, {strip.left, strip.bottom - kSize, strip.right, strip.bottom}, Arrow::Down, usable);
  if (!usable) return;
  const Rect track{strip.left, strip.top + kSize, strip.right, strip.bottom - kSize};
  const int span = bar.max - bar.min + 1;
  if (track.Height() <= 0 || span <= 0) return;
  int thumb = bar.page ? static_cast<int>(static_cast<long long>(track.Height()) * bar.page / span) : kSize;
  thumb = std::clamp(thumb, 8, track.Height());
  const int range = std::max(1, span - std::max(static_cast<int>(bar.page), 1));
  const int offset = static_cast<int>(static_cast<long long>(track.Height() - thumb) * (bar.pos - bar.min) / range);
  Rect box{track.left, track.top + offset, track.right, track.top + offset + thumb};
  DrawEdge(dc, box, Edge::Raised);
  FillColour(dc, box, SystemColour(kColorBtnFace));
}

}  // namespace

// Copies the fields it needs while holding the window lock and draws only after releasing it. It
// draws through a context whose origin is the window's top-left corner. A window whose frame is
// zero on all four sides is left untouched.
void DrawFrame(Window window) {
  WindowData copy;
  Frame frame;
  {
    std::lock_guard lock(WindowLock());
    const WindowData* data = Find(window);
    if (!data) return;
    frame = FrameOf(*data);
    if (frame.left == 0 && frame.top == 0 && frame.right == 0 && frame.bottom == 0) return;
    copy.style = data->style;
    copy.exStyle = data->exStyle;
    copy.rect = data->rect;
    copy.text = data->text;
    copy.vertical = data->vertical;
    // For a class that owns its scroll styles, the scroll bits are removed so no bar is drawn
    // here.
    if (data->windowClass && data->windowClass->ownsScrollStyles) copy.style &= ~(kWsVScroll | kWsHScroll);
  }
  DeviceContext dc = WindowContext(window, nullptr, true);
  if (!dc) return;
  Rect rect{0, 0, copy.rect.Width(), copy.rect.Height()};
  // Borders of three or more get a raised edge and border - 2 rings of button face. Each ring
  // shrinks rect by one pixel.
  if (frame.border >= 3) {
    DrawEdge(dc, rect, Edge::Raised);
    for (int ring = 2; ring < frame.border; ++ring) {
      Rect inner = rect;
      FrameRect(dc, inner, SystemColourBrush(kColorBtnFace));
      rect = rect.Inflate(-1, -1);
    }
  } else if (frame.border == 1) {
    FrameRect(dc, rect, StockObject(kBlackBrush));
    rect = rect.Inflate(-1, -1);
  }
  if (frame.caption) {
    // The bar is one pixel shorter than the caption; the row under it is filled with button face
    // before the client area starts.
    const Rect bar{rect.left, rect.top, rect.right, rect.top + frame.caption - 1};
    DrawCaption(dc, bar, copy.text, (copy.style & kWsSysMenu) != 0);
    FillColour(dc, {rect.left, bar.bottom, rect.right, bar.bottom + 1}, SystemColour(kColorBtnFace));
    rect.top += frame.caption;
  }
  if (copy.exStyle & kWsExClientEdge) DrawEdge(dc, rect, Edge::Sunken);
  if (copy.exStyle & kWsExStaticEdge) DrawEdge(dc, rect, Edge::StaticEdge);
  if (copy.style & kWsVScroll) {
    // When there is also a horizontal bar, the vertical strip stops 17 pixels short of the bottom.
    // Only the vertical bar is drawn here.
    const int bottom = (copy.style & kWsHScroll) ? rect.bottom - 17 : rect.bottom;
    DrawVerticalScrollBar(dc, {rect.right - 17, rect.top, rect.right, bottom}, copy.vertical);
  }
  ReleaseDC(window, dc);
}

}  // namespace platform::posix
