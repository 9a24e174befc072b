#include "ops/home.h"

#include "cycle/motion.h"
#include "cycle/operation_reports.h"
#include "cycle/status_record.h"
#include "host/host_blocks.h"
#include "host/host_objects.h"
#include "link/command_table.h"
#include "link/commands.h"
#include "ops/operation_commands.h"

namespace veltra::ops {
namespace {

constexpr std::int16_t kHomeAxes = 6;  // X, Y, Z, A, B, C

// Every frame of the last homing phase completes one homing. A frame that
// names no axis completes nothing; the count never goes below zero, so a
// phase reported in several frames cannot leave the host homing for ever.
void CompleteHoming(const cycle::StatusRecord& record) {
  const int axis = record.HomedAxis;
  if (axis >= cycle::kStatusAxisCount) return;
  HomingState& homing = Homing();
  EngineBlock::AxisReferenced.Set(axis, 1);
  if (homing.HomesPending > 0) --homing.HomesPending;
  EngineBlock::Homing.Set(homing.HomesPending != 0 ? 1 : 0);
  homing.HomedMask = static_cast<std::uint16_t>(homing.HomedMask | (1u << axis));
  cycle::Motion().MotionSyncPending = true;
  EngineBlock::AxisHoming.Set(axis, 0);
  if (EngineBlock::Homing.Get() == 0) CancelHoming();
  if (homing.HomesPending == 0) {
    if (PlannerBlock::VerifyActive.Get() != 0) {
      for (int a = 0; a < cycle::kStatusAxisCount; ++a) EngineBlock::VerifyPosition.Set(a, record.StepPositions[a]);
      host::ShowStatus("Verify function finished.");
    }
    PlannerBlock::VerifyActive.Set(0);
  }
  PlannerBlock::ReferencedMask.Set(PlannerBlock::ReferencedMask.Get() | (1u << axis));
}

// The cycle reports what the status frames say about homing.
[[maybe_unused]] const bool reportsTaken = [] {
  cycle::Reports().homingPhaseEnded = &CompleteHoming;
  cycle::Reports().referencesLost = [] { Homing().HomedMask = 0; };
  return true;
}();

}  // namespace

HomingState& Homing() {
  static HomingState state;
  return state;
}

void Home(std::int16_t axis) {
  if (axis < 0 || axis >= kHomeAxes) return;
  StartHome(axis);
}

// The command goes out whether or not the controller is online: the link
// drops it without a word when it is not connected, and the raised count
// then waits for the user's Reset.
void StartHome(std::int16_t axis) {
  EngineBlock::Homing.Set(1);
  ++Homing().HomesPending;
  if (PlannerBlock::VerifyActive.Get() != 0) {
    link::SendPayload(HomeVerifyStart{axis});
  } else {
    link::SendPayload(HomeStart{axis});
  }
  EngineBlock::AxisHoming.Set(axis, 1);
}

void CancelHoming() {
  EngineBlock::Homing.Set(0);
  HomingState& homing = Homing();
  homing.HomesPending = 0;
  homing.HomedMask = 0;
  for (std::uint32_t a = 0; a < EngineBlock::AxisHoming.count; ++a) EngineBlock::AxisHoming.Set(a, 0);
}

}  // namespace veltra::ops
