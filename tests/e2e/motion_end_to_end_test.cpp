// The whole road of programmed motion: the host stand-in plans a program
// into its trajectory ring, the plugin streams it, the substitute controller
// executes it at one record per millisecond, and its positions come back to
// the host.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "controller_fixture.h"
#include "cycle/cycle_commands.h"
#include "cycle/status_record.h"
#include "host/host_blocks.h"
#include "online_machine.h"
#include "ops/events.h"
#include "program_run.h"
#include "script.h"

namespace veltra {
namespace {

class MotionEndToEnd : public testing::OnlineMachine {
 protected:
  void SetUp() override {
    StartMachine();
    host.Write(host::PlannerBlock::HardwareFeedhold, 1);
    ConnectController(controller, {});
  }
  void TearDown() override {
    host.StopPlugin();
    if (controller) controller->Stop();
  }
  // The host and the controller see the machine at rest at the same place.
  bool BothEndsAtRest() {
    const emu::MotionStats motion = controller->Motion();
    const cycle::StatusRecord status = controller->MachineStatus();
    if (status.Mode != cycle::kModeIdle || status.Sequence != cycle::kSequenceNone ||
        PlannerBlock::MotionIdle.Get() == 0) {
      return false;
    }
    for (std::uint32_t a = 0; a < 3; ++a) {
      if (host.Read(host::EngineBlock::AxisPosition, a) != motion.stepPositions[a]) return false;
    }
    return true;
  }
  void ExpectBothEndsAt(const std::array<std::int32_t, 3>& steps) {
    const emu::MotionStats motion = controller->Motion();
    for (std::uint32_t a = 0; a < 3; ++a) {
      EXPECT_EQ(motion.stepPositions[a], steps[a]) << "controller, axis " << a;
      EXPECT_EQ(host.Read(host::EngineBlock::AxisPosition, a), steps[a]) << "host, axis " << a;
    }
  }

