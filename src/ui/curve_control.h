// The ramp curve as the curve editor shows it: duty over feed on a square
// grid, edited with the mouse. Points are dragged (the end points only up and
// down), added by a click on the curve, removed by a right click or by being
// dragged out of the area; the pointer's place goes to the parent as
// kMsgCurvePointer (feed and duty in whole percent).
#pragma once

#include <cstdint>

#include "platform/gdi.h"
#include "platform/messages.h"
#include "settings/ramp_curve.h"

namespace veltra::ui {

inline constexpr int kCurvePointCursorId = 1005;  // over a point
inline constexpr int kCurveLineCursorId = 1006;   // over the curve
inline constexpr std::uint32_t kMsgCurvePointer = platform::kMsgUser + 101;

class CurveControl {
 public:
  static constexpr int kPointHalfHit = 10;  // pixels each side of a point
  static constexpr int kCurveHalfHit = 4;   // percent of duty each side of the curve

  // The control as a visible child over `place`, editing `curve`, which
  // outlives the window.
  platform::Window Create(platform::Window parent, const platform::Rect& place, settings::RampCurve& curve);
  // The curve drawn into an area of width x height pixels of a device context.
  static void Render(platform::DeviceContext dc, int width, int height, const settings::RampCurve& curve);
  // Draws the curve again after a change made outside the control.
  void Redraw();

 private:
  std::intptr_t Procedure(const platform::Message& message);
  void Paint();
  // The point under the pointer (the first in order wins); -1 for none.
  int PointAt(platform::Point point) const;
  bool OnCurve(platform::Point point) const;
  void ButtonDown(platform::Point point);
  void Drag(platform::Point point);
  void RemovePoint(int index);
  void Report(int feed, int duty) const;

  platform::Window window_ = nullptr;
  settings::RampCurve* curve_ = nullptr;
  int dragged_ = -1;
  int width_ = 1;
  int height_ = 1;
};

}  // namespace veltra::ui
