// Drop-down list combo boxes: the items, the selection, the prefix search,
// choosing with the keys. The list itself drops down only as a state (there
// is no screen to draw it over other windows); the driver picks items.

#include <algorithm>

#include "../drawing.h"
#include "controls.h"
#include "item_list.h"
#include "platform/dialog.h"

namespace platform::posix {
namespace {

// Width of the arrow button at the right edge; the selection field ends one pixel to its left.
constexpr int kButtonWidth = 17;

// Holds the state of one drop-down list combo: an ItemList of texts and data, the selected index
// (-1 for none) and the dropped flag. Messages edit the list and keep selected_ on the same item
// as indices shift. Keyboard input goes through Choose, which notifies the parent.
class ComboBox {
 public:
  explicit ComboBox(Window window) : window_(window) {}

  std::intptr_t Handle(const Message& message) {
    std::intptr_t result = 0;
    // A new font changes the field height. The font is stored first, then FitHeight resizes the
    // window, and FontHolder's result is dropped in favour of 0.
    if (message.id == kMsgSetFont) {
      font_.Handle(message, result);
      FitHeight();
      return 0;
    }
    if (font_.Handle(message, result)) return result;
    const bool sorted = (Style(window_) & kCbsSort) != 0;
    switch (message.id) {
      case kMsgCreate:
        FitHeight();
        return 0;
      case kMsgGetDialogCode:
        // While dropped, the combo asks for every key, so Return and Escape reach KeyDown to close
        // the list.
        return kDlgcWantArrows | kDlgcWantChars | (dropped_ ? kDlgcWantAllKeys : 0);
      case kCbAddString: {
        const int index = items_.Add(reinterpret_cast<const char*>(message.lparam), sorted);
        // A sorted add can land at or before the selection, so the selection moves up one to stay
        // on the same item. For example, with selection 2 and a new item placed at 1, the
        // selection becomes 3.
        if (sorted && selected_ >= index) ++selected_;
        return index;
      }
      case kCbInsertString: {
        const int index =
            items_.Insert(static_cast<std::intptr_t>(message.wparam), reinterpret_cast<const char*>(message.lparam));
        // A negative index means the insert was refused. The selection is then left as it is and
        // kCbErr is returned.
        if (index >= 0 && selected_ >= index) ++selected_;
        return index < 0 ? kCbErr : index;
      }
      case kCbDeleteString: {
        const auto index = static_cast<std::intptr_t>(message.wparam);
        if (!items_.Remove(index)) return kCbErr;
        if (selected_ == index) {
          selected_ = -1;
        } else if (selected_ > index) {
          --selected_;
        }
        Redraw();
        // The result is the number of items left.
        return items_.Count();
      }
      case kCbResetContent:
        items_.Clear();
        selected_ = -1;
        Redraw();
        return 0;
      case kCbGetCount:
        return items_.Count();
      case kCbGetCurSel:
        return selected_;
      case kCbSetCurSel: {
        const auto index = static_cast<std::intptr_t>(message.wparam);
        // An invalid index, such as -1, clears the selection and is still reported as kCbErr.
        selected_ = items_.Valid(index) ? static_cast<int>(index) : -1;
        Redraw();
        return items_.Valid(index) ? index : kCbErr;
      }
      case kCbGetLbText: {
        const auto index = static_cast<std::intptr_t>(message.wparam);
        return items_.Valid(index) ? CopyItemText(items_.At(index).text, message.lparam) : kCbErr;
      }
      case kCbGetLbTextLen: {
        const auto index = static_cast<std::intptr_t>(message.wparam);
        return items_.Valid(index) ? static_cast<std::intptr_t>(items_.At(index).text.size()) : kCbErr;
      }
      case kCbFindString:
      case kCbFindStringExact:
        return items_.Find(static_cast<std::intptr_t>(message.wparam), reinterpret_cast<const char*>(message.lparam),
                           message.id == kCbFindStringExact);
      case kCbSelectString: {
        const int index = items_.Find(static_cast<std::intptr_t>(message.wparam),
                                      reinterpret_cast<const char*>(message.lparam), false);
        // Selecting by message, here or through kCbSetCurSel, sends no notification, unlike
        // Choose.
        if (index < 0) return kCbErr;
        selected_ = index;
        Redraw();
        return index;
      }
      case kCbSetItemData: {
        const auto index = static_cast<std::intptr_t>(message.wparam);
        if (!items_.Valid(index)) return kCbErr;
        items_.At(index).data = static_cast<std::uintptr_t>(message.lparam);
        return 0;
      }
      case kCbGetItemData: {
        const auto index = static_cast<std::intptr_t>(message.wparam);
        return items_.Valid(index) ? static_cast<std::intptr_t>(items_.At(index).data) : kCbErr;
      }
      case kCbShowDropDown:
        Drop(message.wparam != 0);
        return 1;
      case kCbGetDroppedState:
        return dropped_ ? 1 : 0;
      case kMsgGetText: {
        auto* buffer = reinterpret_cast<char*>(message.lparam);
        if (!buffer || message.wparam == 0) return 0;
        const std::string text = items_.Valid(selected_) ? items_.At(selected_).text : std::string();
        // At most wparam - 1 characters are copied, and a terminator is always written. With
        // wparam 4 and the text "Apple", the buffer gets "App".
        const std::size_t count = std::min<std::size_t>(text.size(), message.wparam - 1);
        text.copy(buffer, count);
        buffer[count] = '\0';
        return static_cast<std::intptr_t>(count);
      }
      case kMsgGetTextLength:
        return items_.Valid(selected_) ? static_cast<std::intptr_t>(items_.At(selected_).text.size()) : 0;
      case kMsgSetText: {
        // A null text searches for the empty string. When no item matches exactly, the selection
        // is kept.
        const int index = items_.Find(-1, message.lparam ? reinterpret_cast<const char*>(message.lparam) : "", true);
        if (index < 0) return kCbErr;
        selected_ = index;
        Redraw();
        return 1;
      }
      case kMsgKeyDown:
        KeyDown(static_cast<std::uint32_t>(message.wparam));
        return 0;
      case kMsgChar: {
        const char typed[2] = {static_cast<char>(message.wparam), '\0'};
        // Characters below 32 are ignored. Any other character moves to the item a non-exact Find
        // returns when searching from the current selection.
        if (static_cast<unsigned char>(typed[0]) < 32) return 0;
        const int index = items_.Find(selected_, typed, false);
        if (index >= 0) Choose(index);
        return 0;
      }
      case kMsgLButtonDown:
        SetFocus(window_);
        // Each click toggles the list open or closed.
        Drop(!dropped_);
        return 0;
      case kMsgSetFocus:
        focused_ = true;
        Redraw();
        NotifyCommand(window_, kCbnSetFocus);
        return 0;
      case kMsgKillFocus:
        focused_ = false;
        Drop(false);
        Redraw();
        NotifyCommand(window_, kCbnKillFocus);
        return 0;
      case kMsgEnable:
        Redraw();
        return 0;
      case kMsgEraseBackground:
        return 1;
      case kMsgPaint:
        Paint();
        return 0;
      default:
        return DefaultProcedure(message);
    }
  }

