/*
 * Drives the plugin's host-event handler through HandleNotify and DoDwell, then checks what
 * reaches the loopback controller and the shared host blocks. Spindle tests decode each
 * CMD_SPINDLE payload into a Spindle and compare its start flag, PWM, step rate and direction with
 * expected values. The stop test first marks every running operation, then checks that one kStop
 * ends all of them. PluginTest cases run offline, while the SpindleEvents and StopEvent fixtures
 * go online first so commands can be read back with Received. Looping tests reset the host values
 * they read before each case, so one case's settings do not carry into the next.
 */
#include "ops/events.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_record.h"
#include "controller_fixture.h"
#include "dialog_user.h"
#include "cycle/cycle.h"
#include "cycle/motion.h"
#include "host/host_blocks.h"
#include "host/host_objects.h"
#include "link/command_table.h"
#include "link/controller_socket.h"
#include "link/wire.h"
#include "ops/home.h"
#include "ops/probe.h"
#include "plugin/plugin_state.h"
#include "plugin_fixture.h"
#include "host/host_callbacks.h"
#include "settings/process_settings.h"
#include "ui/config_dialog.h"

namespace veltra::ops {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using veltra::testing::OnlinePluginTest;
using veltra::testing::PluginTest;
using Bytes = std::vector<std::uint8_t>;

// Decoded spindle command: start is 1 to run and 0 to stop, pwm and speed are raw controller
// values, and direction is 1 or -1 in a start and 0 in a stop or when there is no spindle motor.
struct Spindle {
  std::int32_t start;
  std::int32_t pwm;
  std::int32_t speed;
  std::int8_t direction;
  bool operator==(const Spindle&) const = default;
};

// Prints a Spindle so a failed EXPECT_EQ or ElementsAre shows every field; direction is widened to
// int so it prints as a number, not a character.
std::ostream& operator<<(std::ostream& out, const Spindle& s) {
  return out << "{start " << s.start << ", pwm " << s.pwm << ", speed " << s.speed << ", direction "
             << int(s.direction) << "}";
}

// Reads the 10-byte payload by offset: the start byte at 0, PWM as int32 at 1, step rate as int32
// at 5 and direction as int8 at 9.
Spindle Decode(std::span<const std::byte> payload) {
  return {wire::Get<std::uint8_t>(payload, 0),
          wire::Get<std::int32_t>(payload, 1),
          wire::Get<std::int32_t>(payload, 5),
          wire::Get<std::int8_t>(payload, 9)};
}

// Views the received byte vector as std::byte so the offset reader above can take it.
Spindle Decode(const Bytes& payload) { return Decode(std::as_bytes(std::span<const std::uint8_t>(payload))); }

// One row of the start-payload table: the current pulley and its table entries, the planner's
// direction and ratio, whether PWM is bipolar, and the payload expected.
struct SpindleCase {
  const char* name;
  std::int32_t pulley;
  std::int32_t pulleyMax;
  std::uint8_t pulleyReversed;
  std::int32_t direction;
  double ratio;
  bool bipolar;
  Spindle expected;
};

TEST_F(PluginTest, TheSpindleStartCarriesStepRateDirectionAndPwm) {
  settings::Process().preferences.Steps6 = 1000.0;
  settings::Process().preferences.Vel6 = 2.0;
  PlannerBlock::SpindleSpeed.Set(500.0);
  // With Steps6 1000 and Vel6 2 the full rate is 2000 steps/s, and the expected speeds fit spindle
  // speed / pulley maximum × 2000. So 500/1000 gives 1000 and 500/250 gives 4000, while a zero
  // maximum or a pulley outside 0 to 24 gives 0. Unipolar PWM is ratio × 65536, with ratios above
  // 1 taken as 1. In the bipolar rows a ratio of 0.5 gives 16384 forward and 49152 reverse.
  const SpindleCase cases[] = {
      {"Unipolar", 0, 1000, 0, 0, 0.5, false, {1, 32768, 1000, 1}},
      {"RatioAboveOneCountsAsOne", 0, 1000, 0, 0, 1.3, false, {1, 65536, 1000, 1}},
      {"BipolarReverse", 0, 1000, 0, 1, 0.5, true, {1, 49152, 1000, -1}},
      {"BipolarForward", 0, 1000, 0, 0, 0.5, true, {1, 16384, 1000, 1}},
      {"PulleyReverses", 3, 250, 1, 0, 0.0, false, {1, 0, 4000, -1}},
      {"PulleyReversesAReverse", 3, 250, 1, 1, 0.0, false, {1, 0, 4000, 1}},
      {"PulleyWithoutMaximum", 2, 0, 0, 0, 0.5, false, {1, 32768, 0, 1}},
      {"PulleyOutsideTheTable", 25, 1000, 1, 0, 0.5, false, {1, 32768, 0, 1}},
      {"NegativePulley", -1, 1000, 1, 1, 0.5, false, {1, 32768, 0, -1}},
  };
  for (const SpindleCase& c : cases) {
    // Every case starts from pulleys 0 to 24 at maximum 1000 and not reversed, so one row's pulley
    // entries cannot leak into the next.
    for (int p = 0; p < 25; ++p) {
      PlannerBlock::PulleyMaxSpeed.Set(p, 1000);
      PlannerBlock::PulleyReversed.Set(p, 0);
    }
    PlannerBlock::CurrentPulley.Set(c.pulley);
    PlannerBlock::PulleyMaxSpeed.Set(c.pulley, c.pulleyMax);
    // A reversed pulley flips the direction, so a reverse request on it yields 1; the rows with a
    // pulley outside the table show no flip.
    PlannerBlock::PulleyReversed.Set(c.pulley, c.pulleyReversed);
    PlannerBlock::SpindleDirection.Set(c.direction);
    PlannerBlock::SpindleRatio.Set(c.ratio);
    config::Uploaded().PwmBipolar = c.bipolar;
    HandleNotify(host_event::kSpindleSpeed);  // the spindle is off: only the copies change
    // SpindleStartPayload builds the start command from the copies the notify just took.
    EXPECT_EQ(Decode(SpindleStartPayload()), c.expected) << c.name;
  }
}

// Online fixture with a step/dir spindle whose full rate is 1000 steps/s on pulley 0, so a spindle
// speed of 500 gives a rate of 500. The configured spindle PWM of 4321 is what the stop command
// carries.
class SpindleEvents : public OnlinePluginTest {
 protected:
  void SetUp() override {
    StartPlugin();
    GoOnline();
    settings::Process().preferences.Steps6 = 1000.0;
    settings::Process().preferences.Vel6 = 1.0;
    PlannerBlock::PulleyMaxSpeed.Set(0, 1000);
    config::TheConfigRecord().Set(config::ConfigField::SpindleMotorMode, config::SpindleMotor::StepDir);
    config::TheConfigRecord().Set(config::ConfigField::SpindlePwm, 4321);
  }
  // Decodes every CMD_SPINDLE command the controller got since the last read; Received consumes
  // what it returns, so each call sees only new commands.
  std::vector<Spindle> SpindleCommands() {
    std::vector<Spindle> sent;
    for (const auto& command : Received(link::CMD_SPINDLE)) sent.push_back(Decode(command.payload));
    return sent;
  }
};

TEST_F(SpindleEvents, ASpeedChangeRestartsARunningSpindleOnly) {
  PlannerBlock::SpindleSpeed.Set(500.0);
  // While the spindle is off, a speed change sends nothing.
  HandleNotify(host_event::kSpindleSpeed);
  EXPECT_THAT(SpindleCommands(), IsEmpty());
  HandleNotify(host_event::kSpindleStart);
  EXPECT_THAT(SpindleCommands(), ElementsAre(Spindle{1, 0, 500, 1}));
  EXPECT_EQ(PlannerBlock::SpindleOn.Get(), 1);
  EXPECT_TRUE(cycle::Motion().SpindleRunning);

  PlannerBlock::SpindleSpeed.Set(1200.0);
  HandleNotify(host_event::kSpindleSpeed);
  // Once the spindle runs, a new speed resends the start with the new rate.
  EXPECT_THAT(SpindleCommands(), ElementsAre(Spindle{1, 0, 1200, 1}));

  PlannerBlock::SpindleSpeed.Set(800.7);
  // The stop truncates 800.7 to a rate of 800 and carries the configured PWM 4321 with direction
  // 0.
  HandleNotify(host_event::kSpindleStop);
  EXPECT_THAT(SpindleCommands(), ElementsAre(Spindle{0, 4321, 800, 0}));
  EXPECT_EQ(PlannerBlock::SpindleOn.Get(), 0);
  EXPECT_FALSE(cycle::Motion().SpindleRunning);

  PlannerBlock::SpindleSpeed.Set(300.0);
  // After the stop, a speed change is only stored in SpindleSpeedCopy.
  HandleNotify(host_event::kSpindleSpeed);
  EXPECT_THAT(SpindleCommands(), IsEmpty());
  EXPECT_EQ(ops::Spindle().SpindleSpeedCopy, 300.0);
}

TEST_F(SpindleEvents, APwmSpindleFollowingTheLaserTakesEverySpeedChange) {
  // A PWM spindle tied to laser sync output 3 is started by the speed notify alone; its PWM is
  // 0.25 × 65536 = 16384 and it is marked on.
  config::TheConfigRecord().Set(config::ConfigField::SpindleMotorMode, config::SpindleMotor::Pwm);
  config::TheConfigRecord().Set(config::ConfigField::LaserSyncOutput, std::uint8_t{3});
  PlannerBlock::SpindleSpeed.Set(250.0);
  PlannerBlock::SpindleRatio.Set(0.25);
  HandleNotify(host_event::kSpindleSpeed);
  EXPECT_THAT(SpindleCommands(), ElementsAre(Spindle{1, 16384, 250, 1}));
  EXPECT_EQ(PlannerBlock::SpindleOn.Get(), 1);
}

TEST_F(SpindleEvents, NoSpindleMotorStillGetsTheStartAndStop) {
  config::TheConfigRecord().Set(config::ConfigField::SpindleMotorMode, config::SpindleMotor::None);
  PlannerBlock::SpindleSpeed.Set(500.0);
  // Without a spindle motor the start and stop are still sent, with rate, PWM and direction all
  // zero.
  HandleNotify(host_event::kSpindleStart);
  HandleNotify(host_event::kSpindleStop);
  EXPECT_THAT(SpindleCommands(), ElementsAre(Spindle{1, 0, 0, 0}, Spindle{0, 0, 0, 0}));
}

TEST_F(SpindleEvents, NoStartInEStop) {
  // In EStop the start is refused with a status text and leaves SpindleOn at 0.
  EngineBlock::EStop.Set(1);
  HandleNotify(host_event::kSpindleStart);
  EXPECT_EQ(host.StatusLine(), "Cannot start Spindle in Estop!");
  EXPECT_THAT(SpindleCommands(), IsEmpty());
  EXPECT_EQ(PlannerBlock::SpindleOn.Get(), 0);
}

TEST_F(SpindleEvents, ATorchStartWaitsForTheArcAndItsStopReleasesTheWait) {
  EngineBlock::PlasmaMode.Set(1);
  ui::TheConfigDialog().thcOptions.THCDwell = 1;
  // In plasma mode with THC dwell, each start raises DwellBusy and ArcWait so the host waits for
  // the arc. The stop clears ArcWait but drops DwellBusy only when no dwell ticks remain, which is
  // 0 in the first pass and 5 in the second.
  for (std::int32_t dwellTicks : {0, 5}) {
    HandleNotify(host_event::kSpindleStart);
    EXPECT_EQ(EngineBlock::DwellBusy.Get(), 1);
    EXPECT_TRUE(cycle::Motion().ArcWait);
    cycle::Motion().DwellTicks = dwellTicks;
    HandleNotify(host_event::kSpindleStop);
    EXPECT_FALSE(cycle::Motion().ArcWait);
    // A dwell still running keeps the host waiting; it ends by itself.
    EXPECT_EQ(EngineBlock::DwellBusy.Get(), dwellTicks == 0 ? 0 : 1) << dwellTicks;
  }
}

TEST_F(SpindleEvents, TheSWordSetsTheNominalVoltageInPlasmaMode) {
  EngineBlock::PlasmaMode.Set(1);
  ui::TheConfigDialog().thcOptions.THCSWord = 1;
  // With THCSWord set, the S value 135 becomes the nominal THC voltage and is shown in DRO 1501.
  PlannerBlock::SpindleSpeed.Set(135.0);
  HandleNotify(host_event::kSpindleSpeed);
  EXPECT_EQ(settings::Process().THCnomvoltage, 135.0);
  EXPECT_EQ(host.Dro(1501), 135.0);
}

// Row for the stop test: the PWMEStop option, and the value user variables 1600 and 1601 should
// hold after the stop.
struct StopCase {
  const char* name;
  std::int32_t pwmEStop;
  double pwmAfter;
};

// Parameterised over StopCase; it has no SetUp, so the test starts the plugin and goes online
// itself.
class StopEvent : public OnlinePluginTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopEvent, StopsTheControllerAndEndsEveryOperation) {
  const StopCase& c = GetParam();
  StartPlugin();
  GoOnline();
  ui::TheConfigDialog().specialFunctions.PWMEStop = c.pwmEStop;
  // Seed both user variables and mark homing, planning, probing, threading, verify, dwell and
  // synced motion as active, so one kStop can be seen to end each of them.
  SetupBlock::UserVariable.Set(1600, 40.0);
  SetupBlock::UserVariable.Set(1601, 40.0);
  Homing().HomesPending = 2;
  EngineBlock::Homing.Set(1);
  EngineBlock::AxisHoming.Set(1, 1);
  cycle::ThePlanner().PlannerActive = true;
  EngineBlock::AxisProbing.Set(3, 1);
  EngineBlock::ThreadingActive.Set(1);
  PlannerBlock::VerifyActive.Set(1);
  EngineBlock::DwellBusy.Set(1);
  cycle::MotionState& motion = cycle::Motion();
  motion.SyncedMotionState = 4;
  motion.ArcWait = true;
  motion.MotionSequence = 99;

