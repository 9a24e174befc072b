// The torch height control and panel commands as the substitute controller
// receives them, and a plasma cut against its torch.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "config/config_record.h"
#include "controller_fixture.h"
#include "cycle/cycle.h"
#include "cycle/motion.h"
#include "cycle/mpg.h"
#include "cycle/special_inputs.h"
#include "cycle/thc.h"
#include "host/host_blocks.h"
#include "link/command_table.h"
#include "link/controller_socket.h"
#include "loopback.h"
#include "ops/events.h"
#include "ops/reset.h"
#include "platform/keyboard.h"
#include "plugin/update.h"
#include "settings/process_settings.h"
#include "ui/config_dialog.h"

namespace veltra::cycle {
namespace {

using ::testing::IsEmpty;
using veltra::testing::OnlinePluginTest;

// Index of the THC on signal in the EngineBlock signal arrays.
constexpr int kThcOn = 26;

ui::ThcOptionsPage& ThcOptions() { return ui::TheConfigDialog().thcOptions; }

class OnlineThc : public OnlinePluginTest {
 protected:
  // NumLock and the numpad keys are set through the platform keyboard, which outlives the test, so
  // they are released for the tests that follow.
  ~OnlineThc() override {
    platform::SetNumLock(false);
    platform::SetKeyHeld(platform::Key::Numpad9, false);
    platform::SetKeyHeld(platform::Key::Numpad3, false);
  }
  void Tick() { RunCycle(); }
  // How many of each of the codes the controller received since the last look.
  std::map<std::uint8_t, int> Counts(const std::vector<std::uint8_t>& codes) {
    std::map<std::uint8_t, int> counts;
    // Every asked code starts at 0, so a code never received still appears and two maps compare on
    // all codes; other codes are skipped.
    for (std::uint8_t code : codes) counts[code] = 0;
    for (const auto& command : Received()) {
      if (counts.contains(command.code)) ++counts[command.code];
    }
    return counts;
  }
  // Enabled and emulated, the signal reaches the controller through the input overrides with the
  // given active state.
  static void SetEmulatedInput(int signal, bool active) {
    EngineBlock::InputSignalEnabled.Set(signal, 1);
    EngineBlock::InputSignalEmulated.Set(signal, 1);
    EngineBlock::InputSignalActive.Set(signal, active ? 1 : 0);
  }
};

struct ChangeCase {
  std::uint8_t code;
  std::function<void()> change;
};

TEST_F(OnlineThc, EveryChangeDetectedCommandGoesOutOncePerChangeAndAgainAfterReset) {
  StartPlugin();
  GoOnline();
  EngineBlock::PlasmaMode.Set(1);
  ThcOptions().THCtype = 2;
  PlannerBlock::AxisStepsPerUnit.Set(2, 1000.0);
  PlannerBlock::AxisMaxVelocity.Set(2, 1.0);
  PlannerBlock::ThcRate.Set(50.0);
  // Each row changes one value behind one change-detected command; that command must go out once,
  // and the next tick must not repeat it.
  const ChangeCase changes[] = {
      {link::CMD_SET_INPUT_OVERRIDES, [] { SetEmulatedInput(2, true); }},
      {link::CMD_SET_MPG, [] { PlannerBlock::JogIncrement.Set(0.01); }},
      {link::CMD_SET_PWM_DUTY, [] { SetupBlock::UserVariable.Set(1600, 25.0); }},
      {link::CMD_SET_THC, [] { PlannerBlock::ThcRate.Set(60.0); }},
  };
  // The joystick and PID codes are counted too, to show they stay silent until asked for.
  const std::vector<std::uint8_t> codes = {link::CMD_SET_INPUT_OVERRIDES, link::CMD_SET_MPG,
                                           link::CMD_SET_PWM_DUTY,        link::CMD_SET_THC,
                                           link::CMD_SET_JOYSTICK,        link::CMD_SET_THC_PID};
  // Expected counts: 1 for each code in sent, 0 for the rest of codes.
  const auto once = [&](std::vector<std::uint8_t> sent) {
    std::map<std::uint8_t, int> expected;
    for (std::uint8_t code : codes) expected[code] = 0;
    for (std::uint8_t code : sent) expected[code] = 1;
    return expected;
  };

  // The first tick online sends the four change-detected commands, but neither the joystick nor
  // the PID constants.
  Tick();
  EXPECT_EQ(Counts(codes),
            once({link::CMD_SET_INPUT_OVERRIDES, link::CMD_SET_MPG, link::CMD_SET_PWM_DUTY, link::CMD_SET_THC}));
  Tick();
  Tick();
  EXPECT_EQ(Counts(codes), once({})) << "nothing changed";

  for (const ChangeCase& c : changes) {
    c.change();
    // Two ticks per change: the first sends, the second must not resend.
    Tick();
    Tick();
    EXPECT_EQ(Counts(codes), once({c.code})) << int(c.code);
  }

  // A Reset connects afresh: everything goes out again, with the PID
  // constants and the joystick configuration it asks for.
  ops::Reset();
  ASSERT_TRUE(link::Link().ControllerOnline);
  // Drains what the Reset itself sent, so the next count covers only the cycle.
  Received();
  Tick();
  EXPECT_EQ(Counts(codes), once(codes));
  Tick();
  EXPECT_EQ(Counts(codes), once({}));
  // What the controller holds is what the host asked for last; the Reset
  // itself turned the PWM outputs off (PWMEStop).
  const emu::PanelSettings panel = controller->Panel();
  ASSERT_TRUE(panel.pwmDuties.has_value());
  EXPECT_EQ(*panel.pwmDuties, (PwmDuties{0, 0}));
  ASSERT_TRUE(panel.inputOverrides.has_value());
  // Bit 0 is signal 2, made emulated and active by the first change.
  EXPECT_EQ(*panel.inputOverrides, 1u);
  ASSERT_TRUE(controller->Torch().parameters.has_value());
  // The speed is Z steps × max velocity × THC rate percent: 1000 × 1 × 60 / 100 = 600.
  EXPECT_EQ(controller->Torch().parameters->Speed, 600);
}

TEST_F(OnlineThc, NothingGoesOutOfflineAndNothingCountsAsSent) {
  GoOnline();
  // Marked offline after going online: the tick must send nothing and keep the joystick and PID
  // requests pending.
  link::Link().ControllerOnline = false;
  EngineBlock::PlasmaMode.Set(1);
  Special().JoystickPending = true;
  Thc().PidConstantsPending = true;
  Tick();
  EXPECT_THAT(Received(), IsEmpty());
  EXPECT_TRUE(Special().JoystickPending);
  EXPECT_TRUE(Thc().PidConstantsPending);

  link::Link().ControllerOnline = true;
  Cycle().LastStatusTick = platform::TickCount();
  Tick();
  const std::vector<std::uint8_t> codes = {link::CMD_SET_INPUT_OVERRIDES, link::CMD_SET_MPG,
                                           link::CMD_SET_PWM_DUTY,        link::CMD_SET_THC,
                                           link::CMD_SET_JOYSTICK,        link::CMD_SET_THC_PID};
  // Back online, one tick sends all six, including the two kept pending.
  for (const auto& [code, count] : Counts(codes)) EXPECT_EQ(count, 1) << int(code);
}

// --- The THC commands ---

TEST_F(OnlineThc, OutsidePlasmaModeTheParametersFollowOnlyTheTorchInput) {
  GoOnline();
  Tick();
  EXPECT_THAT(Received(link::CMD_SET_THC), IsEmpty()) << "input 0, as the controller starts";

  // A new torch input sends the parameters; a new hysteresis alone does not while plasma mode is
  // off.
  ThcOptions().THCAnsel = 2;
  Tick();
  EXPECT_EQ(Received(link::CMD_SET_THC).size(), 1u);
  ThcOptions().THChystvoltage = 7.5f;
  Tick();
  EXPECT_THAT(Received(link::CMD_SET_THC), IsEmpty());

  // Entering plasma mode sends them again, now with the hysteresis: 7.5 V goes out as 75.
  EngineBlock::PlasmaMode.Set(1);
  Tick();
  EXPECT_EQ(Received(link::CMD_SET_THC).size(), 1u);
  const ThcParameters parameters = *controller->Torch().parameters;
  EXPECT_EQ(parameters.AnalogInput, 2);
  EXPECT_EQ(parameters.Hysteresis, 75);
  EXPECT_EQ(parameters.LowPassB0, 4480);
  EXPECT_EQ(parameters.LowPassB1, 4480);
  EXPECT_EQ(parameters.LowPassA1, -23806);
}

TEST_F(OnlineThc, TheSpeedFollowsNumLockWhileTheKeysNeedManualThc) {
  GoOnline();
  EngineBlock::PlasmaMode.Set(1);
  PlannerBlock::AxisStepsPerUnit.Set(2, 1000.0);
  PlannerBlock::AxisMaxVelocity.Set(2, 2.0);
  PlannerBlock::ThcRate.Set(100.0);
  ThcOptions().ManualSpeed = 25;
  ThcOptions().ManualTHC = 0;
  SetEmulatedInput(0, true);  // LimitX+: bit 12
  platform::SetNumLock(true);
  platform::SetKeyHeld(platform::Key::Numpad9, true);
  // NumLock with numpad 9 held switches to the manual speed: 1000 × 2 × 25 / 100 = 500. Without
  // NumLock the THC rate of 100 gives 1000 × 2 × 100 / 100 = 2000.
  Tick();
  Received();
  EXPECT_EQ(controller->Torch().parameters->Speed, 500);
  EXPECT_EQ(*controller->Panel().inputOverrides, 1u << 12) << "no manual bits without manual THC";

  platform::SetNumLock(false);
  Tick();
  Received();
  EXPECT_EQ(controller->Torch().parameters->Speed, 2000);
}

// The THC on signal starts active; without the spindle rule or an input of
// its own, the consumables step of the same tick takes it from arc OK.
struct OverrideCase {
  const char* name;
  std::function<void()> set;
  std::uint32_t bits;
  std::uint8_t thcOnAfter;
};

class InputOverrides : public OnlineThc, public ::testing::WithParamInterface<OverrideCase> {};

TEST_P(InputOverrides, CarryTheEmulatedInputsTheSpindlesTorchAndTheKeys) {
  const OverrideCase& c = GetParam();
  GoOnline();
  // THC on starts active in every row; thcOnAfter is what the tick leaves it at.
  EngineBlock::InputSignalActive.Set(kThcOn, 1);
  c.set();
  Tick();
  Received();
  ASSERT_TRUE(controller->Panel().inputOverrides.has_value());
  EXPECT_EQ(*controller->Panel().inputOverrides, c.bits);
  EXPECT_EQ(EngineBlock::InputSignalActive.Get(kThcOn), c.thcOnAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, InputOverrides,
                         ::testing::Values(OverrideCase{"NoneEmulated", [] {}, 0, 0},
                                           OverrideCase{"EmulatedAndActive",
                                                        [] {
                                                          // Signals 2, 16, 44, 25 and 28 go out as bits 0, 11,
                                                          // 20, 21 and 24.
                                                          for (int signal : {2, 16, 44, 25, 28}) {
                                                            EngineBlock::InputSignalEnabled.Set(signal, 1);
                                                            EngineBlock::InputSignalEmulated.Set(signal, 1);
                                                            EngineBlock::InputSignalActive.Set(signal, 1);
                                                          }
                                                        },
                                                        (1u << 0) | (1u << 11) | (1u << 20) | (1u << 21) | (1u << 24),
                                                        0},
                                           OverrideCase{"NotEmulatedOrNotEnabledOrInactive",
                                                        [] {
                                                          // Each signal lacks one of enabled, emulated or
                                                          // active, so none is sent.
                                                          EngineBlock::InputSignalEnabled.Set(5, 1);
                                                          EngineBlock::InputSignalActive.Set(5, 1);
                                                          EngineBlock::InputSignalEmulated.Set(8, 1);
                                                          EngineBlock::InputSignalActive.Set(8, 1);
                                                          EngineBlock::InputSignalEnabled.Set(11, 1);
                                                          EngineBlock::InputSignalEmulated.Set(11, 1);
                                                        },
                                                        0, 0},
                                           OverrideCase{"TorchOnWithTheSpindle",
                                                        [] {
                                                          // With the spindle rule in plasma mode, bit 22 is
                                                          // set and THC on follows the spindle: on here, off
                                                          // in the next row.
                                                          EngineBlock::ThcOnFromSpindle.Set(1);
                                                          EngineBlock::PlasmaMode.Set(1);
                                                          PlannerBlock::SpindleOn.Set(1);
                                                        },
                                                        1u << 22, 1},
                                           OverrideCase{"TorchOffWithTheSpindle",
                                                        [] {
                                                          EngineBlock::ThcOnFromSpindle.Set(1);
                                                          EngineBlock::PlasmaMode.Set(1);
                                                        },
                                                        1u << 22, 0},
                                           OverrideCase{"NoTorchOutsidePlasmaMode",
                                                        [] {
                                                          // Outside plasma mode the spindle rule sets no bit
                                                          // and THC on is taken from arc OK.
                                                          EngineBlock::ThcOnFromSpindle.Set(1);
                                                          PlannerBlock::SpindleOn.Set(1);
                                                        },
                                                        0, 0},
                                           OverrideCase{"TheTorchsOwnInputRules",
                                                        [] {
                                                          EngineBlock::ThcOnFromSpindle.Set(1);
                                                          EngineBlock::PlasmaMode.Set(1);
                                                          // An enabled, non-emulated THC on input of its own
                                                          // clears bit 22 and keeps its value of 1.
                                                          EngineBlock::InputSignalEnabled.Set(kThcOn, 1);
                                                        },
                                                        0, 1},
                                           OverrideCase{"ManualModeTakesTheHomeInputsOut",
                                                        [] {
                                                          // Manual THC with NumLock sets bit 31 even outside
                                                          // plasma mode. Of the six emulated inputs only bit 5
                                                          // is sent; signal 2's bit 0 is among those dropped.
                                                          ui::TheConfigDialog().thcOptions.ManualTHC = 1;
                                                          platform::SetNumLock(true);
                                                          for (int signal : {2, 5, 8, 11, 14, 17}) {
                                                            EngineBlock::InputSignalEnabled.Set(signal, 1);
                                                            EngineBlock::InputSignalEmulated.Set(signal, 1);
                                                            EngineBlock::InputSignalActive.Set(signal, 1);
                                                          }
                                                        },
                                                        (1u << 31) | (1u << 5), 0},
                                           OverrideCase{"ManualUp",
                                                        [] {
                                                          ui::TheConfigDialog().thcOptions.ManualTHC = 1;
                                                          platform::SetNumLock(true);
                                                          EngineBlock::PlasmaMode.Set(1);
                                                          // Numpad 9 and 3 both held: only the up bit 23 is
                                                          // sent.
                                                          platform::SetKeyHeld(platform::Key::Numpad9, true);
                                                          platform::SetKeyHeld(platform::Key::Numpad3, true);
                                                        },
                                                        (1u << 31) | (1u << 23), 0},
                                           OverrideCase{"ManualDown",
                                                        [] {
                                                          ui::TheConfigDialog().thcOptions.ManualTHC = 1;
                                                          platform::SetNumLock(true);
                                                          EngineBlock::PlasmaMode.Set(1);
                                                          // Numpad 3 alone sets the down bit 24.
                                                          platform::SetKeyHeld(platform::Key::Numpad3, true);
                                                        },
                                                        (1u << 31) | (1u << 24), 0},
                                           OverrideCase{"NoKeysInEStop",
                                                        [] {
                                                          ui::TheConfigDialog().thcOptions.ManualTHC = 1;
                                                          platform::SetNumLock(true);
                                                          EngineBlock::PlasmaMode.Set(1);
                                                          // In E-stop the keys add nothing; bit 31 still marks
                                                          // manual mode.
                                                          EngineBlock::EStop.Set(1);
                                                          platform::SetKeyHeld(platform::Key::Numpad9, true);
                                                        },
                                                        1u << 31, 0},
                                           OverrideCase{"NoKeysWithoutNumLock",
                                                        [] {
                                                          ui::TheConfigDialog().thcOptions.ManualTHC = 1;
                                                          EngineBlock::PlasmaMode.Set(1);
                                                          // Without NumLock neither bit 31 nor the keys are
                                                          // sent.
                                                          platform::SetKeyHeld(platform::Key::Numpad9, true);
                                                        },
                                                        0, 0}),
                         [](const auto& info) { return info.param.name; });

TEST_F(OnlineThc, ThePidConstantsGoOutWhenAsked) {
  GoOnline();
  PlannerBlock::AxisStepsPerUnit.Set(2, 1000.0);
  ThcOptions().thcPidPreset = 2;
  // The PID constants go out only on request: preset 2 alone sends nothing.
  Tick();
  EXPECT_THAT(Received(link::CMD_SET_THC_PID), IsEmpty());
  Thc().PidConstantsPending = true;
  Tick();
  Tick();
  const auto sent = Received(link::CMD_SET_THC_PID);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload.size(), 16u);
  const ThcPidConstants pid = *controller->Torch().pid;
  EXPECT_FLOAT_EQ(pid.P, 0.3f);
  EXPECT_FLOAT_EQ(pid.I, 0.0001f);
  EXPECT_FLOAT_EQ(pid.D, 6.0f);
}

// --- The panel's commands ---

TEST_F(OnlineThc, AStepTooSmallIsReportedOncePerChangeAndSentAsTheSmallest) {
  GoOnline();
  // The step is increment / counts per unit × 40000. For axis 1 that is 0.00001 / 100 × 40000 =
  // 0.004, below 1, so it is sent as 1 and reported. The others give 0.00001 / 0.001 × 40000 =
  // 400.
  config::Uploaded().MpgCountsPerUnit = {100.0, 0.001, 0.001};
  PlannerBlock::JogIncrement.Set(0.00001);
  const std::uint32_t before = host.StatusSerial();
  // Two ticks but one message: the warning comes once per change of increment.
  Tick();
  Tick();
  EXPECT_EQ(host.StatusLine(), "MPG step too small, using min.");
  EXPECT_EQ(host.StatusSerial(), before + 1);
  EXPECT_EQ(Received(link::CMD_SET_MPG).size(), 1u);
  EXPECT_EQ(controller->Panel().mpg->Step, (std::array<std::int32_t, 3>{1, 400, 400}));

  // Every step too small: still one message for the change.
  PlannerBlock::JogIncrement.Set(0.00000001);
  // 0.00000001 / 0.001 × 40000 = 0.4, so all three become 1, with one more message.
  Tick();
  EXPECT_EQ(host.StatusSerial(), before + 2);
  EXPECT_EQ(Received(link::CMD_SET_MPG).size(), 1u);
  EXPECT_EQ(controller->Panel().mpg->Step, (std::array<std::int32_t, 3>{1, 1, 1}));
}

struct MpgCase {
  const char* name;
  std::function<void()> set;
  std::function<void(MpgConfig&)> expect;
};

class MpgConfiguration : public OnlineThc, public ::testing::WithParamInterface<MpgCase> {};

TEST_P(MpgConfiguration, CarriesTheAxesStepsFeedLimitAndMode) {
  const MpgCase& c = GetParam();
  GoOnline();
  PlannerBlock::JogIncrement.Set(0.01);
  config::Uploaded().MpgCountsPerUnit = {4.0, 0.0, 8.0};
  PlannerBlock::SelectedAxis.Set(1);
  PlannerBlock::Mpg2Axis.Set(2);
  PlannerBlock::Mpg3Axis.Set(3);
  c.set();
  Tick();
  Received();
  MpgConfig expected;
  expected.Axis = {1, 2, 3};
  expected.Step = {100, 400, 50};  // 0.01 / counts per unit x 40000, a scale of 0 taken as 1
  c.expect(expected);
  ASSERT_TRUE(controller->Panel().mpg.has_value());
  EXPECT_EQ(*controller->Panel().mpg, expected);
}

// Sets the conditions for MPG mode 1: a hardware MPG is active and the host jogs in mode 2. The
// later rows each take one away, or add shuttle mode, and expect the default mode.
const auto kHardwareMpgJog = [] {
  config::Uploaded().HwMpgActive = true;
  PlannerBlock::JogMode.Set(2);
};

INSTANTIATE_TEST_SUITE_P(Cases, MpgConfiguration,
                         ::testing::Values(MpgCase{"Plain", [] {}, [](MpgConfig&) {}},
                                           MpgCase{"AxesAboveTheSpindleAreTheSpindle",
                                                   [] {
                                                     PlannerBlock::SelectedAxis.Set(9);
                                                     PlannerBlock::Mpg2Axis.Set(-1);
                                                     PlannerBlock::Mpg3Axis.Set(0x105);
                                                   },
                                                   [](MpgConfig& m) {
                                                     m.Axis = {6, 6, 5};
                                                   }},
                                           MpgCase{"FeedLimit",
                                                   [] {
                                                     // With MPGfeedlimit set, a feed rate of 619 goes out
                                                     // as a limit of 10; without it the limit keeps its
                                                     // default.
                                                     ui::TheConfigDialog().general.MPGfeedlimit = 1;
                                                     PlannerBlock::MpgFeedRate.Set(619.0);
                                                   },
                                                   [](MpgConfig& m) { m.FeedLimit = 10; }},
                                           MpgCase{"NoFeedLimitWithoutTheSetting",
                                                   [] { PlannerBlock::MpgFeedRate.Set(619.0); }, [](MpgConfig&) {}},
                                           MpgCase{"HardwareMpgJog", kHardwareMpgJog, [](MpgConfig& m) { m.Mode = 1; }},
                                           MpgCase{"HardwareMpgInShuttleMode",
                                                   [] {
                                                     kHardwareMpgJog();
                                                     cycle::Special().ShuttleMode = 1;
                                                   },
                                                   [](MpgConfig&) {}},
                                           MpgCase{"NotInMpgJogMode",
                                                   [] {
                                                     kHardwareMpgJog();
                                                     PlannerBlock::JogMode.Set(0);
                                                   },
                                                   [](MpgConfig&) {}},
                                           MpgCase{"NoHardwareMpg",
                                                   [] {
                                                     kHardwareMpgJog();
                                                     config::Uploaded().HwMpgActive = false;
                                                   },
                                                   [](MpgConfig&) {}}),
                         [](const auto& info) { return info.param.name; });

TEST_F(OnlineThc, TheJoystickGoesOutOncePerConnectionWithItsSpeedsInSteps) {
  GoOnline();
  settings::JoystickSettings& joystick = settings::Process().joystick;
  // JoyEna is the master switch. Axes 0 and 1 are enabled and axis 2 is not, giving EnabledAxes
  // 0x3.
  joystick.JoyEna = 1;
  joystick.axes[0].Ena = 1;
  joystick.axes[1] = {'Y', 1, 3, 2400, 150, 4000, 50, 1};
  joystick.axes[2].Ena = 0;
  for (int j = 0; j < 3; ++j) {
    PlannerBlock::AxisMaxVelocity.Set(j, 10.0);
    PlannerBlock::AxisStepsPerUnit.Set(j, 1000.0);
  }
  // Nothing goes out until JoystickPending is set.
  Tick();
  EXPECT_THAT(Received(link::CMD_SET_JOYSTICK), IsEmpty());

  Special().JoystickPending = true;
  Tick();
  Tick();
  const auto sent = Received(link::CMD_SET_JOYSTICK);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload.size(), 34u);
  // Axes at their defaults send input 0, neutral 2500, dead zone 100 and full width 4500. Axis 1
  // carries its own 3, 2400, 150 and 4000. Full speed is 10 × 1000 = 10000 steps, and axis 1's
  // settings make it -5000.
  JoystickConfig expected;
  expected.EnabledAxes = 0x3;
  expected.AnalogInput = {0, 3, 0};
  expected.Neutral = {2500, 2400, 2500};
  expected.DeadZone = {100, 150, 100};
  expected.FullWidth = {4500, 4000, 4500};
  expected.Speed = {10000, -5000, 10000};
  EXPECT_EQ(*controller->Panel().joystick, expected);

