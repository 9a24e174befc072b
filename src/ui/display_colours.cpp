/*
 * Colours the sunken static displays. The brush is made on first use in a function-local static
 * and never released, so every answered colour request returns the same handle.
 */
#include "ui/display_colours.h"

#include "platform/controls.h"
#include "platform/window.h"

namespace veltra::ui {

platform::Brush DisplayBrush() {
  static const platform::Brush brush = platform::CreateSolidBrush(kDisplayBackground);
  return brush;
}

std::intptr_t ColourDisplay(const platform::Message& request) {
  const auto control = reinterpret_cast<platform::Window>(request.lparam);
  // The sunken bit means something else for another class.
  if (platform::ClassName(control) != platform::kStaticClass) return 0;
  // Displays that are not sunken or are disabled return 0 and keep the default colours.
  if (!(platform::Style(control) & platform::kSsSunken) || !platform::IsWindowEnabled(control)) return 0;
  const auto dc = reinterpret_cast<platform::DeviceContext>(request.wparam);
  platform::SetBkColor(dc, kDisplayBackground);
  platform::SetTextColor(dc, platform::Rgb(0, 0, 0));
  return reinterpret_cast<std::intptr_t>(DisplayBrush());
}

}  // namespace veltra::ui