  // One kStop sends a single CMD_STOP with an empty payload, resets all those states, marks the
  // planner stopped and a motion sync pending, and presses host button 156. Variables 1600 and
  // 1601 are zeroed only when PWMEStop is 1.
  HandleNotify(host_event::kStop);
  const auto stops = Received(link::CMD_STOP);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_THAT(stops[0].payload, IsEmpty());
  EXPECT_EQ(Homing().HomesPending, 0);
  EXPECT_EQ(EngineBlock::Homing.Get(), 0);
  EXPECT_EQ(EngineBlock::AxisHoming.Get(1), 0);
  EXPECT_FALSE(cycle::ThePlanner().PlannerActive);
  EXPECT_TRUE(cycle::ThePlanner().PlannerStopped);
  EXPECT_EQ(EngineBlock::AxisProbing.Get(3), 0);
  EXPECT_EQ(EngineBlock::ThreadingActive.Get(), 0);
  EXPECT_EQ(PlannerBlock::VerifyActive.Get(), 0);
  EXPECT_EQ(EngineBlock::DwellBusy.Get(), 0);
  EXPECT_EQ(motion.SyncedMotionState, 0);
  EXPECT_FALSE(motion.ArcWait);
  EXPECT_EQ(motion.MotionSequence, 0);
  EXPECT_TRUE(motion.MotionSyncPending);
  EXPECT_EQ(SetupBlock::UserVariable.Get(1600), c.pwmAfter);
  EXPECT_EQ(SetupBlock::UserVariable.Get(1601), c.pwmAfter);
  EXPECT_THAT(host.ButtonPresses(), ElementsAre(156));

