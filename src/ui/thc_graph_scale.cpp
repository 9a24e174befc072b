/*
 * Turns the graph's sample ring and scaling options into a vertical axis, and voltages into pixel
 * rows on that axis. ScaleGraph looks back from the newest sample and takes the extremes. It then
 * applies the fixed limits, a 5% margin, a 1 V least span and a floor at zero, and widens the
 * range to whole divisions. PlotRow maps volts through the bottom and top that ScaleGraph returns.
 */
#include "ui/thc_graph_scale.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "host/numeric.h"

namespace veltra::ui {
namespace {

constexpr std::array kNiceSteps{0.05, 0.1,  0.2,   0.5,   1.0,    2.0,    5.0,     10.0,    20.0,    50.0,    100.0,
                                200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0, 50000.0, 100000.0, 200000.0, 500000.0};
constexpr double kNoSampleTop = 300.0;
constexpr double kMarginShare = 0.05;
constexpr double kSmallestSpan = 1.0;
constexpr int kGridPixels = 25;
// Far outside any plot, yet safe to draw to.
constexpr double kFarRow = 1.0e6;

}  // namespace

double NiceDivision(double x) {
  for (const double step : kNiceSteps) {
    if (step >= x) return step;
  }
  return kNiceSteps.back();
}

GraphAxis ScaleGraph(const GraphSamples& ring, const settings::GraphSettings& options, int height) {
  GraphAxis axis;
  const std::int64_t kept = std::min<std::int64_t>(ring.count, ring.capacity);
  // The span for autoscaling is never more than the ring holds.
  const std::int64_t looked = options.GraphOnlylast != 0
                                  ? std::min<std::int64_t>(kept, std::int64_t{options.GraphAscsec} * kGraphSamplesPerSecond)
                                  : kept;
  double top = 0.0;
  double bottom = 0.0;
  if (looked > 0) {
    double max = 0.0;
    double min = 1.0e30;
    for (std::int64_t k = 0; k < looked; ++k) {
      // Newest first: k runs back from writeIndex-1, and adding two capacities keeps the remainder
      // non-negative. With capacity 100 and writeIndex 0, k=0 reads slot 99.
      const int slot = static_cast<int>((ring.writeIndex - 1 - k + ring.capacity * 2) % ring.capacity);
      const double value = ring.samples[slot];
      if (std::isnan(value)) continue;
      if (value > max) {
        max = value;
        axis.maxSlot = slot;
      }
      if (value < min) {
        min = value;
        axis.minSlot = slot;
      }
    }
    // max starts at 0, so samples that are all NaN leave min at 1e30, and both end up 0.
    if (min > max) min = max;  // nothing but unreadable samples
    if (options.GraphFixymax != 0) max = options.GraphYmax;
    if (options.GraphFixymin != 0) min = options.GraphYmin;
    const double margin = (max - min) * kMarginShare;
    bottom = options.GraphFixymin != 0 ? options.GraphYmin : min - margin;
    top = options.GraphFixymax != 0 ? std::max(0.0, static_cast<double>(options.GraphYmax)) : max + margin;
    // With 120 V throughout and no fixed limits, the margin is 0, so bottom becomes 119.5 and top
    // 120.5.
    if (top - bottom < kSmallestSpan) {
      if (options.GraphFixymax != 0) {
        bottom = options.GraphYmax - kSmallestSpan;
      } else if (options.GraphFixymin != 0) {
        top = options.GraphYmin + kSmallestSpan;
      } else {
        bottom = (min + top) / 2 - kSmallestSpan / 2;
        top = bottom + kSmallestSpan;
      }
    }
    if (bottom < 0) {
      top -= bottom;
      bottom = 0;
    }
    axis.maxSeen = max;
    axis.minSeen = min;
  } else {
    top = options.GraphFixymax != 0 ? options.GraphYmax : kNoSampleTop;
    bottom = options.GraphFixymin != 0 ? options.GraphYmin : 0.0;
  }
  // A plot lower than one grid cell still has one.
  const int cells = std::max(1, height / kGridPixels);
  // A 180-pixel plot has 7 cells. A range of 98 to 142 V gives 6.29 V per cell, so the division is
  // 10 V, the bottom 90 and the top 150.
  axis.division = NiceDivision((top - bottom) / cells);
  axis.bottom = axis.division * std::trunc(bottom / axis.division);
  axis.top = axis.bottom + axis.division * std::ceil((top - axis.bottom) / axis.division);
  // Limits that meet (or cross) still leave one division to draw in.
  if (!(axis.top > axis.bottom)) axis.top = axis.bottom + axis.division;
  return axis;
}

int PlotRow(const GraphAxis& axis, int height, double volts) {
  // The bottom voltage maps to height-0.5 and the top to -0.5 before truncation.
  const double row = height - height * (volts - axis.bottom) / (axis.top - axis.bottom) - 0.5;
  return TruncateSaturating<int>(std::clamp(row, -kFarRow, kFarRow));
}

}  // namespace veltra::ui
