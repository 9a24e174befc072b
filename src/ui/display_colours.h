// The sunken displays of the live windows (the status window's counters and
// the THC page's readouts) are drawn light green with black text.
#pragma once

#include <cstdint>

#include "platform/gdi.h"
#include "platform/messages.h"

namespace veltra::ui {

inline constexpr platform::Colour kDisplayBackground = platform::Rgb(195, 232, 213);

// The displays' brush, made once and kept for the plugin's life.
platform::Brush DisplayBrush();

// Answers a static control's colour request (wparam: its device context,
// lparam: the control) for an enabled sunken display with the display's
// colours and brush; 0 for any other control, left to the default.
std::intptr_t ColourDisplay(const platform::Message& request);

}  // namespace veltra::ui
