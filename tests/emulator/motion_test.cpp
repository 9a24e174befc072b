// The substitute controller's motion, on the machine, at time points of the
// test's own.
#include "motion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "config/config_record.h"
#include "cycle/cycle_commands.h"
#include "cycle/motion_commands.h"
#include "link/command_table.h"
#include "machine.h"
#include "payload_bytes.h"
#include "ops/operation_commands.h"

namespace veltra::emu {
namespace {

using namespace std::chrono_literals;
using Clock = SimulatedMachine::Clock;
using Bytes = std::vector<std::uint8_t>;
using cycle::MotionRecord;
using cycle::StatusRecord;

// All test times are offsets from this point, which is also the machine's start time.
const Clock::time_point kStart = Clock::time_point{} + 1000s;

// Record i of a straight run: X at i steps (with the plugin's 0.0001), Z at
// -10 i, line 100 + i / 10.
MotionRecord RunRecord(int i) {
  MotionRecord record;
  record.Position = {i + 0.0001, 0.0001, -10.0 * i + 0.0001, 0.0, 0.0, 0.0};
  record.Line = 100 + i / 10;
  return record;
}

// Only the low byte of flags is written, at offset 4 where the machine reads its control flags;
// the pin bytes stay 0.
Bytes Outputs(std::uint16_t flags) { return {0, 0, 0, 0, static_cast<std::uint8_t>(flags), 0}; }

// Two bytes, low byte first: -1 gives 0xFF, 0xFF.
Bytes Axis16(std::int16_t axis) { return {static_cast<std::uint8_t>(axis), static_cast<std::uint8_t>(axis >> 8)}; }

Bytes JogStart(std::uint8_t axis, std::int8_t direction, std::int32_t rate) {
  return BytesOf(wire::Encode(ops::JogStart{axis, direction, rate}));
}

// Every call works at the fixture's single time point now. At moves it and takes a report, while
// Run and Command act at whatever time At last set, so tests call At first to place them.
class Motion : public ::testing::Test {
 protected:
  // The frame at that time after the start.
  StatusRecord At(Clock::duration since) {
    // Later Run and Command calls rely on this side effect.
    now = kStart + since;
    return machine.Report(now);
  }
  // Records first..first + count - 1 of the run, arriving together.
  void Run(int first, int count) {
    std::vector<MotionRecord> records;
    for (int i = first; i < first + count; ++i) records.push_back(RunRecord(i));
    // All the records arrive at the same time point.
    machine.ReceiveMotion(records, now);
  }
  void Command(std::uint8_t code, const Bytes& payload = {}) { machine.Execute({code, payload}, now); }
  void Configure(const config::ConfigRecord& record) {
    Bytes bytes(config::kConfigRecordSize);
    std::memcpy(bytes.data(), record.Bytes().data(), bytes.size());
    Command(link::CMD_CONFIGURE, bytes);
  }

  // Built with kStart so that the machine's clock and the fixture's begin together.
  SimulatedMachine machine{StatusRecord{}, kStart};
  Clock::time_point now = kStart;
};

struct ScaleCase {
  const char* name;
  double factor;
  // The real time in which 50 simulated ms pass at that factor: 50 ms divided by the factor.
  Clock::duration realFor50Records;
};

class MotionAtScale : public Motion, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(MotionAtScale, RecordsAreExecutedOnePerSimulatedMillisecond) {
  const ScaleCase& c = GetParam();
  ASSERT_TRUE(machine.SetTimeScale(c.factor));
  // Puts now at the start before the records arrive and gives the stamp that the delta is measured
  // from.
  const std::uint32_t stampAtStart = At(0ms).TimeStamp;
  Run(0, 200);
  StatusRecord s = machine.Status();
  EXPECT_EQ(s.Mode, cycle::kModeSegment);
  EXPECT_EQ(s.BufferedRecords, 200);
  EXPECT_EQ(s.ReceivedRecords, 200);

  s = At(c.realFor50Records);
  EXPECT_EQ(s.Mode, cycle::kModeSegment);
  // 50 of 200 records executed leaves 150. BufferFill is the percentage of the 1000-record buffer,
  // so 150 gives 15.
  EXPECT_EQ(s.BufferedRecords, 150);
  EXPECT_EQ(s.BufferFill, 15);
  EXPECT_EQ(s.StepPositions, (StepArray{49, 0, -490, 0, 0, 0})) << "record 49 is the 50th";
  EXPECT_EQ(s.ExecutingLine, 104);
  EXPECT_EQ(s.TimeStamp - stampAtStart, 500000u) << "50 simulated ms at 10 ticks per microsecond";
  EXPECT_EQ(machine.Motion().recordsExecuted, 50u);

