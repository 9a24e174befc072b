// The substitute controller's plasma torch and operator panel, report by
// report on a clock of the test's own.
#include "torch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "cycle/cycle_commands.h"
#include "cycle/special_input_commands.h"
#include "link/command_table.h"
#include "machine.h"
#include "payload_bytes.h"
#include "panel.h"

namespace veltra::emu {
namespace {

using namespace std::chrono_literals;
using Clock = PlasmaTorch::Clock;
using Bytes = std::vector<std::uint8_t>;
namespace flag = cycle::status_flag;

// Only these bits are compared, so other status flags in the record cannot affect the torch
// checks.
constexpr std::uint16_t kTorchFlags =
    flag::kThcRunning | flag::kArcOk | flag::kThcUp | flag::kThcDown | flag::kSampleTorchVoltage;
constexpr double kStepsPerUnit = 100.0;
const Clock::time_point kStart = Clock::time_point{} + 1000s;

// The spindle command starts or stops the torch through the first byte of a ten-byte payload: 1
// starts it, 0 stops it.
ReceivedCommand Spindle(bool start) {
  Bytes payload(10, 0);
  payload[0] = start ? 1 : 0;
  return {link::CMD_SPINDLE, payload};
}

// Up/down regulation to 100 V within 5 V on input 2, 250 V at full scale,
// 1000 steps per second, a pierce delay of 300 ms, Z limited to -10..+10
// units.
cycle::ThcParameters UpDown() {
  // Voltages are in tenths of a volt (1000 is 100 V, 50 is 5 V). Z limits are in steps (1000 is 10
  // units at kStepsPerUnit). AnalogInput 1 is the zero-based index behind AnalogInputs[1].
  cycle::ThcParameters p;
  p.Type = 1;
  p.AnalogInput = 1;
  p.Nominal = 1000;
  p.Hysteresis = 50;
  p.FullScale = 250;
  p.Speed = 1000;
  p.PierceDelay = 300;
  p.ZMin = -1000;
  p.ZMax = 1000;
  return p;
}

class Torch : public ::testing::Test {
 protected:
  void Configure(const cycle::ThcParameters& parameters) {
    // Settings reach the torch through Execute, the same command path the machine uses.
    torch.Execute({link::CMD_SET_THC, BytesOf(wire::Encode(parameters))});
  }
  void Keys(std::uint32_t overrides) {
    torch.Execute({link::CMD_SET_INPUT_OVERRIDES, BytesOf(wire::Encode(cycle::InputOverrides{overrides}))});
  }
  // The report at that time after the start, with Z at the given steps.
  cycle::StatusRecord At(Clock::duration since, std::int32_t z = 0, bool plasma = true) {
    // status persists between calls. Any field the torch does not write keeps whatever the test or
    // an earlier report left there.
    status.StepPositions[2] = z;
    torch.Report(kStart + since, plasma, kStepsPerUnit, status);
    return status;
  }
  // There are 250 V across 65536 counts, so 80 V is about 20971.5 counts; the test tolerances
  // absorb the rounding to a whole count.
  static double RawVolts(const cycle::StatusRecord& s) { return s.AnalogInputs[1] * 250.0 / 65536.0; }

