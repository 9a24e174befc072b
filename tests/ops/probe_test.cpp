/*
 * Checks probe moves started through the plugin's Probe. It looks at the straight move planned
 * from the work position to the probe target, the probing flags and step distances, and the
 * per-axis acceleration and velocity sent in a CMD_PROBE payload decoded as ProbeLimits.
 * PrepareHost sets up a probe that is accepted, and most tests change one value of it. A refusal
 * sets a status text, presses host button 1003 and leaves the planner, flags and controller
 * untouched. It also checks OutsideSoftLimits directly, how A to C send the rates of the axis they
 * follow, and saturation of rates beyond int32.
 */
#include "ops/probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "config/config_record.h"
#include "controller_fixture.h"
#include "cycle/status_rules.h"
#include "host/host_blocks.h"
#include "link/command_table.h"
#include "ops/operation_commands.h"
#include "plugin_fixture.h"

namespace veltra::ops {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using veltra::testing::PluginTest;
using Bytes = std::vector<std::uint8_t>;

// Expected status for every refusal below except the probe input being off, including a
// zero-length move and zero feed.
constexpr const char* kSoftLimitText = "Probe move outside of soft limits. Operation aborted.";

// The machine stands at X 10 (work), Y 3.5, Z -1.25 with X's work offset 1;
// the target is X 0, so the move is 10 units towards minus X at 2.5 units/s.
void PrepareHost() {
  // The probe input must be enabled, or the probe is refused.
  EngineBlock::InputSignalEnabled.Set(cycle::kInputProbe, 1);
  const cycle::AxisVector work{10, 3.5, -1.25, 0, 0, 0};
  const cycle::AxisVector target{0, 3.5, -1.25, 0, 0, 0};
  for (int a = 0; a < 6; ++a) {
    PlannerBlock::AxisStepsPerUnit.Set(a, 1000.0);
    PlannerBlock::AxisMaxVelocity.Set(a, 5.0);
    PlannerBlock::AxisAcceleration.Set(a, 1.0);
    EngineBlock::AxisWorkPosition.Set(a, work[a]);
    PlannerBlock::ProbeTarget.Set(a, target[a]);
    EngineBlock::AxisEnabled.Set(a, 1);
  }
  // Work offset 1 puts X's planned start at 11 and end at 1.
  SetupBlock::AxisWorkOffset.Set(0, 1.0);
  PlannerBlock::FeedRate.Set(5.0);
  // Feed 5 at 50% gives the 2.5 units/s.
  PlannerBlock::FeedPercent.Set(50.0);
  PlannerBlock::MotionIdle.Set(1);
  // Limits of ±100 keep the move inside when soft limits are on.
  config::Uploaded().SoftLimitMin.fill(-100.0);
  config::Uploaded().SoftLimitMax.fill(100.0);
}

class ProbeTest : public veltra::testing::OnlinePluginTest {
 protected:
  void SetUp() override {
    StartPlugin();
    GoOnline();
    PrepareHost();
  }
  // Decodes each CMD_PROBE payload as ProbeLimits; a payload of the wrong size fails the test and
  // is skipped rather than read past its end.
  std::vector<ProbeLimits> ProbeCommands() {
    std::vector<ProbeLimits> sent;
    for (const auto& command : Received(link::CMD_PROBE)) {
      EXPECT_EQ(command.payload.size(), wire::kSize<ProbeLimits>);
      if (command.payload.size() != wire::kSize<ProbeLimits>) continue;
      sent.push_back(wire::Decode<ProbeLimits>(std::as_bytes(
          std::span<const std::uint8_t, wire::kSize<ProbeLimits>>(command.payload.data(), wire::kSize<ProbeLimits>))));
    }
    return sent;
  }
};

TEST_F(ProbeTest, PlansTheMoveMarksTheAxesAndSendsItsRates) {
  // Acceleration in the controller's scale: 1.23456e9 units/s^2 at 1000
  // steps per unit is worth 123.
  PlannerBlock::AxisAcceleration.Set(0, 1.23456e9);
  host.Plugin().Probe();
  EXPECT_EQ(host.StatusLine(), "Probe to (0.000000,3.500000,-1.250000,0.000000)");
  const cycle::StraightMovePlanner& move = cycle::ThePlanner();
  EXPECT_TRUE(move.PlannerActive);
  // Start and end include X's work offset of 1, and rate -2.5 is the feed towards minus X.
  EXPECT_EQ(move.start[0], 11.0);
  EXPECT_EQ(move.end[0], 1.0);
  EXPECT_EQ(move.r[0], -2.5);
  // Every enabled axis is marked probing, even those that stay put.
  for (int a = 0; a < 6; ++a) EXPECT_EQ(EngineBlock::AxisProbing.Get(a), 1) << a;
  // Distance in steps: -10 units × 1000 steps per unit.
  EXPECT_EQ(EngineBlock::AxisProbeDistance.Get(0), -10000);
  EXPECT_EQ(EngineBlock::AxisProbeDistance.Get(1), 0);
  EXPECT_EQ(PlannerBlock::MotionIdle.Get(), 0);

  const auto commands = Received(link::CMD_PROBE);
  ASSERT_EQ(commands.size(), 1u);
  // -25,000,000 in 1/10000 steps per second, little-endian, at the
  // velocity of X.
  const Bytes velocityX(commands[0].payload.begin() + 24, commands[0].payload.begin() + 28);
  EXPECT_THAT(velocityX, ElementsAre(0xC0, 0x87, 0x82, 0xFE));
  // Every field but X's acceleration and velocity is expected at its default value.
  ProbeLimits expected;
  expected.Acceleration[0] = 123;
  expected.Velocity[0] = -25'000'000;
  constexpr std::size_t kSize = wire::kSize<ProbeLimits>;
  EXPECT_EQ(wire::Decode<ProbeLimits>(
                std::as_bytes(std::span<const std::uint8_t, kSize>(commands[0].payload.data(), kSize))),
            expected);
  // A probe that starts presses no button.
  EXPECT_THAT(host.ButtonPresses(), IsEmpty());
}

TEST_F(ProbeTest, AFollowingAxisSendsItsMastersRates) {
  // X, Y and B move, so every axis has rates of its own to lose.
  PlannerBlock::ProbeTarget.Set(1, 8.5);
  PlannerBlock::ProbeTarget.Set(4, 3.0);
  PlannerBlock::AxisAcceleration.Set(0, 1e9);
  PlannerBlock::AxisAcceleration.Set(1, 1e9);
  host.Plugin().Probe();
  // Rates of a probe with every axis independent, to compare with each row.
  const auto own = ProbeCommands();
  ASSERT_EQ(own.size(), 1u);
  ASSERT_NE(own[0].Velocity[4], 0);
  ASSERT_NE(own[0].Acceleration[1], 0);

  // slaveOf 0 leaves an axis independent. CFollowsBWhichFollowsX shows the chain followed through
  // to X, and 9 and 255 name no axis, so the axis keeps its own rates.
  const struct {
    const char* name;
    std::array<std::uint8_t, 3> slaveOf;  // of A, B and C: master + 1
    std::array<int, 3> ratesFrom;         // the axis whose rates each sends
  } cases[] = {
      {"Independent", {0, 0, 0}, {3, 4, 5}},           {"AFollowsX", {1, 0, 0}, {0, 4, 5}},
      {"BFollowsYAndCFollowsZ", {0, 2, 3}, {3, 1, 2}}, {"CFollowsBWhichFollowsX", {0, 1, 5}, {3, 0, 0}},
      {"NoSuchMaster", {9, 255, 0}, {3, 4, 5}},
  };
  for (const auto& c : cases) {
    // Set the master entries of A, B and C; X, Y and Z must keep their own rates in every row.
    for (int i = 0; i < 3; ++i) config::TheConfigRecord().Set(config::AxisConfig::SlaveOf, 3 + i, c.slaveOf[i]);
    host.Plugin().Probe();
    const auto sent = ProbeCommands();
    ASSERT_EQ(sent.size(), 1u) << c.name;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(sent[0].Acceleration[3 + i], own[0].Acceleration[c.ratesFrom[i]]) << c.name << " axis " << 3 + i;
      EXPECT_EQ(sent[0].Velocity[3 + i], own[0].Velocity[c.ratesFrom[i]]) << c.name << " axis " << 3 + i;
    }
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(sent[0].Acceleration[a], own[0].Acceleration[a]) << c.name;
      EXPECT_EQ(sent[0].Velocity[a], own[0].Velocity[a]) << c.name;
    }
  }
}

