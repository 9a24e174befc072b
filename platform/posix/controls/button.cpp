// Push buttons, check boxes, radio buttons and group boxes.

#include <algorithm>
#include <cmath>

#include "../drawing.h"
#include "controls.h"
#include "platform/dialog.h"

namespace platform::posix {
namespace {

// Side of the check box square, in pixels. PaintCheck centres the square vertically and starts the
// label 4 pixels beyond it.
constexpr int kBoxSize = 13;

// Holds the state of one button window. Handle gets each message, updates the check, pushed, focus
// and tracking state, and calls InvalidateRect so that Paint draws from that state. The low style
// bits (Type) are read on every message, so a kBmSetStyle change takes effect at once.
class Button {
 public:
  explicit Button(Window window) : window_(window) {}

  std::intptr_t Handle(const Message& message) {
    std::intptr_t result = 0;
    // FontHolder answers the font messages first; all other messages fall through to the switch.
    if (font_.Handle(message, result)) return result;
    switch (message.id) {
      case kMsgGetDialogCode:
        return DialogCode();
      case kBmGetCheck:
        // Push buttons and group boxes report 0. SetCheck ignores them, so check_ stays 0 for them
        // anyway.
        return IsCheckable() ? check_ : 0;
      case kBmSetCheck:
        SetCheck(static_cast<int>(message.wparam));
        return 0;
      case kBmGetState:
        return check_ | (pushed_ ? kBstPushed : 0) | (focused_ ? kBstFocus : 0);
      case kBmSetState:
        SetPushed(message.wparam != 0);
        return 0;
      case kBmSetStyle:
        // The upper 16 window-style bits are kept, and only the low 16 are replaced by the new
        // button style. A nonzero lparam asks for a repaint.
        SetStyle(window_, (Style(window_) & 0xFFFF0000u) | (message.wparam & 0xFFFFu));
        if (message.lparam) InvalidateRect(window_, nullptr, true);
        return 0;
      case kBmClick:
        if (IsWindowEnabled(window_)) Click();
        return 0;
      case kBmSetImage: {
        // The previous handle is returned and the new one is only stored, never freed here. It is
        // drawn only by push buttons that have kBsIcon.
        const std::intptr_t previous = reinterpret_cast<std::intptr_t>(image_);
        image_ = reinterpret_cast<Icon>(message.lparam);
        InvalidateRect(window_, nullptr, true);
        return previous;
      }
      case kBmGetImage:
        return reinterpret_cast<std::intptr_t>(image_);
      case kMsgNcHitTest:
        // A group box lets hits pass through, so clicks reach the controls drawn inside its frame.
        return Type() == kBsGroupBox ? kHtTransparent : DefaultProcedure(message);
      case kMsgLButtonDown:
      case kMsgLButtonDoubleClick:
        if (Type() == kBsGroupBox) return 0;
        SetFocus(window_);
        // Capture keeps mouse moves and the button-up coming here after the pointer leaves. The
        // button can then unpush outside its area and repush on return.
        SetCapture(window_);
        tracking_ = true;
        SetPushed(true);
        return 0;
      case kMsgMouseMove:
        // While tracking, the button looks pushed only when the pointer is inside its client area.
        // The coordinates are signed, so positions left of or above it give negatives.
        if (tracking_) SetPushed(ClientRect(window_).Contains({LowSigned(message.lparam), HighSigned(message.lparam)}));
        return 0;
      case kMsgLButtonUp:
        if (!tracking_) return 0;
        // tracking_ is cleared before ReleaseCapture, so the kMsgCaptureChanged this may cause
        // does not cancel the click below.
        tracking_ = false;
        ReleaseCapture();
        // The click fires only when the button is released while still inside (pushed_). Releasing
        // outside cancels it.
        if (pushed_) {
          SetPushed(false);
          Click();
        }
        return 0;
      case kMsgCaptureChanged:
        // Losing capture to another window ends the press with no click.
        if (tracking_) {
          tracking_ = false;
          SetPushed(false);
        }
        return 0;
      case kMsgKeyDown:
        // Space presses the button as the mouse does. The click comes on key-up, and only if the
        // press began here (spaceDown_).
        if (message.wparam == kVkSpace && Type() != kBsGroupBox) {
          spaceDown_ = true;
          SetPushed(true);
        }
        return 0;
      case kMsgKeyUp:
        if (message.wparam == kVkSpace && spaceDown_) {
          spaceDown_ = false;
          SetPushed(false);
          Click();
        }
        return 0;
      case kMsgSetFocus:
        focused_ = true;
        InvalidateRect(window_, nullptr, true);
        return 0;
      case kMsgKillFocus:
        focused_ = false;
        spaceDown_ = false;
        // Focus loss drops a keyboard press, but a mouse press in progress keeps its pushed look
        // until capture ends.
        if (pushed_ && !tracking_) pushed_ = false;
        InvalidateRect(window_, nullptr, true);
        return 0;
      case kMsgEnable:
        InvalidateRect(window_, nullptr, true);
        return 0;
      case kMsgSetText: {
        // The default handling stores the text first; the repaint then shows the new label.
        const std::intptr_t done = DefaultProcedure(message);
        InvalidateRect(window_, nullptr, true);
        return done;
      }
      case kMsgEraseBackground:
        // Returning 1 reports the background as erased. PaintPush and PaintCheck fill their whole
        // rectangle, while a group box fills only behind its label.
        return 1;
      case kMsgPaint:
        Paint();
        return 0;
      default:
        return DefaultProcedure(message);
    }
  }

