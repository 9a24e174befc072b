// The fault matrix: the host stand-in streams a program through the plugin
// to the substitute controller, one fault strikes (the controller, its
// channels, its status, its identify reply, its buffer, its reading, a write
// of the plugin's, an emergency stop from anywhere), the host ends up where
// it must, and then one Reset brings the machine back: out of e-stop, a
// short program runs, and the host and the controller agree where the axes
// stand.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controller_fixture.h"
#include "cycle/motion.h"
#include "cycle/status_record.h"
#include "link/controller_socket.h"
#include "link/host_address.h"
#include "plugin/host_blocks.h"
#include "program_run.h"

namespace veltra {
namespace {

constexpr const char* kConnectionClosed = "ERROR! Connection closed!";
constexpr const char* kNotFound = "Motion controller not found!\nPlease make sure that device is connected.";
constexpr const char* kErrorOpening = "Error opening hardware!";
// A fault that holds the controller up lasts this long.
constexpr std::uint32_t kHoldUpMs = 3000;
// The program the fault strikes: two seconds, longer than the controller's
// buffer holds.
constexpr const char* kProgramMove = "G1 X40 F1200";
constexpr std::int32_t kProgramEndSteps = 40000;

class FaultMatrix;

// Where the host stands once the fault has had its effect.
struct Outcome {
  bool eStop = true;
  std::int32_t cause = -1;  // EngineBlock.EStopCause, where it says something
  std::string status;       // the status line; empty: not looked at
  std::vector<std::string> boxes;  // the message boxes the fault brought
  bool online = false;
};

struct FaultRow {
  const char* name;
  // Strikes while the program streams.
  std::function<void(FaultMatrix&)> strike;
  Outcome outcome;
  // Whatever the fault left behind is put right before the Reset.
  std::function<void(FaultMatrix&)> heal = nullptr;
  // The fault is the program's own: it runs beyond the soft limits.
  bool beyondSoftLimits = false;
};

class FaultMatrix : public testing::PluginTest, public ::testing::WithParamInterface<FaultRow> {
 public:
  using PluginTest::host;

  void SetUp() override {
    for (std::uint32_t a = 0; a < 3; ++a) {
      host.Write(host::PlannerBlock::AxisStepsPerUnit, a, 1000.0);
      host.Write(host::PlannerBlock::AxisMaxVelocity, a, 50.0);
      host.Write(host::PlannerBlock::AxisAcceleration, a, 500.0);
    }
    StartPlugin();
    ASSERT_FALSE(testing::StartSubstituteController(controller, options).empty()) << "no loopback address";
    options.address = link::HostAddress();
    host.Write(host::EngineBlock::EStop, 1);
    host.PressReset();
    ASSERT_EQ(host.StatusLine(), "Ethernet controller connected.");
    host.StartUpdates();
    ASSERT_TRUE(host.RunUntil([] { return PlannerBlock::MotionIdle.Get() != 0; }, 2000));
  }
  void TearDown() override {
    host.StopPlugin();
    controller->Stop();
  }

  // The controller's faults, taking effect at its next turn.
  void Faults(const std::function<void(emu::Faults&)>& change) { controller->UpdateFaults(change); }
  // The controller as it was before a fault ended it, on the same address.
  void RestartController() {
    controller = std::make_unique<emu::Emulator>(options);
    ASSERT_TRUE(controller->Start()) << "the address was taken meanwhile";
  }
  // Reset while the link is up and the host out of e-stop: it reconnects.
  void ResetNow() { host.CallReset(); }
  void HoldUp() {
    host.RunUntil(
        [&] {
          run->Advance();
          return false;
        },
        kHoldUpMs);
  }
  void SetSoftLimitsOn() {
    host.Write(host::PlannerBlock::AxisSoftMin, 0, -100.0);
    host.Write(host::PlannerBlock::AxisSoftMax, 0, 5.0);
    host.Write(host::EngineBlock::SoftLimitsOn, 1);
    host.Plugin().Reset();  // sends them with the configuration
  }

