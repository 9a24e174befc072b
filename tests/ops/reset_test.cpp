/*
 * Tests the plugin's reset sequence against an emulated controller. StartUp brings up the host,
 * then a controller built from per-test emulator options, and must run before any Reset or
 * RunResetSequence. Out of e-stop, a reset identifies the controller and checks its firmware. It
 * then either configures the controller, asks whether to update it, or reports a failure and
 * leaves the host in e-stop. In e-stop, a reset clears the motion state and sends nothing. The
 * tests rely on Received() returning only the commands since its previous call, so a bare call
 * discards what came before.
 */
#include "ops/reset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "config/config_record.h"
#include "controller_fixture.h"
#include "firmware_dialog_user.h"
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
#include "platform/messages.h"
#include "platform/window.h"
#include "ui/config_dialog.h"
#include "ui/firmware_update_dialog.h"

namespace veltra::ops {
namespace {

using ::testing::Contains;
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
    // Set after the caller's options are moved in, so every controller these tests start has this
    // fault on, whatever the test passed.
    options.faults.stopStatus = true;
    StartController(std::move(options));
  }
  // Codes of the commands received since the last Received() call, in arrival order; calling it
  // also consumes them.
  std::vector<std::uint8_t> Codes() {
    std::vector<std::uint8_t> codes;
    for (const auto& command : Received()) codes.push_back(command.code);
    return codes;
  }
};

// A first reset out of start-up sends exactly two commands, identify then configure, and raises no
// message box.
TEST_F(ResetTest, ConnectsChecksTheFirmwareAndSendsTheConfiguration) {
  StartUp();
  // Set before the reset, so the configuration sent must carry the LimitOverride bit in its mode
  // flags.
  EngineBlock::LimitOverrideSeen.Set(1);
  // Read before Reset so the status tick the reset stamps can be checked as not earlier than this.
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
  // The configure payload must start with the exact bytes of the configuration record; std::equal
  // walks the record's length, so the payload is at least that long.
  EXPECT_TRUE(std::equal(record.begin(), record.end(), std::as_bytes(std::span(commands[1].payload)).begin()));
  ASSERT_TRUE(controller->Configuration().has_value());
  EXPECT_EQ(controller->Configuration()->Get(config::ConfigField::ModeFlags) & config::ModeFlag::LimitOverride,
            config::ModeFlag::LimitOverride);
  EXPECT_GE(cycle::Cycle().LastStatusTick, before);
  // A reset queues a joystick request, but PID constants only when the torch control type asks for
  // them, as the next test shows.
  EXPECT_TRUE(cycle::Special().JoystickPending);
  EXPECT_FALSE(cycle::Thc().PidConstantsPending);
}

TEST_F(ResetTest, APidTorchControlAsksForItsConstants) {
  StartUp();
  // Only the type changes here; everything else is as in the default start-up.
  ui::TheConfigDialog().thcOptions.THCtype = 2;
  Reset();
  EXPECT_TRUE(cycle::Thc().PidConstantsPending);
}

TEST_F(ResetTest, OnlineOnlyAResetOutOfEStopReconnects) {
  StartUp();
  Reset();
  ASSERT_TRUE(link::Link().ControllerOnline);
  // Drops the identify and configure of the first reset, so later Codes() calls see only what the
  // e-stop reset sends.
  Received();

  // Pressed to enter e-stop: the state is cleared, the link stays as it is.
  EngineBlock::EStop.Set(1);
  // Every field below is dirtied first, so each expectation after the reset proves that the reset
  // itself cleared it.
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
  // Variable 1601 is set to a non-zero value so the reset is seen returning it to zero.
  SetupBlock::UserVariable.Set(1601, 55.0);
  Reset();
  // In e-stop the reset talks to no one: no command reaches the controller and the link stays
  // online.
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
  // Beyond clearing, the e-stop reset raises two pending flags for the cycle to act on.
  EXPECT_TRUE(cycle::Motion().MotionSyncPending);
  EXPECT_TRUE(cycle::Special().EncoderRebase);

  // Out of e-stop: connects and configures again.
  EngineBlock::EStop.Set(0);
  // With e-stop released, the same Reset runs the full connect-and-configure path again.
  Reset();
  EXPECT_THAT(Codes(), ElementsAre(link::CMD_IDENTIFY, link::CMD_CONFIGURE));
  EXPECT_TRUE(link::Link().ControllerOnline);
}