  std::unique_ptr<emu::Emulator> controller;
};

TEST_F(MotionEndToEnd, AProgramEndsWithTheSamePositionsAtBothEndsAndNoUnderrun) {
  hoststub::Program program = Plan({"G21 G90", "G1 X4 Y2 F1200", "G2 X8 Y2 I2 J0", "G0 Z-1.5 X1"});
  const std::size_t samples = program.samples;
  ASSERT_GT(samples, 500u);
  hoststub::ProgramRun run(host, std::move(program));
  ASSERT_TRUE(host.RunUntil([&] { return run.Advance(); }, 10000));
  EXPECT_FALSE(run.Failed()) << run.Error();

  ExpectBothEndsAt({1000, 2000, -1500});
  const emu::MotionStats motion = controller->Motion();
  EXPECT_EQ(motion.recordsExecuted, samples);
  EXPECT_EQ(motion.underruns, 0);
  EXPECT_EQ(motion.overruns, 0);
}

TEST_F(MotionEndToEnd, AFeedholdInTheMiddleHoldsTheMachineAndTheResumeFinishesTheProgram) {
  hoststub::ProgramRun run(host, Plan({"G21 G90", "G1 X20 F1200"}));
  ASSERT_TRUE(host.RunUntil(
      [&] {
        run.Advance();
        return controller->Motion().recordsExecuted > 300;
      },
      5000));

  host.Plugin().Notify(ops::host_event::kFeedhold);
  EXPECT_EQ(PlannerBlock::FeedholdRequest.Get(), 1);
  ASSERT_TRUE(host.RunUntil(
      [&] {
        run.Advance();
        return (controller->ControlFlags() & cycle::control_flag::kHardwareFeedhold) != 0 &&
               controller->MachineStatus().Mode == cycle::kModeHold;
      },
      2000));
  // Held: nothing moves at either end while the host keeps feeding the ring.
  ASSERT_TRUE(host.RunUntil(
      [&] {
        run.Advance();
        return EngineBlock::AxisPosition.Get(0) == controller->Motion().stepPositions[0];
      },
      1000));
  const std::int32_t heldAt = controller->Motion().stepPositions[0];
  EXPECT_GT(heldAt, 0);
  EXPECT_LT(heldAt, 20000);
  host.RunUntil([&] { return run.Advance(); }, 300);
  EXPECT_EQ(controller->Motion().stepPositions[0], heldAt);
  EXPECT_EQ(EngineBlock::AxisPosition.Get(0), heldAt);

  host.Plugin().Notify(ops::host_event::kResume);
  ASSERT_TRUE(host.RunUntil([&] { return run.Advance(); }, 10000));
  EXPECT_FALSE(run.Failed()) << run.Error();
  EXPECT_EQ(controller->ControlFlags() & cycle::control_flag::kHardwareFeedhold, 0);
  ExpectBothEndsAt({20000, 0, 0});
  EXPECT_EQ(controller->Motion().underruns, 0);
}

// The bulk channel lags behind the command channel: records sent before a
// stop or a probe contact are still on their way when the controller
// restarts its count, and it counts them after. The next program streams
// all the same.
enum class Interruption { Stop, ProbeContact };

struct LateRecordsCase {
  const char* name;
  Interruption interruption;  // ends motion while records are on their way
};

class LateRecords : public MotionEndToEnd, public ::testing::WithParamInterface<LateRecordsCase> {
 protected:
  void StopAProgram() {
    {
      hoststub::ProgramRun run(host, Plan({"G21 G90", "G1 X200 F1200"}));
      ASSERT_TRUE(host.RunUntil(
          [&] {
            run.Advance();
            return controller->Motion().recordsExecuted > 300;
          },
          5000));
    }
    // The host drops what it queued and tells the plugin.
    host.Write(host::EngineBlock::TrajectoryHead, host.Read(host::EngineBlock::TrajectoryTail));
    host.Plugin().Notify(ops::host_event::kStop);
  }
  void ProbeOntoTheSurface() {
    controller->SetProbeSurface(emu::ProbeSurface{2, -2000, -1});
    std::ostringstream out;
    hoststub::Script script(host, out, ProfilePath());
    std::string error;
    ASSERT_TRUE(script.RunLines({"probe 0 0 -50 0 600"}, error)) << error << "\n" << out.str();
  }
};

TEST_P(LateRecords, CountedAfterTheControllersRestartTheyDoNotStallTheNextProgram) {
  constexpr std::uint32_t kBulkDelayMs = 200;
  controller->UpdateFaults([](emu::Faults& f) { f.bulkDelayMs = kBulkDelayMs; });
  if (GetParam().interruption == Interruption::Stop) {
    ASSERT_NO_FATAL_FAILURE(StopAProgram());
  } else {
    ASSERT_NO_FATAL_FAILURE(ProbeOntoTheSurface());
  }
  // Nothing is sent after the stop or the contact: once the delay is over,
  // every record has arrived.
  host.RunFor(kBulkDelayMs + 50);
  ASSERT_TRUE(host.RunUntil([&] { return BothEndsAtRest(); }, 3000));
  ASSERT_NE(controller->MachineStatus().ReceivedRecords, 0) << "no record came late: the race was not run";
  // The host waits for the rest the controller reports; with records still
  // on their way it would not wait for them.
  controller->UpdateFaults([](emu::Faults& f) { f.bulkDelayMs = 0; });

  hoststub::ProgramRun run(host, Plan({"G21 G90", "G1 X1 Y1 Z1 F1200"}));
  ASSERT_TRUE(host.RunUntil([&] { return run.Advance(); }, 5000)) << "the program did not stream";
  EXPECT_FALSE(run.Failed()) << run.Error();
  ExpectBothEndsAt({1000, 1000, 1000});
  EXPECT_EQ(EngineBlock::EStop.Get(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LateRecords,
                         ::testing::Values(LateRecordsCase{"AfterAStop", Interruption::Stop},
                                           LateRecordsCase{"AfterAProbeContact", Interruption::ProbeContact}),
                         [](const auto& info) { return info.param.name; });

// The controller stays in emergency stop until it is configured again, and
// reports it from the moment the plugin reconnects: one Reset brings the
// machine back all the same.
enum class EStopSource { Host, ControllerFault, SoftLimit };

struct ResetCase {
  const char* name;
  EStopSource source;
  std::int32_t cause;
};

class ResetAfterEStop : public MotionEndToEnd, public ::testing::WithParamInterface<ResetCase> {
 protected:
  void RunBeyondTheSoftLimit() {
    host.Write(host::PlannerBlock::AxisSoftMin, 0, -100.0);
    host.Write(host::PlannerBlock::AxisSoftMax, 0, 5.0);
    host.Write(host::EngineBlock::SoftLimitsOn, 1);
    // A Reset out of e-stop sends them with the configuration.
    host.Plugin().Reset();
    ASSERT_EQ(host.StatusLine(), "Ethernet controller connected.");
    hoststub::ProgramRun run(host, Plan({"G21 G90", "G1 X10 F1200"}));
    host.RunUntil(
        [&] {
          run.Advance();
          return EngineBlock::EStop.Get() != 0;
        },
        5000);
    // The host drops what it had queued.
    host.Write(host::EngineBlock::TrajectoryHead, host.Read(host::EngineBlock::TrajectoryTail));
  }
};

TEST_P(ResetAfterEStop, OneResetLeavesTheHostOutOfEStopAndAProgramRuns) {
  const ResetCase& c = GetParam();
  switch (c.source) {
    case EStopSource::Host:
      host.Write(host::EngineBlock::EStop, 1);
      break;
    case EStopSource::ControllerFault:
      controller->EnterEStop(emu::kFaultEStop);
      break;
    case EStopSource::SoftLimit:
      ASSERT_NO_FATAL_FAILURE(RunBeyondTheSoftLimit());
      break;
  }
  ASSERT_TRUE(host.RunUntil(
      [&] { return EngineBlock::EStop.Get() != 0 && controller->MachineStatus().Mode == cycle::kModeEStop; }, 3000));
  EXPECT_EQ(EngineBlock::EStopCause.Get(), c.cause);

  host.PressReset();
  ASSERT_EQ(host.StatusLine(), "Ethernet controller connected.");
  hoststub::ProgramRun run(host, Plan({"G21 G90", "G1 X2 Y-1 Z1 F1200"}));
  ASSERT_TRUE(host.RunUntil([&] { return run.Advance(); }, 5000)) << "in e-stop: " << EngineBlock::EStop.Get();
  EXPECT_FALSE(run.Failed()) << run.Error();
  ExpectBothEndsAt({2000, -1000, 1000});
  EXPECT_EQ(EngineBlock::EStop.Get(), 0);
  EXPECT_EQ(controller->MachineStatus().Mode, cycle::kModeIdle);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResetAfterEStop,
                         ::testing::Values(ResetCase{"HostEStop", EStopSource::Host, 0},
                                           ResetCase{"ControllerFault", EStopSource::ControllerFault, 6},
                                           ResetCase{"SoftLimit", EStopSource::SoftLimit, 7}),
                         [](const auto& info) { return info.param.name; });

TEST_F(MotionEndToEnd, TheScriptHomesJogsRunsAProgramAndProbesAsTheHostWould) {
  controller->SetProbeSurface(emu::ProbeSurface{2, -2000, -1});
  const std::string program = ProfilePath() + ".ngc";
  std::ofstream(program) << "G21 G90\nG0 X2 Y1\nG4 P0.1\nG1 Z-1 F1200\nM30\n";
  std::ostringstream out;
  hoststub::Script script(host, out, ProfilePath());
  std::string error;
  ASSERT_TRUE(
      script.RunLines({"jog X + 200 10", "jog Y - 100 10", "home X Y", "expect Engine.AxisPosition[0] 0",
                       "expect Engine.AxisPosition[1] 0", "run " + program, "expect Engine.AxisPosition[0] 2000",
                       "expect Engine.AxisPosition[1] 1000", "expect Engine.AxisPosition[2] -1000",
                       "probe 2 1 -5 0 300", "expect Setup.UserVariable[2002] -2"},
                      error))
      << error << "\n"
      << out.str();
  ExpectBothEndsAt({2000, 1000, -2000});
  EXPECT_NE(out.str().find("probe contact at 2.0000 1.0000 -2.0000"), std::string::npos) << out.str();

  // Without a surface below, the probe ends without contact.
  controller->SetProbeSurface(std::nullopt);
  EXPECT_FALSE(script.RunLines({"probe 2 1 -3 0 300"}, error));
  EXPECT_EQ(error, "line 1: the probe found no contact: Probe move finished with NO hit!");
}

}  // namespace
}  // namespace veltra
