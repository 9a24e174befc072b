// Single-selection list boxes: items, selection by click and keys with the
// selection-change notification, scrolling with the scroll bar and wheel.

#include <algorithm>

#include "../drawing.h"
#include "controls.h"
#include "item_list.h"
#include "platform/dialog.h"

namespace platform::posix {
namespace {

// ListBox keeps the items, the selected index (-1 for none), the first visible row top_ and the
// row height. Every message arrives through Handle. Insertions and removals adjust selected_ so
// that it keeps naming the same item.
class ListBox {
 public:
  explicit ListBox(Window window) : window_(window) {}

  // kMsgSetFont is caught before the general font_ dispatch. font_ still stores the font first,
  // and then the row height is measured again with it, which can shrink the window to whole rows.
  // font_ answers every other font message alone.
  std::intptr_t Handle(const Message& message) {
    std::intptr_t result = 0;
    if (message.id == kMsgSetFont) {
      font_.Handle(message, result);
      Measure();
      return 0;
    }
    if (font_.Handle(message, result)) return result;
    // The sort style is read for each message, so it reflects the window's style at the moment an
    // item is added.
    const bool sorted = (Style(window_) & kLbsSort) != 0;
    switch (message.id) {
      case kMsgCreate:
        Measure();
        return 0;
      case kMsgSize:
        UpdateScrollBar();
        return 0;
      case kMsgGetDialogCode:
        return kDlgcWantArrows | kDlgcWantChars;
      case kLbAddString: {
        const int index = items_.Add(reinterpret_cast<const char*>(message.lparam), sorted);
        // An item added at or above the selected row pushes that row down by one, so selected_
        // follows it. With no selection (-1) the test fails, because index is at least 0. For
        // example, selected 3 with an add at 1 gives selected 4.
        if (selected_ >= index) ++selected_;
        Changed();
        return index;
      }
      case kLbInsertString: {
        const int index =
            items_.Insert(static_cast<std::intptr_t>(message.wparam), reinterpret_cast<const char*>(message.lparam));
        // Insert refuses an index past the end with -1, which is reported as kLbErr with the
        // selection untouched.
        if (index < 0) return kLbErr;
        if (selected_ >= index) ++selected_;
        Changed();
        return index;
      }
      case kLbDeleteString: {
        const auto index = static_cast<std::intptr_t>(message.wparam);
        if (!items_.Remove(index)) return kLbErr;
        // Deleting the selected item clears the selection, and deleting one above it moves the
        // selection up. For example, selected 5 with a delete of 2 gives 4. The count of remaining
        // items is returned.
        if (selected_ == index) {
          selected_ = -1;
        } else if (selected_ > index) {
          --selected_;
        }
        Changed();
        return items_.Count();
      }
      case kLbResetContent:
        items_.Clear();
        // top_ is reset with the items, so an empty list starts scrolled to the top.
        selected_ = -1;
        top_ = 0;
        Changed();
        return 0;
      case kLbSetCurSel: {
        const auto index = static_cast<std::intptr_t>(message.wparam);
        // An out-of-range index, -1 included, clears the selection and returns kLbErr. A valid one
        // is scrolled into view. No kLbnSelChange is sent here, unlike a selection made through
        // Choose.
        selected_ = items_.Valid(index) ? static_cast<int>(index) : -1;
        if (selected_ >= 0) EnsureVisible(selected_);
        Redraw();
        return items_.Valid(index) ? index : kLbErr;
      }
      case kLbGetCurSel:
        return selected_;
      case kLbGetText: {
        const auto index = static_cast<std::intptr_t>(message.wparam);
        // CopyItemText writes the text and its terminator to the address in lparam and returns the
        // length without the terminator.
        return items_.Valid(index) ? CopyItemText(items_.At(index).text, message.lparam) : kLbErr;
      }
      case kLbGetTextLen: {
        const auto index = static_cast<std::intptr_t>(message.wparam);
        return items_.Valid(index) ? static_cast<std::intptr_t>(items_.At(index).text.size()) : kLbErr;
      }
      case kLbGetCount:
        return items_.Count();
      case kLbGetTopIndex:
        return top_;
      case kLbSetTopIndex:
        SetTop(static_cast<int>(message.wparam));
        return 0;
      case kLbFindString:
      case kLbFindStringExact:
        // wparam is the index to search after, with -1 meaning from the start. The search wraps
        // around, so it can return an item before wparam.
        return items_.Find(static_cast<std::intptr_t>(message.wparam), reinterpret_cast<const char*>(message.lparam),
                           message.id == kLbFindStringExact);
      case kLbGetItemRect: {
        const auto index = static_cast<std::intptr_t>(message.wparam);
        auto* rect = reinterpret_cast<Rect*>(message.lparam);
        if (!rect || !items_.Valid(index)) return kLbErr;
        // y is measured from top_, so items scrolled above the view get negative coordinates. For
        // example, index 2 with top 5 and height 13 gives y = -39.
        const int y = (static_cast<int>(index) - top_) * itemHeight_;
        *rect = {0, y, ClientRect(window_).right, y + itemHeight_};
        return 1;
      }
      case kLbSetItemData: {
        const auto index = static_cast<std::intptr_t>(message.wparam);
        if (!items_.Valid(index)) return kLbErr;
        items_.At(index).data = static_cast<std::uintptr_t>(message.lparam);
        return 1;
      }
      case kLbGetItemData: {
        const auto index = static_cast<std::intptr_t>(message.wparam);
        return items_.Valid(index) ? static_cast<std::intptr_t>(items_.At(index).data) : kLbErr;
      }
      case kLbGetItemHeight:
        return itemHeight_;
      case kMsgLButtonDown:
      case kMsgLButtonDoubleClick: {
        SetFocus(window_);
        // The clicked row is top_ plus the click's y divided by the row height, which is guarded
        // against zero. For example, y 30 with height 13 and top 4 gives row 6. Clicks below the
        // last item select nothing.
        const int index = top_ + HighSigned(message.lparam) / std::max(itemHeight_, 1);
        if (items_.Valid(index)) {
          Choose(index);
          // On a double click, Choose runs first and may send kLbnSelChange, and only then is
          // kLbnDoubleClick sent.
          if (message.id == kMsgLButtonDoubleClick && Notifies()) NotifyCommand(window_, kLbnDoubleClick);
        }
        return 0;
      }
      case kMsgKeyDown:
        KeyDown(static_cast<std::uint32_t>(message.wparam));
        return 0;
      case kMsgVScroll:
        Scroll(LowWord(message.wparam), HighWord(message.wparam));
        return 0;
      case kMsgMouseWheel: {
        const auto delta = static_cast<std::int16_t>(HighWord(message.wparam));
        // Each kWheelDelta of the signed high word moves three rows, and a positive delta lowers
        // top_. For example, a delta of 2*kWheelDelta gives top_ - 6. SetTop clamps the result.
        SetTop(top_ - 3 * delta / kWheelDelta);
        return 0;
      }
      case kMsgSetFocus:
        focused_ = true;
        Redraw();
        if (Notifies()) NotifyCommand(window_, kLbnSetFocus);
        return 0;
      case kMsgKillFocus:
        focused_ = false;
        Redraw();
        if (Notifies()) NotifyCommand(window_, kLbnKillFocus);
        return 0;
      case kMsgEnable:
        Redraw();
        return 0;
      case kMsgEraseBackground:
        // Returning 1 skips background erasing, because Paint fills the whole client area itself.
        return 1;
      case kMsgPaint:
        Paint();
        return 0;
      default:
        return DefaultProcedure(message);
    }
  }