// Outputs are sent only when they differ from the last sent: the second cycle sends none. A reset,
// even one in e-stop, forgets the last sent outputs, so the next cycle sends them once more.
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

// One firmware check: the boot loader byte and version text the emulator reports, and whether the
// reset accepts them.
struct FirmwareCase {
  const char* name;
  std::uint8_t bootloader;
  std::string version;
  bool accepted;
};

class FirmwareCheck : public ResetTest, public ::testing::WithParamInterface<FirmwareCase> {};

// The update question is answered No, so a rejected version shows one Yes/No box and leaves the
// controller unconnected.
TEST_P(FirmwareCheck, OnlyTheExactVersionOutsideTheBootLoaderIsAccepted) {
  const FirmwareCase& c = GetParam();
  emu::EmulatorOptions options;
  options.bootloaderByte = c.bootloader;
  options.firmwareVersion = c.version;
  StartUp(options);
  boxes.Answer(platform::MessageBoxAnswer::No);
  // RunResetSequence reports acceptance, and the link's online flag agrees with it either way.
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
  // A rejection puts the host into e-stop and closes both channels.
  EXPECT_EQ(EngineBlock::EStop.Get(), 1);
  EXPECT_FALSE(link::CommandChannel().IsOpen());
  EXPECT_FALSE(link::BulkChannel().IsOpen());
  // Only the identify, with an empty payload, reached the controller; no configuration follows a
  // rejected version.
  EXPECT_THAT(controller->Commands(), ElementsAre(emu::ReceivedCommand{link::CMD_IDENTIFY, {}}));
}

// The match is exact text: a newer, older, longer ("01.090") or shorter ("1.09") version is
// refused, and so is the right version while the boot loader byte is 1.
INSTANTIATE_TEST_SUITE_P(Cases, FirmwareCheck,
                         ::testing::Values(FirmwareCase{"Required", 0, "01.09", true},
                                           FirmwareCase{"Newer", 0, "01.10", false},
                                           FirmwareCase{"Older", 0, "01.08", false},
                                           FirmwareCase{"MuchNewer", 0, "02.00", false},
                                           FirmwareCase{"NoZeroByte", 0, "01.090", false},
                                           FirmwareCase{"Shorter", 0, "1.09", false},
                                           FirmwareCase{"InTheBootLoader", 1, "01.09", false}),
                         [](const auto& info) { return info.param.name; });

// The update's waits pass quickly, and its controller restarts at once.
class UpdateTest : public ResetTest {
 protected:
  // Built before each test body, so the firmware image is in place before StartUp and the reset.
  UpdateTest() { veltra::testing::CarryShippedFirmwareImage(); }
  // An older version than the one accepted, so every reset with these options asks about an
  // update; the zero restart times keep the emulated restarts instant.
  static emu::EmulatorOptions OutdatedController() {
    emu::EmulatorOptions options;
    options.firmwareVersion = "01.07";
    options.bootLoaderRestartMs = 0;
    options.applicationRestartMs = 0;
    return options;
  }
  // Every code the controller received up to the configuration, a run of
  // chunks as one.
  std::vector<std::uint8_t> Steps() const {
    std::vector<std::uint8_t> steps;
    for (const auto& command : controller->Commands()) {
      if (command.code != link::CMD_BOOT_WRITE || steps.empty() || steps.back() != link::CMD_BOOT_WRITE) {
        steps.push_back(command.code);
      }
      if (command.code == link::CMD_CONFIGURE) break;
    }
    return steps;
  }

  // Initialised after the ResetTest base, with the fixture's controller; the waits in this fixture
  // go through this clock.
  veltra::testing::QuickClock clock{veltra::testing::CatchUpWith(controller)};
};

// An update case: the boot loader byte the controller starts with, and the Steps() sequence
// expected up to the configuration.
struct UpdateAnswerCase {
  const char* name;
  std::uint8_t bootloader;
  std::vector<std::uint8_t> steps;
};

class UpdateAnswered : public UpdateTest, public ::testing::WithParamInterface<UpdateAnswerCase> {};

