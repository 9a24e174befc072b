// The vertical scale of the THC voltage graph: from the newest samples (or
// the fixed limits) to an axis in whole divisions of a 1-2-5 step, with
// grid lines about 25 pixels apart.
#pragma once

#include "settings/process_settings.h"
#include "ui/thc_graph_samples.h"

namespace veltra::ui {

// The first step of the 1-2-5 sequence (0.05 V to 500 kV) not below x; the
// largest above it.
double NiceDivision(double x);

struct GraphAxis {
  double maxSeen = 0.0;  // over the samples looked at (or the fixed limit)
  double minSeen = 0.0;
  int maxSlot = -1;
  int minSlot = -1;
  double division = 1.0;  // volts per grid line
  double bottom = 0.0;    // volts at the plot's bottom and top edges
  double top = 300.0;

  bool operator==(const GraphAxis&) const = default;
};

// The axis for a plot `height` pixels high; the caller holds the graph's
// lock while the ring is read.
GraphAxis ScaleGraph(const GraphSamples& ring, const settings::GraphSettings& options, int height);

// The pixel row of a voltage on a plot `height` pixels high, saturated to
// what a drawing coordinate can hold.
int PlotRow(const GraphAxis& axis, int height, double volts);

}  // namespace veltra::ui
