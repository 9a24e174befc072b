/*
 * Draws 32 lamps in a custom child window laid over a placeholder control. Create registers the
 * window class once per process and places the child at the placeholder's rectangle, mapped into
 * dialog coordinates. SetValue and SetColours only store state, so a caller follows them with
 * Redraw. Redraw invalidates the window, and its paint message calls DrawIndicatorLamps with the
 * stored value and colours. Destroy clears the handle, after which Redraw does nothing.
 */
#include "ui/indicator_bank.h"

#include "platform/dialog.h"
#include "platform/window.h"

namespace veltra::ui {
namespace {

constexpr const char* kClassName = "VeltraIndicatorBank";
constexpr int kLampsPerRow = 16;
constexpr int kRowGap = 6;

// The static is initialised by the first call only, so a failed registration stays false and every
// later Create fails without trying again.
bool RegisterClassOnce() {
  static const bool registered = platform::RegisterCustomClass({kClassName, 0, nullptr, nullptr});
  return registered;
}

}  // namespace

void DrawIndicatorLamps(platform::DeviceContext dc, int width, std::uint32_t value, platform::Colour off,
                        platform::Colour on) {
  // Cells of 4/79 of the width, spread evenly so that the last one ends at
  // the right edge, two thirds as high as they are wide.
  const int cell = width * 4 / 79;
  // For a width of 316: cell = 16, pitch = 300 / 15 = 20 and height = 32 / 3 + 1 = 11. Lamp 15
  // spans 300 to 316, and the bottom row starts at 11 + 6 = 17.
  const double pitch = (width - cell) / static_cast<double>(kLampsPerRow - 1);
  const int height = 2 * cell / 3 + 1;
  const platform::Brush offBrush = platform::CreateSolidBrush(off);
  const platform::Brush onBrush = platform::CreateSolidBrush(on);
  const platform::GdiObject oldPen = platform::SelectObject(dc, platform::StockObject(platform::kBlackPen));
  const platform::GdiObject oldBrush = platform::SelectObject(dc, platform::StockObject(platform::kNullBrush));
  for (int i = 0; i < kLampsPerRow; ++i) {
    const int left = static_cast<int>(i * pitch);
    const int right = static_cast<int>(i * pitch + cell);
    for (int row = 0; row < 2; ++row) {
      const int top = row * (height + kRowGap);
      platform::Rectangle(dc, left, top, right, top + height);
      // Bit i feeds the top row and bit i + 16 the bottom row, so the shift never exceeds 31.
      const bool lit = (value >> (i + row * kLampsPerRow)) & 1u;
      // The fill sits one pixel inside the black outline, so the frame stays visible around every
      // lamp.
      platform::FillRect(dc, {left + 1, top + 1, right - 1, top + height - 1}, lit ? onBrush : offBrush);
    }
  }
  // Puts back the pen and brush the context had before the outlines were drawn.
  platform::SelectObject(dc, oldPen);
  platform::SelectObject(dc, oldBrush);
  platform::DeleteObject(offBrush);
  platform::DeleteObject(onBrush);
}

bool IndicatorBank::Create(platform::Window dialog, int placeholderId, int childId) {
  const platform::Window placeholder = platform::ChildById(dialog, placeholderId);
  if (!placeholder || !RegisterClassOnce()) return false;
  const platform::Rect rect = platform::MapRect(nullptr, dialog, platform::WindowRect(placeholder));
  window_ = platform::CreateChildWindow(
      kClassName, "", platform::kWsChild | platform::kWsVisible, platform::kWsExTransparent, rect, dialog, childId,
      [this](const platform::Message& message) { return Procedure(message); });
  return window_ != nullptr;
}

void IndicatorBank::SetColours(platform::Colour off, platform::Colour on) {
  off_ = off;
  on_ = on;
}

void IndicatorBank::SetValue(std::uint32_t value) { value_ = value; }

void IndicatorBank::Redraw() const {
  if (window_) platform::InvalidateRect(window_, nullptr, false);
}

std::intptr_t IndicatorBank::Procedure(const platform::Message& message) {
  switch (message.id) {
    case platform::kMsgPaint: {
      platform::PaintInfo paint;
      const platform::DeviceContext dc = platform::BeginPaint(message.window, paint);
      DrawIndicatorLamps(dc, platform::ClientRect(message.window).Width(), value_, off_, on_);
      platform::EndPaint(message.window, paint);
      return 0;
    }
    case platform::kMsgDestroy:
      // Cleared so that Redraw stops invalidating a window that no longer exists.
      window_ = nullptr;
      return platform::DefaultProcedure(message);
    default:
      return platform::DefaultProcedure(message);
  }
}

}  // namespace veltra::ui