 private:
  void Redraw() { InvalidateRect(window_, nullptr, true); }

  // The window is as tall as its selection field; the template's height is
  // the dropped list's.
  void FitHeight() {
    // The height is the control font's line height plus 8: a 13-pixel font gives 21 pixels. Width
    // and position are kept, and SetWindowPos runs only when the height differs.
    DeviceContext dc = GetDC(window_);
    SelectObject(dc, ControlFont(window_));
    const int height = TextMetricsOf(dc).height + 8;
    ReleaseDC(window_, dc);
    if (WindowRect(window_).Height() != height) {
      SetWindowPos(window_, nullptr, 0, 0, WindowRect(window_).Width(), height, kSwpNoMove | kSwpNoZOrder);
    }
  }

  void Drop(bool drop) {
    // Notifies only on a real change, so a repeated close, as on focus loss, sends no second
    // kCbnCloseUp.
    if (drop == dropped_) return;
    dropped_ = drop;
    NotifyCommand(window_, drop ? kCbnDropDown : kCbnCloseUp);
    Redraw();
  }

  void Choose(int index) {
    // Choosing the current item or an invalid index does nothing, so holding Down on the last item
    // sends no notifications.
    if (!items_.Valid(index) || index == selected_) return;
    selected_ = index;
    Redraw();
    NotifyCommand(window_, kCbnSelChange);
    // With the list closed, a change is final at once. While it is dropped, kCbnSelEndOk waits for
    // Return.
    if (!dropped_) NotifyCommand(window_, kCbnSelEndOk);
  }