  // Four times the interval is 200 simulated ms, enough for all 200 records. At rest ExecutingLine
  // is -1.
  s = At(4 * c.realFor50Records);
  EXPECT_EQ(s.Mode, cycle::kModeIdle);
  EXPECT_EQ(s.BufferedRecords, 0);
  EXPECT_EQ(s.BufferFill, 0);
  EXPECT_EQ(s.ExecutingLine, -1);
  EXPECT_EQ(s.StepPositions, (StepArray{199, 0, -1990, 0, 0, 0}));
  EXPECT_EQ(machine.Motion().recordsExecuted, 200u);
  EXPECT_EQ(machine.Motion().underruns, 0);

  // At rest the motion fields are the status's again.
  machine.Status().ExecutingLine = 7;
  machine.Status().Mode = cycle::kModeHold;
  s = At(10 * c.realFor50Records);
  EXPECT_EQ(s.ExecutingLine, 7);
  EXPECT_EQ(s.Mode, cycle::kModeHold);
}

INSTANTIATE_TEST_SUITE_P(Cases, MotionAtScale,
                         ::testing::Values(ScaleCase{"RealTime", 1.0, 50ms}, ScaleCase{"TenTimes", 10.0, 5ms},
                                           ScaleCase{"HalfSpeed", 0.5, 100ms}),
                         [](const auto& info) { return info.param.name; });

TEST(MotionTimeScale, OnlyFactorsTheMachineCanRunAreTaken) {
  SimulatedMachine machine(StatusRecord{}, kStart);
  // Zero, a negative factor, NaN and 1000.5 are refused, while exactly 1000.0 is taken.
  for (double refused : {0.0, -1.0, 1000.5, std::nan("")}) EXPECT_FALSE(machine.SetTimeScale(refused)) << refused;
  EXPECT_TRUE(machine.SetTimeScale(1000.0));
}

TEST_F(Motion, TheCountOfRecordsReceivedWrapsAndTheBufferHoldsAThousand) {
  // Starting 6 below the 16-bit limit shows the wrap: 65530 + 1005 = 66535, and minus 65536 that
  // is 999.
  machine.Status().ReceivedRecords = 65530;
  Run(0, 1005);
  EXPECT_EQ(machine.Status().ReceivedRecords, 999) << "(65530 + 1005) mod 65536";
  EXPECT_EQ(machine.Status().BufferedRecords, 1000);
  EXPECT_EQ(machine.Status().BufferFill, 100);
  // Only 1000 records fit, so the 5 extra are counted as overruns and never executed.
  EXPECT_EQ(machine.Motion().overruns, 5);

  const StatusRecord s = At(2s);
  EXPECT_EQ(s.StepPositions[0], 999) << "the records beyond the buffer were dropped";
  EXPECT_EQ(machine.Motion().recordsExecuted, 1000u);
}

TEST_F(Motion, ARecordArrivingSoonAfterTheBufferRanDryIsAnUnderrun) {
  // 20 records arrive at 0 ms. At 10 ms ten are left, so the next batch records a lowest level of
  // 10.
  Run(0, 20);
  EXPECT_FALSE(machine.Motion().lowestBufferLevel.has_value()) << "a motion that starts is not running low";
  At(10ms);
  Run(20, 20);
  EXPECT_EQ(machine.Motion().lowestBufferLevel, 10);

  EXPECT_EQ(At(50ms).Mode, cycle::kModeIdle) << "ran dry at 40 ms";
  // The first 40 records end at 40 ms. Records arriving at 50 ms after that cut-off run count one
  // underrun, set the lowest level to 0 and restart the motion.
  Run(40, 10);
  EXPECT_EQ(machine.Motion().underruns, 1);
  EXPECT_EQ(machine.Motion().lowestBufferLevel, 0);
  EXPECT_EQ(machine.Status().Mode, cycle::kModeSegment);

  // The stream comes to rest where record 49 took it.
  MotionRecord rest = RunRecord(49);
  // A record at the same position as record 49 adds a step of zero, ending the stream at rest.
  machine.ReceiveMotion(std::vector<MotionRecord>{rest}, now);
  // Long after the end a new motion begins: no underrun.
  At(200ms);
  // By 200 ms the stream had come to rest, so this new motion adds no underrun.
  Run(50, 10);
  EXPECT_EQ(machine.Motion().underruns, 1);
  EXPECT_EQ(At(300ms).StepPositions[0], 59);
  // The 50 run records, the resting one and 10 more make 61.
  EXPECT_EQ(machine.Motion().recordsExecuted, 61u);
}

struct RunDryCase {
  const char* name;
  double timeScale;
  std::vector<double> lastSteps;  // X steps of the last records before the buffer runs dry
  Clock::duration gap;            // real time from running dry to the next records
  int underruns;
};

class RunDry : public Motion, public ::testing::WithParamInterface<RunDryCase> {};

// Running dry counts by the motion, not by the time until the next records:
// a stream cut off in mid-motion is an underrun however long the gap, one
// that has slowed to rest is over.
TEST_P(RunDry, CountsAnUnderrunWhenTheMotionWasCutOffWhateverTheGap) {
  // Each record adds its step to X, so {5, 5, 5, 5} places the records at 5, 10, 15 and 20.
  const RunDryCase& c = GetParam();
  ASSERT_TRUE(machine.SetTimeScale(c.timeScale));
  std::vector<MotionRecord> records;
  double x = 0.0;
  for (const double step : c.lastSteps) {
    x += step;
    MotionRecord record;
    record.Position = {x, 0.0, 0.0, 0.0, 0.0, 0.0};
    records.push_back(record);
  }
  machine.ReceiveMotion(records, now);
  // Records take one simulated ms each, so they run dry after size / timeScale ms: 4 ms at real
  // time, 0.2 ms at factor 20.
  const auto dry = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double, std::milli>(static_cast<double>(records.size()) / c.timeScale));
  // One ms past that point the machine must already be idle.
  EXPECT_EQ(At(dry + 1ms).Mode, cycle::kModeIdle);
  At(dry + 1ms + c.gap);
  MotionRecord next;
  // The next record continues with the last step size, so only the way the stream ended decides
  // the outcome. {5, 4, 3, 2} still counts an underrun, while {5, 3, 1.5, 0.5} and {5, 1, 0, 0} do
  // not, whatever the gap.
  next.Position = {x + c.lastSteps.back(), 0.0, 0.0, 0.0, 0.0, 0.0};
  machine.ReceiveMotion(std::vector<MotionRecord>{next}, now);
  EXPECT_EQ(machine.Motion().underruns, c.underruns);
  // The lowest level is set to 0 only together with an underrun and stays unset otherwise.
  EXPECT_EQ(machine.Motion().lowestBufferLevel, c.underruns > 0 ? std::optional<int>(0) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunDry,
    ::testing::Values(RunDryCase{"CruisingAtRealTime", 1.0, {5, 5, 5, 5}, 20ms, 1},
                      RunDryCase{"CruisingAboveTheCeilingWithAWholeTickBetween", 20.0, {5, 5, 5, 5}, 25ms, 1},
                      RunDryCase{"CruisingAfterALongStall", 1.0, {5, 5, 5, 5}, 2s, 1},
                      RunDryCase{"SlowingDownButNotYetAtRest", 1.0, {5, 4, 3, 2}, 20ms, 1},
                      RunDryCase{"SlowedToRest", 1.0, {5, 3, 1.5, 0.5}, 20ms, 0},
                      RunDryCase{"StandingStill", 1.0, {5, 1, 0, 0}, 20ms, 0}),
    [](const auto& info) { return info.param.name; });

struct EmptyingCase {
  const char* name;
  std::uint8_t code;
  Bytes payload;
  // Discard keeps the count of 100, while Stop resets it to 0.
  std::uint16_t receivedAfter;
};

class BufferEmptied : public Motion, public ::testing::WithParamInterface<EmptyingCase> {};

TEST_P(BufferEmptied, NothingMoreIsExecutedAndNoUnderrunCounted) {
  const EmptyingCase& c = GetParam();
  Run(0, 100);
  // At 30 ms records 0 to 29 have run, so X stays at 29 once the buffer is emptied.
  At(30ms);
  Command(c.code, c.payload);
  StatusRecord s = machine.Status();
  EXPECT_EQ(s.Mode, cycle::kModeIdle);
  EXPECT_EQ(s.BufferedRecords, 0);
  EXPECT_EQ(s.BufferFill, 0);
  EXPECT_EQ(s.ExecutingLine, -1);
  EXPECT_EQ(s.ReceivedRecords, c.receivedAfter);
  EXPECT_EQ(At(100ms).StepPositions[0], 29);

  At(110ms);
  // Records arriving after a command emptied the buffer start a new motion, not an underrun. The
  // five of them run to X = 204.
  Run(200, 5);
  EXPECT_EQ(machine.Motion().underruns, 0);
  EXPECT_EQ(At(200ms).StepPositions[0], 204);
}

INSTANTIATE_TEST_SUITE_P(Cases, BufferEmptied,
                         ::testing::Values(EmptyingCase{"Discard", link::CMD_DISCARD_BUFFER, {0, 0, 0, 0}, 100},
                                           EmptyingCase{"Stop", link::CMD_STOP, {}, 0}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Motion, AFeedholdStopsTheConsumptionIntoHoldAndTheMotionGoesOnAfterIt) {
  Run(0, 100);
  At(20ms);
  Command(link::CMD_SET_OUTPUTS, Outputs(cycle::control_flag::kHardwareFeedhold));
  // kFeedholdRampMs after the feedhold the machine must be held, having slowed rather than
  // stopped, so X lies between 20 and 20 plus the ramp's length in records.
  StatusRecord s = At(20ms + std::chrono::milliseconds(MachineMotion::kFeedholdRampMs));
  EXPECT_EQ(s.Mode, cycle::kModeHold);
  EXPECT_NE(s.Flags & cycle::status_flag::kFeedhold, 0);
  const std::int32_t held = s.StepPositions[0];
  EXPECT_GT(held, 20) << "it slows down, it does not stop dead";
  EXPECT_LT(held, 20 + MachineMotion::kFeedholdRampMs);

  s = At(500ms);
  EXPECT_EQ(s.Mode, cycle::kModeHold);
  EXPECT_EQ(s.StepPositions[0], held);
  // Records 0 to held have run, leaving 100 - (held + 1): a held of 30 leaves 69.
  EXPECT_EQ(s.BufferedRecords, 99 - held);

  // Clearing the flag resumes from where it held, and by 700 ms all 100 records have run.
  Command(link::CMD_SET_OUTPUTS, Outputs(0));
  s = At(520ms);
  EXPECT_EQ(s.Mode, cycle::kModeSegment);
  EXPECT_EQ(s.Flags & cycle::status_flag::kFeedhold, 0);
  EXPECT_GT(s.StepPositions[0], held);
  s = At(700ms);
  EXPECT_EQ(s.Mode, cycle::kModeIdle);
  EXPECT_EQ(s.StepPositions[0], 99);
  EXPECT_EQ(machine.Motion().recordsExecuted, 100u) << "none skipped, none lost";
  EXPECT_EQ(machine.Motion().underruns, 0);
}

TEST_F(Motion, AStalledMachineKeepsItsBufferFullAndGoesOnWhereItStoppedWithoutMakingUpTheTime) {
  // The 1000 records fill the buffer, and about 100 have run at 100 ms when the stall begins.
  Run(0, 1000);
  At(100ms);
  machine.SetMotionStalled(true);
  StatusRecord s = At(3100ms);
  EXPECT_EQ(s.Mode, cycle::kModeSegment);
  const std::int32_t stalledAt = s.StepPositions[0];
  EXPECT_NEAR(stalledAt, 100, 2);
  // The stalled machine keeps its records: 1000 less the stalledAt + 1 already executed.
  EXPECT_EQ(s.BufferedRecords, 999 - stalledAt);
  // These 10 still fit in the buffer, so no overrun is counted.
  Run(1000, 10);
  EXPECT_EQ(At(3200ms).StepPositions[0], stalledAt) << "nothing moves while stalled";

  machine.SetMotionStalled(false);
  s = At(3300ms);
  // After the three-second stall it runs only about 100 records in 100 ms rather than making up
  // the lost time.
  EXPECT_NEAR(s.StepPositions[0], stalledAt + 100, 2) << "one record a millisecond again, no catching up";
  s = At(5000ms);
  EXPECT_EQ(s.Mode, cycle::kModeIdle);
  EXPECT_EQ(s.StepPositions[0], 1009);
  EXPECT_EQ(machine.Motion().recordsExecuted, 1010u);
  EXPECT_EQ(machine.Motion().overruns, 0);
}

TEST_F(Motion, AHeldBufferCanBeDiscarded) {
  // The hold is set before any record arrives, so the motion starts held.
  Command(link::CMD_SET_OUTPUTS, Outputs(cycle::control_flag::kHardwareFeedhold));
  Run(0, 100);
  EXPECT_EQ(At(5ms).Mode, cycle::kModeHold) << "a motion that starts held does not move";
  EXPECT_EQ(machine.Motion().recordsExecuted, 0u);
  Command(link::CMD_DISCARD_BUFFER, {0, 0, 0, 0});
  const StatusRecord s = At(10ms);
  EXPECT_EQ(s.Mode, cycle::kModeIdle);
  EXPECT_EQ(s.BufferedRecords, 0);
  // The discard ends the hold as well, clearing the feedhold flag.
  EXPECT_EQ(s.Flags & cycle::status_flag::kFeedhold, 0);
}

class Jog : public Motion, public ::testing::WithParamInterface<std::int8_t> {};

TEST_P(Jog, RampsToTheRateAndDeceleratesToAStop) {
  // The direction sign scales every expected position, so both directions check the same numbers.
  const int sign = GetParam();
  // 10000 steps/s at 100000 steps/s²: 100 ms and 500 steps to speed.
  Command(link::CMD_JOG_START, JogStart(1, GetParam(), 10000));
  EXPECT_EQ(machine.Status().Mode, cycle::kModeJog);
  StatusRecord s = At(50ms);
  EXPECT_EQ(s.Mode, cycle::kModeJog);
  // At 50 ms: 0.5 × 100000 × 0.05² = 125 steps.
  EXPECT_NEAR(s.StepPositions[1], sign * 125, 5) << "half the speed, a quarter of the ramp";
  const std::int32_t atSpeed = At(200ms).StepPositions[1];
  // 500 steps to reach speed by 100 ms, then 100 ms at 10000 steps/s, make 1500.
  EXPECT_NEAR(atSpeed, sign * 1500, 10);
  EXPECT_NEAR(At(300ms).StepPositions[1] - atSpeed, sign * 1000, 1) << "cruising at the rate";

  // Stopping at 300 ms, with 2500 steps done, takes another 100 ms and 500 steps, 3000 in all.
  Command(link::CMD_JOG_STOP, {1});
  s = At(350ms);
  EXPECT_EQ(s.Mode, cycle::kModeJog) << "still decelerating";
  s = At(450ms);
  EXPECT_EQ(s.Mode, cycle::kModeIdle);
  EXPECT_NEAR(s.StepPositions[1], sign * 3000, 10);
  EXPECT_EQ(At(600ms).StepPositions[1], s.StepPositions[1]);
  EXPECT_EQ(s.StepPositions[0], 0) << "only the jogged axis moves";
}

INSTANTIATE_TEST_SUITE_P(Directions, Jog, ::testing::Values(1, -1),
                         [](const auto& info) { return info.param > 0 ? "Plus" : "Minus"; });

TEST_F(Motion, JogsThatCannotRunAreIgnored) {
  struct Case {
    const char* name;
    std::function<void()> before;
    Bytes payload;
  };
  const Case cases[] = {
      {"AxisOutOfRange", [] {}, JogStart(6, 1, 1000)},
      {"NoRate", [] {}, JogStart(1, 1, 0)},
      {"NoDirection", [] {}, JogStart(1, 0, 1000)},
      {"WhileRecordsExecute", [&] { Run(0, 10); }, JogStart(1, 1, 1000)},
      {"InEStop", [&] { machine.EnterEStop(kFaultEStop); }, JogStart(1, 1, 1000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a stopped, freshly configured machine at position 0, so one case's
    // state does not carry into the next.
    Command(link::CMD_STOP);
    Configure(config::ConfigRecord{});
    machine.Status().StepPositions = {};
    c.before();
    const std::uint8_t mode = machine.Status().Mode;
    Command(link::CMD_JOG_START, c.payload);
    EXPECT_EQ(machine.Status().Mode, mode);
    // Moving now directly and taking one report a second later shows that the jog never moved axis
    // 1.
    now += 1s;
    const StatusRecord s = machine.Report(now);
    EXPECT_NE(s.Mode, cycle::kModeJog);
    EXPECT_EQ(s.StepPositions[1], 0);
  }
}

TEST_F(Motion, HomingRunsTheHomeSequencesAxisAfterAxisAndReportsHome6Once) {
  // X and Z start away from 0 so their homing is visible, and Y, never homed, must keep 600.
  machine.Status().StepPositions = {500, 600, 700, 0, 0, 0};
  // Axis 2 is homed first and axis 0 after it through HOME_VERIFY; the requests for 6 and -1 are
  // ignored.
  Command(link::CMD_HOME, Axis16(2));
  Command(link::CMD_HOME_VERIFY, Axis16(0));
  Command(link::CMD_HOME, Axis16(6));  // no such axis
  Command(link::CMD_HOME, Axis16(-1));

  // Every change of sequence the frames show, one frame every 5 ms.
  std::vector<std::pair<int, int>> seen;  // sequence, axis
  int home6Frames = 0;
  StatusRecord s;
  for (auto t = 5ms; t <= 1s; t += 5ms) {
    s = At(t);
    if (s.Sequence == cycle::kSequenceHomeLast) {
      ++home6Frames;
      EXPECT_EQ(s.StepPositions[s.HomedAxis], 0) << "the homed axis is at 0 when HOME6 reports it";
    }
    // With no sequence the axis is recorded as -1, so idle frames compare equal whatever HomedAxis
    // holds.
    const std::pair<int, int> change{s.Sequence, s.Sequence == 0 ? -1 : s.HomedAxis};
    if (seen.empty() || seen.back() != change) seen.push_back(change);
  }
  const std::vector<std::pair<int, int>> expected{{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {1, 0},
                                                  {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {0, -1}};
  EXPECT_EQ(seen, expected);
  // Frames are 5 ms apart, and each axis's HOME_LAST shows in exactly one of them.
  EXPECT_EQ(home6Frames, 2) << "one completion per axis";
  EXPECT_EQ(s.Mode, cycle::kModeIdle);
  EXPECT_EQ(s.StepPositions, (StepArray{0, 600, 0, 0, 0, 0}));
}

TEST_F(Motion, Home6WaitsForAFrameToReportIt) {
  Command(link::CMD_HOME, Axis16(1));
  Command(link::CMD_HOME, Axis16(3));
  // Advancing far past both homes without a report leaves the machine on HOME_LAST of axis 1.
  machine.Advance(kStart + 10s);
  EXPECT_EQ(machine.Status().Sequence, cycle::kSequenceHomeLast);
  EXPECT_EQ(At(10s).HomedAxis, 1);
  // Only after a report has shown that state does the next report move on to the first sequence of
  // axis 3.
  const StatusRecord s = At(10s + 1ms);
  EXPECT_EQ(s.Sequence, cycle::kSequenceHomeFirst);
  EXPECT_EQ(s.HomedAxis, 3);
}

TEST_F(Motion, AMachineWithoutMotionLeavesTheStatusAsItIsSet) {
  // With motion disabled, commands and records leave the status as it was set. Only TimeStamp
  // changes, so it is copied before comparing.
  machine.SetMotionEnabled(false);
  StatusRecord& status = machine.Status();
  status.Sequence = cycle::kSequenceHomeLast;
  status.HomedAxis = 4;
  status.ReceivedRecords = 12;
  const StatusRecord set = status;
  Command(link::CMD_HOME, Axis16(0));
  Command(link::CMD_JOG_START, JogStart(1, 1, 1000));
  Run(0, 50);
  StatusRecord s = At(1s);
  s.TimeStamp = set.TimeStamp;
  EXPECT_EQ(s, set);
  // Here HOME_LAST stays in every frame, unlike with motion running.
  EXPECT_EQ(At(2s).Sequence, cycle::kSequenceHomeLast) << "every frame reports what was set";
  EXPECT_EQ(machine.Motion().recordsExecuted, 0u);
}

struct ProbeCase {
  const char* name;
  std::int32_t surface;  // Z steps; the move goes from 0 down to -990
  std::uint8_t sequenceAtEnd;
  std::int32_t zAtEnd;
};

class Probing : public Motion, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(Probing, TheMoveEndsInContactOrWithoutAndWaitsForTheEndOfProbe) {
  const ProbeCase& c = GetParam();
  // The surface lies at c.surface on Z, and the run records move Z down 10 steps each.
  machine.SetProbeSurface(ProbeSurface{2, c.surface, -1});
  Command(link::CMD_PROBE, Bytes(wire::kSize<ops::ProbeLimits>));
  StatusRecord s = At(5ms);
  EXPECT_EQ(s.Sequence, cycle::kSequenceNone) << "no PROBE1 with IDLE before the move: that would end it";
  EXPECT_EQ(s.Mode, cycle::kModeIdle);

  // The records arrive at 5 ms, the time the last At set.
  Run(0, 100);
  s = At(15ms);
  EXPECT_EQ(s.Mode, cycle::kModeSegment);
  EXPECT_EQ(s.Sequence, cycle::kSequenceProbeMove);

  // A surface at -505 stops the move at record 51, the first beyond it, at -510. Without contact
  // all 100 records run to -990.
  s = At(160ms);
  EXPECT_EQ(s.Mode, cycle::kModeIdle);
  EXPECT_EQ(s.Sequence, c.sequenceAtEnd);
  EXPECT_EQ(s.StepPositions[2], c.zAtEnd);
  EXPECT_EQ(s.BufferedRecords, 0);

  // The frames that follow, until the end of probe.
  Run(100, 5);  // late records of the move
  // After a contact the late records leave the sequence at none with Z unchanged. Without contact
  // the sequence stays on the probe move.
  s = At(200ms);
  EXPECT_EQ(s.Mode, cycle::kModeIdle);
  EXPECT_EQ(s.Sequence,
            c.sequenceAtEnd == cycle::kSequenceProbeContact ? cycle::kSequenceNone : cycle::kSequenceProbeMove);
  EXPECT_EQ(s.StepPositions[2], c.zAtEnd);

  Command(link::CMD_END_PROBE);
  s = At(210ms);
  EXPECT_EQ(s.Sequence, cycle::kSequenceNone);
  EXPECT_EQ(s.Mode, cycle::kModeIdle);
}

INSTANTIATE_TEST_SUITE_P(Cases, Probing,
                         ::testing::Values(ProbeCase{"Contact", -505, cycle::kSequenceProbeContact, -510},
                                           ProbeCase{"NoContact", -2000, cycle::kSequenceProbeMove, -990}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Motion, AContactRestartsTheCountAndDropsTheRestOfTheMoveUncounted) {
  // The surface at Z = -200 is reached by record 20, so records 0 to 20 run, 21 in all.
  machine.SetProbeSurface(ProbeSurface{2, -200, -1});
  Command(link::CMD_PROBE, Bytes(wire::kSize<ops::ProbeLimits>));
  Run(0, 100);
  const StatusRecord contact = At(50ms);
  EXPECT_EQ(contact.Sequence, cycle::kSequenceProbeContact);
  // The contact report restarts the received count.
  EXPECT_EQ(contact.ReceivedRecords, 0);
  // Records after the contact are dropped, neither counted nor buffered.
  Run(100, 50);
  EXPECT_EQ(At(60ms).ReceivedRecords, 0);
  EXPECT_EQ(machine.Status().BufferedRecords, 0);
  EXPECT_EQ(machine.Motion().recordsExecuted, 21u) << "up to Z = -200";

  Command(link::CMD_END_PROBE);
  // After END_PROBE, records are counted again from 0.
  Run(0, 3);
  EXPECT_EQ(machine.Status().ReceivedRecords, 3);
}

TEST_F(Motion, AProbeMoveIsNotOverWhileItsRecordsRunLateOnly) {
  // No surface is set, so the move cannot end in contact.
  Command(link::CMD_PROBE, Bytes(wire::kSize<ops::ProbeLimits>));
  Run(0, 10);
  StatusRecord s = At(30ms);  // ran out at 10 ms
  EXPECT_EQ(s.Mode, cycle::kModeSegment);
  EXPECT_EQ(s.Sequence, cycle::kSequenceProbeMove);
  Run(10, 10);
  // The late records count one underrun. The move then runs out with the probe sequence kept and X
  // at 19.
  EXPECT_EQ(machine.Motion().underruns, 1);
  s = At(100ms);
  EXPECT_EQ(s.Mode, cycle::kModeIdle);
  EXPECT_EQ(s.Sequence, cycle::kSequenceProbeMove);
  EXPECT_EQ(s.StepPositions[0], 19);
}

struct SoftLimitCase {
  const char* name;
  std::uint16_t controlFlags;
  std::uint8_t mode;
  std::uint8_t fault;
  std::int32_t xAtEnd;
};

class SoftLimits : public Motion, public ::testing::WithParamInterface<SoftLimitCase> {};

TEST_P(SoftLimits, ARecordBeyondThemStopsTheMotionWithFaultSoftLimit) {
  const SoftLimitCase& c = GetParam();
  config::ConfigRecord record;
  // The X limits are -100 and 100.
  record.Set(config::AxisConfig::SoftMinSteps, 0, -100);
  record.Set(config::AxisConfig::SoftMaxSteps, 0, 100);
  // Z has no range, so no limits: it goes far below 0.
  Configure(record);
  Command(link::CMD_SET_OUTPUTS, Outputs(c.controlFlags));
  Run(0, 150);
  // With soft limits on, the motion stops at X = 100 in EStop with kFaultSoftLimit and the rest of
  // the buffer is dropped. With them off, all 150 records run to 149. In both cases Z follows -10
  // × X.
  const StatusRecord s = At(1s);
  EXPECT_EQ(s.Mode, c.mode);
  EXPECT_EQ(s.Fault, c.fault);
  EXPECT_EQ(s.StepPositions[0], c.xAtEnd);
  EXPECT_EQ(s.StepPositions[2], -10 * c.xAtEnd);
  EXPECT_EQ(s.BufferedRecords, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SoftLimits,
                         ::testing::Values(SoftLimitCase{"On", cycle::control_flag::kSoftLimits, cycle::kModeEStop,
                                                         cycle::kFaultSoftLimit, 100},
                                           SoftLimitCase{"Off", 0, cycle::kModeIdle, kFaultNone, 149}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Motion, AJogStopsAtTheSoftLimitWithoutAFault) {
  config::ConfigRecord record;
  record.Set(config::AxisConfig::SoftMinSteps, 0, -100);
  record.Set(config::AxisConfig::SoftMaxSteps, 0, 100);
  Configure(record);
  Command(link::CMD_SET_OUTPUTS, Outputs(cycle::control_flag::kSoftLimits));
  // A jog of -X at 5000 steps/s for 1 s would go far past -100, but it stops there, idle and
  // without a fault.
  Command(link::CMD_JOG_START, JogStart(0, -1, 5000));
  const StatusRecord s = At(1s);
  EXPECT_EQ(s.StepPositions[0], -100);
  EXPECT_EQ(s.Mode, cycle::kModeIdle);
  EXPECT_EQ(s.Fault, kFaultNone);
}

struct PhaseCase {
  const char* name;
  std::uint8_t code;
  Bytes payload;
  std::vector<int> sequences;
};

class ControllerPhases : public Motion, public ::testing::WithParamInterface<PhaseCase> {};

TEST_P(ControllerPhases, AreReportedThroughTheirSequencesThenNone) {
  const PhaseCase& c = GetParam();
  Command(c.code, c.payload);
  std::vector<int> seen;
  // Sampling every 10 ms and keeping only the changes gives the order of the sequences.
  for (auto t = 0ms; t <= 1s; t += 10ms) {
    const std::uint8_t sequence = At(t).Sequence;
    if (seen.empty() || seen.back() != sequence) seen.push_back(sequence);
  }
  EXPECT_EQ(seen, c.sequences);
  EXPECT_EQ(machine.Status().Mode, cycle::kModeIdle);
}

INSTANTIATE_TEST_SUITE_P(Cases, ControllerPhases,
                         ::testing::Values(PhaseCase{"Threading",
                                                     link::CMD_START_THREADING,
                                                     BytesOf(wire::Encode(cycle::ThreadingStart{})),
                                                     {cycle::kSequenceThreading, 0}},
                                           PhaseCase{"RigidTap",
                                                     link::CMD_START_RIGID_TAP,
                                                     BytesOf(wire::Encode(cycle::RigidTapStart{})),
                                                     {cycle::kSequenceRigidTap1, cycle::kSequenceRigidTap2, 0}}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace veltra::emu
