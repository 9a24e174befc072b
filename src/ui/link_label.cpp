/*
 * Turns an existing static control into a clickable link by subclassing it. Attach records the
 * window, takes its current text as the target and keeps its font, then routes its messages
 * through Procedure. Procedure makes the static answer hit tests so it gets the mouse, shows the
 * hand cursor, paints the text itself and opens the target on a left click before passing the
 * click on.
 */
#include "ui/link_label.h"

#include "platform/shell.h"

namespace veltra::ui {
namespace {

constexpr platform::Colour kLinkBlue = platform::Rgb(0, 0, 255);

platform::Cursor HandCursor() {
  // Loaded once. A null result makes every cursor message fall back to the standard hand.
  static const platform::Cursor hand = platform::LoadCursorResource(kLinkCursorId);
  return hand;
}

}  // namespace

void LinkLabel::Attach(platform::Window control) {
  if (!control) return;
  window_ = control;
  // The target is the text at attach time. Later text changes keep the two in step only through
  // SetTextAndTarget.
  target_ = platform::Text(control);
  font_ = reinterpret_cast<platform::Font>(platform::SendToWindow(control, platform::kMsgGetFont));
  platform::SubclassWindow(control, [this](const platform::Message& message, const platform::WindowProcedure& next) {
    return Procedure(message, next);
  });
}

void LinkLabel::SetTextAndTarget(std::string_view text) {
  if (window_) platform::SetText(window_, text);
  target_ = text;
}

std::intptr_t LinkLabel::Procedure(const platform::Message& message, const platform::WindowProcedure& next) {
  switch (message.id) {
    case platform::kMsgNcHitTest:
      // A static lets the mouse through to its parent otherwise.
      return platform::kHtClient;
    case platform::kMsgSetCursor:
      // The hand over this link only: the cursor of the static class is
      // every static's in the host's process.
      platform::SetCursor(HandCursor() ? HandCursor() : platform::StandardCursor(platform::StandardCursorKind::Hand));
      return 1;
    case platform::kMsgPaint:
      Paint(message.window);
      return 0;
    case platform::kMsgLButtonDown:
      // Nothing is said when no program takes the target.
      platform::ShellOpen(target_);
      return next(message);
    default:
      return next(message);
  }
}

void LinkLabel::Paint(platform::Window window) const {
  platform::PaintInfo paint;
  const platform::DeviceContext dc = platform::BeginPaint(window, paint);
  // Without a font from Attach, the text is drawn in the context's default font.
  if (font_) platform::SelectObject(dc, font_);
  platform::SetBkMode(dc, platform::kTransparent);
  platform::SetTextColor(dc, kLinkBlue);
  platform::Rect client = platform::ClientRect(window);
  // Only the centre type is honoured; any other static type is drawn left-aligned.
  const bool centred = (platform::Style(window) & platform::kSsTypeMask) == platform::kSsCenter;
  platform::DrawTextIn(dc, platform::Text(window), client,
                       (centred ? platform::kDtCenter : platform::kDtLeft) | platform::kDtNoPrefix);
  platform::EndPaint(window, paint);
}

}  // namespace veltra::ui
