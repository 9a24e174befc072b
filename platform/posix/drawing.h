// Linux only: what the built-in controls and window frames share to draw
// themselves in the classic Windows look, and to talk to their parents.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/controls.h"
#include "platform/gdi.h"
#include "platform/window.h"

namespace platform::posix {

enum class Edge {
  Raised,       // a push button, a tab
  Pushed,       // a pressed push button
  Sunken,       // an edit's client edge
  Etched,       // a group box, an etched frame
  StaticEdge,   // one pixel sunken
  RaisedInner,  // one pixel raised
};
// Draws the edge inside the rectangle and shrinks it by the edge's width.
void DrawEdge(DeviceContext dc, Rect& rect, Edge edge);
void FillColour(DeviceContext dc, const Rect& rect, Colour colour);
void DrawFocusRect(DeviceContext dc, const Rect& rect);
enum class Arrow { Up, Down, Left, Right };
void DrawArrow(DeviceContext dc, const Rect& rect, Arrow arrow, bool enabled);
// A square push button with an arrow, as scroll bars and combo boxes have.
void DrawArrowButton(DeviceContext dc, const Rect& rect, Arrow arrow, bool enabled, bool pushed = false);

// The font a control draws with (kMsgSetFont), or the default GUI font.
Font ControlFont(Window control);
// Selects the control's font and answers the parent's colour request
// (kMsgCtlColorStatic and the like): the brush to fill the background with.
Brush PrepareColours(Window control, DeviceContext dc, std::uint32_t colourMessage);

// Notifications to the parent: kMsgCommand with a code, kMsgNotify with a
// header the caller fills beyond its first member.
std::intptr_t NotifyCommand(Window control, std::uint16_t code);
std::intptr_t NotifyParent(Window control, NotifyHeader& header, std::uint32_t code);

// The whole client rectangle as a paint would get it, and a paint helper
// that fills a PaintInfo and gives the context.
struct Painting {
  explicit Painting(Window window);
  ~Painting();
  Painting(const Painting&) = delete;
  Painting& operator=(const Painting&) = delete;
  Window window;
  PaintInfo info;
  DeviceContext dc;
};

// Text drawn grey and embossed, as disabled labels are.
void DrawLabel(DeviceContext dc, std::string_view text, Rect rect, std::uint32_t format, bool enabled,
               Colour colour = SystemColour(kColorBtnText));

}  // namespace platform::posix