  // With JoyEna cleared, a new request sends no enabled axes.
  joystick.JoyEna = 0;
  Special().JoystickPending = true;
  Tick();
  Received();
  EXPECT_EQ(controller->Panel().joystick->EnabledAxes, 0) << "the master switch";
}

TEST_F(OnlineThc, TheExtendedPwmDutiesGoOutAtOnceAndWithinTheirRange) {
  GoOnline();
  Tick();
  ASSERT_EQ(Received(link::CMD_SET_PWM_DUTY).size(), 1u) << "the first tick online sends them, zero or not";
  EXPECT_EQ(*controller->Panel().pwmDuties, (PwmDuties{0, 0}));

  const struct {
    double percent1, percent2;
    PwmDuties duties;
  } cases[] = {{50.0, 150.0, {32767, 65535}}, {-5.0, 100.0, {0, 65535}}, {0.1, 99.99, {65, 65528}}};
  for (const auto& c : cases) {
    SetupBlock::UserVariable.Set(1600, c.percent1);
    SetupBlock::UserVariable.Set(1601, c.percent2);
    Tick();
    Received();
    EXPECT_EQ(*controller->Panel().pwmDuties, c.duties) << c.percent1 << ", " << c.percent2;
  }
}

TEST_F(OnlineThc, ACounterTurnedAtTheControllerDrivesItsFunction) {
  StartPlugin();
  GoOnline();
  // Special function 8 is a feed override driven by counter 4, whose scale is 4.
  config::Uploaded().SpecialFunctions[8] = {special_function::kFeedOverride, 0, 0, 0, 0, "Mpg1"};
  config::Uploaded().EncoderWired[4] = true;
  PlannerBlock::EncoderScale.Set(4, 4.0);
  host.SetDroValue(821, 100.0);
  controller->TurnCounter(4, 1000);
  // EncoderRebase makes the first frame take the counter's 1000 as its base, so the DRO stays at
  // 100.
  Special().EncoderRebase = true;
  SendFrame();
  Tick();
  EXPECT_EQ(host.Dro(821), 100.0);
  // Ten more counts at a scale of 4 move the value by 10 / 4 = 2.5.
  controller->TurnCounter(4, 10);
  SendFrame();
  Tick();
  EXPECT_EQ(host.Dro(821), 102.5);
}

// --- A plasma cut against the controller's torch ---

TEST_F(OnlineThc, ACutFiresTheTorchReleasesTheMotionOnTheArcAndCountsTheConsumables) {
  StartPlugin();
  ui::ThcOptionsPage& thc = ThcOptions();
  thc.THCtype = 1;
  thc.THCarcDetect = 1;
  thc.THCDwell = 1;
  settings::Process().THCnomvoltage = 120.0;
  host.SetDroValue(1501, 120.0);
  host.SetDroValue(1502, 100.0);
  host.SetDroValue(177, 0.1);  // pierce delay, s
  EngineBlock::PlasmaMode.Set(1);
  PlannerBlock::AxisStepsPerUnit.Set(2, 1000.0);
  PlannerBlock::AxisMaxVelocity.Set(2, 2.0);
  PlannerBlock::ThcRate.Set(100.0);
  PlannerBlock::ThcZMin.Set(-5.0);
  PlannerBlock::ThcZMax.Set(5.0);
  // The controller is started and reset into an online connection. The host's update loop then
  // runs until the THC parameters have reached the controller.
  ASSERT_NO_FATAL_FAILURE(StartController());
  ops::Reset();
  ASSERT_TRUE(link::Link().ControllerOnline);
  host.StartUpdates();
  ASSERT_TRUE(host.RunUntil([&] { return controller->Torch().parameters.has_value(); }, 2000));

  // The spindle start fires the torch, and the host's dwell is held busy while the plugin waits
  // for arc OK.
  ops::HandleNotify(ops::host_event::kSpindleStart);
  EXPECT_TRUE(Motion().ArcWait);
  EXPECT_EQ(EngineBlock::DwellBusy.Get(), 1);
  ASSERT_TRUE(host.RunUntil([] { return !Motion().ArcWait; }, 3000)) << "the arc never came";
  EXPECT_TRUE(controller->Torch().arcOk);
  // Arc OK clears ArcWait and the dwell, turns THC on and counts one ignition.
  EXPECT_EQ(EngineBlock::DwellBusy.Get(), 0);
  EXPECT_EQ(EngineBlock::InputSignalActive.Get(kThcOn), 1);
  EXPECT_EQ(settings::Process().consumables.THCIgnitionCnt, 1);

  // The torch starts on the plate at 80 V; the regulator lifts it towards
  // 120 V, and the host shows the voltage and the correction.
  ASSERT_TRUE(host.RunUntil([&] { return host.Dro(1500) > 110.0; }, 3000)) << host.Dro(1500);
  // ThcZOffset is in Z steps; ThcZMax of 5 at 1000 steps per unit bounds it at 5000.
  EXPECT_GT(EngineBlock::ThcZOffset.Get(), 1000);
  EXPECT_LE(EngineBlock::ThcZOffset.Get(), 5000);

  // Stopping the spindle turns THC on off. The cut time then stops growing, and no new ignition is
  // counted.
  ops::HandleNotify(ops::host_event::kSpindleStop);
  ASSERT_TRUE(host.RunUntil([] { return EngineBlock::InputSignalActive.Get(kThcOn) == 0; }, 2000));
  host.RunFor(100);
  const std::int32_t cutTime = settings::Process().consumables.THCCutTime;
  EXPECT_GT(cutTime, 500);
  host.RunFor(200);
  EXPECT_EQ(settings::Process().consumables.THCCutTime, cutTime) << "the torch is out";
  EXPECT_EQ(settings::Process().consumables.THCIgnitionCnt, 1);
  EXPECT_FALSE(controller->Torch().fired);
  host.StopUpdates();
}

}  // namespace
}  // namespace veltra::cycle
