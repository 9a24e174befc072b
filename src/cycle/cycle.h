// The 25 ms cycle: a thread timer on the host's main thread whose every tick
// drains the controller's frames, mirrors them into the host, streams motion
// and sends what changed. The timer stops itself when the host's periodic
// update stops calling, and the next update starts it again.
#pragma once

#include <array>
#include <cstdint>

#include "cycle/change_detected.h"
#include "cycle/cycle_commands.h"
#include "ui/status_mailbox.h"
#include "cycle/status_record.h"
#include "platform/timers.h"

namespace veltra::cycle {

inline constexpr std::uint32_t kCyclePeriodMs = 25;
// Ticks without an update after which the timer stops (525 ms).
inline constexpr std::int32_t kTicksWithoutUpdateLimit = 20;
// A link with no status frame for longer than this is dead.
inline constexpr std::uint32_t kLinkTimeoutMs = 2500;
// The frames one tick takes at most, about a second of the controller's
// reporting: a controller that floods the channel cannot hold the host's
// thread for longer than these take, and what is left waits for the next
// tick.
inline constexpr int kMostFramesPerTick = 100;
// Ticks after a configuration during which an e-stop frame may still be one
// the controller sent before it was configured (half a second).
inline constexpr std::int32_t kConfigurationSettleTicks = 20;
inline constexpr std::int32_t kKeepAliveEveryTicks = 40;
// Idle frames between a probe contact and the end-of-probe command.
inline constexpr std::int32_t kProbeHitDelayFrames = 2;
// Frames the host's jogging state stays raised after an accepted request.
inline constexpr std::int32_t kJogHoldFrames = 2;
// Bit 0 of PlannerBlock.MotionFlags: the host shows the machine jogging.
inline constexpr std::uint32_t kMotionFlagJogging = 1u << 0;

struct CycleState {
  // The timer: armed by the periodic update, which raises UpdateSeen at every
  // call; it stops itself once the update stops calling.
  bool TimerRunning = false;
  bool UpdateSeen = false;
  platform::TimerId cycleTimer = 0;
  std::int32_t TicksWithoutUpdate = 0;
  bool CycleBusy = false;  // a tick that finds it set does nothing
  std::uint32_t LastStatusTick = 0;
  StatusRecord Status;      // the last status frame
  ui::StatusMailbox StatusCopy;  // what the status window was last given
  std::uint16_t ControllerBuffered = 0;
  std::uint16_t ControllerReceived = 0;
  std::uint8_t ControllerMode = 0;
  std::array<std::uint32_t, kStatusAnalogCount> AnalogRaw{};
  std::array<std::int32_t, kStatusAxisCount> LastPublishedSteps{};
  bool PositionsValid = false;  // false until the first frame after load
  std::int32_t JogHoldFrames = 0;
  bool ProbeHitPending = false;  // the end-of-probe command is still to go
  std::int32_t ProbeHitDelay = 0;
  // Raised at a probe hit and at the end-of-probe command; the periodic
  // update pulses the host's probe input from them.
  bool ProbeHitFlag = false;
  bool ProbeEndFlag = false;
  bool RigidTapSeen = false;
  ChangeDetectedPayload<Outputs> LastOutputs;
  std::int32_t KeepAliveTicks = 0;
  // Ticks left during which e-stop frames are taken as sent before the
  // configuration; the first frame without e-stop ends them.
  std::int32_t ConfigurationSettleTicks = 0;
};

CycleState& Cycle();

// Starts the cycle timer unless it runs; the periodic update calls it.
void ArmCycleTimer();
// The timer callback: the watchdog, then one cycle.
void TimerTick(platform::TimerId timer);
// One tick. A tick that arrives while one runs (a modal box inside a step
// dispatches timer messages) returns at once.
void RunCycle();

// The host's output signal records.
inline constexpr int kOutputSignalCount = 30;

// The controller output pins the host's output signals ask for: bit n-1 for
// pin n.
std::uint32_t OutputPinMask();

// Waits 100 ms, then five times takes one waiting frame into Status and
// waits 100 ms: what the controller sent before a shutdown or restart.
void TakeWaitingFrames();

// Called as the configuration goes out. What the controller reported before
// it was configured (the emergency stop a Reset is meant to end, say) says
// nothing about the configured controller: the whole frames waiting are
// dropped, and e-stop frames that were on their way are dropped until the
// first frame without one, for at most kConfigurationSettleTicks. An e-stop
// the configured controller keeps reporting after that reaches the host.
// Motion waits as long.
// The configured controller counts its records afresh, so the counts of the
// last frame, which belong to the link this one replaces, are dropped too.
void ForgetFramesBeforeConfiguration();

}  // namespace veltra::cycle