  // Offline the controller is not told.
  link::Link().ControllerOnline = false;
  HandleNotify(host_event::kStop);
  link::Link().ControllerOnline = true;
  EXPECT_THAT(Received(link::CMD_STOP), IsEmpty());
}

// Names each instance by its case, so results read as
// Cases/StopEvent.StopsTheControllerAndEndsEveryOperation/ExtendedPwmOff.
INSTANTIATE_TEST_SUITE_P(Cases, StopEvent,
                         ::testing::Values(StopCase{"ExtendedPwmOff", 1, 0.0}, StopCase{"ExtendedPwmKept", 0, 40.0}),
                         [](const auto& info) { return info.param.name; });

TEST_F(PluginTest, TheTuningWarningComesOnlyForAStepDirSpindleAfterStartUp) {
  // The warning needs start-up done, spindle axis 6 enabled, the spindle motor enabled and no PWM
  // control; each row after the first breaks one of these.
  const struct {
    const char* name;
    bool started;
    std::uint8_t axisEnabled, motorEnabled, pwmControl;
    bool warned;
  } cases[] = {
      {"StepDirSpindle", true, 1, 1, 0, true},     {"BeforeStartUp", false, 1, 1, 0, false},
      {"SpindleAxisOff", true, 0, 1, 0, false},    {"NoSpindleMotor", true, 1, 0, 0, false},
      {"PwmSpindle", true, 1, 1, 1, false},
  };
  for (const auto& c : cases) {
    host::StartUp().PostInitDone = c.started;
    EngineBlock::AxisEnabled.Set(6, c.axisEnabled);
    PlannerBlock::SpindleMotorEnabled.Set(c.motorEnabled);
    PlannerBlock::SpindlePwmControl.Set(c.pwmControl);
    // Counts only the boxes this notify shows; the final check confirms that all five rows
    // together produced exactly one warning.
    const std::size_t before = boxes.Shown().size();
    HandleNotify(host_event::kTuningChanged);
    EXPECT_EQ(boxes.Shown().size() - before, c.warned ? 1u : 0u) << c.name;
  }
  EXPECT_THAT(boxes.Texts(),
              ElementsAre("Warning: Mach3 needs to be restarted if spindle axis motor tunings are changed."));
}

