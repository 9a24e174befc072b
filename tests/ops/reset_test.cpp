#include "ops/reset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "config/config_record.h"
#include "controller_fixture.h"
#include "loopback.h"
#include "cycle/cycle.h"
#include "cycle/motion.h"
#include "cycle/special_inputs.h"
#include "cycle/thc.h"
#include "host/host_blocks.h"
#include "link/command_table.h"
#include "link/controller_socket.h"
#include "ops/home.h"
#include "ops/probe.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "ui/config_dialog.h"

namespace veltra::ops {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kNotFound = "Motion controller not found!\nPlease make sure that device is connected.";
constexpr const char* kUpdateQuestion =
    "VELTRA firmware must be updated to work properly with this plugin version.\n\nDo you want to update firmware "
    "now?";

class ResetTest : public veltra::testing::OnlinePluginTest {
 protected:
  // The host's start-up, then a controller of the test's own.
  void StartUp(emu::EmulatorOptions options = {}) {
    StartPlugin();
    options.faults.stopStatus = true;
    StartController(std::move(options));
  }
  std::vector<std::uint8_t> Codes() {
    std::vector<std::uint8_t> codes;
    for (const auto& command : Received()) codes.push_back(command.code);
    return codes;
  }
};

TEST_F(ResetTest, ConnectsChecksTheFirmwareAndSendsTheConfiguration) {
  StartUp();
  EngineBlock::LimitOverrideSeen.Set(1);
  const std::uint32_t before = platform::TickCount();
  Reset();
  EXPECT_TRUE(link::Link().ControllerOnline);
  EXPECT_EQ(host.StatusLine(), "Ethernet controller connected.");
  EXPECT_THAT(boxes.Texts(), IsEmpty());
  const auto commands = Received();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].code, link::CMD_IDENTIFY);
  EXPECT_EQ(commands[1].code, link::CMD_CONFIGURE);
  const auto record = config::TheConfigRecord().Bytes();
  EXPECT_TRUE(std::equal(record.begin(), record.end(), std::as_bytes(std::span(commands[1].payload)).begin()));
  ASSERT_TRUE(controller->Configuration().has_value());
  EXPECT_EQ(controller->Configuration()->Get(config::ConfigField::ModeFlags) & config::ModeFlag::LimitOverride,
            config::ModeFlag::LimitOverride);
  EXPECT_GE(cycle::Cycle().LastStatusTick, before);
  EXPECT_TRUE(cycle::Special().JoystickPending);
  EXPECT_FALSE(cycle::Thc().PidConstantsPending);
}

TEST_F(ResetTest, APidTorchControlAsksForItsConstants) {
  StartUp();
  ui::TheConfigDialog().thcOptions.THCtype = 2;
  Reset();
  EXPECT_TRUE(cycle::Thc().PidConstantsPending);
}

TEST_F(ResetTest, OnlineOnlyAResetOutOfEStopReconnects) {
  StartUp();
  Reset();
  ASSERT_TRUE(link::Link().ControllerOnline);
  Received();

  // Pressed to enter e-stop: the state is cleared, the link stays as it is.
  EngineBlock::EStop.Set(1);
  EngineBlock::EStopCause.Set(7);
  EngineBlock::LimitFaultLatch.Set(1);
  PlannerBlock::MotionFlags.Set(0x11);
  PlannerBlock::MotionFlagsHigh.Set(0x22);
  Homing().HomesPending = 3;
  EngineBlock::Homing.Set(1);
  cycle::ThePlanner().PlannerActive = true;
  EngineBlock::ThreadingActive.Set(1);
  PlannerBlock::VerifyActive.Set(1);
  cycle::Motion().SyncedMotionState = 5;
  cycle::Motion().ArcWait = true;
  cycle::Motion().MotionSequence = 17;
  cycle::Cycle().RigidTapSeen = true;
  SetupBlock::UserVariable.Set(1601, 55.0);
  Reset();
  EXPECT_THAT(Codes(), IsEmpty());
  EXPECT_TRUE(link::Link().ControllerOnline);
  EXPECT_EQ(EngineBlock::EStopCause.Get(), 0);
  EXPECT_EQ(EngineBlock::LimitFaultLatch.Get(), 0);
  EXPECT_EQ(PlannerBlock::MotionFlags.Get(), 0u);
  EXPECT_EQ(PlannerBlock::MotionFlagsHigh.Get(), 0u);
  EXPECT_EQ(Homing().HomesPending, 0);
  EXPECT_EQ(EngineBlock::Homing.Get(), 0);
  EXPECT_TRUE(cycle::ThePlanner().PlannerStopped);
  EXPECT_FALSE(cycle::ThePlanner().PlannerActive);
  EXPECT_EQ(EngineBlock::ThreadingActive.Get(), 0);
  EXPECT_EQ(PlannerBlock::VerifyActive.Get(), 0);
  EXPECT_EQ(cycle::Motion().SyncedMotionState, 0);
  EXPECT_FALSE(cycle::Motion().ArcWait);
  EXPECT_EQ(cycle::Motion().MotionSequence, 0);
  EXPECT_FALSE(cycle::Cycle().RigidTapSeen);
  EXPECT_EQ(SetupBlock::UserVariable.Get(1601), 0.0);
  EXPECT_TRUE(cycle::Motion().MotionSyncPending);
  EXPECT_TRUE(cycle::Special().EncoderRebase);

  // Out of e-stop: connects and configures again.
  EngineBlock::EStop.Set(0);
  Reset();
  EXPECT_THAT(Codes(), ElementsAre(link::CMD_IDENTIFY, link::CMD_CONFIGURE));
  EXPECT_TRUE(link::Link().ControllerOnline);
}