 private:
  std::uint32_t Type() const { return Style(window_) & kBsTypeMask; }
  bool IsCheckable() const {
    const std::uint32_t type = Type();
    return type == kBsCheckBox || type == kBsAutoCheckBox || type == kBsRadioButton || type == kBsAutoRadioButton ||
           type == kBs3State || type == kBsAuto3State;
  }
  bool IsRadio() const { return Type() == kBsRadioButton || Type() == kBsAutoRadioButton; }
  bool IsPush() const { return Type() == kBsPushButton || Type() == kBsDefPushButton; }

  // Reports to the dialog code what kind of control this is. Push types say whether they are the
  // default button, radio buttons mark themselves as such, and a group box reports itself as
  // static.
  std::intptr_t DialogCode() const {
    switch (Type()) {
      case kBsPushButton:
        return kDlgcButton | kDlgcUndefPushButton;
      case kBsDefPushButton:
        return kDlgcButton | kDlgcDefPushButton;
      case kBsRadioButton:
      case kBsAutoRadioButton:
        return kDlgcButton | kDlgcRadioButton;
      case kBsGroupBox:
        return kDlgcStatic;
      default:
        return kDlgcButton;
    }
  }

  void SetCheck(int state) {
    if (!IsCheckable()) return;
    // Out-of-range states are clamped: 5 becomes 2 and -1 becomes 0.
    check_ = std::clamp(state, 0, 2);
    // A checked radio button is where Tab enters its group.
    if (IsRadio()) SetStyle(window_, check_ ? (Style(window_) | kWsTabStop) : (Style(window_) & ~kWsTabStop));
    InvalidateRect(window_, nullptr, true);
  }

  void SetPushed(bool pushed) {
    // Repaints only on a real change, so mouse moves while tracking do not repaint every time.
    if (pushed == pushed_) return;
    pushed_ = pushed;
    InvalidateRect(window_, nullptr, true);
  }

  // The state changes first, then the parent hears of the click.
  void Click() {
    // Auto types change their own state. Plain check, radio and 3-state buttons only notify, and
    // the parent sets their check.
    switch (Type()) {
      case kBsAutoCheckBox:
        SetCheck(check_ ? 0 : 1);
        break;
      case kBsAuto3State:
        // Cycles 0, 1, 2, 0: from 2, (2 + 1) % 3 gives 0.
        SetCheck((check_ + 1) % 3);
        break;
      case kBsAutoRadioButton:
        CheckInGroup();
        break;
      default:
        break;
    }
    NotifyCommand(window_, kBnClicked);
  }

  // Checks this radio button and unchecks the other automatic ones of its
  // group (the siblings from the last kWsGroup before it to the next one).
  void CheckInGroup() {
    const Window parent = Parent(window_);
    std::vector<Window> group;
    // Walks the siblings in order and restarts the list at each kWsGroup sibling. It stops at the
    // first restart that comes after this window was collected. Example: with siblings A (group),
    // B, C (group), D and this window B, the list goes A, then A B, and stops at C holding A B.
    // With no later kWsGroup, the group runs to the last sibling.
    for (Window sibling = FirstChild(parent); sibling; sibling = NextSibling(sibling)) {
      if (Style(sibling) & kWsGroup) {
        if (std::find(group.begin(), group.end(), window_) != group.end()) break;
        group.clear();
      }
      group.push_back(sibling);
    }
    for (Window member : group) {
      if (member == window_) continue;
      // Only other auto radio buttons of the button class are unchecked. They go through
      // kBmSetCheck, so each one also drops its own tab stop.
      if (ClassName(member) == kButtonClass && (Style(member) & kBsTypeMask) == kBsAutoRadioButton) {
        SendToWindow(member, kBmSetCheck, kBstUnchecked);
      }
    }
    // Checked last, after the others. SetCheck also gives it kWsTabStop.
    SetCheck(kBstChecked);
  }

