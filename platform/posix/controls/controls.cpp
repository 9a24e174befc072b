/*
 * Holds what the built-in controls share: a font store that answers the set-font and get-font
 * messages, the arithmetic that turns a scroll bar request into a new top row, and a one-time
 * registration of every built-in class plus the dialog class.
 */
#include "controls.h"

#include <mutex>

#include "platform/controls.h"
#include "platform/window_messages.h"

namespace platform::posix {

bool FontHolder::Handle(const Message& message, std::intptr_t& result) {
  if (message.id == kMsgSetFont) {
    font = reinterpret_cast<Font>(message.wparam);
    // A nonzero lparam asks for a redraw with the new font. Storing the font alone repaints
    // nothing.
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

std::optional<int> ScrolledTop(std::uint16_t request, std::uint16_t position, int top, int perPage, int count) {
  switch (request) {
    case kSbLineUp:
      return top - 1;
    case kSbLineDown:
      return top + 1;
    case kSbPageUp:
      return top - perPage;
    case kSbPageDown:
      return top + perPage;
    case kSbThumbTrack:
    case kSbThumbPosition:
      return position;
    case kSbTop:
      return 0;
    case kSbBottom:
      // Bottom gives the row count itself, one past the last row.
      return count;
    default:
      return std::nullopt;
  }
}

void RegisterBuiltInControls() {
  // With call_once, repeated or concurrent calls register the classes just once, and later calls
  // return only after that registration has finished.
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