 private:
  bool Notifies() const { return (Style(window_) & kLbsNotify) != 0; }
  void Redraw() { InvalidateRect(window_, nullptr, true); }
  // PerPage is at least 1, so paging and clamping always have a page to work with. For example, a
  // 100 px client with 13 px rows gives 7.
  int PerPage() const { return std::max(1, ClientRect(window_).Height() / std::max(itemHeight_, 1)); }

  // Changed runs after the item count changes: the scroll range and the drawing both depend on it.
  void Changed() {
    UpdateScrollBar();
    Redraw();
  }

  // The item height from the font; without kLbsNoIntegralHeight the window
  // shrinks to whole items, as on Windows.
  void Measure() {
    DeviceContext dc = GetDC(window_);
    SelectObject(dc, ControlFont(window_));
    itemHeight_ = TextMetricsOf(dc).height;
    ReleaseDC(window_, dc);
    // Unless kLbsNoIntegralHeight is set, the leftover part of a row is cut from the window
    // height. For example, a 100 px client with 13 px rows leaves 9 px, so the window loses 9 px
    // and shows exactly 7 rows.
    if (!(Style(window_) & kLbsNoIntegralHeight) && itemHeight_ > 0) {
      const int extra = ClientRect(window_).Height() % itemHeight_;
      if (extra > 0) {
        const Rect rect = WindowRect(window_);
        SetWindowPos(window_, nullptr, 0, 0, rect.Width(), rect.Height() - extra, kSwpNoMove | kSwpNoZOrder);
      }
    }
    UpdateScrollBar();
  }