  void Paint() {
    Painting painting(window_);
    const DeviceContext dc = painting.dc;
    // When Painting yields no device context, nothing is drawn.
    if (!dc) return;
    const Rect client = ClientRect(window_);
    const bool enabled = IsWindowEnabled(window_);
    const std::string text = Text(window_);
    if (IsPush()) {
      PaintPush(dc, client, text, enabled);
    } else if (Type() == kBsGroupBox) {
      PaintGroup(dc, client, text, enabled);
    } else {
      PaintCheck(dc, client, text, enabled);
    }
  }

  void PaintPush(DeviceContext dc, Rect rect, const std::string& text, bool enabled) {
    PrepareColours(window_, dc, kMsgCtlColorButton);
    FillColour(dc, rect, SystemColour(kColorBtnFace));
    // The default push button gets a one-pixel black frame, and its raised edge is drawn one pixel
    // inside that frame.
    if (Type() == kBsDefPushButton) {
      FrameRect(dc, rect, StockObject(kBlackBrush));
      rect = rect.Inflate(-1, -1);
    }
    DrawEdge(dc, rect, pushed_ ? Edge::Pushed : Edge::Raised);
    // While pressed, the content moves one pixel right and down.
    Rect content = pushed_ ? rect.Offset(1, 1) : rect;
    if ((Style(window_) & kBsIcon) && image_) {
      // The icon is drawn 16 by 16 and centred. In a 75 by 23 content rectangle it lands 29 pixels
      // right and 3 pixels down from the corner.
      DrawIconEx(dc, content.left + (content.Width() - 16) / 2, content.top + (content.Height() - 16) / 2, image_, 16,
                 16);
    } else {
      const std::uint32_t format =
          (Style(window_) & kBsMultiline) ? kDtCenter | kDtWordBreak : kDtCenter | kDtVCenter | kDtSingleLine;
      DrawLabel(dc, text, content, format, enabled);
    }
    if (focused_) DrawFocusRect(dc, rect.Inflate(-2, -2));
  }

  void PaintGroup(DeviceContext dc, const Rect& rect, const std::string& text, bool enabled) {
    Brush background = PrepareColours(window_, dc, kMsgCtlColorStatic);
    const int textHeight = TextMetricsOf(dc).height;
    // The etched frame starts half a text line down, so the caption straddles its top edge. The
    // filled label background then hides the frame line behind the text.
    Rect frame{rect.left, rect.top + textHeight / 2, rect.right, rect.bottom};
    DrawEdge(dc, frame, Edge::Etched);
    if (text.empty()) return;
    Rect label{rect.left + 8, rect.top, rect.right - 8, rect.top + textHeight};
    // kDtCalcRect only measures, setting label to the text's extent. The rectangle is then widened
    // 2 pixels on each side and filled.
    DrawTextIn(dc, text, label, kDtSingleLine | kDtCalcRect);
    label = label.Inflate(2, 0);
    FillRect(dc, label, background);
    Rect textRect = label.Inflate(-2, 0);
    DrawLabel(dc, text, textRect, kDtSingleLine | kDtLeft, enabled);
  }

