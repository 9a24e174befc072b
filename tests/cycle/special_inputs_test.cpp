// The special functions of the analog inputs and the counters, frame by
// frame.
#include "cycle/special_inputs.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "config/config_record.h"
#include "host/host_blocks.h"
#include "plugin_fixture.h"
#include "settings/process_settings.h"

namespace veltra::cycle {
namespace {

using veltra::testing::PluginTest;
namespace fn = special_function;

// Host DRO codes that these tests read back after a frame, for the override and voltage functions.
constexpr std::int32_t kDroFeedOverride = 821;
constexpr std::int32_t kDroSpindleOverride = 74;
constexpr std::int32_t kDroNominalVoltage = 1501;
constexpr std::int32_t kDroVoltageOverride = 1502;

// Returns a reference into the uploaded special function table, so assigning it configures that
// input for the next frame: entry 2 is AnalogIN3 here, 0 and 4 are AnalogIN1 and Encoder1,
// counters start at kFirstCounterEntry.
ui::SpecialFunctionRecord& Entry(int i) { return config::Uploaded().SpecialFunctions[i]; }

// What a case reads back from the host after the frame.
using Reading = std::function<double(hoststub::HostStandIn&)>;
// The code is captured by value, so each case reads its own DRO from the host passed in after the
// frame.
Reading DroOf(std::int32_t code) {
  return [code](hoststub::HostStandIn& host) { return host.Dro(code); };
}
Reading UserVariable(int id) {
  return [id](hoststub::HostStandIn&) { return SetupBlock::UserVariable.Get(id); };
}
// Reads the process setting, not a DRO, so a case can check that the nominal voltage function
// updates the setting too.
Reading NominalSetting() {
  return [](hoststub::HostStandIn&) { return settings::Process().THCnomvoltage; };
}

// The plugin started in its host, so that its DRO writes reach the host.
class SpecialInputsTest : public PluginTest {
 protected:
  // Starting the plugin in the constructor means every test body runs against a started plugin.
  SpecialInputsTest() { StartPlugin(); }
};

// The zero and upper thresholds are in millivolts, raw is the 16-bit input count, and type picks
// the scale of a user variable: 1 gives a percentage, 0 the raw 16-bit count.
struct AnalogCase {
  const char* name;
  std::int32_t function, type, id, zeroMv, upperMv;
  std::uint16_t raw;
  Reading reading;
  double value;
};

class AnalogFunction : public SpecialInputsTest, public ::testing::WithParamInterface<AnalogCase> {};

TEST_P(AnalogFunction, SpansTheValueBetweenTheThresholds) {
  const AnalogCase& c = GetParam();
  // The input under test is AnalogIN3; the others drive nothing.
  Entry(2) = {c.function, c.type, c.id, c.zeroMv, c.upperMv, "AnalogIN3"};
  StatusRecord record;
  // The other inputs read full scale, so any value they carried would show up if an entry other
  // than 2 drove something.
  record.AnalogInputs = {65535, 65535, c.raw, 65535};
  RunAnalogFunctions(record);
  EXPECT_DOUBLE_EQ(c.reading(host), c.value);
}

// The count spans 0 to 5000 mV, and the value runs linearly between the thresholds and is clamped
// at their ends. FroHalfWay: 32768 counts is about 2500 mV, halfway from 500 to 4500, so 125 of 0
// to 250. NominalVoltageAFifthOfTheWay: 13107 of 65535 is 1000 mV, a fifth of 5000, so 50 + 0.2 *
// 300 = 110. Voltage override runs 80 to 120, 100 at half scale. With equal thresholds of 2000 mV,
// 26215 counts lies just above them and 26000 below.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnalogFunction,
    ::testing::Values(
        // 0.5 V is just below the zero threshold of 500 mV (6553.5 counts).
        AnalogCase{"FroBelowTheZeroThreshold", fn::kFeedOverride, 0, 0, 500, 4500, 6553, DroOf(kDroFeedOverride), 0},
        AnalogCase{"FroHalfWay", fn::kFeedOverride, 0, 0, 500, 4500, 32768, DroOf(kDroFeedOverride), 125},
        AnalogCase{"FroAboveTheUpperThreshold", fn::kFeedOverride, 0, 0, 500, 4500, 65535, DroOf(kDroFeedOverride),
                   250},
        AnalogCase{"Sro", fn::kSpindleOverride, 0, 0, 500, 4500, 32768, DroOf(kDroSpindleOverride), 125},
        AnalogCase{"UserVariablePercentage", fn::kUserVariable, 1, 1234, 500, 4500, 32768, UserVariable(1234), 50},
        AnalogCase{"UserVariable16Bit", fn::kUserVariable, 0, 1234, 500, 4500, 32768, UserVariable(1234), 32768},
        AnalogCase{"UserDro", fn::kUserDro, 0, 1100, 0, 5000, 65535, DroOf(1100), 65535},
        // 50 V at the zero threshold, 300 V more across the span, but never
        // more than the regulator's 300 V.
        AnalogCase{"NominalVoltageAtTheZeroThreshold", fn::kThcNominalVoltage, 0, 0, 0, 5000, 0,
                   DroOf(kDroNominalVoltage), 50},
        AnalogCase{"NominalVoltageAFifthOfTheWay", fn::kThcNominalVoltage, 0, 0, 0, 5000, 13107,
                   DroOf(kDroNominalVoltage), 110},
        AnalogCase{"NominalVoltageAtFullScaleIsTheHighest", fn::kThcNominalVoltage, 0, 0, 0, 5000, 65535,
                   DroOf(kDroNominalVoltage), 300},
        AnalogCase{"NominalVoltageSetting", fn::kThcNominalVoltage, 0, 0, 0, 5000, 0, NominalSetting(), 50},
        AnalogCase{"NominalVoltageSettingAtFullScale", fn::kThcNominalVoltage, 0, 0, 0, 5000, 65535,
                   NominalSetting(), 300},
        AnalogCase{"VoltageOverride", fn::kThcVoltageOverride, 0, 0, 0, 5000, 32768, DroOf(kDroVoltageOverride), 100},
        AnalogCase{"VoltageOverrideLow", fn::kThcVoltageOverride, 0, 0, 0, 5000, 0, DroOf(kDroVoltageOverride), 80},
        // Thresholds that span nothing: a switch at the threshold, no division by 0.
        AnalogCase{"EqualThresholdsAbove", fn::kFeedOverride, 0, 0, 2000, 2000, 26215, DroOf(kDroFeedOverride), 250},
        AnalogCase{"EqualThresholdsBelow", fn::kFeedOverride, 0, 0, 2000, 2000, 26000, DroOf(kDroFeedOverride), 0},
        AnalogCase{"ReversedThresholds", fn::kFeedOverride, 0, 0, 3000, 1000, 50000, DroOf(kDroFeedOverride), 250},
        AnalogCase{"ShuttleIsTheControllers", fn::kShuttle, 0, 1100, 0, 5000, 65535, DroOf(1100), 0}),
    [](const auto& info) { return info.param.name; });

// Each id is driven from an analog input and a counter at once, and the setup block must come out
// byte for byte as it was and the DRO at that id must still read 0.
TEST_F(SpecialInputsTest, IdsOutsideTheHostsRangeWriteNothing) {
  const struct {
    const char* name;
    std::int32_t function, id;
  } cases[] = {{"UserVariableAbove", fn::kUserVariable, 15000},
               {"UserVariableBelow", fn::kUserVariable, -1},
               {"DroAbove", fn::kUserDro, 15000},
               {"DroBelow", fn::kUserDro, -3},
               {"DroFarAbove", fn::kUserDro, std::numeric_limits<std::int32_t>::max()}};
  // Copying the whole required size of the setup block means a write anywhere in it shows, not
  // only one at the user variable's slot.
  const auto setupBytes = [&] {
    const std::byte* base = host.Block(host::Block::Setup);
    return std::vector<std::byte>(base, base + host::RequiredBlockSize(host::Block::Setup));
  };
  const auto before = setupBytes();
  for (const auto& c : cases) {
    Entry(0) = {c.function, 0, c.id, 0, 5000, "AnalogIN1"};
    Entry(4) = {c.function, 0, c.id, 0, 5000, "Encoder1"};
    // A wired counter with base 0 and 25 counts would move the value if the id were taken.
    config::Uploaded().EncoderWired[0] = true;
    Special().EncoderBase[0] = 0;
    StatusRecord record;
    record.AnalogInputs[0] = 40000;
    RunAnalogFunctions(record);
    record.EncoderCounts[0] = 25;
    RunEncoderFunctions(record);
    EXPECT_EQ(setupBytes(), before) << c.name;
    EXPECT_EQ(host.Dro(c.id), 0.0) << c.name;
  }
}

// Counts from and to are the two frames' readings, and baseAfter is the counter base expected
// after the second frame.
struct CounterCase {
  const char* name;
  int counter;
  std::int32_t function, type, id;
  double countsPerUnit;
  double start;  // the host value before
  std::int32_t from, to;
  Reading reading;
  double value;
  std::int32_t baseAfter;
};

// Every counter case sets the host value it reads to `start` first.
void SetStart(const CounterCase& c, hoststub::HostStandIn& host) {
  // Nominal voltage sets both the setting and its DRO, as its cases read back either one; an
  // unlisted function sets nothing.
  switch (c.function) {
    case fn::kFeedOverride:
      host.SetDroValue(kDroFeedOverride, c.start);
      break;
    case fn::kSpindleOverride:
      host.SetDroValue(kDroSpindleOverride, c.start);
      break;
    case fn::kUserVariable:
      SetupBlock::UserVariable.Set(c.id, c.start);
      break;
    case fn::kUserDro:
      host.SetDroValue(c.id, c.start);
      break;
    case fn::kThcNominalVoltage:
      settings::Process().THCnomvoltage = c.start;
      host.SetDroValue(kDroNominalVoltage, c.start);
      break;
    case fn::kThcVoltageOverride:
      host.SetDroValue(kDroVoltageOverride, c.start);
      break;
    default:
      break;
  }
}

class CounterFunction : public SpecialInputsTest, public ::testing::WithParamInterface<CounterCase> {};

// The second frame changes the value by (to - from) / countsPerUnit, clamped to the function's
// range; FroAtFourCountsPerUnit: 100 + (1010 - 1000) / 4 = 102.5.
TEST_P(CounterFunction, ChangesTheValueByTheUnitsTurnedWithinItsRange) {
  const CounterCase& c = GetParam();
  Entry(kFirstCounterEntry + c.counter) = {c.function, c.type, c.id, 0, 0, "counter"};
  config::Uploaded().EncoderWired[c.counter] = true;
  PlannerBlock::EncoderScale.Set(c.counter, c.countsPerUnit);
  SetStart(c, host);

  // The first frame after a Reset only takes the counters as the base.
  Special().EncoderRebase = true;
  StatusRecord record;
  record.EncoderCounts[c.counter] = c.from;
  RunEncoderFunctions(record);
  // The base frame leaves the value at start and clears the rebase flag, so only the next frame's
  // difference counts.
  EXPECT_DOUBLE_EQ(c.reading(host), c.start);
  EXPECT_FALSE(Special().EncoderRebase);

  record.EncoderCounts[c.counter] = c.to;
  RunEncoderFunctions(record);
  EXPECT_DOUBLE_EQ(c.reading(host), c.value);
  // The base follows the latest count even when the value was clamped, so the next frame counts
  // from there: FroStopsAt250 stops at 250, not 255, yet its base is 10.
  EXPECT_EQ(Special().EncoderBase[c.counter], c.baseAfter);
}

// From kMax - 4 to kMin + 5 is 10 counts in wrapping 32-bit arithmetic: 4 up to kMax, 1 across the
// wrap, 5 more, so 100 becomes 110.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Ranges these cases pin: feed override 0 to 250, spindle override from 0, voltage override 80 to
// 120, percentage to 100, 16-bit to 65535, user DRO from 0, nominal voltage 50 to 300.
// ScaleZeroTakenAsOne: 100 + 10 / 1 = 110; UserDroStopsAt0: 3 - 10 / 2 = -2 is held at 0.
INSTANTIATE_TEST_SUITE_P(Cases, CounterFunction,
                         ::testing::Values(CounterCase{"FroAtFourCountsPerUnit", 0, fn::kFeedOverride, 0, 0, 4.0, 100,
                                                       1000, 1010, DroOf(kDroFeedOverride), 102.5, 1010},
                                           CounterCase{"ScaleZeroTakenAsOne", 1, fn::kFeedOverride, 0, 0, 0.0, 100, 0,
                                                       10, DroOf(kDroFeedOverride), 110, 10},
                                           CounterCase{"FroStopsAt250", 2, fn::kFeedOverride, 0, 0, 1.0, 245, 0, 10,
                                                       DroOf(kDroFeedOverride), 250, 10},
                                           CounterCase{"SroStopsAt0", 3, fn::kSpindleOverride, 0, 0, 1.0, 5, 0, -10,
                                                       DroOf(kDroSpindleOverride), 0, -10},
                                           CounterCase{"VoltageOverrideStopsAt120", 0, fn::kThcVoltageOverride, 0, 0,
                                                       1.0, 118, 0, 10, DroOf(kDroVoltageOverride), 120, 10},
                                           CounterCase{"VoltageOverrideStopsAt80", 0, fn::kThcVoltageOverride, 0, 0,
                                                       1.0, 85, 0, -10, DroOf(kDroVoltageOverride), 80, -10},
                                           CounterCase{"UserVariablePercentageStopsAt100", 1, fn::kUserVariable, 1,
                                                       3000, 1.0, 95, 0, 10, UserVariable(3000), 100, 10},
                                           CounterCase{"UserVariable16BitStopsAt65535", 1, fn::kUserVariable, 0, 3000,
                                                       1.0, 65530, 0, 10, UserVariable(3000), 65535, 10},
                                           CounterCase{"UserDroStopsAt0", 2, fn::kUserDro, 0, 1100, 2.0, 3, 0, -10,
                                                       DroOf(1100), 0, -10},
                                           CounterCase{"NominalVoltageByMpg1StopsAt300", 4, fn::kThcNominalVoltage, 0,
                                                       0, 1.0, 295, 0, 10, DroOf(kDroNominalVoltage), 300, 10},
                                           CounterCase{"NominalVoltageByMpg3StopsAt50", 6, fn::kThcNominalVoltage, 0, 0,
                                                       1.0, 52, 0, -10, NominalSetting(), 50, -10},
                                           // A counter that wraps turns by the difference across the wrap.
                                           CounterCase{"AcrossTheWrap", 5, fn::kFeedOverride, 0, 0, 1.0, 100, kMax - 4,
                                                       kMin + 5, DroOf(kDroFeedOverride), 110, kMin + 5}),
                         [](const auto& info) { return info.param.name; });

// Counts of 10 against a base of 0 would add 10 to the feed override of 100 once both a wire and a
// function are there.
TEST_F(SpecialInputsTest, ACounterDrivesNothingUnlessWiredAndGivenAFunction) {
  host.SetDroValue(kDroFeedOverride, 100);
  PlannerBlock::EncoderScale.Set(0, 1.0);
  Entry(4) = {fn::kFeedOverride, 0, 0, 0, 0, "Encoder1"};
  config::Uploaded().EncoderWired[0] = false;
  StatusRecord record;
  record.EncoderCounts[0] = 10;
  RunEncoderFunctions(record);
  EXPECT_EQ(host.Dro(kDroFeedOverride), 100);

  // A wired counter without a function must neither write nor take its base.
  Entry(4).Fun = fn::kNone;
  config::Uploaded().EncoderWired[0] = true;
  RunEncoderFunctions(record);
  EXPECT_EQ(host.Dro(kDroFeedOverride), 100);
  EXPECT_EQ(Special().EncoderBase[0], 0) << "the base waits for a function";

  // With the base still 0, the 10 counts seen while the function was off count now, giving 110.
  Entry(4).Fun = fn::kFeedOverride;
  RunEncoderFunctions(record);
  EXPECT_EQ(host.Dro(kDroFeedOverride), 110) << "what was turned meanwhile counts";
}

}  // namespace
}  // namespace veltra::cycle
