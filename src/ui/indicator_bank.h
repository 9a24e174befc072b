// A bank of 32 indicator lamps in two rows of 16, bit i of its value lit in
// the top row and bit i + 16 in the bottom row, drawn to the width of its
// window.
#pragma once

#include <cstdint>

#include "platform/gdi.h"
#include "platform/messages.h"

namespace veltra::ui {

class IndicatorBank {
 public:
  // A visible, transparent child over the placeholder control, with the
  // placeholder's rectangle; false when it could not be made.
  bool Create(platform::Window dialog, int placeholderId, int childId);
  void SetColours(platform::Colour off, platform::Colour on);
  void SetValue(std::uint32_t value);
  // Paints again, without erasing.
  void Redraw() const;
  std::uint32_t Value() const { return value_; }
  platform::Window BankWindow() const { return window_; }

 private:
  std::intptr_t Procedure(const platform::Message& message);

  platform::Window window_ = nullptr;
  std::uint32_t value_ = 0;
  platform::Colour off_ = 0;
  platform::Colour on_ = 0;
};

// The lamps for a bank `width` pixels wide, at the context's origin.
void DrawIndicatorLamps(platform::DeviceContext dc, int width, std::uint32_t value, platform::Colour off,
                        platform::Colour on);

}  // namespace veltra::ui
