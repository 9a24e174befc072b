/*
 * Tests for BuildConfigRecord, which reads the host's PlannerBlock and EngineBlock values, the
 * config dialog's pages and the process preferences, and packs them into the 533-byte record sent
 * to the controller. Each upload test sets those sources, calls BuildConfigRecord, then reads the
 * result back through Record().Get, raw wire bytes, Uploaded() and the message boxes the fixture
 * records. Several tests also check what the build writes back into its sources: lowered
 * velocities, clamped frequencies and corrected settings. The two layout tests check
 * kConfigRecordLayout alone, with no fixture and no build.
 */
#include "config/config_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/host_blocks.h"
#include "link/wire.h"
#include "plugin_fixture.h"
#include "settings/process_settings.h"
#include "ui/config_dialog.h"

namespace veltra::config {
namespace {

using testing::PluginTest;

// Fixture for the tests that build the record; boxes, inherited from PluginTest, holds the message
// boxes the build showed.
class ConfigUpload : public PluginTest {};

// The three warning texts are compared whole, so any change to the messages the build shows must
// be made here too.
const std::string kAxesLowered =
    "WARNING: maximum velocity for one or more axes was lowered to be inside limit for specified maximum step "
    "frequency.\nPlease use Motor Tuning dialog to review this settings.";
const std::string kSpindleTooFast =
    "WARNING: maximum velocity for Spindle Step&Dir axis is set too high for specified maximum step "
    "frequency.\nPlease correct this using Motor Tuning dialog and then restart Mach3.";
const std::string kNoStepDirSpindleInPlasma = "You can not use STEP/DIR spindle motor control in THC plasma mode!";

// The host's limit for MaxFreq 100 kHz: trunc(100000 x 20 / 19).
constexpr double kPulseRate100kHz = 105263.0;

// One motion axis as SetAxis writes it: the defaults give 1000 steps per unit at 10 units, 10000
// steps a second, under the 100 kHz limit, so only tests that change them trigger lowering.
struct Axis {
  double stepsPerUnit = 1000.0;
  double velocity = 10.0;
  double pulseRate = kPulseRate100kHz;
  bool enabled = true;
};

// Writes the axis's steps, velocity and pulse limit into the planner block and its enable flag
// into the engine block, the sources BuildConfigRecord reads for axis a.
void SetAxis(int a, const Axis& axis) {
  PlannerBlock::AxisStepsPerUnit.Set(a, axis.stepsPerUnit);
  PlannerBlock::AxisMaxVelocity.Set(a, axis.velocity);
  PlannerBlock::MaxPulseRate.Set(a, axis.pulseRate);
  EngineBlock::AxisEnabled.Set(a, axis.enabled ? 1 : 0);
}

// The record BuildConfigRecord fills, read back by every upload test.
const ConfigRecord& Record() { return TheConfigRecord(); }

// The fields must cover every byte of the record exactly once: an offset
// typed wrongly leaves a gap and an overlap.
TEST(ConfigRecordLayout, FieldsTileThe533Bytes) {
  EXPECT_EQ(TheConfigRecord().Bytes().size(), 533u);
  // Counts how many fields claim each byte; a field repeated count times steps by stride, as the
  // per-axis fields with count 7 do, one entry per axis.
  std::vector<int> uses(kConfigRecordSize, 0);
  for (const RecordFieldDescriptor& field : kConfigRecordLayout) {
    for (std::size_t i = 0; i < field.count; ++i) {
      for (std::size_t b = 0; b < field.size; ++b) {
        const std::size_t at = field.offset + field.stride * i + b;
        // ASSERT stops at the first field running past the record, before the index could leave
        // uses.
        ASSERT_LT(at, kConfigRecordSize) << field.name;
        ++uses[at];
      }
    }
  }
  for (std::size_t at = 0; at < kConfigRecordSize; ++at) EXPECT_EQ(uses[at], 1) << "byte " << at;
}

TEST(ConfigRecordLayout, FieldsSitAtTheControllersOffsets) {
  struct Expected {
    std::string_view name;
    std::size_t offset;
    std::size_t size;
    std::size_t count;
  };
  // Only a sample of fields is pinned here, by name; the tiling test covers the rest. Per-axis
  // fields repeat every 42 bytes: SlaveOf for axis 3 sits at 24 + 42 x 3, and the seven axis
  // blocks fill bytes 0 to 293, so SpindleOption starts at 294.
  constexpr Expected kExpected[] = {
      {"StepsPerUnit", 0, 4, 7},       {"SlaveOf", 24, 1, 7},          {"PercentRate", 25, 4, 7},
      {"AxisFlags", 33, 1, 7},         {"ParamRaw", 38, 4, 7},         {"SpindleOption", 294, 1, 1},
      {"SpindleMotorMode", 295, 1, 1}, {"PwmFrequency", 296, 4, 1},    {"SpindlePwm", 300, 4, 1},
      {"LaserSyncOutput", 308, 1, 1},  {"ModeFlags", 309, 1, 1},       {"Divider", 310, 2, 1},
      {"IndexPulses", 313, 2, 1},      {"ShuttleSource", 315, 1, 1},   {"StepWidth", 316, 1, 7},
      {"SpindleEncoder", 333, 1, 1},   {"InputPin", 334, 1, 48},       {"OutputPin", 382, 1, 32},
      {"InputEnable", 414, 4, 1},      {"OutputInvert", 426, 4, 1},    {"Debounce", 430, 2, 32},
      {"GearRatio", 497, 8, 1},        {"GearOffsetSteps", 505, 8, 1}, {"ExtPwmFrequency", 514, 4, 1},
      {"EncoderFilter", 518, 1, 7},    {"ShuttleZeroMv", 525, 2, 1},   {"ShuttleUpperMv", 527, 2, 1},
      {"BackOffDistance", 529, 4, 1},
  };
  for (const Expected& expected : kExpected) {
    const auto* field = std::find_if(std::begin(kConfigRecordLayout), std::end(kConfigRecordLayout),
                                     [&](const auto& f) { return f.name == expected.name; });
    // A listed name missing from the layout fails at once, naming the field.
    ASSERT_NE(field, std::end(kConfigRecordLayout)) << expected.name;
    EXPECT_EQ(field->offset, expected.offset) << expected.name;
    EXPECT_EQ(field->size, expected.size) << expected.name;
    EXPECT_EQ(field->count, expected.count) << expected.name;
  }
}

// What goes on the wire, read back at raw offsets.
TEST_F(ConfigUpload, UploadEncodesLittleEndianAtTheRecordOffsets) {
  // X and A get 1000 steps at 10 units; A is then slaved to X, so its SlaveOf byte holds the
  // master's index plus one.
  SetAxis(0, {1000.0, 10.0});
  SetAxis(3, {1000.0, 10.0});
  EngineBlock::AxisSlave.Set(3, 1);
  EngineBlock::AxisSlaveMaster.Set(3, 0);
  // The divider is trunc(2048000 / frequency): 1000 Hz gives 2048.
  EngineBlock::DividerFrequency.Set(1000);
  settings::Process().preferences.Steps6 = 2000.0;
  ui::TheConfigDialog().general.BackOffDist = 1.5f;
  BuildConfigRecord();

  const auto bytes = Record().Bytes();
  // MaxStepRate is steps per unit times velocity, 1000 x 10 = 10000, four bytes after X's
  // StepsPerUnit.
  EXPECT_EQ(wire::Get<std::int32_t>(bytes, 4), 10000);            // X MaxStepRate
  EXPECT_EQ(wire::Get<std::uint8_t>(bytes, 24 + 42 * 3), 1);      // A slaved to X
  // 252 is 6 x 42, the spindle's axis block, so Steps6 lands where an axis's StepsPerUnit would.
  EXPECT_EQ(wire::Get<std::int32_t>(bytes, 252), 2000);           // spindle StepsPerUnit
  EXPECT_EQ(wire::Get<std::int32_t>(bytes, 296), 10000);          // PWMFreq
  EXPECT_EQ(wire::Get<std::uint16_t>(bytes, 310), 2048);          // Divider
  EXPECT_EQ(wire::Get<std::uint8_t>(bytes, 312), 10);             // HomeRetract
  // Step widths go out in 20 ns units, so 100 ns gives 5.
  EXPECT_EQ(wire::Get<std::uint8_t>(bytes, 316), 5);              // StepWidth X, 100 ns
  EXPECT_EQ(wire::Get<std::uint16_t>(bytes, 330), 2000);          // Enc0cpr
  EXPECT_EQ(wire::Get<std::uint16_t>(bytes, 430 + 2 * 31), 146);  // Debounce of pin 32
  EXPECT_EQ(wire::Get<double>(bytes, 497), 1.0);                  // GearRatio
  EXPECT_EQ(wire::Get<std::uint8_t>(bytes, 513), 1);              // GearRelative: "Rel" checked
  EXPECT_EQ(wire::Get<std::int32_t>(bytes, 514), 10000);          // PWMEFreq
  // BackOffDist goes out as a float in the last four bytes, 529 to 532.
  EXPECT_EQ(wire::Get<float>(bytes, 529), 1.5f);                  // BackOffDist
}

// One axis before and after the build: velocity and maxStepRate are what the host and the record
// hold, warned whether the lowering warning appeared.
struct LoweringCase {
  const char* description;
  Axis axis;
  double velocity;  // in the host afterwards
  std::int32_t maxStepRate;
  bool warned;
};

class VelocityLowering : public PluginTest, public ::testing::WithParamInterface<LoweringCase> {};

// When an enabled axis's steps per unit times velocity exceeds its pulse rate, velocity drops to
// 95 % of pulse rate over steps per unit: 1000 x 150 = 150000 exceeds 105263, so velocity becomes
// 0.95 x 105263 / 1000 = 99.99985 and MaxStepRate truncates 99999.85 to 99999. At exactly 105263
// nothing changes, so the test is strictly greater; a disabled axis or zero steps per unit is left
// alone.
INSTANTIATE_TEST_SUITE_P(
    Axes, VelocityLowering,
    ::testing::Values(
        LoweringCase{"too fast: 95 % of the limit", {1000.0, 150.0}, 0.95 * kPulseRate100kHz / 1000.0, 99999, true},
        LoweringCase{"finer steps", {2000.0, 60.0}, 0.95 * kPulseRate100kHz / 2000.0, 99999, true},
        LoweringCase{"within the limit", {1000.0, 100.0}, 100.0, 100000, false},
        LoweringCase{"exactly at the limit", {1000.0, 105.263}, 105.263, 105263, false},
        LoweringCase{
            "a disabled axis keeps its velocity", {1000.0, 150.0, kPulseRate100kHz, false}, 150.0, 150000, false},
        LoweringCase{"no steps per unit divides nothing", {0.0, 150.0, -1.0}, 150.0, 0, false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_P(VelocityLowering, StaysInsideTheStepFrequency) {
  const LoweringCase& c = GetParam();
  // Only axis 2 is set, and only axis 2 is read back.
  SetAxis(2, c.axis);
  BuildConfigRecord();
  EXPECT_DOUBLE_EQ(PlannerBlock::AxisMaxVelocity.Get(2), c.velocity) << c.description;
  EXPECT_EQ(Record().Get(AxisConfig::MaxStepRate, 2), c.maxStepRate) << c.description;
  EXPECT_EQ(boxes.Texts(), c.warned ? std::vector<std::string>{kAxesLowered} : std::vector<std::string>{})
      << c.description;
}

// Three axes over the limit still show a single box: the warning is shown once per build, not once
// per axis.
TEST_F(ConfigUpload, OneWarningHoweverManyAxesAreLowered) {
  SetAxis(0, {1000.0, 150.0});
  SetAxis(1, {1000.0, 300.0});
  // Axis 5 asks 500 x 1000 = 500000 steps a second and is lowered to 0.95 x 105263 / 500 =
  // 199.9997.
  SetAxis(5, {500.0, 1000.0});
  BuildConfigRecord();
  EXPECT_DOUBLE_EQ(PlannerBlock::AxisMaxVelocity.Get(0), 99.99985);
  EXPECT_EQ(Record().Get(AxisConfig::MaxStepRate, 0), 99999);
  EXPECT_DOUBLE_EQ(PlannerBlock::AxisMaxVelocity.Get(1), 99.99985);
  EXPECT_DOUBLE_EQ(PlannerBlock::AxisMaxVelocity.Get(5), 199.9997);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kAxesLowered});
}

// Each per-axis quantity in units is scaled to steps by StepsPerUnit 400: acceleration 12.5 gives
// 5000, distances -2.5 and 0.75 give -1000 and 300; PercentRate 50 goes out times 100, as 5000.
TEST_F(ConfigUpload, AxisRecordCarriesTheHostsTuning) {
  SetAxis(1, {400.0, 25.0});
  PlannerBlock::AxisAcceleration.Set(1, 12.5);
  PlannerBlock::AxisSpeedPercent.Set(1, 50);
  PlannerBlock::AxisDistanceA.Set(1, -2.5);
  PlannerBlock::AxisDistanceB.Set(1, 0.75);
  PlannerBlock::AxisOptionBit0.Set(1, 1);
  EngineBlock::AxisOptionBit1.Set(1, 1);
  EngineBlock::AxisParamScaled.Set(1, -4097);
  EngineBlock::AxisParamRaw.Set(1, -77);
  // A nonzero BackOffDist sets the BackOff flag on the axis records, axis 0 with no option bits
  // included.
  ui::TheConfigDialog().general.BackOffDist = 2.0f;
  BuildConfigRecord();

  EXPECT_EQ(Record().Get(AxisConfig::StepsPerUnit, 1), 400);
  EXPECT_EQ(Record().Get(AxisConfig::MaxStepRate, 1), 10000);
  EXPECT_EQ(Record().Get(AxisConfig::Acceleration, 1), 5000);
  EXPECT_EQ(Record().Get(AxisConfig::PercentRate, 1), 5000);
  EXPECT_EQ(Record().Get(AxisConfig::DistanceASteps, 1), -1000);
  EXPECT_EQ(Record().Get(AxisConfig::DistanceBSteps, 1), 300);
  EXPECT_EQ(Record().Get(AxisConfig::AxisFlags, 1), AxisFlag::OptionBit0 | AxisFlag::OptionBit1 | AxisFlag::BackOff);
  EXPECT_EQ(Record().Get(AxisConfig::AxisFlags, 0), AxisFlag::BackOff);
  EXPECT_EQ(Record().Get(AxisConfig::ParamScaled, 1), -2);  // toward zero
  EXPECT_EQ(Record().Get(AxisConfig::ParamRaw, 1), -77);
}

struct Limits {
  double min;
  double max;
};

// slaveOf is the byte expected in the slave's record: the master's index plus one, or 0 when no
// merge happens.
struct SlaveCase {
  const char* description;
  int slave;
  std::int32_t master;
  bool slaveEnabled;
  Limits slaveLimits;
  Limits masterLimits;  // of the axis named by master, when it is one
  std::uint8_t slaveOf;
  Limits masterAfter;  // the master's merged limits, in units
};

class SlaveMerge : public PluginTest, public ::testing::WithParamInterface<SlaveCase> {};

// With every axis at 100 steps per unit, limits in units times 100 are the expected steps. A slave
// merges into its master by intersection: 50..300 inside 0..400 narrows it, -10..500 leaves it,
// 100..500 gives 100..400. A disabled slave or a master index of 6 leaves SlaveOf 0 and the master
// untouched.
INSTANTIATE_TEST_SUITE_P(
    Axes, SlaveMerge,
    ::testing::Values(SlaveCase{"A inside X narrows X", 3, 0, true, {50, 300}, {0, 400}, 1, {50, 300}},
                      SlaveCase{"A wider than X leaves X", 3, 0, true, {-10, 500}, {0, 400}, 1, {0, 400}},
                      SlaveCase{
                          "A overlapping X takes the common range", 3, 0, true, {100, 500}, {0, 400}, 1, {100, 400}},
                      // The master comes after its slave and takes its own limits again.
                      SlaveCase{"X slaved to A leaves A", 0, 3, true, {50, 300}, {0, 400}, 4, {0, 400}},
                      SlaveCase{"a disabled slave merges nothing", 3, 0, false, {50, 300}, {0, 400}, 0, {0, 400}},
                      SlaveCase{"a master the host cannot have", 3, 6, true, {50, 300}, {0, 400}, 0, {0, 400}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_P(SlaveMerge, MasterKeepsTheRangeBothAllow) {
  const SlaveCase& c = GetParam();
  // A master outside the motion axes is checked against axis 0 instead, so limits are set on and
  // read from an axis that exists.
  const int master = c.master >= 0 && c.master < kMotionAxisCount ? c.master : 0;
  // Every axis gets 100 steps per unit at 1 unit, far under the pulse limit, so no velocity
  // lowering interferes.
  for (int a = 0; a < kMotionAxisCount; ++a) SetAxis(a, {100.0, 1.0});
  EngineBlock::AxisEnabled.Set(c.slave, c.slaveEnabled ? 1 : 0);
  EngineBlock::AxisSlave.Set(c.slave, 1);
  EngineBlock::AxisSlaveMaster.Set(c.slave, c.master);
  PlannerBlock::AxisSoftMin.Set(c.slave, c.slaveLimits.min);
  PlannerBlock::AxisSoftMax.Set(c.slave, c.slaveLimits.max);
  PlannerBlock::AxisSoftMin.Set(master, c.masterLimits.min);
  PlannerBlock::AxisSoftMax.Set(master, c.masterLimits.max);
  BuildConfigRecord();

  EXPECT_EQ(Record().Get(AxisConfig::SlaveOf, c.slave), c.slaveOf) << c.description;
  // The master itself is never marked as a slave.
  EXPECT_EQ(Record().Get(AxisConfig::SlaveOf, master), 0) << c.description;
  EXPECT_EQ(Record().Get(AxisConfig::SoftMinSteps, master), c.masterAfter.min * 100) << c.description;
  EXPECT_EQ(Record().Get(AxisConfig::SoftMaxSteps, master), c.masterAfter.max * 100) << c.description;
  // The slave keeps its own limits; only the master's are merged.
  EXPECT_EQ(Record().Get(AxisConfig::SoftMinSteps, c.slave), c.slaveLimits.min * 100) << c.description;
  EXPECT_EQ(Record().Get(AxisConfig::SoftMaxSteps, c.slave), c.slaveLimits.max * 100) << c.description;
  // Uploaded() holds the same limits in units, the merged ones for the master.
  EXPECT_EQ(Uploaded().SoftLimitMin[master], c.masterAfter.min) << c.description;
  EXPECT_EQ(Uploaded().SoftLimitMax[master], c.masterAfter.max) << c.description;
  EXPECT_EQ(Uploaded().SoftLimitMin[c.slave], c.slaveLimits.min) << c.description;
  // Host limits are the host's.
  EXPECT_EQ(PlannerBlock::AxisSoftMin.Get(master), c.masterLimits.min) << c.description;
}

// Widths are nanoseconds over 20, truncated: 130 gives 6 (6.5), 119 gives 5 (5.95), 5000 gives
// 250.
TEST_F(ConfigUpload, StepWidthsInUnitsOf20ns) {
  struct Case {
    std::int32_t nanoseconds;
    std::uint8_t width;
  } cases[] = {{130, 6}, {0, 0}, {100, 5}, {119, 5}, {5000, 250}};
  ui::PulseEnginePage& pulse = ui::TheConfigDialog().pulseEngine;
  for (int n = 0; n < 5; ++n) {
    pulse.StepW[n] = cases[n].nanoseconds;
    // Pulse modes 0, 1, 2, 0, 1 are set alongside, to check each reaches its own entry.
    pulse.PulseMode[n] = n % 3;
  }
  BuildConfigRecord();
  for (int n = 0; n < 5; ++n) {
    EXPECT_EQ(Record().Get(ConfigField::StepWidth, n), cases[n].width) << cases[n].nanoseconds;
    EXPECT_EQ(Record().Get(ConfigField::PulseMode, n), n % 3);
  }
}

// A negative BackOffDist is clamped to 0 both in the dialog setting and in the record.
TEST_F(ConfigUpload, NegativeBackOffDistanceIsCorrectedInTheSetting) {
  ui::TheConfigDialog().general.BackOffDist = -3.0f;
  BuildConfigRecord();
  EXPECT_EQ(ui::TheConfigDialog().general.BackOffDist, 0.0f);
  EXPECT_EQ(Record().Get(ConfigField::BackOffDistance), 0.0f);
}

// motorMode and motorEnabledAfter are the record's and the host's view after the checks; vel6After
// is the preferences' spindle velocity afterwards.
struct SpindleCase {
  const char* description;
  bool motorEnabled;
  bool pwmControl;
  bool plasma;
  double vel6;
  std::uint8_t motorMode;
  bool motorEnabledAfter;
  double vel6After;
  std::int32_t maxStepRate;
  std::vector<std::string> messages;
};

class SpindleChecks : public PluginTest, public ::testing::WithParamInterface<SpindleCase> {};

// The speed limit applies only to a step/dir spindle: with Steps6 1000, a Vel6 of 200 asks 200000
// steps a second, over 105263, so Vel6 becomes 105263 / 1000 = 105.263 with a warning, while no
// spindle or a PWM spindle keeps 200 and goes out at 200000. Plasma mode then forbids step/dir:
// mode None, motor disabled in the host and a second message, after the speed lowering in the
// combined case. A PWM spindle is allowed in plasma mode.
INSTANTIATE_TEST_SUITE_P(
    Spindles, SpindleChecks,
    ::testing::Values(
        SpindleCase{"no spindle motor", false, false, false, 200.0, SpindleMotor::None, false, 200.0, 200000, {}},
        SpindleCase{"PWM spindle", true, true, false, 200.0, SpindleMotor::Pwm, true, 200.0, 200000, {}},
        SpindleCase{"step/dir spindle within the limit",
                    true,
                    false,
                    false,
                    100.0,
                    SpindleMotor::StepDir,
                    true,
                    100.0,
                    100000,
                    {}},
        // The full limit, no margin.
        SpindleCase{"step/dir spindle too fast",
                    true,
                    false,
                    false,
                    200.0,
                    SpindleMotor::StepDir,
                    true,
                    105.263,
                    105263,
                    {kSpindleTooFast}},
        SpindleCase{"step/dir spindle in plasma mode",
                    true,
                    false,
                    true,
                    100.0,
                    SpindleMotor::None,
                    false,
                    100.0,
                    100000,
                    {kNoStepDirSpindleInPlasma}},
        SpindleCase{"too fast, then plasma mode",
                    true,
                    false,
                    true,
                    200.0,
                    SpindleMotor::None,
                    false,
                    105.263,
                    105263,
                    {kSpindleTooFast, kNoStepDirSpindleInPlasma}},
        SpindleCase{"PWM spindle in plasma mode", true, true, true, 200.0, SpindleMotor::Pwm, true, 200.0, 200000, {}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_P(SpindleChecks, StepLimitThenPlasmaCheck) {
  const SpindleCase& c = GetParam();
  PlannerBlock::SpindleMotorEnabled.Set(c.motorEnabled ? 1 : 0);
  PlannerBlock::SpindlePwmControl.Set(c.pwmControl ? 1 : 0);
  EngineBlock::PlasmaMode.Set(c.plasma ? 1 : 0);
  PlannerBlock::MaxPulseRate.Set(kSpindleAxis, kPulseRate100kHz);
  settings::HostPreferences& preferences = settings::Process().preferences;
  // Steps6 1000 scales Acc6 2.5 to 2500 and Vel6 to the step rate; the spindle's soft max goes out
  // as 0 in every case.
  preferences.Steps6 = 1000.0;
  preferences.Vel6 = c.vel6;
  preferences.Acc6 = 2.5;
  BuildConfigRecord();

  EXPECT_EQ(Record().Get(ConfigField::SpindleMotorMode), c.motorMode) << c.description;
  EXPECT_EQ(PlannerBlock::SpindleMotorEnabled.Get() != 0, c.motorEnabledAfter) << c.description;
  EXPECT_DOUBLE_EQ(preferences.Vel6, c.vel6After) << c.description;
  EXPECT_EQ(Record().Get(AxisConfig::StepsPerUnit, kSpindleAxis), 1000) << c.description;
  EXPECT_EQ(Record().Get(AxisConfig::MaxStepRate, kSpindleAxis), c.maxStepRate) << c.description;
  EXPECT_EQ(Record().Get(AxisConfig::Acceleration, kSpindleAxis), 2500) << c.description;
  EXPECT_EQ(Record().Get(AxisConfig::SoftMaxSteps, kSpindleAxis), 0) << c.description;
  EXPECT_EQ(boxes.Texts(), c.messages) << c.description;
}

// Every warning, in the order of the steps.
TEST_F(ConfigUpload, MessagesComeInTheOrderOfTheSteps) {
  // Axis 4 over its limit and a step/dir spindle over its limit in plasma mode make all three
  // checks fire in one build.
  SetAxis(4, {1000.0, 150.0});
  PlannerBlock::SpindleMotorEnabled.Set(1);
  EngineBlock::PlasmaMode.Set(1);
  PlannerBlock::MaxPulseRate.Set(kSpindleAxis, kPulseRate100kHz);
  settings::Process().preferences.Vel6 = 1000.0;
  BuildConfigRecord();
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{kAxesLowered, kSpindleTooFast, kNoStepDirSpindleInPlasma}));
  // Each message is a plain box with only an OK button.
  for (const auto& box : boxes.Shown()) EXPECT_EQ(box.buttons, platform::MessageBoxButtons::Ok);
}

struct PwmCase {
  const char* description;
  bool bipolar;
  bool laserComp;
  bool laserGrayLevel;
  std::int32_t percent;
  std::int32_t spindlePwm;
  bool bipolarInForce;
};

class SpindlePwm : public PluginTest, public ::testing::WithParamInterface<PwmCase> {};

// The record's PWM value spans 0 to 65536. Unipolar maps percent x 65536 / 100, so 50 gives 32768.
// Bipolar centres on 32768 and adds percent x 32768 / 100: 50 gives 49152, 0 gives 32768, 100
// gives 65536, and -1 gives 32768 - 327 since -327.68 truncates toward zero. LaserComp or LaserGL
// turns bipolar off, so 50 goes back to 32768 and PwmBipolar is false.
INSTANTIATE_TEST_SUITE_P(Modes, SpindlePwm,
                         ::testing::Values(PwmCase{"unipolar", false, false, false, 50, 32768, false},
                                           PwmCase{"bipolar", true, false, false, 50, 49152, true},
                                           PwmCase{"bipolar at 0", true, false, false, 0, 32768, true},
                                           PwmCase{"bipolar at 100", true, false, false, 100, 65536, true},
                                           PwmCase{"bipolar halves toward zero", true, false, false, -1, 32768 - 327,
                                                   true},
                                           PwmCase{"bipolar with LaserComp", true, true, false, 50, 32768, false},
                                           PwmCase{"bipolar with LaserGL", true, false, true, 50, 32768, false}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_P(SpindlePwm, BipolarCentresOn32768) {
  const PwmCase& c = GetParam();
  ui::GeneralPage& general = ui::TheConfigDialog().general;
  general.PWMBipMode = c.bipolar ? 1 : 0;
  general.LaserComp = c.laserComp ? 1 : 0;
  general.LaserGL = c.laserGrayLevel ? 1 : 0;
  PlannerBlock::SpindlePwmPercent.Set(c.percent);
  // PostInitPercent 99.9 goes out truncated to 99.
  PlannerBlock::PostInitPercent.Set(99.9);
  BuildConfigRecord();
  EXPECT_EQ(Record().Get(ConfigField::SpindlePwm), c.spindlePwm) << c.description;
  EXPECT_EQ(Uploaded().PwmBipolar, c.bipolarInForce) << c.description;
  EXPECT_EQ(Record().Get(ConfigField::PostInitValue), 99) << c.description;
}

// Values below 10 are raised to 10 in both dialog pages, the host and the record, but the
// comparison is unsigned, so -5 reads as a large number and passes unchanged.
TEST_F(ConfigUpload, PwmFrequenciesBelow10AreRaisedComparedUnsigned) {
  struct Case {
    std::int32_t frequency;
    std::int32_t corrected;
  } cases[] = {{5, 10}, {0, 10}, {10, 10}, {20000, 20000}, {-5, -5}};
  // The same dialog is reused, so each case writes both frequencies before building.
  for (const Case& c : cases) {
    ui::ConfigDialog& dialog = ui::TheConfigDialog();
    dialog.general.PWMFreq = c.frequency;
    dialog.specialFunctions.PWMEFreq = c.frequency;
    BuildConfigRecord();
    EXPECT_EQ(dialog.general.PWMFreq, c.corrected) << c.frequency;
    EXPECT_EQ(dialog.specialFunctions.PWMEFreq, c.corrected) << c.frequency;
    EXPECT_EQ(PlannerBlock::SpindlePwmFrequency.Get(), c.corrected) << c.frequency;
    EXPECT_EQ(Record().Get(ConfigField::PwmFrequency), c.corrected) << c.frequency;
    EXPECT_EQ(Record().Get(ConfigField::ExtPwmFrequency), c.corrected) << c.frequency;
  }
}

// The host's DividerFrequency is clamped to 256..20480 and written back; the record's divider is
// trunc(2048000 / clamped): 100, 0 and -7 all give 256 and 8000, 25000 gives 20480 and 100, and
// 3000 gives 682 from 682.67.
TEST_F(ConfigUpload, DividerFrequencyIsClampedInTheHost) {
  struct Case {
    std::int32_t frequency;
    std::int32_t clamped;
    std::uint16_t divider;
  } cases[] = {{100, 256, 8000}, {25000, 20480, 100}, {0, 256, 8000},   {-7, 256, 8000},
               {256, 256, 8000}, {20480, 20480, 100}, {3000, 3000, 682}};
  for (const Case& c : cases) {
    EngineBlock::DividerFrequency.Set(c.frequency);
    BuildConfigRecord();
    EXPECT_EQ(EngineBlock::DividerFrequency.Get(), c.clamped) << c.frequency;
    EXPECT_EQ(Record().Get(ConfigField::Divider), c.divider) << c.frequency;
  }
}

// Each mode flag has a single source, spread across the planner block, the engine block, the
// dialog pages and the preferences; setting one source alone must yield exactly its bit.
TEST_F(ConfigUpload, ModeFlagsAreRebuiltFromTheirSources) {
  struct Case {
    const char* source;
    void (*set)(int);
    std::uint8_t bit;
  } cases[] = {
      {"ControllerOptionBit0", [](int on) { PlannerBlock::ControllerOptionBit0.Set(on); }, ModeFlag::ControllerOption0},
      {"ControllerOptionBit1", [](int on) { EngineBlock::ControllerOptionBit1.Set(on); }, ModeFlag::ControllerOption1},
      {"THCramp", [](int on) { ui::TheConfigDialog().thcOptions.THCramp = on; }, ModeFlag::ThcRamp},
      {"LaserComp", [](int on) { ui::TheConfigDialog().general.LaserComp = on; }, ModeFlag::LaserComp},
      {"LaserGL", [](int on) { ui::TheConfigDialog().general.LaserGL = on; }, ModeFlag::LaserGrayLevel},
      {"ControllerOptionBit6", [](int on) { EngineBlock::ControllerOptionBit6.Set(on); }, ModeFlag::ControllerOption6},
      {"SlaveHome", [](int on) { settings::Process().preferences.SlaveHome = on; }, ModeFlag::SlaveHome},
  };
  // All sources off first, so the baseline build must give 0.
  for (const Case& c : cases) c.set(0);
  // The reset sequence's own bit does not survive a rebuild.
  TheConfigRecord().Set(ConfigField::ModeFlags, ModeFlag::LimitOverride);
  BuildConfigRecord();
  EXPECT_EQ(Record().Get(ConfigField::ModeFlags), 0);
  // Each source is switched off again before the next, so every value is one bit, not a growing
  // mask.
  for (const Case& c : cases) {
    c.set(1);
    BuildConfigRecord();
    EXPECT_EQ(Record().Get(ConfigField::ModeFlags), c.bit) << c.source;
    c.set(0);
  }
}

// The port number goes out only while LaserSync is on; with it off the field is 0 whatever
// LaserSyncPort holds.
TEST_F(ConfigUpload, LaserSyncOutputOnlyWithLaserSync) {
  ui::GeneralPage& general = ui::TheConfigDialog().general;
  general.LaserSyncPort = 3;
  BuildConfigRecord();
  EXPECT_EQ(Record().Get(ConfigField::LaserSyncOutput), 0);
  general.LaserSync = 1;
  BuildConfigRecord();
  EXPECT_EQ(Record().Get(ConfigField::LaserSyncOutput), 3);
}

// Wires encoder k: enabled, both channels on port 1, pins 2k+1 and 2k+2, enough for
// Uploaded().EncoderWired to report it.
void WireEncoder(int k) {
  EngineBlock::EncoderEnabled.Set(k, 1);
  EngineBlock::EncoderPortA.Set(k, 1);
  EngineBlock::EncoderPortB.Set(k, 1);
  EngineBlock::EncoderPinA.Set(k, 2 * k + 1);
  EngineBlock::EncoderPinB.Set(k, 2 * k + 2);
}

// source is the ShuttleSource byte; zeroMv and the upper threshold go out only for an analog
// source.
struct ShuttleCase {
  const char* description;
  std::vector<int> shuttleFunctions;  // special function entries set to shuttle
  std::vector<int> wiredEncoders;
  std::uint8_t source;
  std::uint16_t zeroMv;
};

class ShuttleSource : public PluginTest, public ::testing::WithParamInterface<ShuttleCase> {};

// Precedence, traced by the cases: an analog entry set to shuttle wins, the lowest entry first
// (entries 1 and 2 give sources 1 and 2); then an MPG entry set to shuttle (entries 9 and 10 give
// 5 and 6, the lowest winning); then the lowest wired MPG encoder (encoders 5 and 6 give 5).
// Encoders 0 and 3, or entry 5, are no source, and 4 is the byte when nothing qualifies.
INSTANTIATE_TEST_SUITE_P(Sources, ShuttleSource,
                         ::testing::Values(ShuttleCase{"nothing wired", {}, {}, 4, 0},
                                           ShuttleCase{"an encoder is no MPG", {}, {0, 3}, 4, 0},
                                           ShuttleCase{"first wired MPG", {}, {6, 5}, 5, 0},
                                           ShuttleCase{"MPG set to shuttle wins over a wired one", {10}, {4}, 6, 0},
                                           ShuttleCase{"first MPG set to shuttle", {10, 9}, {}, 5, 0},
                                           ShuttleCase{"an encoder set to shuttle is no source", {5}, {}, 4, 0},
                                           ShuttleCase{"analog input wins over MPGs", {8, 2}, {4}, 2, 300},
                                           ShuttleCase{"first analog input", {3, 1}, {}, 1, 300}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_P(ShuttleSource, AnalogThenMpgByFunctionThenWiredMpg) {
  const ShuttleCase& c = GetParam();
  auto& sources = ui::TheConfigDialog().specialFunctions.sources;
  // Fun 5 marks the entry as shuttle, 1000 is its VarID, 300 and 4500 its zero and upper
  // thresholds, and the entry keeps its name.
  for (int entry : c.shuttleFunctions) sources[entry] = {5, 0, 1000, 300, 4500, sources[entry].name};
  for (int k : c.wiredEncoders) WireEncoder(k);
  BuildConfigRecord();
  EXPECT_EQ(Record().Get(ConfigField::ShuttleSource), c.source) << c.description;
  EXPECT_EQ(Record().Get(ConfigField::ShuttleZeroMv), c.zeroMv) << c.description;
  EXPECT_EQ(Record().Get(ConfigField::ShuttleUpperMv), c.zeroMv != 0 ? 4500 : 0) << c.description;
}

// ShuttleUpperMv is written only when an analog source is chosen: after switching to an MPG the
// zero threshold goes to 0 while the upper keeps 4464 from the build before.
TEST_F(ConfigUpload, ShuttleUpperThresholdKeepsThePreviousAnalogValue) {
  auto& sources = ui::TheConfigDialog().specialFunctions.sources;
  sources[0].Fun = 5;
  sources[0].ZThresh = 250;
  sources[0].UPThresh = 70000;  // the low 16 bits go out: 4464
  BuildConfigRecord();
  EXPECT_EQ(Record().Get(ConfigField::ShuttleUpperMv), 4464);

  sources[0].Fun = 0;
  sources[9].Fun = 5;
  BuildConfigRecord();
  EXPECT_EQ(Record().Get(ConfigField::ShuttleSource), 5);
  EXPECT_EQ(Record().Get(ConfigField::ShuttleZeroMv), 0);
  EXPECT_EQ(Record().Get(ConfigField::ShuttleUpperMv), 4464);
}

// Uploaded() is the snapshot the real-time code reads; this checks each value BuildConfigRecord
// copies into it.
TEST_F(ConfigUpload, UploadRefreshesTheValuesTheRealTimeCodeReads) {
  // Before any build the MPG scales are 1.
  EXPECT_EQ(Uploaded().MpgCountsPerUnit, (std::array<double, kMpgCount>{1.0, 1.0, 1.0}));

  ui::ConfigDialog& dialog = ui::TheConfigDialog();
  dialog.general.HwMPG = 1;
  dialog.syncedModes.EncRPM = 1;
  dialog.syncedModes.RTSIndex = 1;
  dialog.syncedModes.EncForSync = 2;
  dialog.general.IndexCnt = 4;
  dialog.specialFunctions.sources[6] = {3, 1, 1234, 10, 20, dialog.specialFunctions.sources[6].name};
  dialog.general.curve = {3, {0.0, 50.0, 100.0}, {0.0, 80.0, 100.0}, 1000.0};
  dialog.inputFilter.EncFilt[2] = 0x1207;
  // EncoderScale 10..16 for entries 0..6; with HwMPG on, the three MPG scales come from entries 4,
  // 5 and 6, giving 14, 15 and 16.
  for (int i = 0; i < 7; ++i) PlannerBlock::EncoderScale.Set(i, 10.0 + i);
  WireEncoder(1);
  WireEncoder(5);
  BuildConfigRecord();

  const UploadedConfig& uploaded = Uploaded();
  EXPECT_TRUE(uploaded.HwMpgActive);
  EXPECT_EQ(uploaded.MpgCountsPerUnit, (std::array<double, kMpgCount>{14.0, 15.0, 16.0}));
  EXPECT_TRUE(uploaded.EncRpmInForce);
  // EncRPM and RTSIndex together give flags 3; EncForSync 2 names the spindle encoder directly.
  EXPECT_EQ(Record().Get(ConfigField::SpindleEncoderFlags), 3);
  EXPECT_EQ(Record().Get(ConfigField::SpindleEncoder), 2);
  EXPECT_EQ(Record().Get(ConfigField::IndexPulses), 4);
  // The filter field is one byte, so 0x1207 goes out as 7.
  EXPECT_EQ(Record().Get(ConfigField::EncoderFilter, 2), 7);
  EXPECT_EQ(uploaded.EncoderWired, (std::array<bool, 7>{false, true, false, false, false, true, false}));
  EXPECT_EQ(uploaded.SpecialFunctions[6].Fun, 3);
  EXPECT_EQ(uploaded.SpecialFunctions[6].VarID, 1234);
  EXPECT_EQ(uploaded.SpecialFunctions[6].name, "Encoder3");
  EXPECT_NEAR(uploaded.RampSpline.Evaluate(25.0), 45.625, 1e-9);

  // Taken over at the upload only.
  dialog.specialFunctions.sources[6].Fun = 0;
  dialog.general.HwMPG = 0;
  // uploaded refers to the snapshot itself, yet dialog changes after the build do not reach it.
  EXPECT_EQ(uploaded.SpecialFunctions[6].Fun, 3);
  EXPECT_TRUE(uploaded.HwMpgActive);
}

TEST_F(ConfigUpload, GearingOffsetInStepsOfTheGearedAxis) {
  ui::SyncedModesPage& synced = ui::TheConfigDialog().syncedModes;
  synced.gearEnable = 1;
  synced.gearAxis = 2;
  synced.gearMaster = 3;
  synced.gearRatio = -0.25;
  synced.gearOffset = 1.5;
  synced.gearRelative = 1;
  // The offset in units is scaled by the geared axis's steps per unit, 1.5 x 800 = 1200 steps; the
  // ratio -0.25 goes out unscaled.
  PlannerBlock::AxisStepsPerUnit.Set(2, 800.0);
  BuildConfigRecord();
  EXPECT_EQ(Record().Get(ConfigField::GearEnable), 1);
  EXPECT_EQ(Record().Get(ConfigField::GearAxis), 2);
  EXPECT_EQ(Record().Get(ConfigField::GearMaster), 3);
  EXPECT_EQ(Record().Get(ConfigField::GearRatio), -0.25);
  EXPECT_EQ(Record().Get(ConfigField::GearOffsetSteps), 1200.0);
  EXPECT_EQ(Record().Get(ConfigField::GearRelative), 1);
}

}  // namespace
}  // namespace veltra::config
