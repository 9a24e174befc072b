// What the status frames say about the operations the host starts: the
// cycle recognises the end of a homing phase or of the probe move, and the
// loss of the axes' references with the link, and reports it here, to the
// handlers the operations registered as the library loaded. Beyond these
// reports the cycle knows nothing of the operations.
#pragma once

#include "cycle/status_record.h"

namespace veltra::cycle {

struct OperationReports {
  // A frame of the last homing phase, naming the axis it finished.
  void (*homingPhaseEnded)(const StatusRecord& record) = nullptr;
  // The probe move ended, with a contact or without: nothing probes any
  // more.
  void (*probeMoveEnded)() = nullptr;
  // The link was lost and, as the user asked, the axes with it their
  // references.
  void (*referencesLost)() = nullptr;
};

OperationReports& Reports();

}  // namespace veltra::cycle