  void PaintCheck(DeviceContext dc, const Rect& rect, const std::string& text, bool enabled) {
    FillRect(dc, rect, PrepareColours(window_, dc, kMsgCtlColorStatic));
    const bool leftText = (Style(window_) & kBsLeftText) != 0;
    // The box is centred vertically: in a 20-pixel-tall control, top is (20 - 13) / 2 = 3.
    const int top = rect.top + (rect.Height() - kBoxSize) / 2;
    // kBsLeftText puts the box at the right edge and the label to its left.
    const int left = leftText ? rect.right - kBoxSize : rect.left;
    Rect box{left, top, left + kBoxSize, top + kBoxSize};
    if (IsRadio()) {
      PaintRadio(dc, box, enabled);
    } else {
      DrawEdge(dc, box, Edge::Sunken);
      // The box is white only when enabled and not pressed; otherwise it takes the button face
      // colour.
      FillColour(dc, box, enabled && !pushed_ ? SystemColour(kColorWindow) : SystemColour(kColorBtnFace));
      if (check_) {
        // Both a state-2 check and a disabled box draw the tick in grey.
        const Colour mark = enabled && check_ == 1 ? Rgb(0, 0, 0) : SystemColour(kColorGrayText);
        // The tick: a short stroke down, a long one up, three pixels thick.
        const int x = box.left + 1;
        const int y = box.top + 3;
        // Over the seven columns, dy runs 0, 1, 2, 3, 2, 1, 0. Each column is a 1 by 3 pixel bar,
        // so the lowest point is at column 3.
        for (int i = 0; i < 7; ++i) {
          const int dy = i < 3 ? i : 4 - (i - 2);
          FillColour(dc, {x + i, y + dy, x + i + 1, y + dy + 3}, mark);
        }
      }
    }
    Rect label = leftText ? Rect{rect.left, rect.top, left - 4, rect.bottom}
                          : Rect{left + kBoxSize + 4, rect.top, rect.right, rect.bottom};
    const std::uint32_t format =
        (Style(window_) & kBsMultiline) ? kDtLeft | kDtWordBreak | kDtVCenter : kDtLeft | kDtVCenter | kDtSingleLine;
    // A multiline label is measured first, and its top is moved so the wrapped block is centred. A
    // 30-pixel block in a 50-pixel control starts 10 pixels down.
    if (Style(window_) & kBsMultiline) {
      Rect measure = label;
      DrawTextIn(dc, text, measure, format | kDtCalcRect);
      label.top = rect.top + (rect.Height() - measure.Height()) / 2;
    }
    DrawLabel(dc, text, label, format, enabled);
    // The focus rectangle hugs the text, measured the same way, with one pixel added all round.
    // Single-line text is moved down to where kDtVCenter drew it.
    if (focused_ && !text.empty()) {
      Rect focus = label;
      DrawTextIn(dc, text, focus, format | kDtCalcRect);
      if (!(Style(window_) & kBsMultiline)) focus = focus.Offset(0, (label.Height() - focus.Height()) / 2);
      DrawFocusRect(dc, focus.Inflate(1, 1));
    }
  }

  void PaintRadio(DeviceContext dc, const Rect& box, bool enabled) {
    // A 12-pixel circle in two rings: shadow and dark above-left, highlight
    // and light below-right.
    const Colour inside = enabled && !pushed_ ? SystemColour(kColorWindow) : SystemColour(kColorBtnFace);
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 12; ++x) {
        // Pixels are measured from 5.5, the middle of the 12-pixel square. Those more than 6.2
        // away stay unpainted, 5.0 to 6.2 form the outer ring, 4.0 to 5.0 the inner ring, and the
        // rest is fill. Corner pixel (0, 0) is about 7.78 away, so it is skipped.
        const double dx = x - 5.5;
        const double dy = y - 5.5;
        const double distance = std::sqrt(dx * dx + dy * dy);
        // The line dx + dy = 0 splits each ring into its upper-left and lower-right halves.
        const bool upperLeft = dx + dy < 0;
        Colour colour;
        if (distance > 6.2) {
          continue;
        } else if (distance > 5.0) {
          colour = SystemColour(upperLeft ? kColorBtnShadow : kColorBtnHighlight);
        } else if (distance > 4.0) {
          colour = SystemColour(upperLeft ? kColor3dDkShadow : kColor3dLight);
        } else {
          colour = inside;
        }
        SetPixel(dc, box.left + x, box.top + y, colour);
      }
    }
    if (check_) {
      const Colour dot = enabled ? Rgb(0, 0, 0) : SystemColour(kColorGrayText);
      // Two overlapping rectangles, 4 by 2 and 2 by 4, make a rounded dot in the middle of the
      // circle.
      FillColour(dc, {box.left + 4, box.top + 5, box.left + 8, box.top + 7}, dot);
      FillColour(dc, {box.left + 5, box.top + 4, box.left + 7, box.top + 8}, dot);
    }
  }

  Window window_;
  FontHolder font_;
  // 0 is unchecked, 1 checked and 2 the third state; the value changes only through SetCheck.
  int check_ = 0;
  bool pushed_ = false;
  bool focused_ = false;
  // tracking_ is true from a mouse press until the release or loss of capture. spaceDown_ is true
  // from a space press until key-up or loss of focus.
  bool tracking_ = false;
  bool spaceDown_ = false;
  Icon image_ = nullptr;
};

}  // namespace

// Registers Button as the procedure of the button class. kCsDoubleClicks delivers a quick second
// press as kMsgLButtonDoubleClick, which Handle treats like a normal press.
WindowClass ButtonClass() {
  WindowClass windowClass;
  windowClass.name = kButtonClass;
  windowClass.classStyle = kCsDoubleClicks;
  windowClass.makeProcedure = ProcedureOf<Button>();
  return windowClass;
}

}  // namespace platform::posix
