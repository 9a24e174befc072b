// Linux only: the built-in window classes, each a procedure made per window
// with that window's own state.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "../window_system.h"

namespace platform::posix {

WindowClass ButtonClass();
WindowClass StaticClass();
WindowClass EditClass();
WindowClass ComboBoxClass();
WindowClass ListBoxClass();
WindowClass ListViewClass();
WindowClass HeaderClass();
WindowClass TabControlClass();
WindowClass TrackbarClass();
WindowClass ProgressClass();
WindowClass IpAddressClass();

// Makes the class's procedure from a control type constructed with its
// window and answering Handle(message).
template <typename Control>
std::function<WindowProcedure(Window)> ProcedureOf() {
  return [](Window window) -> WindowProcedure {
    auto control = std::make_shared<Control>(window);
    return [control](const Message& message) { return control->Handle(message); };
  };
}

// What every control does with the font it is given.
struct FontHolder {
  Font font = nullptr;
  // Handles kMsgSetFont and kMsgGetFont; true when it was one of them.
  bool Handle(const Message& message, std::intptr_t& result);
};

// The top row a list scrolled by a scroll bar request shows: a row per line,
// a page per page, the thumb's position, the first row or past the last
// (the list keeps the top within its rows); none for a request that does
// not move it.
std::optional<int> ScrolledTop(std::uint16_t request, std::uint16_t position, int top, int perPage, int count);

}  // namespace platform::posix
