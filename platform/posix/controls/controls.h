// Linux only: the built-in window classes, each a procedure made per window
// with that window's own state.
#pragma once

#include <memory>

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

}  // namespace platform::posix
