// When a thread timer is due, for the timers this layer schedules itself
// (the Linux ones, and the Windows ones under a manual clock).
#pragma once

#include <cstdint>

namespace platform {

// A timer is due once a period has passed since its last due time. Its next
// period counts from that due time, not from when the tick was noticed, so a
// late tick does not lengthen the period; periods missed entirely are
// skipped rather than fired in a burst.
struct TimerSchedule {
  std::uint32_t period = 1;
  std::uint32_t lastDue = 0;

  bool Due(std::uint32_t now) const { return now - lastDue >= period; }
  // Milliseconds until the next due time, 0 when it has come.
  std::uint32_t Wait(std::uint32_t now) const { return Due(now) ? 0 : period - (now - lastDue); }
  // Marks the due time of the tick that fires now: the latest one not
  // after now.
  void Fire(std::uint32_t now) { lastDue = now - (now - lastDue) % period; }
};

}  // namespace platform
