/*
 * Implements a custom child window that draws a ramp curve of duty over feed, both in percent from
 * 0 to 100, and edits the RampCurve it points to in place. Render draws the grid, the diagonal,
 * the spline through the points, the point squares and the axis labels, and Paint draws it
 * off-screen before copying it to the window. Procedure routes the mouse: a left press picks a
 * point or inserts one on the curve, moves under capture drag it, and a right click removes an
 * inner point. Create must run first to set curve_ and window_. The size handler keeps width_ and
 * height_ at 1 or more, so the divisions by them never divide by zero.
 */
#include "ui/curve_control.h"

#include <algorithm>
#include <vector>

#include "host/numeric.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "platform/window_styles.h"
#include "settings/curve_spline.h"

namespace veltra::ui {
namespace {

using namespace platform;

constexpr const char* kClassName = "VeltraCurveControl";
constexpr Colour kGridColour = Rgb(190, 190, 190);
constexpr Colour kBlack = Rgb(0, 0, 0);
constexpr int kLabelMargin = 2;
constexpr int kPointHalfSize = 3;  // the square runs from -3 to +4, right and bottom exclusive

// A pixel or percent of a value that may lie far off the control (a hand-edited
// profile's curve, a steep fit): bounded so that the offsets of the point
// squares and hit boxes stay within an int; NaN lands on 0.
int BoundedInt(double value) {
  // Values are clamped to plus or minus 1048576 first, so the conversion and the later plus or
  // minus 10 pixel offsets stay well inside int.
  constexpr double kFarOff = 1 << 20;
  return TruncateSaturating<int>(std::clamp(value, -kFarOff, kFarOff));
}

}  // namespace

// curve_ and dragged_ are set before the window exists, because the window's first messages, such
// as its size message, already reach Procedure.
Window CurveControl::Create(Window parent, const Rect& place, settings::RampCurve& curve) {
  RegisterCustomClass({kClassName, 0, nullptr, nullptr});
  curve_ = &curve;
  dragged_ = -1;
  window_ = CreateChildWindow(kClassName, "", kWsChild | kWsVisible, kWsExStaticEdge, place, parent, -1,
                              [this](const Message& message) { return Procedure(message); });
  return window_;
}

// Static, and driven only by its arguments, so it can draw into any device context and size.
void CurveControl::Render(DeviceContext dc, int width, int height, const settings::RampCurve& curve) {
  const Brush white = static_cast<Brush>(StockObject(kWhiteBrush));
  FillRect(dc, {0, 0, width, height}, white);
  const double w = width;
  const double h = height;

  const Pen grid = CreatePen(kPsSolid, 1, kGridColour);
  const GdiObject oldPen = SelectObject(dc, grid);
  // Nine lines each way at tenths of the area; for a width of 200 they fall at x = 20, 40, up to
  // 180, and y is measured up from the bottom edge.
  for (int i = 1; i <= 9; ++i) {
    const int x = static_cast<int>(i * w / 10);
    MoveToEx(dc, x, 0, nullptr);
    LineTo(dc, x, height);
    const int y = static_cast<int>(h - i * h / 10);
    MoveToEx(dc, 0, y, nullptr);
    LineTo(dc, width, y);
  }
  // The bottom-left to top-right diagonal, drawn in the grid pen, marks where duty equals feed.
  MoveToEx(dc, 0, height - 1, nullptr);
  LineTo(dc, width - 1, 0);

  // Selecting the stock pen releases the grid pen, which oldPen restores and DeleteObject frees
  // below.
  SelectObject(dc, StockObject(kBlackPen));
  settings::CurveSpline spline;
  spline.Fit(curve);
  std::vector<Point> line;
  line.reserve(static_cast<std::size_t>(std::max(width, 0)));
  // One spline sample per pixel column, with feed = px * 100 / w and duty clamped to 0 to 100. For
  // example, at a width and height of 200, px 50 gives a feed of 25, and a duty of 40 gives y =
  // 200 - 80 + 0.5 = 120.5, which truncates to 120.
  for (int px = 0; px < width; ++px) {
    const double v = std::clamp(spline.Evaluate(px * 100.0 / w), 0.0, 100.0);
    line.push_back({px, BoundedInt(h - v * h / 100 + 0.5)});
  }
  Polyline(dc, line);

  // A null brush makes the point squares outlines, so the curve stays visible through them.
  const GdiObject oldBrush = SelectObject(dc, StockObject(kNullBrush));
  // The count is clamped so that a bad LCurveCnt cannot index past the point arrays.
  const int count = std::clamp(curve.LCurveCnt, 0, settings::kRampCurveMaxPoints);
  for (int i = 0; i < count; ++i) {
    const int cx = BoundedInt(curve.feed[static_cast<std::size_t>(i)] * w / 100 + 0.5);
    const int cy = BoundedInt(h - h * curve.duty[static_cast<std::size_t>(i)] / 100 + 0.5);
    Rectangle(dc, cx - kPointHalfSize, cy - kPointHalfSize, cx + kPointHalfSize + 1, cy + kPointHalfSize + 1);
  }
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(grid);

  const GdiObject oldFont = SelectObject(dc, StockObject(kAnsiVarFont));
  SetBkMode(dc, kTransparent);
  SetTextColor(dc, kBlack);
  TextOutAt(dc, kLabelMargin, kLabelMargin, "Duty cycle [%]");
  constexpr std::string_view kFeedLabel = "[%] of nominal feedrate";
  const Size size = TextExtent(dc, kFeedLabel);
  // The feed label is right- and bottom-aligned from its measured extent.
  TextOutAt(dc, width - kLabelMargin - size.cx, height - kLabelMargin - size.cy, kFeedLabel);
  SelectObject(dc, oldFont);
}

void CurveControl::Redraw() {
  // Passing false skips erasing, which matches the background-erase handler doing nothing, since
  // Paint covers the whole area.
  if (window_) InvalidateRect(window_, nullptr, false);
}

void CurveControl::Paint() {
  PaintInfo paint;
  const DeviceContext dc = BeginPaint(window_, paint);
  if (!dc) return;
  // Drawn off-screen first, so that a drag does not flicker.
  const DeviceContext memory = CreateCompatibleDC(dc);
  // The bitmap is sized from the last size message, not from the paint rectangle, and the whole
  // area is copied each time.
  const Bitmap bitmap = CreateCompatibleBitmap(dc, width_, height_);
  const GdiObject old = SelectObject(memory, bitmap);
  Render(memory, width_, height_, *curve_);
  BitBlt(dc, 0, 0, width_, height_, memory, 0, 0, kSrcCopy);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  EndPaint(window_, paint);
}

// Each point is hit within a 21 x 21 pixel box around its truncated position, while Render rounds
// that position, so the two can differ by one pixel.
int CurveControl::PointAt(Point point) const {
  for (int i = 0; i < curve_->LCurveCnt; ++i) {
    const int x = BoundedInt(curve_->feed[static_cast<std::size_t>(i)] * width_ / 100);
    const int y = BoundedInt(height_ - height_ * curve_->duty[static_cast<std::size_t>(i)] / 100);
    const Rect hit{x - kPointHalfHit, y - kPointHalfHit, x + kPointHalfHit + 1, y + kPointHalfHit + 1};
    if (hit.Contains(point)) return i;
  }
  return -1;
}

// The pointer is turned into whole-percent feed and duty by integer division and compared with the
// spline value at that feed; for example, at a height of 200 and y = 120 the duty is 40, and a
// spline value of 42 matches because 38 < 40 < 46.
bool CurveControl::OnCurve(Point point) const {
  settings::CurveSpline spline;
  spline.Fit(*curve_);
  const int feed = point.x * 100 / width_;
  const int duty = (height_ - point.y) * 100 / height_;
  const auto value = BoundedInt(spline.Evaluate(feed));
  return value - kCurveHalfHit < duty && duty < value + kCurveHalfHit;
}

void CurveControl::Report(int feed, int duty) const {
  // The feed travels in wparam and the duty in lparam; posting queues the message, so the parent
  // handles it after this handler returns.
  PostToWindow(Parent(window_), kMsgCurvePointer, static_cast<std::uintptr_t>(feed), duty);
}

// Insertion happens only when no point was hit, the arrays have room and the press is on the
// curve. Its index is the first point whose feed is at or above the new one; for example, feeds 0,
// 50 and 100 with a new feed of 30 become 0, 30, 50 and 100. The inserted point is then dragged at
// once.
void CurveControl::ButtonDown(Point point) {
  dragged_ = PointAt(point);
  if (dragged_ < 0) {
    if (curve_->LCurveCnt >= settings::kRampCurveMaxPoints || !OnCurve(point)) return;
    const int feed = point.x * 100 / width_;
    int index = 0;
    while (index < curve_->LCurveCnt && curve_->feed[static_cast<std::size_t>(index)] < feed) ++index;
    for (int i = curve_->LCurveCnt; i > index; --i) {
      curve_->feed[static_cast<std::size_t>(i)] = curve_->feed[static_cast<std::size_t>(i - 1)];
      curve_->duty[static_cast<std::size_t>(i)] = curve_->duty[static_cast<std::size_t>(i - 1)];
    }
    curve_->feed[static_cast<std::size_t>(index)] = feed;
    curve_->duty[static_cast<std::size_t>(index)] = (height_ - point.y) * 100.0 / height_;
    ++curve_->LCurveCnt;
    dragged_ = index;
    Redraw();
  }
  // Reached only with a point picked or inserted, so the capture is held only while dragged_ names
  // a point.
  SetCapture(window_);
}

// Callers pass only inner points: the right-click handler excludes the ends, and Drag removes only
// points that are not ends.
void CurveControl::RemovePoint(int index) {
  for (int i = index; i + 1 < curve_->LCurveCnt; ++i) {
    curve_->feed[static_cast<std::size_t>(i)] = curve_->feed[static_cast<std::size_t>(i + 1)];
    curve_->duty[static_cast<std::size_t>(i)] = curve_->duty[static_cast<std::size_t>(i + 1)];
  }
  --curve_->LCurveCnt;
  Redraw();
}

void CurveControl::Drag(Point point) {
  const int last = curve_->LCurveCnt - 1;
  int k = dragged_;
  auto& feed = curve_->feed;
  auto& duty = curve_->duty;
  // The end points stay pinned at feed 0 and 100; only their duty follows the pointer, clamped to
  // the area.
  if (k == 0 || k == last) {
    const int y = std::clamp(point.y, 0, height_);
    feed[static_cast<std::size_t>(k)] = k == 0 ? 0.0 : 100.0;
    duty[static_cast<std::size_t>(k)] = (height_ - y) * 100.0 / height_;
  } else {
    // An inner point taken onto or past an edge is removed and the drag ends, so inner feeds stay
    // strictly between 0 and 100.
    if (point.x <= 0 || point.x >= width_ || point.y < 0 || point.y > height_) {
      dragged_ = -1;
      RemovePoint(k);
      ReleaseCapture();
      return;
    }
    feed[static_cast<std::size_t>(k)] = point.x * 100.0 / width_;
    duty[static_cast<std::size_t>(k)] = (height_ - point.y) * 100.0 / height_;
    const auto swap = [&](int other) {
      std::swap(feed[static_cast<std::size_t>(k)], feed[static_cast<std::size_t>(other)]);
      std::swap(duty[static_cast<std::size_t>(k)], duty[static_cast<std::size_t>(other)]);
      k = other;
    };
    // One swap with the neighbour just crossed keeps the feeds in order, and dragged_ follows the
    // moved point to its new index.
    if (feed[static_cast<std::size_t>(k)] >= feed[static_cast<std::size_t>(k + 1)]) {
      swap(k + 1);
    } else if (feed[static_cast<std::size_t>(k)] <= feed[static_cast<std::size_t>(k - 1)]) {
      swap(k - 1);
    }
    dragged_ = k;
  }
  Redraw();
  // The report is the dragged point's own place in whole percent, not the raw pointer's.
  Report(static_cast<int>(feed[static_cast<std::size_t>(k)]), static_cast<int>(duty[static_cast<std::size_t>(k)]));
}

std::intptr_t CurveControl::Procedure(const Message& message) {
  switch (message.id) {
    case kMsgSize:
      // The new client width and height come from the low and high words of lparam.
      width_ = std::max<int>(LowWord(static_cast<std::uintptr_t>(message.lparam)), 1);
      height_ = std::max<int>(HighWord(static_cast<std::uintptr_t>(message.lparam)), 1);
      Redraw();
      return 0;
    case kMsgEraseBackground:
      return 1;
    case kMsgPaint:
      Paint();
      return 0;
    case kMsgMouseMove: {
      const Point point{LowSigned(message.lparam), HighSigned(message.lparam)};
      // Drag runs only while this window holds the capture, so a move after the capture is lost
      // elsewhere does not edit the curve.
      if (dragged_ >= 0 && GetCapture() == window_) {
        Drag(point);
        return 0;
      }
      // The cursor is chosen in that order: a point first, then the curve, then the arrow.
      if (PointAt(point) >= 0) {
        SetCursor(LoadCursorResource(kCurvePointCursorId));
      } else if (OnCurve(point)) {
        SetCursor(LoadCursorResource(kCurveLineCursorId));
      } else {
        SetCursor(StandardCursor(StandardCursorKind::Arrow));
      }
      Report(point.x * 100 / width_, (height_ - point.y) * 100 / height_);
      return 0;
    }
    case kMsgLButtonDown:
      ButtonDown({LowSigned(message.lparam), HighSigned(message.lparam)});
      return 0;
    case kMsgLButtonUp:
      dragged_ = -1;
      if (GetCapture() == window_) ReleaseCapture();
      return 0;
    // Losing the capture for any reason ends the drag, so later moves only update the cursor and
    // readout.
    case kMsgCaptureChanged:
      dragged_ = -1;
      return 0;
    case kMsgRButtonDown: {
      const int index = PointAt({LowSigned(message.lparam), HighSigned(message.lparam)});
      // The first and last points are never removed, so a curve keeps at least its two end points.
      if (index > 0 && index < curve_->LCurveCnt - 1) RemovePoint(index);
      return 0;
    }
    case kMsgDestroy:
      // Clearing window_ makes Redraw a no-op once the window is gone.
      window_ = nullptr;
      return 0;
    default:
      return DefaultProcedure(message);
  }
}

}  // namespace veltra::ui