TEST_F(ProbeTest, RatesBeyondTheRangeSaturate) {
  // At 1e12 steps per unit, X's -2.5 units/s lies far beyond int32, so the velocity clamps to the
  // int32 minimum.
  PlannerBlock::AxisStepsPerUnit.Set(0, 1e12);
  host.Plugin().Probe();
  const auto sent = ProbeCommands();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Velocity[0], std::numeric_limits<std::int32_t>::min());
}

struct RefusalCase {
  const char* name;
  std::function<void()> change;
  const char* status;
};

TEST_F(ProbeTest, ARequestThatCannotStartPressesTheButtonAndSendsNothing) {
  const RefusalCase cases[] = {
      {"ProbeInputOff", [] { EngineBlock::InputSignalEnabled.Set(cycle::kInputProbe, 0); },
       "Probe called but not turned on."},
      {"StartBeyondTheMaximum",
       [] {
         EngineBlock::SoftLimitsOn.Set(1);
         config::Uploaded().SoftLimitMax[0] = 10.5;  // the start is 11
       },
       kSoftLimitText},
      {"TargetBelowTheMinimum",
       [] {
         EngineBlock::SoftLimitsOn.Set(1);
         config::Uploaded().SoftLimitMin[0] = 2.0;  // the end is 1
       },
       kSoftLimitText},
      {"TargetIsThePosition", [] { PlannerBlock::ProbeTarget.Set(0, 10.0); }, kSoftLimitText},
      {"OnlyBWouldMove",
       [] {
         // X stays put; B moving alone is still refused.
         PlannerBlock::ProbeTarget.Set(0, 10.0);
         PlannerBlock::ProbeTarget.Set(4, 5.0);
       },
       kSoftLimitText},
      {"NoFeed", [] { PlannerBlock::FeedPercent.Set(0.0); }, kSoftLimitText},
  };
  // Each row starts from PrepareHost with soft limits off and changes one thing. Only presses made
  // by this call are compared, and exactly button 1003 is expected.
  for (const RefusalCase& c : cases) {
    PrepareHost();
    EngineBlock::SoftLimitsOn.Set(0);
    c.change();
    const std::vector<std::int32_t> pressedBefore = host.ButtonPresses();
    host.Plugin().Probe();
    EXPECT_EQ(host.StatusLine(), c.status) << c.name;
    const std::vector<std::int32_t> pressed(host.ButtonPresses().begin() + pressedBefore.size(),
                                            host.ButtonPresses().end());
    EXPECT_THAT(pressed, ElementsAre(1003)) << c.name;
    EXPECT_THAT(Received(), IsEmpty()) << c.name;
    EXPECT_FALSE(cycle::ThePlanner().PlannerActive) << c.name;
    EXPECT_EQ(EngineBlock::AxisProbing.Get(0), 0) << c.name;
    EXPECT_EQ(EngineBlock::AxisProbeDistance.Get(0), 0) << c.name;
    EXPECT_EQ(PlannerBlock::MotionIdle.Get(), 1) << c.name;
  }
}