  void UpdateScrollBar() {
    ScrollInfo info;
    info.mask = kSifRange | kSifPage | kSifPos;
    info.min = 0;
    // The range is 0 to count-1 and the page is the rows per page, so the thumb reaches the end
    // exactly when the last page is full. The position is top_.
    info.max = std::max(0, items_.Count() - 1);
    info.page = static_cast<unsigned>(PerPage());
    info.pos = top_;
    SetScrollInfo(window_, kSbVert, info, true);
  }

  void SetTop(int top) {
    // The largest top is count minus rows per page, so the last page is never partly empty. For
    // example, 20 items with 7 per page allow tops 0 to 13.
    top = std::clamp(top, 0, std::max(0, items_.Count() - PerPage()));
    if (top == top_) return;
    top_ = top;
    SetScrollPos(window_, kSbVert, top_, true);
    Redraw();
  }

  // An item below the view becomes the bottom row. For example, top 0 with 7 per page and index 10
  // gives top 4.
  void EnsureVisible(int index) {
    if (index < top_) SetTop(index);
    if (index >= top_ + PerPage()) SetTop(index - PerPage() + 1);
  }

  // Choose always scrolls the item into view. It changes the selection, repaints and notifies only
  // when the index differs, and it notifies only with kLbsNotify.
  void Choose(int index) {
    EnsureVisible(index);
    if (index == selected_) return;
    selected_ = index;
    Redraw();
    if (Notifies()) NotifyCommand(window_, kLbnSelChange);
  }

  void KeyDown(std::uint32_t key) {
    const int count = items_.Count();
    if (count == 0) return;
    // from treats no selection as row 0. Down with no selection picks row 0 rather than row 1.
    const int from = std::max(selected_, 0);
    switch (key) {
      case kVkDown:
        Choose(selected_ < 0 ? 0 : std::min(from + 1, count - 1));
        break;
      case kVkUp:
        Choose(std::max(from - 1, 0));
        break;
      case kVkHome:
        Choose(0);
        break;
      case kVkEnd:
        Choose(count - 1);
        break;
      case kVkNext:
        // Paging moves one row less than a page, so the row at the old edge stays visible. For
        // example, from 3 with 7 per page gives 9.
        Choose(std::min(from + PerPage() - 1, count - 1));
        break;
      case kVkPrior:
        Choose(std::max(from - PerPage() + 1, 0));
        break;
      default:
        break;
    }
  }

  void Scroll(std::uint16_t request, std::uint16_t position) {
    // When ScrolledTop yields a new top for the scroll request, SetTop clamps and applies it.
    if (const auto top = ScrolledTop(request, position, top_, PerPage(), items_.Count())) SetTop(*top);
  }

  void Paint() {
    Painting painting(window_);
    const DeviceContext dc = painting.dc;
    if (!dc) return;
    const bool enabled = IsWindowEnabled(window_);
    const Rect client = ClientRect(window_);
    // The brush comes back from PrepareColours with kMsgCtlColorListBox. A disabled list ignores
    // it and fills with the button-face colour.
    Brush background = PrepareColours(window_, dc, kMsgCtlColorListBox);
    FillRect(dc, client, enabled ? background : SystemColourBrush(kColorBtnFace));
    SetBkMode(dc, kTransparent);
    // Painting starts at top_ and stops at the first row whose top is past the client bottom.
    for (int index = top_; index < items_.Count(); ++index) {
      const int y = (index - top_) * itemHeight_;
      if (y >= client.bottom) break;
      Rect row{0, y, client.right, y + itemHeight_};
      const bool selected = index == selected_;
      if (selected) FillColour(dc, row, SystemColour(kColorHighlight));
      SetTextColor(dc, !enabled   ? SystemColour(kColorGrayText)
                       : selected ? SystemColour(kColorHighlightText)
                                  : SystemColour(kColorWindowText));
      Rect text = row.Inflate(-2, 0);
      DrawTextIn(dc, items_.At(index).text, text, kDtSingleLine | kDtVCenter | kDtNoPrefix | kDtLeft);
      // The focus rectangle is drawn only around the selected item, and only while the list has
      // the focus.
      if (selected && focused_) DrawFocusRect(dc, row);
    }
  }

  Window window_;
  FontHolder font_;
  ItemList items_;
  int selected_ = -1;
  int top_ = 0;
  // 13 is the row height used until Measure runs.
  int itemHeight_ = 13;
  bool focused_ = false;
};

}  // namespace

// The window class has the double-click style, which matches the handling of
// kMsgLButtonDoubleClick in Handle.
WindowClass ListBoxClass() {
  WindowClass windowClass;
  windowClass.name = kListBoxClass;
  windowClass.classStyle = kCsDoubleClicks;
  windowClass.makeProcedure = ProcedureOf<ListBox>();
  return windowClass;
}

}  // namespace platform::posix