  PlasmaTorch torch;
  cycle::StatusRecord status;
};

TEST_F(Torch, TheArcFormsAfterIgnitionAndArcOkFollowsThePierce) {
  Configure(UpDown());
  torch.Execute(Spindle(true));
  cycle::StatusRecord s = At(0ms);
  EXPECT_EQ(s.Flags & kTorchFlags, 0);
  EXPECT_EQ(s.AnalogInputs[1], 0);

  // On the plate: 80 V; no regulation before the pierce is through.
  s = At(100ms);
  // The readings in these tests fit 80 V at Z 0 plus 20 V per unit of height: 95 V at 0.75 units,
  // 90 V at 0.5, 180 V at 5 and 280 V at 10.
  EXPECT_TRUE(torch.State().arcOn);
  EXPECT_EQ(s.Flags & kTorchFlags, 0);
  EXPECT_NEAR(RawVolts(s), 80.0, 0.01);
  EXPECT_EQ(s.ThcOffset, 0);

  // From the pierce on, the regulator lifts the torch until the voltage is
  // within the hysteresis: 95 V at 0.75 units.
  s = At(300ms);
  EXPECT_EQ(s.Flags & kTorchFlags, flag::kArcOk | flag::kThcRunning | flag::kThcUp);
  // 75 steps is 0.75 units at 100 steps per unit, which gives 80 + 15 = 95 V, inside 100 ± 5 V.
  EXPECT_EQ(s.ThcOffset, 75);
  EXPECT_NEAR(RawVolts(s), 95.0, 0.01);
  s = At(400ms);
  EXPECT_EQ(s.Flags & kTorchFlags, flag::kArcOk | flag::kThcRunning) << "within the hysteresis it holds";
  EXPECT_EQ(s.ThcOffset, 75);

  // Stopped: one report shows no arc and no correction, later ones leave the
  // status alone.
  torch.Execute(Spindle(false));
  s = At(500ms);
  EXPECT_EQ(s.Flags & kTorchFlags, 0);
  EXPECT_EQ(s.AnalogInputs[1], 0);
  EXPECT_EQ(s.ThcOffset, 0);
  // These values are written after the stopping report, to show that later reports no longer touch
  // them.
  status.AnalogInputs[1] = 1234;
  status.Flags = flag::kArcOk;
  s = At(600ms);
  EXPECT_EQ(s.AnalogInputs[1], 1234);
  EXPECT_EQ(s.Flags, flag::kArcOk);
}

TEST_F(Torch, TooHighATorchGoesDownAsFarAsTheLimit) {
  cycle::ThcParameters p = UpDown();
  p.ZMin = 500;  // absolute: the torch may not go below 5 units
  p.PierceDelay = 0;
  Configure(p);
  torch.Execute(Spindle(true));
  // The first report at 0 ms starts the arc at 10 units. The second report, 2 s later, could move
  // the torch 2000 steps at this speed, so it is the absolute ZMin of 500 steps that stops the
  // offset at -500.
  At(0ms, 1000);  // 10 units up: 280 V
  const cycle::StatusRecord s = At(2s, 1000);
  EXPECT_EQ(s.Flags & kTorchFlags, flag::kArcOk | flag::kThcRunning | flag::kThcDown);
  EXPECT_EQ(s.ThcOffset, -500);
  // At 5 units the torch reads 180 V, still above the target, so kThcDown stays set at the limit.
  EXPECT_NEAR(RawVolts(s), 180.0, 0.01);
}

TEST_F(Torch, TheProportionalRegulatorSettlesOnTheTarget) {
  cycle::ThcParameters p = UpDown();
  p.Type = 2;
  p.PierceDelay = 0;
  // An override of 1100 raises the nominal 100 V to 110 V. That target is met 1.5 units up, at 150
  // steps: 80 + 30 = 110 V.
  p.VoltageOverride = 1100;  // 110 %: 110 V
  Configure(p);
  torch.Execute(Spindle(true));
  At(0ms);
  const cycle::StatusRecord s = At(2s);
  EXPECT_NEAR(torch.State().volts, 110.0, 0.1);
  EXPECT_NEAR(s.ThcOffset, 150, 1);
}

TEST_F(Torch, TheSampledVoltageModeSamplesOnceAndHoldsIt) {
  cycle::ThcParameters p = UpDown();
  p.Type = 1 | cycle::kThcTypeSampleVoltage;
  p.PierceDelay = 100;
  Configure(p);
  torch.Execute(Spindle(true));
  At(0ms, 50);  // 0.5 units: 90 V
  EXPECT_EQ(At(250ms, 50).Flags & flag::kSampleTorchVoltage, 0);
  // The sampling flag is clear at 250 ms, set at 300 ms and clear again by 600 ms. The voltage
  // held is the 90 V read at 0.5 units.
  EXPECT_EQ(At(300ms, 50).Flags & flag::kSampleTorchVoltage, flag::kSampleTorchVoltage);
  EXPECT_DOUBLE_EQ(torch.State().sampledVolts, 90.0);
  const cycle::StatusRecord s = At(600ms, 50);
  EXPECT_EQ(s.Flags & flag::kSampleTorchVoltage, 0);
  EXPECT_EQ(s.ThcOffset, 0) << "the sampled voltage is the target";
}

TEST_F(Torch, TheManualKeysMoveTheTorchWithoutTheRegulator) {
  cycle::ThcParameters p = UpDown();
  p.Type = 0;
  p.PierceDelay = 0;
  Configure(p);
  torch.Execute(Spindle(true));
  At(0ms);
  Keys(cycle::input_override::kManualThc | cycle::input_override::kThcUp);
  // With Type 0 the regulator is off. Holding up for 100 ms at 1000 steps per second moves the
  // torch 100 steps, and holding down for 50 ms takes 50 of them back.
  EXPECT_EQ(At(100ms).ThcOffset, 100);
  Keys(cycle::input_override::kManualThc | cycle::input_override::kThcDown);
  const cycle::StatusRecord s = At(150ms);
  EXPECT_EQ(s.ThcOffset, 50);
  EXPECT_EQ(s.Flags & kTorchFlags, flag::kArcOk | flag::kThcDown) << "external THC: no regulator running";
  Keys(cycle::input_override::kManualThc);
  // Releasing both keys while manual control stays on holds the offset where it is.
  EXPECT_EQ(At(200ms).ThcOffset, 50);
}

TEST_F(Torch, OutsidePlasmaModeTheSpindleIsNoTorch) {
  Configure(UpDown());
  torch.Execute(Spindle(true));
  status.AnalogInputs[1] = 777;
  status.Flags = flag::kThcUp;
  // With plasma mode false the torch writes nothing, so the analog value and flags placed by the
  // test come back unchanged.
  const cycle::StatusRecord s = At(1s, 0, false);
  EXPECT_EQ(s.AnalogInputs[1], 777);
  EXPECT_EQ(s.Flags, flag::kThcUp);
  EXPECT_FALSE(torch.State().arcOn);
}

TEST(TorchInTheMachine, PlasmaModeAndZScaleComeFromTheHostAndAnEStopPutsTheTorchOut) {
  cycle::StatusRecord initial;
  SimulatedMachine machine(initial, kStart);
  config::ConfigRecord record;
  // Axis 2 gets 100 steps per unit here. This gives the machine the same Z scale that the
  // PlasmaTorch tests pass in directly.
  record.Set(config::AxisConfig::StepsPerUnit, 2, 100);
  Bytes configuration(config::kConfigRecordSize);
  std::memcpy(configuration.data(), record.Bytes().data(), configuration.size());
  machine.Execute({link::CMD_CONFIGURE, configuration});
  // The control flag in byte 4 of CMD_SET_OUTPUTS is what puts the machine into plasma mode.
  machine.Execute({link::CMD_SET_OUTPUTS, {0, 0, 0, 0, cycle::control_flag::kPlasmaMode, 0}});
  cycle::ThcParameters p = UpDown();
  p.PierceDelay = 0;
  machine.Execute({link::CMD_SET_THC, BytesOf(wire::Encode(p))});
  machine.Execute(Spindle(true));
  machine.Report(kStart);
  cycle::StatusRecord s = machine.Report(kStart + 300ms);
  EXPECT_EQ(s.Flags & kTorchFlags, flag::kArcOk | flag::kThcRunning | flag::kThcUp);
  EXPECT_EQ(s.ThcOffset, 75) << "at 100 steps per unit";

  // An emergency stop clears the torch flags in the next report and leaves the torch unfired.
  machine.EnterEStop(kFaultEStop);
  s = machine.Report(kStart + 400ms);
  EXPECT_EQ(s.Flags & kTorchFlags, 0);
  EXPECT_FALSE(machine.Torch().State().fired);
}

// --- The panel ---

TEST(Panel, KeepsTheLastConfigurationOfEachKind) {
  // Before any command, no MPG configuration is present. A keepalive sent after the other commands
  // must leave every stored setting in place.
  PanelInputs panel;
  EXPECT_FALSE(panel.Settings().mpg.has_value());
  cycle::MpgConfig mpg;
  mpg.Axis = {1, 2, 6};
  mpg.Step = {40, -1, 7};
  mpg.FeedLimit = 3;
  mpg.Mode = 1;
  cycle::JoystickConfig joystick;
  joystick.EnabledAxes = 5;
  joystick.Speed = {1, -2, 3};
  panel.Execute({link::CMD_SET_MPG, BytesOf(wire::Encode(mpg))});
  panel.Execute({link::CMD_SET_PWM_DUTY, BytesOf(wire::Encode(cycle::PwmDuties{100, 65535}))});
  panel.Execute({link::CMD_SET_JOYSTICK, BytesOf(wire::Encode(joystick))});
  panel.Execute({link::CMD_SET_INPUT_OVERRIDES, BytesOf(wire::Encode(cycle::InputOverrides{0x80000003u}))});
  panel.Execute({link::CMD_KEEPALIVE, {}});
  EXPECT_EQ(panel.Settings().mpg, mpg);
  EXPECT_EQ(panel.Settings().pwmDuties, (cycle::PwmDuties{100, 65535}));
  EXPECT_EQ(panel.Settings().joystick, joystick);
  EXPECT_EQ(panel.Settings().inputOverrides, 0x80000003u);
}

TEST(Panel, CountersTurnAtTheirRatesKeepingWhatIsLeftOfACount) {
  PanelInputs panel;
  // Rates are counts per second, and the fraction left over is carried forward. At 10/s, 125 ms
  // gives 1.25, reported as 1; by 375 ms the total is 3.75, reported as 3. At -3/s the totals are
  // -0.375, reported as 0, then -1.125, reported as -1.
  panel.SetCounterRates({10, -3, 0, 0, 0, 0, 1000});
  cycle::StatusRecord s;
  s.EncoderCounts[6] = 2147483500;
  // This first report only sets the starting time; the counts move from the next report on.
  panel.Report(kStart, s);
  panel.Report(kStart + 125ms, s);
  EXPECT_EQ(s.EncoderCounts[0], 1);
  EXPECT_EQ(s.EncoderCounts[1], 0);
  EXPECT_EQ(s.EncoderCounts[6], 2147483625);
  panel.Report(kStart + 375ms, s);
  EXPECT_EQ(s.EncoderCounts[0], 3);
  EXPECT_EQ(s.EncoderCounts[1], -1);
  // 2147483625 plus 250 is 2147483875, which wraps through 32 bits to -2147483421.
  EXPECT_EQ(s.EncoderCounts[6], -2147483421) << "a counter wraps";
}

TEST(Payloads, SizesAndPlacesOfThePanelsCommands) {
  cycle::MpgConfig mpg;
  // Distinct byte values are used, so a field that is misplaced or has its bytes in the wrong
  // order reads back wrong.
  mpg.Step = {0, 0, 0x01020304};
  mpg.Mode = 0xABCD;
  const wire::Bytes<cycle::MpgConfig> bytes = wire::Encode(mpg);
  // MpgConfig encodes to 21 bytes, with the last Step at offset 11 and Mode at offset 19.
  // JoystickConfig encodes to 34 bytes.
  EXPECT_EQ(bytes.size(), 21u);
  EXPECT_EQ(wire::Get<std::int32_t>(bytes, 11), 0x01020304);
  EXPECT_EQ(wire::Get<std::uint16_t>(bytes, 19), 0xABCD);
  cycle::JoystickConfig joystick;
  joystick.FullWidth = {0, 0, 4500};
  joystick.Speed = {0, 0, -5000};
  const wire::Bytes<cycle::JoystickConfig> stick = wire::Encode(joystick);
  EXPECT_EQ(stick.size(), 34u);
  EXPECT_EQ(wire::Get<std::uint16_t>(stick, 20), 4500);
  EXPECT_EQ(wire::Get<std::int32_t>(stick, 30), -5000);
  EXPECT_EQ(wire::Encode(cycle::PwmDuties{1, 2}).size(), 4u);
}

}  // namespace
}  // namespace veltra::emu
