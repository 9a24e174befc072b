// Headers (the column titles of a list view): items with widths, divider
// drags that the parent may refuse, divider double clicks.

#include <algorithm>
#include <cstring>
#include <vector>

#include "../drawing.h"
#include "controls.h"
#include "platform/dialog.h"

namespace platform::posix {
namespace {

// Pixels on each side of a divider that still count as grabbing it.
constexpr int kDividerGrip = 4;

// Keeps the columns in order with their widths. Drags run from a left button down on a divider,
// through mouse moves, to the button up, with the window holding capture. Each width change asks
// the parent first through item-changing and reports afterwards with item-changed.
class Header {
 public:
  explicit Header(Window window) : window_(window) {}

  std::intptr_t Handle(const Message& message) {
    std::intptr_t result = 0;
    if (font_.Handle(message, result)) return result;
    switch (message.id) {
      case kHdmGetItemCount:
        return static_cast<std::intptr_t>(items_.size());
      case kHdmInsertItem: {
        const auto* item = reinterpret_cast<const HeaderItem*>(message.lparam);
        if (!item) return -1;
        // An index past the end appends. The return is where the item actually went, and a missing
        // item gives -1.
        const auto index = std::min<std::size_t>(message.wparam, items_.size());
        Item added;
        Apply(added, *item);
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), added);
        Redraw();
        return static_cast<std::intptr_t>(index);
      }
      case kHdmDeleteItem:
        if (message.wparam >= items_.size()) return 0;
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(message.wparam));
        Redraw();
        return 1;
      case kHdmGetItem: {
        auto* item = reinterpret_cast<HeaderItem*>(message.lparam);
        if (!item || message.wparam >= items_.size()) return 0;
        const Item& source = items_[message.wparam];
        if (item->mask & kHdiWidth) item->width = source.width;
        if (item->mask & kHdiFormat) item->format = source.format;
        // Text is copied only when asked for and there is room, truncated to textMax-1 characters
        // plus a terminator.
        if ((item->mask & kHdiText) && item->text && item->textMax > 0) {
          const std::size_t count =
              std::min<std::size_t>(source.text.size(), static_cast<std::size_t>(item->textMax - 1));
          std::memcpy(item->text, source.text.data(), count);
          item->text[count] = '\0';
        }
        return 1;
      }
      case kHdmSetItem: {
        const auto* item = reinterpret_cast<const HeaderItem*>(message.lparam);
        if (!item || message.wparam >= items_.size()) return 0;
        const int index = static_cast<int>(message.wparam);
        HeaderItem changing = *item;
        // The parent receives a copy of the request. A nonzero answer refuses the change and
        // leaves the item untouched.
        if (Notify(kHdnItemChangingA, index, &changing)) return 0;
        Apply(items_[message.wparam], *item);
        Redraw();
        // Item-changed is sent after the redraw with the same copy the parent saw.
        Notify(kHdnItemChangedA, index, &changing);
        return 1;
      }
      case kHdmGetItemRect: {
        auto* rect = reinterpret_cast<Rect*>(message.lparam);
        if (!rect || message.wparam >= items_.size()) return 0;
        *rect = ItemRect(static_cast<int>(message.wparam));
        return 1;
      }
      case kMsgLButtonDown: {
        const int divider = DividerAt(LowSigned(message.lparam));
        if (divider < 0) return 0;
        HeaderItem info;
        info.mask = kHdiWidth;
        info.width = items_[static_cast<std::size_t>(divider)].width;
        // A nonzero answer to begin-track refuses the drag, so no capture is taken.
        if (Notify(kHdnBeginTrackA, divider, &info)) return 0;  // refused
        tracking_ = divider;
        // The grab point and starting width make later widths relative to where the drag began,
        // not to the divider's exact edge.
        grabX_ = LowSigned(message.lparam);
        startWidth_ = items_[static_cast<std::size_t>(divider)].width;
        SetCapture(window_);
        return 0;
      }
      case kMsgMouseMove:
        if (tracking_ >= 0) Track(LowSigned(message.lparam), false);
        return 0;
      case kMsgLButtonUp:
        if (tracking_ >= 0) {
          Track(LowSigned(message.lparam), true);
          tracking_ = -1;
          // Track has already cleared nothing at this point; tracking_ is reset first so any
          // capture-changed message sent during the release finds no drag.
          ReleaseCapture();
        }
        return 0;
      case kMsgCaptureChanged:
        // Losing capture abandons the drag without an end-track notification. The width keeps the
        // last applied value.
        tracking_ = -1;
        return 0;
      case kMsgLButtonDoubleClick: {
        const int divider = DividerAt(LowSigned(message.lparam));
        if (divider >= 0) Notify(kHdnDividerDoubleClickA, divider, nullptr);
        return 0;
      }
      case kMsgSetCursor: {
        const Point at = ScreenToClient(window_, CursorPosition());
        // The sizing cursor is shown only over the client area near a divider. Everything else
        // falls back to the default cursor.
        if (LowWord(static_cast<std::uintptr_t>(message.lparam)) == kHtClient && DividerAt(at.x) >= 0) {
          SetCursor(StandardCursor(StandardCursorKind::SizeWE));
          return 1;
        }
        return DefaultProcedure(message);
      }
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
  struct Item {
    std::string text;
    int width = 0;
    int format = 0;
  };