  hoststub::Program Plan(const std::vector<std::string>& lines) {
    hoststub::Program program;
    std::string error;
    EXPECT_TRUE(hoststub::PlanOnHost(host, lines, program, error)) << error;
    return program;
  }
  void ExpectBothEndsAt(const std::array<std::int32_t, 3>& steps) {
    const emu::MotionStats motion = controller->Motion();
    for (std::uint32_t a = 0; a < 3; ++a) {
      EXPECT_EQ(motion.stepPositions[a], steps[a]) << "controller, axis " << a;
      EXPECT_EQ(host.Read(host::EngineBlock::AxisPosition, a), steps[a]) << "host, axis " << a;
    }
  }

  emu::EmulatorOptions options;
  std::unique_ptr<emu::Emulator> controller;
  std::unique_ptr<hoststub::ProgramRun> run;
};

TEST_P(FaultMatrix, TheHostEndsWhereItMustAndOneResetBringsTheMachineBack) {
  const FaultRow& row = GetParam();
  if (row.beyondSoftLimits) {
    ASSERT_NO_FATAL_FAILURE(SetSoftLimitsOn());
  }
  run = std::make_unique<hoststub::ProgramRun>(host, Plan({"G21 G90", row.beyondSoftLimits ? "G1 X10 F1200" : kProgramMove}));
  ASSERT_TRUE(host.RunUntil(
      [&] {
        run->Advance();
        return controller->Motion().recordsExecuted > 150;
      },
      5000));

  const std::size_t boxesBefore = boxes.Shown().size();
  if (row.strike) row.strike(*this);
  if (row.outcome.eStop) {
    ASSERT_TRUE(host.RunUntil(
        [&] {
          run->Advance();
          return EngineBlock::EStop.Get() != 0;
        },
        5000))
        << "the host stayed out of e-stop";
  } else {
    ASSERT_TRUE(host.RunUntil([&] { return run->Advance(); }, 10000)) << "the program did not end";
    EXPECT_FALSE(run->Failed()) << run->Error();
    ExpectBothEndsAt({kProgramEndSteps, 0, 0});
  }
  const Outcome& expected = row.outcome;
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
  run.reset();
  host.Write(host::EngineBlock::TrajectoryHead, host.Read(host::EngineBlock::TrajectoryTail));
  if (row.heal) row.heal(*this);

  if (EngineBlock::EStop.Get() != 0) {
    host.PressReset();
  } else {
    ResetNow();
  }
  ASSERT_EQ(host.StatusLine(), "Ethernet controller connected.");
  EXPECT_EQ(EngineBlock::EStop.Get(), 0);
  hoststub::ProgramRun after(host, Plan({"G21 G90", "G1 X2 Y-1 Z1 F1200"}));
  ASSERT_TRUE(host.RunUntil([&] { return after.Advance(); }, 5000)) << "e-stop " << EngineBlock::EStop.Get() << ", records sent " << cycle::Motion().MotionSequence
      << ", counted " << controller->MachineStatus().ReceivedRecords << ", taken " << after.SamplesConsumed() << " of "
      << after.SamplesWritten();
  EXPECT_FALSE(after.Failed()) << after.Error();
  ExpectBothEndsAt({2000, -1000, 1000});
  EXPECT_EQ(EngineBlock::EStop.Get(), 0);
  EXPECT_EQ(controller->MachineStatus().Mode, cycle::kModeIdle);
  EXPECT_TRUE(controller->Rejects().empty()) << controller->Rejects().front();
}

// The link's loss: e-stop with the cause shown.
Outcome LinkLost() { return Outcome{true, -1, kConnectionClosed, {}, false}; }
// A controller e-stop the link mirrors: the cause of its fault.
Outcome ControllerEStop(std::int32_t cause) { return Outcome{true, cause, "", {}, true}; }
// A Reset that finds no controller to configure.
Outcome NotFound(std::vector<std::string> boxes) { return Outcome{true, -1, kErrorOpening, std::move(boxes), false}; }
// The controller was held up; the program went on after it.
Outcome WentOn() { return Outcome{false, -1, "", {}, true}; }

FaultRow EStopWithFault(const char* name, std::uint8_t fault, std::int32_t cause) {
  return FaultRow{name, [fault](FaultMatrix& m) { m.controller->EnterEStop(fault); }, ControllerEStop(cause)};
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FaultMatrix,
    ::testing::Values(
        FaultRow{"ControllerKilled", [](FaultMatrix& m) { m.controller->Stop(); }, LinkLost(),
                 [](FaultMatrix& m) { m.RestartController(); }},
        FaultRow{"ChannelsClosed", [](FaultMatrix& m) { m.controller->CloseConnections(); }, LinkLost()},
        FaultRow{"StatusStops", [](FaultMatrix& m) { m.Faults([](emu::Faults& f) { f.stopStatus = true; }); },
                 LinkLost(), [](FaultMatrix& m) { m.Faults([](emu::Faults& f) { f.stopStatus = false; }); }},
        FaultRow{"PartialFrameThenSilence",
                 [](FaultMatrix& m) { m.Faults([](emu::Faults& f) { f.partialFrameBytes = 40; }); }, LinkLost(),
                 [](FaultMatrix& m) { m.Faults([](emu::Faults& f) { f.partialFrameBytes = 0; }); }},
        // Three bytes out of turn: every frame after them is cut where the
        // next starts three bytes early, so none carries a tag of the
        // protocol and the link falls silent.
        FaultRow{"StrayBytes", [](FaultMatrix& m) { m.controller->SendOnCommandChannel({0xA5, 0x5A, 0xC3}); },
                 LinkLost()},
        EStopWithFault("ControllerEStopFaultNone", 0, 6), EStopWithFault("ControllerEStopFaultUnknown", 1, 6),
        EStopWithFault("ControllerEStopLimitSwitch", 2, 4), EStopWithFault("ControllerEStopSoftLimit", 3, 7),
        EStopWithFault("ControllerEStopInput", 4, 6), EStopWithFault("ControllerEStopCommunication", 5, 6),
        EStopWithFault("ControllerEStopFeedhold", 6, 6),
        FaultRow{"SoftLimit", nullptr, ControllerEStop(7), nullptr, true},
        // The plugin stops the controller too.
        FaultRow{"HostEStopButton",
                 [](FaultMatrix& m) {
                   m.host.Write(host::EngineBlock::EStop, 1);
                   EXPECT_TRUE(m.host.RunUntil(
                       [&] { return m.controller->MachineStatus().Mode == cycle::kModeEStop; }, 2000));
                 },
                 Outcome{true, 0, "", {}, true}},
        FaultRow{"IdentifyRefused",
                 [](FaultMatrix& m) {
                   m.Faults([](emu::Faults& f) { f.refuseConnections = true; });
                   m.ResetNow();
                 },
                 NotFound({"Cannot connect to socket! Error=10061", kNotFound}),
                 [](FaultMatrix& m) { m.Faults([](emu::Faults& f) { f.refuseConnections = false; }); }},
        FaultRow{"IdentifyShort",
                 [](FaultMatrix& m) {
                   m.Faults([](emu::Faults& f) { f.shortIdentify = true; });
                   m.ResetNow();
                 },
                 NotFound({kNotFound}),
                 [](FaultMatrix& m) { m.Faults([](emu::Faults& f) { f.shortIdentify = false; }); }},
        FaultRow{"IdentifyLate",
                 [](FaultMatrix& m) {
                   m.Faults([](emu::Faults& f) { f.identifyDelayMs = 1500; });
                   m.ResetNow();
                 },
                 NotFound({kNotFound}),
                 [](FaultMatrix& m) { m.Faults([](emu::Faults& f) { f.identifyDelayMs = 0; }); }},
        FaultRow{"BufferFullForThreeSeconds",
                 [](FaultMatrix& m) {
                   m.Faults([](emu::Faults& f) { f.stallMotion = true; });
                   m.HoldUp();
                   EXPECT_GE(m.controller->MachineStatus().BufferedRecords, 990);
                   m.Faults([](emu::Faults& f) { f.stallMotion = false; });
                 },
                 WentOn()},
        FaultRow{"ControllerNotReadingForThreeSeconds",
                 [](FaultMatrix& m) {
                   m.Faults([](emu::Faults& f) { f.stallReading = true; });
                   m.HoldUp();
                   m.Faults([](emu::Faults& f) { f.stallReading = false; });
                 },
                 WentOn()},
        // The stack refuses the next motion batch: the link goes down at
        // the next tick, as for a silent one.
        FaultRow{"AWriteRefused", [](FaultMatrix& m) { m.controller->ResetBulkConnection(); }, LinkLost()}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltra
