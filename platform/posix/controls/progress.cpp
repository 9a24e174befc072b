// Progress bars: a range, a position, steps; smooth or in blocks.

#include <algorithm>
#include <utility>

#include "../drawing.h"
#include "controls.h"
#include "platform/dialog.h"

namespace platform::posix {
namespace {

// Keeps a progress bar's range, position and step and answers its messages. Every change to the
// range or position goes through SetRange or Move, which keep pos_ within [min_, max_] and
// repaint.
class Progress {
 public:
  explicit Progress(Window window) : window_(window) {}

  std::intptr_t Handle(const Message& message) {
    switch (message.id) {
      case kMsgCreate:
        SetExStyle(window_, ExStyle(window_) | kWsExStaticEdge);
        return 0;
      case kPbmSetRange: {
        // The old range comes back packed, with min_ in the low word and max_ in the high word.
        // Only the low 16 bits of each survive, so a 32-bit range set earlier comes back cut
        // short.
        const auto previous =
            static_cast<std::intptr_t>(MakeLong(static_cast<std::uint16_t>(min_), static_cast<std::uint16_t>(max_)));
        SetRange(LowWord(static_cast<std::uintptr_t>(message.lparam)),
                 HighWord(static_cast<std::uintptr_t>(message.lparam)));
        return previous;
      }
      case kPbmSetRange32: {
        const auto previous =
            static_cast<std::intptr_t>(MakeLong(static_cast<std::uint16_t>(min_), static_cast<std::uint16_t>(max_)));
        SetRange(static_cast<int>(message.wparam), static_cast<int>(message.lparam));
        return previous;
      }
      case kPbmGetRange: {
        auto* range = reinterpret_cast<std::int32_t*>(message.lparam);
        if (range) {
          range[0] = min_;
          range[1] = max_;
        }
        // A nonzero wparam asks for the minimum as the return value and zero asks for the maximum.
        // The array, if one is given, gets both.
        return message.wparam ? min_ : max_;
      }
      case kPbmSetPos:
        return Move(static_cast<int>(message.wparam));
      case kPbmDeltaPos:
        // A relative move: wparam is added to the current position and the sum is clamped like an
        // absolute position.
        return Move(pos_ + static_cast<int>(message.wparam));
      case kPbmSetStep:
        return std::exchange(step_, static_cast<int>(message.wparam));
      case kPbmStepIt: {
        // Past the end it starts again from the beginning.
        int next = pos_ + step_;
        // Example: with range 0..100, pos_ 95 and step 10 the sum is 105, which is 5 past max_, so
        // the next position is 5.
        if (next > max_) next = min_ + (next - max_);
        return Move(next);
      }
      case kPbmGetPos:
        return pos_;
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
  void SetRange(int min, int max) {
    min_ = min;
    // A max below min collapses the range to the single value min.
    max_ = std::max(min, max);
    pos_ = std::clamp(pos_, min_, max_);
    InvalidateRect(window_, nullptr, true);
  }

  std::intptr_t Move(int pos) {
    const int previous = pos_;
    pos_ = std::clamp(pos, min_, max_);
    // Returns the old position even when clamping leaves it unchanged, and repaints only if the
    // position moved.
    if (pos_ != previous) InvalidateRect(window_, nullptr, true);
    return previous;
  }

  void Paint() {
    Painting painting(window_);
    const DeviceContext dc = painting.dc;
    if (!dc) return;
    const Rect client = ClientRect(window_);
    FillColour(dc, client, SystemColour(kColorBtnFace));
    const Rect inside = client.Inflate(-1, -1);
    // At least 1, so an empty range (min_ == max_) divides without fault and draws no fill.
    const int span = std::max(1, max_ - min_);
    // Widened to long long before multiplying. Example: an inner width of 200, range 0..100 and
    // pos 25 fill 200 * 25 / 100 = 50 pixels.
    const int filled = static_cast<int>(static_cast<long long>(inside.Width()) * (pos_ - min_) / span);
    const Colour bar = SystemColour(kColorHighlight);
    if (Style(window_) & kPbsSmooth) {
      FillColour(dc, {inside.left, inside.top, inside.left + filled, inside.bottom}, bar);
      return;
    }
    // Each block is two thirds of the inner height (at least 2), with a 2-pixel gap between
    // blocks. For a height of 18 each block is 12 wide and the next starts 14 further on. The last
    // block started may run past the filled width, but it is cut at the right edge.
    const int block = std::max(2, inside.Height() * 2 / 3);
    for (int x = inside.left; x < inside.left + filled; x += block + 2) {
      FillColour(dc, {x, inside.top, std::min(x + block, inside.right), inside.bottom}, bar);
    }
  }

  Window window_;
  int min_ = 0;
  int max_ = 100;
  int pos_ = 0;
  int step_ = 10;
};

}  // namespace

WindowClass ProgressClass() {
  WindowClass windowClass;
  windowClass.name = kProgressClass;
  windowClass.makeProcedure = ProcedureOf<Progress>();
  return windowClass;
}

}  // namespace platform::posix
