// Probing: the plugin plans the straight probe move itself and the cycle
// streams it; the controller stops it at contact, and the cycle reports its
// end from the status frames.
#pragma once

#include <cstdint>

#include "cycle/straight_move_planner.h"

namespace veltra::ops {

// The host's button for a probe that cannot start or ends without contact,
// and its user variables 2000..2005 that take the contact position in work
// coordinates.
inline constexpr std::int32_t kButtonProbeFailed = 1003;
inline constexpr int kUserVariableProbeContact = 2000;

// Ends the probe move at once: the planner stops and no axis probes.
void StopProbeMove();

// The host's straight probing move to the target it stored: planned here,
// streamed by the cycle, stopped by the controller at contact.
void Probe();

// The position lies beyond a soft limit of an enabled axis among X, Y, Z
// and A; a position on a limit is inside.
bool OutsideSoftLimits(const cycle::AxisVector& position);

}  // namespace veltra::ops