TEST_F(ResetTest, EveryResetSendsTheUnchangedOutputsAgain) {
  StartUp();
  Reset();
  cycle::RunCycle();
  EXPECT_EQ(Received(link::CMD_SET_OUTPUTS).size(), 1u);
  cycle::RunCycle();
  EXPECT_THAT(Received(link::CMD_SET_OUTPUTS), IsEmpty());
  EngineBlock::EStop.Set(1);
  Reset();
  cycle::RunCycle();
  EXPECT_EQ(Received(link::CMD_SET_OUTPUTS).size(), 1u);
}

struct FirmwareCase {
  const char* name;
  std::uint8_t bootloader;
  std::string version;
  bool accepted;
};

class FirmwareCheck : public ResetTest, public ::testing::WithParamInterface<FirmwareCase> {};

TEST_P(FirmwareCheck, OnlyTheExactVersionOutsideTheBootLoaderIsAccepted) {
  const FirmwareCase& c = GetParam();
  emu::EmulatorOptions options;
  options.bootloaderByte = c.bootloader;
  options.firmwareVersion = c.version;
  StartUp(options);
  boxes.Answer(platform::MessageBoxAnswer::No);
  EXPECT_EQ(RunResetSequence(), c.accepted);
  EXPECT_EQ(link::Link().ControllerOnline, c.accepted);
  if (c.accepted) {
    EXPECT_THAT(boxes.Texts(), IsEmpty());
    EXPECT_THAT(Codes(), ElementsAre(link::CMD_IDENTIFY, link::CMD_CONFIGURE));
    return;
  }
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, kUpdateQuestion);
  EXPECT_EQ(boxes.Shown()[0].buttons, platform::MessageBoxButtons::YesNo);
  EXPECT_EQ(host.StatusLine(), "Controller NOT connected.");
  EXPECT_EQ(EngineBlock::EStop.Get(), 1);
  EXPECT_FALSE(link::CommandChannel().IsOpen());
  EXPECT_FALSE(link::BulkChannel().IsOpen());
  EXPECT_THAT(controller->Commands(), ElementsAre(emu::ReceivedCommand{link::CMD_IDENTIFY, {}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, FirmwareCheck,
                         ::testing::Values(FirmwareCase{"Required", 0, "01.09", true},
                                           FirmwareCase{"Newer", 0, "01.10", false},
                                           FirmwareCase{"Older", 0, "01.08", false},
                                           FirmwareCase{"MuchNewer", 0, "02.00", false},
                                           FirmwareCase{"NoZeroByte", 0, "01.090", false},
                                           FirmwareCase{"Shorter", 0, "1.09", false},
                                           FirmwareCase{"InTheBootLoader", 1, "01.09", false}),
                         [](const auto& info) { return info.param.name; });

struct UpdateAnswerCase {
  const char* name;
  std::uint8_t bootloader;
  bool stoppedFirst;
};

class UpdateAnswered : public ResetTest, public ::testing::WithParamInterface<UpdateAnswerCase> {};

// The firmware update is not part of the plugin yet: Yes ends as a failed
// update does.
TEST_P(UpdateAnswered, YesStopsARunningControllerAndTheUpdateFails) {
  const UpdateAnswerCase& c = GetParam();
  emu::EmulatorOptions options;
  options.bootloaderByte = c.bootloader;
  options.firmwareVersion = "01.07";
  StartUp(options);
  cycle::Motion().MotionSequence = 12;
  boxes.Answer(platform::MessageBoxAnswer::Yes);
  EXPECT_FALSE(RunResetSequence());
  EXPECT_THAT(boxes.Texts(), ElementsAre(kUpdateQuestion));
  EXPECT_EQ(host.StatusLine(), "Firmware NOT updated.");
  EXPECT_EQ(EngineBlock::EStop.Get(), 1);
  EXPECT_FALSE(link::Link().ControllerOnline);
  EXPECT_FALSE(link::CommandChannel().IsOpen());
  std::vector<emu::ReceivedCommand> expected{{link::CMD_IDENTIFY, {}}};
  if (c.stoppedFirst) expected.push_back({link::CMD_STOP, {3}});
  veltra::testing::PumpUntil([&] { return controller->Commands().size() >= expected.size(); }, 500);
  EXPECT_EQ(controller->Commands(), expected);
  EXPECT_EQ(cycle::Motion().MotionSequence, c.stoppedFirst ? 0 : 12);
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateAnswered,
                         ::testing::Values(UpdateAnswerCase{"ApplicationRunning", 0, true},
                                           UpdateAnswerCase{"InTheBootLoader", 1, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ResetTest, AMissingControllerIsReportedAndTheHostStaysInEStop) {
  emu::EmulatorOptions options;
  options.faults.refuseConnections = true;
  StartUp(options);
  Reset();
  EXPECT_FALSE(link::Link().ControllerOnline);
  EXPECT_THAT(boxes.Texts(), ElementsAre("Cannot connect to socket! Error=10061", kNotFound));
  EXPECT_EQ(host.StatusLine(), "Error opening hardware!");
  EXPECT_EQ(EngineBlock::EStop.Get(), 1);
}

// The configuration that cannot be written leaves the controller
// unconfigured: no "connected" while the link is down.
TEST_F(ResetTest, AConfigurationThatCannotBeWrittenLeavesTheControllerOffline) {
  emu::EmulatorOptions options;
  options.faults.resetAfterIdentify = true;
  StartUp(options);
  EXPECT_FALSE(RunResetSequence());
  EXPECT_FALSE(link::Link().ControllerOnline);
  EXPECT_THAT(boxes.Texts(), ElementsAre("Error writing to device!"));
  EXPECT_EQ(host.StatusLine(), "Controller NOT connected.");
  EXPECT_EQ(EngineBlock::EStop.Get(), 1);
}

}  // namespace
}  // namespace veltra::ops
