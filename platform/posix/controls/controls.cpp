#include "controls.h"

#include <mutex>

#include "platform/controls.h"

namespace platform::posix {

bool FontHolder::Handle(const Message& message, std::intptr_t& result) {
  if (message.id == kMsgSetFont) {
    font = reinterpret_cast<Font>(message.wparam);
    if (message.lparam) InvalidateRect(message.window, nullptr, true);
    result = 0;
    return true;
  }
  if (message.id == kMsgGetFont) {
    result = reinterpret_cast<std::intptr_t>(font);
    return true;
  }
  return false;
}

void RegisterBuiltInControls() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (WindowClass windowClass :
         {ButtonClass(), StaticClass(), EditClass(), ComboBoxClass(), ListBoxClass(), ListViewClass(), HeaderClass(),
          TabControlClass(), TrackbarClass(), ProgressClass(), IpAddressClass()}) {
      RegisterBuiltInClass(std::move(windowClass));
    }
    WindowClass dialog;
    dialog.name = kDialogClass;
    dialog.classStyle = kCsDoubleClicks;
    RegisterBuiltInClass(std::move(dialog));
  });
}

}  // namespace platform::posix