  void KeyDown(std::uint32_t key) {
    const int count = items_.Count();
    if (count == 0) return;
    switch (key) {
      case kVkDown:
      case kVkRight:
        // With no selection (-1), Down picks 0, and Up gives max(-2, 0) = 0.
        Choose(std::min(selected_ + 1, count - 1));
        break;
      case kVkUp:
      case kVkLeft:
        Choose(std::max(selected_ - 1, 0));
        break;
      case kVkHome:
        Choose(0);
        break;
      case kVkEnd:
        Choose(count - 1);
        break;
      case kVkReturn:
      case kVkEscape:
        if (dropped_) {
          Drop(false);
          // Escape only closes the list: it keeps whatever was chosen while the list was open and
          // sends no end notification.
          if (key == kVkReturn) NotifyCommand(window_, kCbnSelEndOk);
        }
        break;
      default:
        if (key == kVkF1 + 3) Drop(!dropped_);  // F4
        break;
    }
  }

  void Paint() {
    Painting painting(window_);
    const DeviceContext dc = painting.dc;
    if (!dc) return;
    const bool enabled = IsWindowEnabled(window_);
    Rect rect = ClientRect(window_);
    Brush background = PrepareColours(window_, dc, kMsgCtlColorListBox);
    DrawEdge(dc, rect, Edge::Sunken);
    // A disabled combo fills with the button face colour instead of the list box brush.
    FillRect(dc, rect, enabled ? background : SystemColourBrush(kColorBtnFace));
    const Rect button{rect.right - kButtonWidth, rect.top, rect.right, rect.bottom};
    DrawArrowButton(dc, button, Arrow::Down, enabled, dropped_);
    Rect field{rect.left + 1, rect.top + 1, button.left - 1, rect.bottom - 1};
    // The focus highlight shows only while the list is closed.
    const bool highlight = focused_ && !dropped_;
    if (highlight) FillColour(dc, field, SystemColour(kColorHighlight));
    if (items_.Valid(selected_)) {
      Rect text = field.Inflate(-2, 0);
      SetBkMode(dc, kTransparent);
      SetTextColor(dc, !enabled    ? SystemColour(kColorGrayText)
                       : highlight ? SystemColour(kColorHighlightText)
                                   : SystemColour(kColorWindowText));
      DrawTextIn(dc, items_.At(selected_).text, text, kDtSingleLine | kDtVCenter | kDtNoPrefix | kDtLeft);
    }
    if (highlight) DrawFocusRect(dc, field);
  }

  Window window_;
  FontHolder font_;
  ItemList items_;
  // -1 or an index into items_. The handlers that add, insert, delete or clear items move it to
  // match.
  int selected_ = -1;
  bool dropped_ = false;
  bool focused_ = false;
};

}  // namespace

WindowClass ComboBoxClass() {
  WindowClass windowClass;
  windowClass.name = kComboBoxClass;
  windowClass.classStyle = kCsDoubleClicks;
  windowClass.makeProcedure = ProcedureOf<ComboBox>();
  windowClass.ownsScrollStyles = true;
  return windowClass;
}

}  // namespace platform::posix
