// Single-line edits: text with a limit, a selection and a caret, typing,
// deleting and moving the caret, horizontal scrolling (or, without it, no
// more text than fits), centred and right-aligned text, read-only and
// digits-only edits.

#include <algorithm>
#include <cstring>

#include "../drawing.h"
#include "controls.h"
#include "platform/dialog.h"
#include "platform/message_box.h"

namespace platform::posix {
namespace {

// The default most characters an edit holds until EM_LIMITTEXT changes it.
constexpr std::size_t kDefaultLimit = 30000;
// Pixels kept clear at each side of the client area. The text is clipped to them and the width
// check subtracts them twice.
constexpr int kMargin = 1;

// One instance per edit window. Each message handler changes text_, anchor_ or caret_, then either
// calls Changed for text changes or KeepCaretVisible and a redraw for caret moves. Paint works
// everything out again from that state.
class Edit {
 public:
  explicit Edit(Window window) : window_(window) {}

  std::intptr_t Handle(const Message& message) {
    std::intptr_t result = 0;
    // Font messages are answered first so the switch never sees them.
    if (font_.Handle(message, result)) return result;
    switch (message.id) {
      case kMsgCreate: {
        const auto* create = reinterpret_cast<const CreateStruct*>(message.lparam);
        if (create && create->name) text_ = create->name;
        return 0;
      }
      case kMsgGetDialogCode:
        return kDlgcWantChars | kDlgcHasSetSel | kDlgcWantArrows;
      case kMsgSetText:
        // Replacing the text collapses the selection to the start, drops the scroll and clears the
        // modified flag. Changed still sends EN_UPDATE and EN_CHANGE.
        text_ = message.lparam ? reinterpret_cast<const char*>(message.lparam) : "";
        anchor_ = caret_ = 0;
        scroll_ = 0;
        modified_ = false;
        Changed();
        return 1;
      case kMsgGetText: {
        auto* buffer = reinterpret_cast<char*>(message.lparam);
        if (!buffer || message.wparam == 0) return 0;
        // At most wparam-1 characters plus a terminator. For example, "hello" into a 4-byte buffer
        // gives "hel" and returns 3.
        const std::size_t count = std::min<std::size_t>(text_.size(), message.wparam - 1);
        std::memcpy(buffer, text_.data(), count);
        buffer[count] = '\0';
        return static_cast<std::intptr_t>(count);
      }
      case kMsgGetTextLength:
        return static_cast<std::intptr_t>(text_.size());
      case kEmLimitText:
        // A zero limit means the largest limit this control allows.
        limit_ = message.wparam == 0 ? 0x7FFFFFFE : message.wparam;
        return 0;
      case kEmGetLimitText:
        return static_cast<std::intptr_t>(limit_);
      case kEmSetSel:
        SetSelection(static_cast<std::intptr_t>(message.wparam), message.lparam);
        return 0;
      case kEmGetSel: {
        const auto low = static_cast<std::uint32_t>(std::min(anchor_, caret_));
        const auto high = static_cast<std::uint32_t>(std::max(anchor_, caret_));
        if (message.wparam) *reinterpret_cast<std::uint32_t*>(message.wparam) = low;
        if (message.lparam) *reinterpret_cast<std::uint32_t*>(message.lparam) = high;
        // The pointer outputs are the full offsets. The return packs them into two 16-bit halves,
        // so it is exact only up to 65535.
        return static_cast<std::intptr_t>(MakeLong(static_cast<std::uint16_t>(low), static_cast<std::uint16_t>(high)));
      }
      case kEmReplaceSel:
        // This goes in as a program edit (byUser false). The character limit still applies, but
        // the width limit does not.
        Replace(message.lparam ? reinterpret_cast<const char*>(message.lparam) : "", false);
        return 0;
      case kEmGetModify:
        return modified_ ? 1 : 0;
      case kEmSetModify:
        modified_ = message.wparam != 0;
        return 0;
      case kEmSetReadOnly:
        SetStyle(window_, message.wparam ? (Style(window_) | kEsReadOnly) : (Style(window_) & ~kEsReadOnly));
        InvalidateRect(window_, nullptr, true);
        return 1;
      case kMsgChar:
        Typed(static_cast<char>(message.wparam));
        return 0;
      case kMsgKeyDown:
        KeyDown(static_cast<std::uint32_t>(message.wparam));
        return 0;
      case kMsgLButtonDown:
      case kMsgLButtonDoubleClick:
        SetFocus(window_);
        // The click collapses the selection onto the character boundary nearest the left of the
        // click.
        anchor_ = caret_ = IndexAt(LowSigned(message.lparam));
        InvalidateRect(window_, nullptr, true);
        return 0;
      case kMsgSetFocus:
        focused_ = true;
        InvalidateRect(window_, nullptr, true);
        NotifyCommand(window_, kEnSetFocus);
        return 0;
      case kMsgKillFocus:
        focused_ = false;
        InvalidateRect(window_, nullptr, true);
        NotifyCommand(window_, kEnKillFocus);
        return 0;
      case kMsgEnable:
        InvalidateRect(window_, nullptr, true);
        return 0;
      case kMsgEraseBackground:
        // Claims the erase because Paint fills the whole client itself.
        return 1;
      case kMsgPaint:
        Paint();
        return 0;
      default:
        return DefaultProcedure(message);
    }
  }