  static void Apply(Item& target, const HeaderItem& source) {
    // Negative widths become 0, and a null text pointer leaves the text as it was.
    if (source.mask & kHdiWidth) target.width = std::max(0, source.width);
    if (source.mask & kHdiFormat) target.format = source.format;
    if ((source.mask & kHdiText) && source.text) target.text = source.text;
  }

  void Redraw() { InvalidateRect(window_, nullptr, true); }

  Rect ItemRect(int index) const {
    int left = 0;
    for (int i = 0; i < index; ++i) left += items_[static_cast<std::size_t>(i)].width;
    // An item's left edge is the sum of the widths before it, and it spans the full client height.
    return {left, 0, left + items_[static_cast<std::size_t>(index)].width, ClientRect(window_).bottom};
  }

  // The item whose right edge (its divider) is within reach of x; the last
  // one wins where dividers of zero-width columns meet.
  int DividerAt(int x) const {
    // With widths 50 and 0, both edges lie at 50, so x = 52 finds item 1.
    int edge = 0;
    int found = -1;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      edge += items_[i].width;
      if (x >= edge - kDividerGrip && x <= edge + kDividerGrip) found = static_cast<int>(i);
    }
    return found;
  }

  std::intptr_t Notify(std::uint32_t code, int index, HeaderItem* item) {
    HeaderNotify notify;
    notify.item = index;
    notify.button = 0;
    notify.headerItem = item;
    // Returns the parent's answer. The callers treat nonzero as a refusal where they allow one.
    return NotifyParent(window_, notify.header, code);
  }

  void Track(int x, bool end) {
    HeaderItem info;
    info.mask = kHdiWidth;
    // The new width is the start width plus the mouse travel, never below 0. For example, start
    // 80, grab at 100 and mouse at 130 give 110, while mouse at 10 gives 0.
    info.width = std::max(0, startWidth_ + x - grabX_);
    const auto index = static_cast<std::size_t>(tracking_);
    if (end) {
      // The release only reports the width at that point. The item already holds the width the
      // last move applied.
      Notify(kHdnEndTrackA, tracking_, &info);
      return;
    }
    // Track is reported without any right to refuse. Only the item-changing answer can stop the
    // width change.
    Notify(kHdnTrackA, tracking_, &info);
    HeaderItem changing = info;
    if (Notify(kHdnItemChangingA, tracking_, &changing)) return;
    items_[index].width = info.width;
    Redraw();
    Notify(kHdnItemChangedA, tracking_, &info);
  }

  void Paint() {
    Painting painting(window_);
    const DeviceContext dc = painting.dc;
    if (!dc) return;
    SelectObject(dc, ControlFont(window_));
    const Rect client = ClientRect(window_);
    int left = 0;
    SetBkMode(dc, kTransparent);
    SetTextColor(dc, SystemColour(kColorBtnText));
    for (const Item& item : items_) {
      Rect box{left, 0, left + item.width, client.bottom};
      left += item.width;
      // Zero-width items draw nothing, but their width still advances left.
      if (box.Empty()) continue;
      DrawEdge(dc, box, Edge::Raised);
      FillColour(dc, box, SystemColour(kColorBtnFace));
      Rect text = box.Inflate(-4, 0);
      std::uint32_t format = kDtSingleLine | kDtVCenter | kDtNoPrefix | kDtEndEllipsis;
      // The low two format bits choose the text alignment, and left alignment adds no flag.
      if ((item.format & 3) == kLvcfmtCenter) format |= kDtCenter;
      if ((item.format & 3) == kLvcfmtRight) format |= kDtRight;
      DrawTextIn(dc, item.text, text, format);
    }
    // Space beyond the last item is drawn as an empty raised column.
    if (left < client.right) {
      Rect rest{left, 0, client.right, client.bottom};
      DrawEdge(dc, rest, Edge::Raised);
      FillColour(dc, rest, SystemColour(kColorBtnFace));
    }
  }

  Window window_;
  FontHolder font_;
  std::vector<Item> items_;
  // The item whose divider is being dragged, or -1 when no drag is in progress.
  int tracking_ = -1;
  int grabX_ = 0;
  int startWidth_ = 0;
};

}  // namespace

WindowClass HeaderClass() {
  WindowClass windowClass;
  windowClass.name = kHeaderClass;
  windowClass.classStyle = kCsDoubleClicks;
  windowClass.makeProcedure = ProcedureOf<Header>();
  return windowClass;
}

}  // namespace platform::posix