TEST_F(PluginTest, FeedholdNeedsSomethingRunningAndNoSynchronisedMotion) {
  StartPlugin();
  const struct {
    const char* name;
    std::int32_t synced;
    std::int32_t runState;
    std::uint8_t controllerMode;
    const char* status;  // nullptr: the hold is taken
  } cases[] = {
      {"ProgramRuns", 0, 1, cycle::kModeIdle, nullptr},
      {"ControllerExecutes", 0, 0, cycle::kModeSegment, nullptr},
      {"NothingRuns", 0, 0, cycle::kModeHold, "Nothing to feedhold."},
      {"SynchronisedMotion", 1, 1, cycle::kModeSegment, "Feedhold not allowed during synced motion!"},
  };
  for (const auto& c : cases) {
    // kResume first clears any hold left by the previous row, so LED 804 is on, 805 is off and no
    // request is pending.
    HandleNotify(host_event::kResume);
    EXPECT_TRUE(host.Led(804));
    EXPECT_FALSE(host.Led(805));
    EXPECT_EQ(PlannerBlock::FeedholdRequest.Get(), 0);
    // Clear the status line so a taken hold can be seen to write nothing.
    host::AssignStatusText("");
    cycle::Motion().SyncedMotionState = c.synced;
    EngineBlock::RunState.Set(c.runState);
    cycle::Cycle().ControllerMode = c.controllerMode;
    HandleNotify(host_event::kFeedhold);
    // A hold needs a running program or a controller executing segments, and no synced motion.
    // When it is taken it sets the request and active flags and swaps LEDs 804 and 805.
    const bool held = c.status == nullptr;
    EXPECT_EQ(host.StatusLine(), held ? "" : c.status) << c.name;
    EXPECT_EQ(PlannerBlock::FeedholdRequest.Get(), held ? 1 : 0) << c.name;
    EXPECT_EQ(PlannerBlock::FeedholdActive.Get(), held ? 1 : 0) << c.name;
    EXPECT_EQ(host.Led(804), !held) << c.name;
    EXPECT_EQ(host.Led(805), held) << c.name;
  }
}