TEST_F(ProbeTest, SoftLimitsOffLetAnyMoveStart) {
  // All-zero limits: the start at 11 is above a zero maximum, yet the probe is sent and planned.
  config::Uploaded().SoftLimitMax.fill(0.0);
  config::Uploaded().SoftLimitMin.fill(0.0);
  host.Plugin().Probe();
  EXPECT_EQ(ProbeCommands().size(), 1u);
  EXPECT_TRUE(cycle::ThePlanner().PlannerActive);
}

TEST_F(PluginTest, SoftLimitsAreComparedOnEnabledAxesXToAOnly) {
  config::Uploaded().SoftLimitMin = {-1, -1, -1, -1, -1, -1};
  config::Uploaded().SoftLimitMax = {1, 1, 1, 1, 1, 1};
  const struct {
    const char* name;
    cycle::AxisVector position;
    int disabledAxis;  // -1 none
    bool outside;
  } cases[] = {
      {"Inside", {0, 0, 0, 0, 0, 0}, -1, false},
      {"OnTheLimits", {1, -1, 1, -1, 0, 0}, -1, false},
      {"XBeyondTheMaximum", {1.000001, 0, 0, 0, 0, 0}, -1, true},
      {"ABelowTheMinimum", {0, 0, 0, -1.5, 0, 0}, -1, true},
      {"ZBeyondButDisabled", {0, 0, 7, 0, 0, 0}, 2, false},
      {"YBeyondWhileZIsDisabled", {0, 7, 0, 0, 0, 0}, 2, true},
      {"BAndCNeverCompared", {0, 0, 0, 0, 50, -50}, -1, false},
  };
  // Limits are inclusive, so positions on ±1 are inside and 1.000001 is outside; disabled axes, B
  // and C are not compared.
  for (const auto& c : cases) {
    // Only the row's disabled axis is off; -1 leaves all six on.
    for (int a = 0; a < 6; ++a) EngineBlock::AxisEnabled.Set(a, a == c.disabledAxis ? 0 : 1);
    EXPECT_EQ(OutsideSoftLimits(c.position), c.outside) << c.name;
  }
}

TEST_F(PluginTest, OfflineTheProbeIsPlannedAndNothingIsSaid) {
  StartPlugin();
  PrepareHost();
  // Offline (no GoOnline) the move is still planned and the axes marked, with the same status line
  // and no message box.
  host.Plugin().Probe();
  EXPECT_TRUE(cycle::ThePlanner().PlannerActive);
  EXPECT_EQ(EngineBlock::AxisProbing.Get(2), 1);
  EXPECT_THAT(boxes.Texts(), IsEmpty());
  EXPECT_EQ(host.StatusLine(), "Probe to (0.000000,3.500000,-1.250000,0.000000)");
}

}  // namespace
}  // namespace veltra::ops