// Yes stops a running controller first; the update dialog, owned by the
// host's window, shows the update and its result until the user's OK, and
// the updated controller is configured without a second look at its
// version. A Reset the host calls while the update runs changes nothing.
TEST_P(UpdateAnswered, YesUpdatesTheControllerAndConfiguresIt) {
  const UpdateAnswerCase& c = GetParam();
  emu::EmulatorOptions options = OutdatedController();
  options.bootloaderByte = c.bootloader;
  StartUp(options);
  // A non-zero sequence number that only the update path taken from a running application resets,
  // as the last checks show.
  cycle::Motion().MotionSequence = 12;
  boxes.Answer(platform::MessageBoxAnswer::Yes);
  // The host's thread presses Reset while the user watches the upload.
  constexpr std::uint32_t kPressReset = platform::kMsgUser + 1;
  bool resetPressed = false;
  bool busyAtReset = false;
  bool hostDisabledAtReset = false;
  // A window on the host's thread whose procedure stands in for the host's Reset button. On
  // kPressReset it records whether the update was busy and the main window disabled at that
  // moment, then calls Reset. Any other message returns 0.
  const platform::Window hostButton = platform::MakeWindow([&](const platform::Message& message) -> std::intptr_t {
    if (message.id != kPressReset) return 0;
    resetPressed = true;
    busyAtReset = ui::UpdateBusy();
    hostDisabledAtReset = !platform::IsWindowEnabled(host.MainWindow());
    Reset();
    return 0;
  });
  host.StartUpdates();
  veltra::testing::FirmwareDialogUser user(
      [&](platform::Window) { platform::PostToWindow(hostButton, kPressReset); });
  // With Yes answered and an outdated version, the sequence returns true only after the update
  // completes and the controller is configured.
  EXPECT_TRUE(RunResetSequence());
  const veltra::testing::FirmwareDialogUser::Seen& seen = user.Result();
  // Destroyed after the dialog user's result is taken, so no reset press can still arrive after
  // this point.
  platform::DestroyWindow(hostButton);
  EXPECT_GT(seen.uploadLooks, 0);
  EXPECT_TRUE(seen.okDisabledWhileUploading);
  EXPECT_TRUE(resetPressed);
  // The reset landed while the update ran and the host window was disabled. The busy flag is
  // cleared and the window enabled again once the update is done.
  EXPECT_TRUE(busyAtReset);
  EXPECT_TRUE(hostDisabledAtReset);
  EXPECT_FALSE(ui::UpdateBusy());
  EXPECT_TRUE(platform::IsWindowEnabled(host.MainWindow()));
  EXPECT_THAT(boxes.Texts(), ElementsAre(kUpdateQuestion));
  EXPECT_EQ(seen.headline, "Update completed successfully.");
  EXPECT_EQ(seen.progressLine, "Done.");
  EXPECT_EQ(seen.barPosition, 100);
  EXPECT_EQ(host.StatusLine(), "Ethernet controller connected.");
  EXPECT_TRUE(link::Link().ControllerOnline);
  EXPECT_EQ(link::FirmwareVersionText(), "01.09");
  // The configuration can arrive after RunResetSequence returns, so the test pumps messages until
  // the controller holds one or the wait of 500 ends.
  veltra::testing::PumpUntil([&] { return controller->Configuration().has_value(); }, 500);
  EXPECT_EQ(Steps(), c.steps);
  EXPECT_TRUE(controller->Configuration().has_value());
  // From a running application the sequence number is cleared, 12 to 0; starting in the boot
  // loader it stays 12.
  EXPECT_EQ(cycle::Motion().MotionSequence, c.bootloader == 0 ? 0 : 12);
  if (c.bootloader == 0) {
    // The stop, with payload {3}, comes directly after the first identify, before the boot loader
    // is entered.
    EXPECT_EQ(controller->Commands()[1], (emu::ReceivedCommand{link::CMD_STOP, {3}}));
  }
}

