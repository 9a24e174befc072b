// Probing: the plugin plans the straight probe move itself and the cycle
// streams it; the controller stops it at contact, and the cycle reports its
// end from the status frames.
#pragma once

#include <cstdint>

#include "cycle/straight_move_planner.h"

namespace veltra::ops {

// Ends the probe move at once: the planner stops and no axis probes.
void StopProbeMove();

// The host's straight probing move to the target it stored: planned here,
// streamed by the cycle, stopped by the controller at contact.
void Probe();

// The position lies beyond a soft limit of an enabled axis among X, Y, Z
// and A; a position on a limit is inside.
bool OutsideSoftLimits(const cycle::AxisVector& position);

}  // namespace veltra::ops
