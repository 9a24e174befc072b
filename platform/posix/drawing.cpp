/*
 * Draws the classic look from small filled rectangles and single pixels: edges are one-pixel rings
 * laid from the outside in, arrows are stacked rows, and the focus rectangle is dotted. Every fill
 * creates a solid brush and deletes it again. The rest gets a control's font and background brush
 * from its parent, sends kMsgCommand and kMsgNotify notifications, wraps BeginPaint and EndPaint
 * in an object's lifetime, and draws labels with an embossed disabled state.
 */
#include "drawing.h"

#include <algorithm>

#include "window_system.h"

namespace platform::posix {
namespace {

void Line(DeviceContext dc, int left, int top, int right, int bottom, Colour colour) {
  // Rectangles are half-open, so a one-pixel line spans one row or column, e.g. top to top + 1.
  FillColour(dc, {left, top, right, bottom}, colour);
}

// One ring of an edge: top and left in one colour, bottom and right in
// another.
void Ring(DeviceContext dc, Rect& rect, Colour topLeft, Colour bottomRight) {
  // An empty rectangle is neither drawn nor shrunk.
  if (rect.Empty()) return;
  // The top and left strokes stop one pixel short, so the top-right and bottom-left corner pixels
  // take the bottom-right colour.
  Line(dc, rect.left, rect.top, rect.right - 1, rect.top + 1, topLeft);
  Line(dc, rect.left, rect.top, rect.left + 1, rect.bottom - 1, topLeft);
  Line(dc, rect.left, rect.bottom - 1, rect.right, rect.bottom, bottomRight);
  Line(dc, rect.right - 1, rect.top, rect.right, rect.bottom, bottomRight);
  // Each ring shrinks the rectangle by one pixel per side, so the next ring lies just inside it.
  rect = rect.Inflate(-1, -1);
}

}  // namespace

void FillColour(DeviceContext dc, const Rect& rect, Colour colour) {
  Brush brush = CreateSolidBrush(colour);
  FillRect(dc, rect, brush);
  DeleteObject(brush);
}

void DrawEdge(DeviceContext dc, Rect& rect, Edge edge) {
  const Colour light = SystemColour(kColor3dLight);
  const Colour highlight = SystemColour(kColorBtnHighlight);
  const Colour shadow = SystemColour(kColorBtnShadow);
  const Colour dark = SystemColour(kColor3dDkShadow);
  // Two-ring edges shrink the rectangle by 2 per side and one-ring edges by 1, the first ring
  // being the outer one.
  switch (edge) {
    case Edge::Raised:
      Ring(dc, rect, highlight, dark);
      Ring(dc, rect, light, shadow);
      break;
    case Edge::Pushed:
      Ring(dc, rect, dark, dark);
      Ring(dc, rect, shadow, shadow);
      break;
    case Edge::Sunken:
      Ring(dc, rect, shadow, highlight);
      Ring(dc, rect, dark, light);
      break;
    case Edge::Etched:
      Ring(dc, rect, shadow, highlight);
      Ring(dc, rect, highlight, shadow);
      break;
    case Edge::StaticEdge:
      Ring(dc, rect, shadow, highlight);
      break;
    case Edge::RaisedInner:
      Ring(dc, rect, highlight, shadow);
      break;
  }
}

void DrawFocusRect(DeviceContext dc, const Rect& rect) {
  if (rect.Empty()) return;
  const Colour colour = Rgb(0, 0, 0);
  // Every other pixel from the left and top, in opaque black, so a second call draws the same dots
  // rather than removing them.
  for (int x = rect.left; x < rect.right; x += 2) {
    SetPixel(dc, x, rect.top, colour);
    SetPixel(dc, x, rect.bottom - 1, colour);
  }
  for (int y = rect.top; y < rect.bottom; y += 2) {
    SetPixel(dc, rect.left, y, colour);
    SetPixel(dc, rect.right - 1, y, colour);
  }
}

void DrawArrow(DeviceContext dc, const Rect& rect, Arrow arrow, bool enabled) {
  const Colour colour = enabled ? Rgb(0, 0, 0) : SystemColour(kColorGrayText);
  // The arrow is a quarter of the shorter side, at least 2. For a 16 by 16 rectangle, size is 4: a
  // down arrow's rows are 7, 5, 3 and 1 pixels wide, starting 2 rows above the centre, and an up
  // arrow's are 1, 3, 5 and 7.
  const int size = std::max(2, std::min(rect.Width(), rect.Height()) / 4);
  const int cx = rect.left + rect.Width() / 2;
  const int cy = rect.top + rect.Height() / 2;
  for (int i = 0; i < size; ++i) {
    switch (arrow) {
      case Arrow::Down:
        FillColour(dc, {cx - size + 1 + i, cy - size / 2 + i, cx + size - i, cy - size / 2 + i + 1}, colour);
        break;
      case Arrow::Up:
        FillColour(dc, {cx - i, cy - size / 2 + i, cx + i + 1, cy - size / 2 + i + 1}, colour);
        break;
      case Arrow::Right:
        FillColour(dc, {cx - size / 2 + i, cy - size + 1 + i, cx - size / 2 + i + 1, cy + size - i}, colour);
        break;
      case Arrow::Left:
        FillColour(dc, {cx - size / 2 + i, cy - i, cx - size / 2 + i + 1, cy + i + 1}, colour);
        break;
    }
  }
}

void DrawArrowButton(DeviceContext dc, const Rect& rect, Arrow arrow, bool enabled, bool pushed) {
  Rect inside = rect;
  // The edge shrinks inside before the face is filled, so the fill does not cover the edge.
  DrawEdge(dc, inside, pushed ? Edge::Pushed : Edge::Raised);
  FillColour(dc, inside, SystemColour(kColorBtnFace));
  // A pushed button draws its arrow one pixel down and right.
  DrawArrow(dc, pushed ? inside.Offset(1, 1) : inside, arrow, enabled);
}

Font ControlFont(Window control) {
  auto font = reinterpret_cast<Font>(SendToWindow(control, kMsgGetFont));
  // A null answer to kMsgGetFont falls back to the stock default GUI font.
  return font ? font : StockObject(kDefaultGuiFont);
}

Brush PrepareColours(Window control, DeviceContext dc, std::uint32_t colourMessage) {
  SelectObject(dc, ControlFont(control));
  const Window parent = Parent(control);
  Brush brush = nullptr;
  // Only a child control asks its parent. A non-null brush from the parent wins; otherwise the
  // default procedure answers the same message for the control. The control's font stays selected
  // in the context.
  if (parent && (Style(control) & kWsChild)) {
    brush = reinterpret_cast<Brush>(SendToWindow(parent, colourMessage, reinterpret_cast<std::uintptr_t>(dc),
                                                 reinterpret_cast<std::intptr_t>(control)));
  }
  if (!brush) {
    brush = reinterpret_cast<Brush>(DefaultProcedure(Message{
        control, colourMessage, reinterpret_cast<std::uintptr_t>(dc), reinterpret_cast<std::intptr_t>(control)}));
  }
  return brush;
}

std::intptr_t NotifyCommand(Window control, std::uint16_t code) {
  const Window parent = Parent(control);
  if (!parent) return 0;
  // The id is cut to 16 bits to fit the low word beside the notification code. Without a parent
  // nothing is sent and 0 is returned.
  const auto id = static_cast<std::uint16_t>(ControlId(control));
  return SendToWindow(parent, kMsgCommand, MakeLong(id, code), reinterpret_cast<std::intptr_t>(control));
}

std::intptr_t NotifyParent(Window control, NotifyHeader& header, std::uint32_t code) {
  const Window parent = Parent(control);
  if (!parent) return 0;
  header.from = control;
  header.idFrom = static_cast<std::uintptr_t>(ControlId(control));
  header.code = code;
  // The header is passed by address, so the parent may use it only during this send.
  return SendToWindow(parent, kMsgNotify, header.idFrom, reinterpret_cast<std::intptr_t>(&header));
}

// dc's initialiser relies on info, which is declared before it and so is constructed first.
Painting::Painting(Window paintedWindow) : window(paintedWindow), dc(BeginPaint(paintedWindow, info)) {}

Painting::~Painting() { EndPaint(window, info); }

void DrawLabel(DeviceContext dc, std::string_view text, Rect rect, std::uint32_t format, bool enabled, Colour colour) {
  SetBkMode(dc, kTransparent);
  if (enabled) {
    SetTextColor(dc, colour);
    DrawTextIn(dc, text, rect, format);
    return;
  }
  // A disabled label is drawn twice: first in the highlight colour one pixel down and right, then
  // in grey at its own place, giving the embossed look.
  Rect embossed = rect.Offset(1, 1);
  SetTextColor(dc, SystemColour(kColorBtnHighlight));
  DrawTextIn(dc, text, embossed, format);
  SetTextColor(dc, SystemColour(kColorGrayText));
  DrawTextIn(dc, text, rect, format);
}

}  // namespace platform::posix