TEST_F(PluginTest, TheOtherEventsAndTheMenuIds) {
  StartPlugin();
  // A forced EStop records cause 8.
  HandleNotify(host_event::kForceEStop);
  EXPECT_EQ(EngineBlock::EStop.Get(), 1);
  EXPECT_EQ(EngineBlock::EStopCause.Get(), 8);
  HandleNotify(host_event::kSyncedMotionAhead);
  EXPECT_EQ(cycle::Motion().SyncedMotionState, 1);
  // An unknown id opens no dialog, while the id held in StartUp().MenuBase opens the configuration
  // dialog.
  std::vector<std::string> dialogs = testing::CancelledWindows([] { HandleNotify(12345); });
  EXPECT_THAT(dialogs, IsEmpty());
  dialogs = testing::CancelledWindows([] { HandleNotify(host::StartUp().MenuBase); });
  EXPECT_THAT(dialogs, ElementsAre("VELTRA configuration"));
}

TEST_F(PluginTest, ADwellCountsTicksAndNeverNone) {
  // Ticks fit 40 per second: 1 s gives 40, 2.5 s gives 100 and 1000 ms gives 40. Smaller times
  // such as 0.01 s (0.4) and 30 ms (1.2) give 1, and so do 0 and negative times, never 0.
  const struct {
    double time;
    std::uint8_t inMilliseconds;
    std::int32_t ticks;
  } cases[] = {
      {0.01, 0, 1}, {1.0, 0, 40}, {1000.0, 1, 40}, {2.5, 0, 100}, {0.0, 0, 1}, {-3.0, 0, 1}, {30.0, 1, 1},
  };
  for (const auto& c : cases) {
    // Clear DwellBusy so each row shows that DoDwell sets it.
    EngineBlock::DwellBusy.Set(0);
    PlannerBlock::DwellInMilliseconds.Set(c.inMilliseconds);
    DoDwell(c.time);
    EXPECT_EQ(cycle::Motion().DwellTicks, c.ticks) << c.time << (c.inMilliseconds ? " ms" : " s");
    EXPECT_EQ(EngineBlock::DwellBusy.Get(), 1);
  }
}

}  // namespace
}  // namespace veltra::ops