 private:
  bool ReadOnly() const { return (Style(window_) & kEsReadOnly) != 0; }
  // The low two style bits select left, centre or right alignment.
  std::uint32_t Alignment() const { return Style(window_) & 3; }

  // A start of -1 collapses the selection onto the caret. Otherwise an end that is negative or
  // past the text means the end of the text, and both ends are clamped into it. With 5 characters,
  // (2, -1) gives anchor 2 and caret 5, so the caret sits at the selection's end.
  void SetSelection(std::intptr_t start, std::intptr_t end) {
    const auto size = static_cast<std::intptr_t>(text_.size());
    if (start == -1) {
      anchor_ = caret_;
    } else {
      if (end < 0 || end > size) end = size;
      anchor_ = static_cast<std::size_t>(std::clamp<std::intptr_t>(start, 0, size));
      caret_ = static_cast<std::size_t>(std::clamp<std::intptr_t>(end, 0, size));
    }
    InvalidateRect(window_, nullptr, true);
  }

  void Changed() {
    // The scroll is settled before the redraw so that Paint uses the new offset.
    KeepCaretVisible();
    InvalidateRect(window_, nullptr, true);
    NotifyCommand(window_, kEnUpdate);
    NotifyCommand(window_, kEnChange);
  }

  int TextWidth(std::string_view text) {
    // Each measurement takes its own device context with the control font selected, so callers
    // need no painting context.
    DeviceContext dc = GetDC(window_);
    SelectObject(dc, ControlFont(window_));
    const int width = TextExtent(dc, text).cx;
    ReleaseDC(window_, dc);
    return width;
  }

  // Replaces the selection with the text; false (and nothing changed) when
  // the limit or, without horizontal scrolling, the width forbids it.
  bool Replace(std::string_view inserted, bool byUser) {
    const std::size_t low = std::min(anchor_, caret_);
    const std::size_t high = std::max(anchor_, caret_);
    std::string next = text_.substr(0, low) + std::string(inserted) + text_.substr(high);
    // Only growth past the limit is refused. A text already over a lowered limit can still shrink
    // or keep its length.
    if (next.size() > limit_ && next.size() > text_.size()) {
      NotifyCommand(window_, kEnMaxText);
      return false;
    }
    // Without horizontal scrolling, a user edit that would make the text wider than the client
    // area between the margins is refused. Edits that shrink the text always pass.
    if (byUser && !(Style(window_) & kEsAutoHScroll) && TextWidth(next) > ClientRect(window_).Width() - 2 * kMargin &&
        next.size() > text_.size()) {
      NotifyCommand(window_, kEnMaxText);
      return false;
    }
    text_ = std::move(next);
    // The caret lands just after the inserted text. For example, "abcd" with selection 1..3 and
    // "X" inserted gives "aXd" with the caret at 2.
    anchor_ = caret_ = low + inserted.size();
    modified_ = true;
    Changed();
    return true;
  }

  void Typed(char character) {
    if (ReadOnly()) return;
    if (character == '\b') {
      // With no selection, backspace first selects the character before the caret, so one Replace
      // deletes it. At position 0 it does nothing.
      if (anchor_ == caret_ && caret_ > 0) anchor_ = caret_ - 1;
      if (anchor_ != caret_) Replace("", true);
      return;
    }
    const auto c = static_cast<unsigned char>(character);
    // Other control characters are ignored without a beep.
    if (c < 32) return;
    if ((Style(window_) & kEsNumber) && (c < '0' || c > '9')) {
      PlayBeep(BeepKind::Error);
      return;
    }
    if (!Replace(std::string(1, character), true)) PlayBeep(BeepKind::Error);
  }

  void KeyDown(std::uint32_t key) {
    switch (key) {
      case kVkLeft:
        if (caret_ > 0) --caret_;
        // Arrow keys move only the caret and collapse any selection. No key here extends it.
        anchor_ = caret_;
        break;
      case kVkRight:
        if (caret_ < text_.size()) ++caret_;
        anchor_ = caret_;
        break;
      case kVkHome:
        anchor_ = caret_ = 0;
        break;
      case kVkEnd:
        anchor_ = caret_ = text_.size();
        break;
      case kVkDelete:
        if (ReadOnly()) return;
        // With no selection, Delete selects the next character so Replace removes it. It returns
        // early because Replace already redraws and notifies.
        if (anchor_ == caret_ && caret_ < text_.size()) caret_ = anchor_ + 1;
        if (anchor_ != caret_) Replace("", true);
        return;
      default:
        return;
    }
    KeepCaretVisible();
    InvalidateRect(window_, nullptr, true);
  }

