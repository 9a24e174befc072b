// A static text that opens its target with the shell when clicked: drawn in
// blue in the static's own font, with the hand cursor over it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gdi.h"
#include "platform/window.h"
#include "ui/resource_types.h"

namespace veltra::ui {

// The hand cursor, a cursor resource of the module.
inline constexpr int kLinkCursorId = 1011;

class LinkLabel {
 public:
  // Takes the static over: its text becomes the target.
  void Attach(platform::Window control);
  void SetTarget(std::string_view target) { target_ = target; }
  // The text shown and opened.
  void SetTextAndTarget(std::string_view text);
  const std::string& Target() const { return target_; }

 private:
  std::intptr_t Procedure(const platform::Message& message, const platform::WindowProcedure& next);
  void Paint(platform::Window window) const;

  platform::Window window_ = nullptr;
  std::string target_;
  platform::Font font_ = nullptr;
};

}  // namespace veltra::ui
