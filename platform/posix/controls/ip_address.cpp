// IP address controls: four fields, each a child edit of up to three
// digits, filled field by field (three digits or a dot move on, a
// backspace at a field's start moves back); a field left above its range
// takes the highest value. The address counts only the filled fields.

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include "../drawing.h"
#include "controls.h"
#include "platform/dialog.h"

namespace platform::posix {
namespace {

// Owns four child edits that it creates and subclasses itself. Keys reach FieldMessage first,
// which moves focus between fields before passing the rest on to the edit. The fields' WM_COMMAND
// notifications come back through FieldCommand.
class IpAddress {
 public:
  explicit IpAddress(Window window) : window_(window) {}

  std::intptr_t Handle(const Message& message) {
    std::intptr_t result = 0;
    // Set-font is handled before FontHolder so that the fields get the same font too. It returns 0
    // whether or not it changed anything.
    if (message.id == kMsgSetFont) {
      font_.Handle(message, result);
      for (Window field : fields_) SendToWindow(field, kMsgSetFont, message.wparam, message.lparam);
      return 0;
    }
    if (font_.Handle(message, result)) return result;
    switch (message.id) {
      case kMsgCreate:
        Create();
        return 0;
      case kMsgSize:
        Layout();
        return 0;
      case kMsgGetDialogCode:
        return kDlgcWantArrows | kDlgcWantChars;
      case kIpmClearAddress:
        for (Window field : fields_) SetText(field, "");
        return 0;
      case kIpmSetAddress: {
        const auto address = static_cast<std::uint32_t>(message.lparam);
        for (int i = 0; i < 4; ++i) {
          // The first field gets the top byte. For example, 0x0A000001 fills the fields with "10",
          // "0", "0", "1".
          SetText(fields_[static_cast<std::size_t>(i)], std::to_string((address >> (24 - 8 * i)) & 0xFF));
        }
        return 1;
      }
      case kIpmGetAddress: {
        std::uint32_t address = 0;
        int filled = 0;
        for (int i = 0; i < 4; ++i) {
          const int value = FieldValue(i);
          // Blank fields are skipped and leave zero bits. For example, "10", "", "3", "" gives
          // 0x0A000300 and returns 2, the count of filled fields.
          if (value < 0) continue;
          ++filled;
          address |= static_cast<std::uint32_t>(value) << (24 - 8 * i);
        }
        if (message.lparam) *reinterpret_cast<std::uint32_t*>(message.lparam) = address;
        return filled;
      }
      case kIpmSetRange: {
        if (message.wparam >= 4) return 0;
        // The low byte of lparam is the lowest allowed value and the next byte the highest. A
        // field index past 3 is refused.
        ranges_[message.wparam] = {LowWord(static_cast<std::uintptr_t>(message.lparam)) & 0xFF,
                                   (LowWord(static_cast<std::uintptr_t>(message.lparam)) >> 8) & 0xFF};
        return 1;
      }
      case kIpmSetFocus:
        FocusField(std::min<std::size_t>(message.wparam, 3), true);
        return 0;
      case kIpmIsBlank:
        return std::all_of(fields_.begin(), fields_.end(), [](Window field) { return Text(field).empty(); }) ? 1 : 0;
      case kMsgSetText: {
        std::string text = message.lparam ? reinterpret_cast<const char*>(message.lparam) : "";
        for (int i = 0; i < 4; ++i) {
          // Splits on dots in order. Missing parts leave the later fields blank, and anything
          // after the fourth part is dropped. For example, "1.2.3.4.5" sets 1, 2, 3, 4.
          const std::size_t dot = text.find('.');
          SetText(fields_[static_cast<std::size_t>(i)], text.substr(0, dot));
          text = dot == std::string::npos ? std::string() : text.substr(dot + 1);
        }
        return 1;
      }
      case kMsgGetText:
      case kMsgGetTextLength: {
        std::string text;
        for (int i = 0; i < 4; ++i) {
          if (i > 0) text.push_back('.');
          // Blank fields read as 0 here, so the text always has four numbers.
          text.append(std::to_string(std::max(FieldValue(i), 0)));
        }
        if (message.id == kMsgGetTextLength) return static_cast<std::intptr_t>(text.size());
        auto* buffer = reinterpret_cast<char*>(message.lparam);
        if (!buffer || message.wparam == 0) return 0;
        const std::size_t count = std::min<std::size_t>(text.size(), message.wparam - 1);
        text.copy(buffer, count);
        buffer[count] = '\0';
        return static_cast<std::intptr_t>(count);
      }
      case kMsgSetFocus:
        // Focus given to the control itself goes to the first field with all of its text selected.
        FocusField(0, true);
        return 0;
      case kMsgLButtonDown:
        FocusField(FieldAt(LowSigned(message.lparam)), true);
        return 0;
      case kMsgEnable:
        for (Window field : fields_) EnableWindow(field, message.wparam != 0);
        InvalidateRect(window_, nullptr, true);
        return 0;
      case kMsgCommand:
        return FieldCommand(message);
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
  struct Range {
    int low = 0;
    int high = 255;
  };

  void Create() {
    SetExStyle(window_, ExStyle(window_) | kWsExClientEdge);
    for (int i = 0; i < 4; ++i) {
      // Each field is child i, centred and limited to three characters.
      const Window field = CreateChildWindow(kEditClass, "", kWsChild | kWsVisible | kEsCenter, 0, {}, window_, i);
      SendToWindow(field, kEmLimitText, 3);
      // The hook captures this and the field's index, so the control must outlive its fields'
      // messages.
      SubclassWindow(field, [this, i](const Message& message, const WindowProcedure& next) {
        return FieldMessage(i, message, next);
      });
      fields_[static_cast<std::size_t>(i)] = field;
    }
    Layout();
  }

  void Layout() {
    const Rect client = ClientRect(window_);
    const int width = client.Width() / 4;
    for (int i = 0; i < 4; ++i) {
      // Fields not yet created are skipped, in case a size message arrives before Create has made
      // them all.
      if (!fields_[static_cast<std::size_t>(i)]) continue;
      // Each field takes a quarter of the width less 4 pixels, shifted right by 1. At width 100,
      // fields start at 1, 26, 51 and 76, each 21 wide, leaving gaps for the dots.
      MoveWindow(fields_[static_cast<std::size_t>(i)], i * width + 1, 0, width - 4, client.Height(), true);
    }
  }

  // The max with 1 keeps the division valid when the client is narrower than 4 pixels.
  int FieldAt(int x) const { return std::clamp(x / std::max(1, ClientRect(window_).Width() / 4), 0, 3); }

  // The field's number, or -1 when it is blank.
  int FieldValue(int index) const {
    const std::string text = Text(fields_[static_cast<std::size_t>(index)]);
    int value = 0;
    // Text that does not start with a number also counts as blank.
    if (text.empty() || std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) return -1;
    return value;
  }

  void FocusField(std::size_t index, bool selectAll) {
    const Window field = fields_[index];
    SetFocus(field);
    // The range 0 to -1 selects the whole field text.
    if (selectAll) SendToWindow(field, kEmSetSel, 0, -1);
  }

  // A field's value is held within its range when the field is left.
  void Settle(int index) {
    const int value = FieldValue(index);
    if (value < 0) return;
    const Range range = ranges_[static_cast<std::size_t>(index)];
    IpAddressNotify notify;
    notify.field = index;
    notify.value = value;
    // The parent is notified before the clamp. The value clamped is whatever notify.value holds
    // once NotifyParent returns.
    NotifyParent(window_, notify.header, kIpnFieldChanged);
    const int held = std::clamp(notify.value, range.low, range.high);
    if (held != value) SetText(fields_[static_cast<std::size_t>(index)], std::to_string(held));
  }

  std::intptr_t FieldMessage(int index, const Message& message, const WindowProcedure& next) {
    const auto field = static_cast<std::size_t>(index);
    switch (message.id) {
      case kMsgChar: {
        const char c = static_cast<char>(message.wparam);
        if (c == '.' || c == ' ') {
          // A dot or space moves on only from a non-empty field before the last one. It is never
          // typed into the field.
          if (!Text(fields_[field]).empty() && index < 3) FocusField(field + 1, true);
          return 0;
        }
        if (c == '\b') {
          const auto selection = static_cast<std::uint32_t>(SendToWindow(fields_[field], kEmGetSel));
          // Backspace with the caret at the very start and no selection moves to the previous
          // field with the caret at its end, deleting nothing.
          if (LowWord(selection) == 0 && HighWord(selection) == 0 && index > 0) {
            FocusField(field - 1, false);
            const auto length = static_cast<std::intptr_t>(Text(fields_[field - 1]).size());
            SendToWindow(fields_[field - 1], kEmSetSel, static_cast<std::uintptr_t>(length), length);
            return 0;
          }
          return next(message);
        }
        // Non-digits are swallowed, with no beep.
        if (c < '0' || c > '9') return 0;
        const std::intptr_t answer = next(message);
        // The digit goes into the field first, so a third digit moves focus on only after it is
        // shown.
        if (Text(fields_[field]).size() == 3 && index < 3) FocusField(field + 1, true);
        return answer;
      }
      case kMsgKeyDown: {
        const auto selection = static_cast<std::uint32_t>(SendToWindow(fields_[field], kEmGetSel));
        const auto length = Text(fields_[field]).size();
        // The arrow keys cross into the neighbouring field only at the text's edge, with the caret
        // placed but no text selected.
        if (message.wparam == kVkRight && HighWord(selection) == length && index < 3) {
          FocusField(field + 1, false);
          return 0;
        }
        if (message.wparam == kVkLeft && LowWord(selection) == 0 && index > 0) {
          FocusField(field - 1, false);
          return 0;
        }
        return next(message);
      }
      case kMsgKillFocus: {
        const std::intptr_t answer = next(message);
        // The field is settled after the edit has processed losing focus. Kill-focus is reported
        // for the whole control only when the focus leaves all four fields.
        Settle(index);
        const auto gaining = reinterpret_cast<Window>(message.wparam);
        if (std::find(fields_.begin(), fields_.end(), gaining) == fields_.end()) NotifyCommand(window_, kEnKillFocus);
        return answer;
      }
      case kMsgSetFocus: {
        const auto losing = reinterpret_cast<Window>(message.wparam);
        const std::intptr_t answer = next(message);
        // Focus moving between fields sends no set-focus. Only focus arriving from outside does.
        if (std::find(fields_.begin(), fields_.end(), losing) == fields_.end()) NotifyCommand(window_, kEnSetFocus);
        return answer;
      }
      default:
        return next(message);
    }
  }

  // The fields' changes are the control's own.
  std::intptr_t FieldCommand(const Message& message) {
    // Only change notifications are passed on. Other field notifications stop here.
    if (HighWord(message.wparam) == kEnChange) NotifyCommand(window_, kEnChange);
    return 0;
  }

  void Paint() {
    Painting painting(window_);
    const DeviceContext dc = painting.dc;
    if (!dc) return;
    const Rect client = ClientRect(window_);
    const bool enabled = IsWindowEnabled(window_);
    Brush background = PrepareColours(window_, dc, enabled ? kMsgCtlColorEdit : kMsgCtlColorStatic);
    FillRect(dc, client, background);
    const int width = client.Width() / 4;
    SetBkMode(dc, kTransparent);
    SetTextColor(dc, enabled ? SystemColour(kColorWindowText) : SystemColour(kColorGrayText));
    for (int i = 1; i < 4; ++i) {
      // Each dot sits in the 4-pixel gap left at the right end of the field before it.
      Rect dot{i * width - 3, client.top, i * width + 1, client.bottom};
      DrawTextIn(dc, ".", dot, kDtSingleLine | kDtVCenter | kDtCenter | kDtNoClip);
    }
  }

  Window window_;
  FontHolder font_;
  std::array<Window, 4> fields_{};
  std::array<Range, 4> ranges_{};
};

}  // namespace

WindowClass IpAddressClass() {
  WindowClass windowClass;
  windowClass.name = kIpAddressClass;
  windowClass.makeProcedure = ProcedureOf<IpAddress>();
  return windowClass;
}

}  // namespace platform::posix