  void KeepCaretVisible() {
    // Only left-aligned edits with horizontal scrolling ever scroll. Centred and right-aligned
    // text is placed from the full width instead.
    if (!(Style(window_) & kEsAutoHScroll) || Alignment() != kEsLeft) {
      scroll_ = 0;
      return;
    }
    const int width = ClientRect(window_).Width() - 2 * kMargin;
    const int caretX = TextWidth(std::string_view(text_).substr(0, caret_));
    // Past the right edge, the scroll jumps a quarter width beyond what is needed. With width 100
    // and caretX 150 from scroll 0, the scroll becomes 150-100+1+25 = 76. Moving back to caretX 50
    // then gives max(0, 50-25) = 25.
    if (caretX - scroll_ > width - 1) scroll_ = caretX - width + 1 + width / 4;
    if (caretX < scroll_) scroll_ = std::max(0, caretX - width / 4);
    scroll_ = std::max(0, scroll_);
  }

  std::size_t IndexAt(int x) {
    // Returns the largest index whose prefix ends at or left of x. A click left of the text gives
    // 0. It measures every prefix, taking one measurement per character.
    const int origin = TextLeft();
    std::size_t best = 0;
    for (std::size_t i = 0; i <= text_.size(); ++i) {
      if (origin + TextWidth(std::string_view(text_).substr(0, i)) <= x) best = i;
    }
    return best;
  }

  int TextLeft() {
    const int width = ClientRect(window_).Width();
    switch (Alignment()) {
      case kEsCenter:
        // Centred and right-aligned placement ignores scroll_, which KeepCaretVisible holds at 0
        // for them.
        return (width - TextWidth(text_)) / 2;
      case kEsRight:
        return width - kMargin - TextWidth(text_);
      default:
        return kMargin - scroll_;
    }
  }

  void Paint() {
    Painting painting(window_);
    const DeviceContext dc = painting.dc;
    if (!dc) return;
    const bool enabled = IsWindowEnabled(window_);
    const Rect client = ClientRect(window_);
    // Disabled or read-only edits ask the parent for static colours rather than edit colours.
    Brush background = PrepareColours(window_, dc, enabled && !ReadOnly() ? kMsgCtlColorEdit : kMsgCtlColorStatic);
    FillRect(dc, client, background);
    const int height = TextMetricsOf(dc).height;
    const int top = std::max(0, (client.Height() - height) / 2);
    const int left = TextLeft();
    // The clip keeps scrolled or overlong text out of the margins.
    IntersectClipRect(dc, kMargin, 0, client.right - kMargin, client.bottom);
    SetBkMode(dc, kTransparent);
    if (!enabled) SetTextColor(dc, SystemColour(kColorGrayText));
    TextOutAt(dc, left, top, text_);
    const std::size_t low = std::min(anchor_, caret_);
    const std::size_t high = std::max(anchor_, caret_);
    // The selection is drawn over the already-drawn text in highlight colours, and only while the
    // edit has focus.
    if (focused_ && low != high) {
      const std::string_view all(text_);
      const int from = left + TextExtent(dc, all.substr(0, low)).cx;
      const std::string_view selected = all.substr(low, high - low);
      const int to = from + TextExtent(dc, selected).cx;
      FillColour(dc, {from, top, to, top + height}, SystemColour(kColorHighlight));
      SetTextColor(dc, SystemColour(kColorHighlightText));
      TextOutAt(dc, from, top, selected);
    }
    // The caret is a one-pixel black bar, shown only when focused, without a selection and when
    // editable.
    if (focused_ && low == high && !ReadOnly()) {
      const int x = left + TextExtent(dc, std::string_view(text_).substr(0, caret_)).cx;
      FillColour(dc, {x, top, x + 1, top + height}, Rgb(0, 0, 0));
    }
  }

  Window window_;
  FontHolder font_;
  std::string text_;
  // anchor_ is the fixed end of the selection and caret_ the moving end. Both are byte offsets
  // into text_ no greater than its size.
  std::size_t anchor_ = 0;
  std::size_t caret_ = 0;
  std::size_t limit_ = kDefaultLimit;
  // The horizontal pixel offset of left-aligned text. It is never negative.
  int scroll_ = 0;
  bool modified_ = false;
  bool focused_ = false;
};

}  // namespace

WindowClass EditClass() {
  WindowClass windowClass;
  windowClass.name = kEditClass;
  windowClass.classStyle = kCsDoubleClicks;
  windowClass.cursor = StandardCursor(StandardCursorKind::IBeam);
  windowClass.makeProcedure = ProcedureOf<Edit>();
  return windowClass;
}

}  // namespace platform::posix
