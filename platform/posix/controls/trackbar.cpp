// Trackbars (sliders), horizontal: a range, a position moved by the keys,
// by clicks on the channel and by dragging the thumb, each move reported to
// the parent with a scroll message.

#include <algorithm>
#include <utility>

#include "../drawing.h"
#include "controls.h"
#include "platform/dialog.h"

namespace platform::posix {
namespace {

constexpr int kThumbWidth = 11;
constexpr int kMarginX = 13;

// Keeps a horizontal slider's range, position and step sizes. Keys, clicks and drags each change
// the position and then send a scroll message to the parent, but setting the position by message
// sends none.
class Trackbar {
 public:
  explicit Trackbar(Window window) : window_(window) {}

  std::intptr_t Handle(const Message& message) {
    std::intptr_t result = 0;
    if (font_.Handle(message, result)) return result;
    switch (message.id) {
      case kMsgGetDialogCode:
        return kDlgcWantArrows;
      case kTbmGetPos:
        return pos_;
      case kTbmGetRangeMin:
        return min_;
      case kTbmGetRangeMax:
        return max_;
      case kTbmSetPos:
        // Clamped to the range, with max treated as at least min. The control redraws only when
        // wparam is nonzero and sends no notification.
        pos_ = std::clamp(static_cast<int>(message.lparam), min_, std::max(min_, max_));
        if (message.wparam) Redraw();
        return 0;
      case kTbmSetRange:
        // The two 16-bit halves of lparam are read as signed values: the low word is the minimum
        // and the high word the maximum.
        min_ = LowSigned(message.lparam);
        max_ = HighSigned(message.lparam);
        RangeChanged(message.wparam != 0);
        return 0;
      case kTbmSetRangeMin:
        min_ = static_cast<int>(message.lparam);
        RangeChanged(message.wparam != 0);
        return 0;
      case kTbmSetRangeMax:
        max_ = static_cast<int>(message.lparam);
        RangeChanged(message.wparam != 0);
        return 0;
      case kTbmSetTicFreq:
        // At least 1, so the tick loop in Paint always moves forward.
        ticFrequency_ = std::max(1, static_cast<int>(message.wparam));
        Redraw();
        return 0;
      case kTbmSetPageSize:
        return std::exchange(pageSize_, static_cast<int>(message.lparam));
      case kTbmGetPageSize:
        return pageSize_;
      case kTbmSetLineSize:
        return std::exchange(lineSize_, static_cast<int>(message.lparam));
      case kTbmGetLineSize:
        return lineSize_;
      case kMsgKeyDown:
        KeyDown(static_cast<std::uint32_t>(message.wparam));
        return 0;
      case kMsgKeyUp:
        // Releasing one of the keys in this range ends the scroll that its key-down began.
        if (message.wparam >= kVkPrior && message.wparam <= kVkDown) Notify(kSbEndScroll);
        return 0;
      case kMsgLButtonDown: {
        SetFocus(window_);
        const int x = LowSigned(message.lparam);
        const Rect thumb = ThumbRect();
        if (x >= thumb.left && x < thumb.right) {
          dragging_ = true;
          // grab_ is the click's offset from the thumb centre. While dragging, the thumb stays
          // under the same point instead of snapping its centre to the cursor.
          grab_ = x - (thumb.left + thumb.right) / 2;
          SetCapture(window_);
        } else {
          // A click on the channel left of the thumb moves a page toward the minimum, and a click
          // right of it moves a page toward the maximum. The capture makes the later button-up
          // send the end-scroll message.
          MoveTo(pos_ + (x < thumb.left ? -pageSize_ : pageSize_), x < thumb.left ? kSbPageUp : kSbPageDown);
          SetCapture(window_);
        }
        return 0;
      }
      case kMsgMouseMove:
        if (dragging_) {
          pos_ = PosAt(LowSigned(message.lparam) - grab_);
          Redraw();
          Notify(kSbThumbTrack, pos_);
        }
        return 0;
      case kMsgLButtonUp:
        // Only a press that this control captured leads to notifications.
        if (GetCapture() != window_) return 0;
        ReleaseCapture();
        if (dragging_) {
          dragging_ = false;
          // A drag reports its final position before the end-scroll message.
          Notify(kSbThumbPosition, pos_);
        }
        Notify(kSbEndScroll);
        return 0;
      case kMsgSetFocus:
      case kMsgKillFocus:
        focused_ = message.id == kMsgSetFocus;
        Redraw();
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

  void RangeChanged(bool redraw) {
    // Forces max_ >= min_, then resets the page size to a fifth of the span, overriding any page
    // size set earlier. Examples: 0..100 gives 20 and 0..3 gives 1.
    if (max_ < min_) max_ = min_;
    pageSize_ = std::max(1, (max_ - min_) / 5);
    pos_ = std::clamp(pos_, min_, max_);
    if (redraw) Redraw();
  }

  int ChannelLeft() const { return kMarginX; }
  // At least one pixel right of the left margin, so the channel width never drops to zero.
  int ChannelRight() const { return std::max(kMarginX + 1, ClientRect(window_).Width() - kMarginX); }
  int XOf(int pos) const {
    const int span = std::max(1, max_ - min_);
    // Example: a client width of 226 gives a channel from 13 to 213. With range 0..100, position
    // 50 maps to 13 + 50 * 200 / 100 = 113.
    return ChannelLeft() + (pos - min_) * (ChannelRight() - ChannelLeft()) / span;
  }
  int PosAt(int x) const {
    const int width = std::max(1, ChannelRight() - ChannelLeft());
    // Rounds to the nearest position. In the same example, x = 113 gives 50 and x = 114 gives (101
    // * 100 + 100) / 200 = 51.
    const int pos = min_ + ((x - ChannelLeft()) * (max_ - min_) + width / 2) / width;
    return std::clamp(pos, min_, max_);
  }
  Rect ThumbRect() const {
    const int x = XOf(pos_);
    const int height = std::min(21, ClientRect(window_).Height() - 4);
    // The thumb is 11 pixels wide and centred on the position's x, so it spans x - 5 to x + 6. It
    // starts 2 pixels below the top and is at most 21 tall.
    return {x - kThumbWidth / 2, 2, x - kThumbWidth / 2 + kThumbWidth, 2 + height};
  }

  void Notify(std::uint16_t code, int pos = 0) {
    const std::uint32_t scroll = (Style(window_) & kTbsVert) ? kMsgVScroll : kMsgHScroll;
    // wparam carries the scroll code in its low word and the position, cut to 16 bits, in its high
    // word. Only the thumb codes pass a position; the others send 0.
    SendToWindow(Parent(window_), scroll, MakeLong(code, static_cast<std::uint16_t>(pos)),
                 reinterpret_cast<std::intptr_t>(window_));
  }

  void MoveTo(int pos, std::uint16_t code) {
    // Redraws and notifies even when clamping leaves the position unchanged.
    pos_ = std::clamp(pos, min_, max_);
    Redraw();
    Notify(code);
  }

  void KeyDown(std::uint32_t key) {
    switch (key) {
      case kVkLeft:
      case kVkUp:
        MoveTo(pos_ - lineSize_, kSbLineUp);
        break;
      case kVkRight:
      case kVkDown:
        MoveTo(pos_ + lineSize_, kSbLineDown);
        break;
      case kVkPrior:
        MoveTo(pos_ - pageSize_, kSbPageUp);
        break;
      case kVkNext:
        MoveTo(pos_ + pageSize_, kSbPageDown);
        break;
      case kVkHome:
        MoveTo(min_, kSbTop);
        break;
      case kVkEnd:
        MoveTo(max_, kSbBottom);
        break;
      default:
        break;
    }
  }

  void Paint() {
    Painting painting(window_);
    const DeviceContext dc = painting.dc;
    if (!dc) return;
    const Rect client = ClientRect(window_);
    FillRect(dc, client, PrepareColours(window_, dc, kMsgCtlColorStatic));
    const Rect thumb = ThumbRect();
    const int middle = thumb.top + thumb.Height() / 2;
    // A 4-pixel sunken channel centred on the thumb's middle, reaching 2 pixels past the mapped
    // range at each end.
    Rect channel{ChannelLeft() - 2, middle - 2, ChannelRight() + 2, middle + 2};
    DrawEdge(dc, channel, Edge::Sunken);
    // Ticks show unless the no-ticks style is set, and the auto-ticks style brings them back even
    // then. One tick is drawn every ticFrequency_ from min_, plus one at max_, each 4 pixels tall
    // below the thumb.
    if ((Style(window_) & kTbsAutoTicks) || !(Style(window_) & kTbsNoTicks)) {
      const int y = thumb.bottom + 2;
      for (int pos = min_; pos < max_; pos += ticFrequency_) {
        FillColour(dc, {XOf(pos), y, XOf(pos) + 1, y + 4}, Rgb(0, 0, 0));
      }
      FillColour(dc, {XOf(max_), y, XOf(max_) + 1, y + 4}, Rgb(0, 0, 0));
    }
    Rect box = thumb;
    DrawEdge(dc, box, Edge::Raised);
    // A disabled thumb uses the light 3D colour instead of the button face.
    FillColour(dc, box, IsWindowEnabled(window_) ? SystemColour(kColorBtnFace) : SystemColour(kColor3dLight));
    // The focus rectangle surrounds the whole client area, not just the thumb.
    if (focused_) DrawFocusRect(dc, client);
  }

  Window window_;
  FontHolder font_;
  int min_ = 0;
  int max_ = 100;
  int pos_ = 0;
  int lineSize_ = 1;
  int pageSize_ = 20;
  int ticFrequency_ = 1;
  bool dragging_ = false;
  int grab_ = 0;
  bool focused_ = false;
};

}  // namespace

WindowClass TrackbarClass() {
  WindowClass windowClass;
  windowClass.name = kTrackbarClass;
  windowClass.makeProcedure = ProcedureOf<Trackbar>();
  return windowClass;
}

}  // namespace platform::posix
