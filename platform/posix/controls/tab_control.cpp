// Tab controls: one row of tabs above a display area, the selection changed
// by a click or the arrow keys with the changing (refusable) and changed
// notifications, the display area for a given window rectangle.

#include <algorithm>
#include <cstring>
#include <vector>

#include "../drawing.h"
#include "controls.h"
#include "platform/dialog.h"

namespace platform::posix {
namespace {

// Horizontal space added on each side of a tab's text.
constexpr int kPadding = 6;
// Distance from the top of the client area to the top of the tab row.
constexpr int kRowTop = 2;

// Holds the tabs in order and the selected index, which is -1 when nothing is selected and
// otherwise indexes tabs_. Insertions and deletions shift the index so the same tab stays
// selected. Selection by the user goes through Select, which sends the parent's notifications.
class TabControl {
 public:
  explicit TabControl(Window window) : window_(window) {}

  std::intptr_t Handle(const Message& message) {
    std::intptr_t result = 0;
    if (font_.Handle(message, result)) return result;
    switch (message.id) {
      case kMsgGetDialogCode:
        return kDlgcWantArrows | kDlgcWantChars;
      case kTcmInsertItem: {
        const auto* item = reinterpret_cast<const TabItem*>(message.lparam);
        if (!item) return -1;
        // An index past the end appends the tab, and the position actually used is returned.
        const auto index = std::min<std::size_t>(message.wparam, tabs_.size());
        Tab tab;
        if ((item->mask & kTcifText) && item->text) tab.text = item->text;
        if (item->mask & kTcifParam) tab.lparam = item->lparam;
        tabs_.insert(tabs_.begin() + static_cast<std::ptrdiff_t>(index), tab);
        // With no selection, the control selects index 0 whatever the insertion index. Example
        // with a selection: selected_ 2 and an insert at 1 give 3, so the same tab stays selected.
        if (selected_ < 0) {
          selected_ = 0;
        } else if (static_cast<int>(index) <= selected_) {
          ++selected_;
        }
        Redraw();
        return static_cast<std::intptr_t>(index);
      }
      case kTcmDeleteItem: {
        if (message.wparam >= tabs_.size()) return 0;
        tabs_.erase(tabs_.begin() + static_cast<std::ptrdiff_t>(message.wparam));
        // Deleting the selected tab leaves nothing selected; no neighbour is chosen in its place.
        if (selected_ == static_cast<int>(message.wparam)) {
          selected_ = -1;
        } else if (selected_ > static_cast<int>(message.wparam)) {
          --selected_;
        }
        Redraw();
        return 1;
      }
      case kTcmDeleteAllItems:
        tabs_.clear();
        selected_ = -1;
        Redraw();
        return 1;
      case kTcmGetItemCount:
        return static_cast<std::intptr_t>(tabs_.size());
      case kTcmGetCurSel:
        return selected_;
      case kTcmSetCurSel: {
        const auto index = static_cast<std::intptr_t>(message.wparam);
        // An out-of-range request returns -1 and changes nothing. A valid one switches the
        // selection without sending the changing or changed notifications.
        if (index < 0 || index >= static_cast<std::intptr_t>(tabs_.size())) return -1;
        const int previous = selected_;
        selected_ = static_cast<int>(index);
        Redraw();
        return previous;
      }
      case kTcmGetItem: {
        auto* item = reinterpret_cast<TabItem*>(message.lparam);
        if (!item || message.wparam >= tabs_.size()) return 0;
        const Tab& tab = tabs_[message.wparam];
        if ((item->mask & kTcifText) && item->text && item->textMax > 0) {
          // Copies at most textMax - 1 bytes and always adds the terminator. Example: textMax 4
          // and the text "Settings" give "Set".
          const std::size_t count = std::min<std::size_t>(tab.text.size(), static_cast<std::size_t>(item->textMax - 1));
          std::memcpy(item->text, tab.text.data(), count);
          item->text[count] = '\0';
        }
        if (item->mask & kTcifParam) item->lparam = tab.lparam;
        return 1;
      }
      case kTcmSetItem: {
        const auto* item = reinterpret_cast<const TabItem*>(message.lparam);
        if (!item || message.wparam >= tabs_.size()) return 0;
        Tab& tab = tabs_[message.wparam];
        if ((item->mask & kTcifText) && item->text) tab.text = item->text;
        if (item->mask & kTcifParam) tab.lparam = item->lparam;
        Redraw();
        return 1;
      }
      case kTcmGetItemRect: {
        auto* rect = reinterpret_cast<Rect*>(message.lparam);
        if (!rect || message.wparam >= tabs_.size()) return 0;
        *rect = TabRect(static_cast<int>(message.wparam));
        return 1;
      }
      case kTcmAdjustRect: {
        auto* rect = reinterpret_cast<Rect*>(message.lparam);
        if (!rect) return 0;
        // Example: a tab height of 18 makes top 20, so a window rectangle {0, 0, 200, 150} gives
        // the display area {4, 22, 196, 146}. A nonzero wparam turns that display area back into
        // the window rectangle.
        const int top = kRowTop + TabHeight();
        if (message.wparam) {
          // From a display area to the window rectangle that holds it.
          *rect = {rect->left - 4, rect->top - top - 2, rect->right + 4, rect->bottom + 4};
        } else {
          *rect = {rect->left + 4, rect->top + top + 2, rect->right - 4, rect->bottom - 4};
        }
        return 0;
      }
      case kMsgLButtonDown: {
        const Point at{LowSigned(message.lparam), HighSigned(message.lparam)};
        // The first tab whose rectangle holds the click is selected, and a click anywhere else
        // does nothing.
        for (int index = 0; index < static_cast<int>(tabs_.size()); ++index) {
          if (TabRect(index).Contains(at)) {
            Select(index);
            break;
          }
        }
        return 0;
      }
      case kMsgKeyDown:
        // There is no wrap at either end. With no selection, Left does nothing and Right selects
        // the first tab.
        if (message.wparam == kVkLeft && selected_ > 0) Select(selected_ - 1);
        if (message.wparam == kVkRight && selected_ + 1 < static_cast<int>(tabs_.size())) Select(selected_ + 1);
        return 0;
      case kMsgSetFocus:
      case kMsgKillFocus:
        // Repaints so that the focus rectangle on the selected tab appears or disappears.
        focused_ = message.id == kMsgSetFocus;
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
  struct Tab {
    std::string text;
    std::intptr_t lparam = 0;
  };

  void Redraw() { InvalidateRect(window_, nullptr, true); }

  // The tab height is the font's text height plus 5, measured with the control's font selected
  // into a borrowed device context.
  int TabHeight() {
    DeviceContext dc = GetDC(window_);
    SelectObject(dc, ControlFont(window_));
    const int height = TextMetricsOf(dc).height + 5;
    ReleaseDC(window_, dc);
    return height;
  }

  // Tabs are laid out left to right from x = 2, each as wide as its text plus 2 * kPadding. Each
  // call measures every tab up to the index to sum their widths. An index past the last tab gives
  // the last tab's rectangle, and with no tabs the result is a default Rect.
  Rect TabRect(int index) {
    DeviceContext dc = GetDC(window_);
    SelectObject(dc, ControlFont(window_));
    const int height = TextMetricsOf(dc).height + 5;
    int left = 2;
    Rect rect;
    for (int i = 0; i <= index && i < static_cast<int>(tabs_.size()); ++i) {
      const int width = TextExtent(dc, tabs_[static_cast<std::size_t>(i)].text).cx + 2 * kPadding;
      rect = {left, kRowTop, left + width, kRowTop + height};
      left += width;
    }
    ReleaseDC(window_, dc);
    return rect;
  }

  void Select(int index) {
    // Choosing the tab that is already selected sends nothing.
    if (index == selected_) return;
    NotifyHeader header;
    // A nonzero answer to the changing notification vetoes the switch, so the selection and the
    // display stay as they were.
    if (NotifyParent(window_, header, kTcnSelChanging)) return;  // refused
    selected_ = index;
    Redraw();
    NotifyHeader changed;
    NotifyParent(window_, changed, kTcnSelChange);
  }

  void Paint() {
    Painting painting(window_);
    const DeviceContext dc = painting.dc;
    if (!dc) return;
    const Rect client = ClientRect(window_);
    SelectObject(dc, ControlFont(window_));
    FillColour(dc, client, SystemColour(kColorBtnFace));
    // The raised frame of the display area starts just below the tab row.
    const int top = kRowTop + TabHeight();
    Rect frame{client.left, top, client.right, client.bottom};
    DrawEdge(dc, frame, Edge::Raised);
    const Colour highlight = SystemColour(kColorBtnHighlight);
    const Colour shadow = SystemColour(kColorBtnShadow);
    const Colour dark = SystemColour(kColor3dDkShadow);
    SetBkMode(dc, kTransparent);
    for (int index = 0; index < static_cast<int>(tabs_.size()); ++index) {
      Rect tab = TabRect(index);
      const bool selected = index == selected_;
      // The selected tab grows 2 pixels left, right and up, and 1 pixel down, so it covers the
      // frame's top edge and looks joined to the display area.
      if (selected) tab = {tab.left - 2, tab.top - 2, tab.right + 2, tab.bottom + 1};
      FillColour(dc, {tab.left + 1, tab.top + 1, tab.right - 1, tab.bottom}, SystemColour(kColorBtnFace));
      // The left edge and top are drawn in highlight, with a one-pixel step at the top-left
      // corner. The right edge is drawn in dark shadow with a shadow line inside it, again with a
      // corner pixel.
      FillColour(dc, {tab.left, tab.top + 2, tab.left + 1, tab.bottom}, highlight);
      FillColour(dc, {tab.left + 1, tab.top + 1, tab.left + 2, tab.top + 2}, highlight);
      FillColour(dc, {tab.left + 2, tab.top, tab.right - 2, tab.top + 1}, highlight);
      FillColour(dc, {tab.right - 2, tab.top + 1, tab.right - 1, tab.top + 2}, dark);
      FillColour(dc, {tab.right - 1, tab.top + 2, tab.right, tab.bottom}, dark);
      FillColour(dc, {tab.right - 2, tab.top + 2, tab.right - 1, tab.bottom}, shadow);
      // Text in the selected tab moves down 1 pixel, making up in part for its raised top.
      Rect text{tab.left, tab.top + (selected ? 1 : 0), tab.right, tab.bottom};
      SetTextColor(dc, SystemColour(kColorBtnText));
      DrawTextIn(dc, tabs_[static_cast<std::size_t>(index)].text, text, kDtSingleLine | kDtVCenter | kDtCenter);
      if (selected && focused_) DrawFocusRect(dc, text.Inflate(-3, -2));
    }
  }

  Window window_;
  FontHolder font_;
  std::vector<Tab> tabs_;
  int selected_ = -1;
  bool focused_ = false;
};

}  // namespace

WindowClass TabControlClass() {
  WindowClass windowClass;
  windowClass.name = kTabControlClass;
  windowClass.classStyle = kCsDoubleClicks;
  windowClass.makeProcedure = ProcedureOf<TabControl>();
  return windowClass;
}

}  // namespace platform::posix