// A running application is identified, stopped, sent into the boot loader and identified again
// before the erase. A controller already in the boot loader goes straight from the identify to the
// erase. Both end with start, identify and configure.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateAnswered,
    ::testing::Values(UpdateAnswerCase{"ApplicationRunning",
                                       0,
                                       {link::CMD_IDENTIFY, link::CMD_STOP, link::CMD_BOOT_ENTER, link::CMD_IDENTIFY,
                                        link::CMD_BOOT_ERASE, link::CMD_BOOT_WRITE, link::CMD_BOOT_FINISH,
                                        link::CMD_BOOT_START, link::CMD_IDENTIFY, link::CMD_CONFIGURE}},
                      UpdateAnswerCase{"InTheBootLoader",
                                       1,
                                       {link::CMD_IDENTIFY, link::CMD_BOOT_ERASE, link::CMD_BOOT_WRITE,
                                        link::CMD_BOOT_FINISH, link::CMD_BOOT_START, link::CMD_IDENTIFY,
                                        link::CMD_CONFIGURE}}),
    [](const auto& info) { return info.param.name; });

// The controller stays in its boot loader; the next Reset finds it there,
// asks again and starts at the erase.
TEST_F(UpdateTest, AFailedUpdateIsResumedByTheNextReset) {
  emu::EmulatorOptions options = OutdatedController();
  // The emulator refuses the write step, given 100, so the upload fails partway and the controller
  // is left with its boot loader byte at 1.
  options.faults.boot.refuse = emu::BootStepFault{emu::BootStep::Write, 100};
  StartUp(options);
  // Cleared so the failure is seen putting the host back into e-stop.
  EngineBlock::EStop.Set(0);
  {
    // Scoped so each dialog user is finished and destroyed before the next reset starts.
    veltra::testing::FirmwareDialogUser user;
    EXPECT_FALSE(RunResetSequence());
    EXPECT_EQ(user.Result().headline, "Error! Updating firmware failed.");
    EXPECT_EQ(user.Result().progressLine, "ERROR uploading!");
  }
  EXPECT_THAT(boxes.Texts(), ElementsAre(kUpdateQuestion));
  EXPECT_EQ(host.StatusLine(), "Firmware NOT updated.");
  EXPECT_EQ(EngineBlock::EStop.Get(), 1);
  EXPECT_FALSE(link::Link().ControllerOnline);
  EXPECT_FALSE(link::CommandChannel().IsOpen());
  EXPECT_FALSE(link::BulkChannel().IsOpen());
  EXPECT_EQ(controller->BootloaderByte(), 1);
  EXPECT_FALSE(controller->Configuration().has_value());

  // Forgets the first attempt's commands, so Steps() sees only the second reset's.
  controller->ClearRecords();
  {
    veltra::testing::FirmwareDialogUser user;
    EXPECT_TRUE(RunResetSequence());
    EXPECT_EQ(user.Result().headline, "Update completed successfully.");
    EXPECT_EQ(user.Result().progressLine, "Done.");
  }
  // The second reset asks the same question again: two identical boxes in all.
  EXPECT_THAT(boxes.Texts(), ElementsAre(kUpdateQuestion, kUpdateQuestion));
  veltra::testing::PumpUntil([&] { return controller->Configuration().has_value(); }, 500);
  EXPECT_EQ(Steps(), (std::vector<std::uint8_t>{link::CMD_IDENTIFY, link::CMD_BOOT_ERASE, link::CMD_BOOT_WRITE,
                                                link::CMD_BOOT_FINISH, link::CMD_BOOT_START, link::CMD_IDENTIFY,
                                                link::CMD_CONFIGURE}));
  EXPECT_TRUE(link::Link().ControllerOnline);
  EXPECT_EQ(host.StatusLine(), "Ethernet controller connected.");
}

// With connections refused, two boxes appear in order: the socket error, then kNotFound. The host
// stays in e-stop.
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
  // The emulator resets after the identify, so the following configure cannot be written.
  options.faults.resetAfterIdentify = true;
  StartUp(options);
  EXPECT_FALSE(RunResetSequence());
  EXPECT_FALSE(link::Link().ControllerOnline);
  // Only the write error is shown: no update question, since the identify passed the firmware
  // check.
  EXPECT_THAT(boxes.Texts(), ElementsAre("Error writing to device!"));
  EXPECT_EQ(host.StatusLine(), "Controller NOT connected.");
  EXPECT_EQ(EngineBlock::EStop.Get(), 1);
}

}  // namespace
}  // namespace veltra::ops
