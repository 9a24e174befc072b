// Host events: stop, spindle start, stop and speed, tuning changes,
// feedhold and resume, synchronised motion ahead; and the dwell.
#pragma once

#include <cstdint>

#include "link/command_table.h"
#include "link/wire.h"

namespace veltra::ops {

// The event codes of Notify; any other code may be one of the plugin's menu ids.
namespace host_event {
inline constexpr std::int32_t kStop = -1;
inline constexpr std::int32_t kSpindleStart = 3;
inline constexpr std::int32_t kSpindleStop = 4;
inline constexpr std::int32_t kSpindleSpeed = 5;
inline constexpr std::int32_t kTuningChanged = 6;
inline constexpr std::int32_t kForceEStop = 7;
inline constexpr std::int32_t kFeedhold = 8;
inline constexpr std::int32_t kResume = 9;
inline constexpr std::int32_t kSyncedMotionAhead = 18000;
}  // namespace host_event

// CMD_SPINDLE.
struct SpindleCommand {
  static constexpr std::uint8_t kCommand = link::CMD_SPINDLE;
  std::uint8_t Start = 0;  // 1 start, 0 stop
  std::int32_t Pwm = 0;
  std::int32_t Speed = 0;      // step rate of a start
  std::int8_t Direction = 0;  // +1 or -1
};

struct SpindleState {
  double SpindleSpeedCopy = 0.0;  // the host's S at the last speed event
  double SpindleRatioCopy = 0.0;  // the host's speed fraction then, at most 1.0
};

SpindleState& Spindle();

void HandleNotify(std::int32_t event);

// A Notify code that is no host event may be one of the plugin's menu ids:
// the lifecycle, which reserved them and runs their commands, registers its
// handler here as the library loads.
using OtherNotifyCodeHandler = bool (*)(std::int32_t code);
OtherNotifyCodeHandler& OtherNotifyCodes();

// After the plugin's configuration changed: the host stays in e-stop until
// the user presses Reset, which uploads the new configuration.
void ForceEStopForNewConfiguration();
// The spindle start payload from the host's spindle state and the copies.
wire::Bytes<SpindleCommand> SpindleStartPayload();

// A pause of the given time (seconds, or milliseconds when the host says so),
// counted in cycle ticks.
void DoDwell(double time);

// What the stop event and Reset share: homing, probing, threading, verify
// and synchronised motion end, the record count restarts, and the extended
// PWM outputs go off when the settings ask for it.
void EndMachineOperations();

}  // namespace veltra::ops
