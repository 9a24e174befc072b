// The fault matrix: the host stand-in streams a program through the plugin
// to the substitute controller, one fault strikes (the controller, its
// channels, its status, its identify reply, its buffer, its reading, a write
// of the plugin's, an emergency stop from anywhere), the host ends up where
// it must, and then one Reset brings the machine back: out of e-stop, a
// short program runs, and the host and the controller agree where the axes
// stand.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "controller_fixture.h"
#include "cycle/motion.h"
#include "cycle/status_record.h"
#include "faults.h"
#include "link/controller_socket.h"
#include "link/host_address.h"
#include "online_machine.h"
#include "host/host_blocks.h"
#include "program_run.h"

namespace veltra {
namespace {

using faults::Fault;

// The program the fault strikes: two seconds, longer than the controller's
// buffer holds.
constexpr const char* kProgramMove = "G1 X40 F1200";
constexpr std::int32_t kProgramEndSteps = 40000;

class FaultMatrix : public testing::OnlineMachine, public ::testing::WithParamInterface<Fault> {
 public:
  void SetUp() override {
    StartMachine();
    ConnectController(scene.controller, scene.options);
    // A restarted controller takes the same address.
    scene.options.address = link::HostAddress();
  }
  void TearDown() override {
    host.StopPlugin();
    if (scene.controller) scene.controller->Stop();
  }
  void ExpectBothEndsAt(const std::array<std::int32_t, 3>& steps) {
    const emu::MotionStats motion = scene.controller->Motion();
    for (std::uint32_t a = 0; a < 3; ++a) {
      EXPECT_EQ(motion.stepPositions[a], steps[a]) << "controller, axis " << a;
      EXPECT_EQ(host.Read(host::EngineBlock::AxisPosition, a), steps[a]) << "host, axis " << a;
    }
  }

  faults::Scene scene{host, {}, nullptr, nullptr};
};

TEST_P(FaultMatrix, TheHostEndsWhereItMustAndOneResetBringsTheMachineBack) {
  const Fault& row = GetParam();
  if (row.beyondSoftLimits) {
    faults::SetSoftLimits(host);
    host.Plugin().Reset();  // sends them with the configuration
  }
  scene.run = std::make_unique<hoststub::ProgramRun>(
      host, Plan({"G21 G90", row.beyondSoftLimits ? "G1 X10 F1200" : kProgramMove}));
  ASSERT_TRUE(scene.StreamUntil([&] { return scene.controller->Motion().recordsExecuted > 150; }, 5000));

  const std::size_t boxesBefore = boxes.Shown().size();
  if (row.strike) {
    EXPECT_TRUE(row.strike(scene)) << "the fault did not take hold";
  }
  if (row.outcome.eStop) {
    ASSERT_TRUE(scene.StreamUntil([] { return EngineBlock::EStop.Get() != 0; }, 5000))
        << "the host stayed out of e-stop";
  } else {
    ASSERT_TRUE(host.RunUntil([&] { return scene.run->Advance(); }, 10000)) << "the program did not end";
    EXPECT_FALSE(scene.run->Failed()) << scene.run->Error();
    ExpectBothEndsAt({kProgramEndSteps, 0, 0});
  }
  const faults::Outcome& expected = row.outcome;
  EXPECT_EQ(EngineBlock::EStop.Get(), expected.eStop ? 1 : 0);
  if (expected.cause >= 0) {
    EXPECT_EQ(EngineBlock::EStopCause.Get(), expected.cause);
  }
  if (!expected.status.empty()) {
    EXPECT_EQ(host.StatusLine(), expected.status);
  }
  const std::vector<std::string> shown = boxes.Texts();
  EXPECT_EQ(std::vector<std::string>(shown.begin() + static_cast<std::ptrdiff_t>(boxesBefore), shown.end()),
            expected.boxes);
  EXPECT_EQ(link::Online(), expected.online);

  // The host drops what it had queued; the fault is put right.
  scene.run.reset();
  host.Write(host::EngineBlock::TrajectoryHead, host.Read(host::EngineBlock::TrajectoryTail));
  if (row.heal) {
    ASSERT_TRUE(row.heal(scene)) << "the fault could not be put right";
  }

  if (EngineBlock::EStop.Get() != 0) {
    host.PressReset();
  } else {
    scene.ResetNow();
  }
  ASSERT_EQ(host.StatusLine(), faults::kConnected);
  EXPECT_EQ(EngineBlock::EStop.Get(), 0);
  hoststub::ProgramRun after(host, Plan({"G21 G90", "G1 X2 Y-1 Z1 F1200"}));
  ASSERT_TRUE(host.RunUntil([&] { return after.Advance(); }, 5000))
      << "e-stop " << EngineBlock::EStop.Get() << ", records sent " << cycle::Motion().MotionSequence << ", counted "
      << scene.controller->MachineStatus().ReceivedRecords << ", taken " << after.SamplesConsumed() << " of "
      << after.SamplesWritten();
  EXPECT_FALSE(after.Failed()) << after.Error();
  ExpectBothEndsAt({2000, -1000, 1000});
  EXPECT_EQ(EngineBlock::EStop.Get(), 0);
  EXPECT_EQ(scene.controller->MachineStatus().Mode, cycle::kModeIdle);
  EXPECT_TRUE(scene.controller->Rejects().empty()) << scene.controller->Rejects().front();
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrix, ::testing::ValuesIn(faults::Catalogue()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltra
