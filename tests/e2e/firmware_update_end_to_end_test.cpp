// A firmware update as the user meets it, in real time: the host's Reset
// finds an outdated controller, the user agrees, the update dialog shows
// the progress and the result until the user's OK, and the session goes on
// with the new application.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "controller_fixture.h"
#include "link/command_table.h"
#include "platform/messages.h"
#include "plugin/host_blocks.h"
#include "script.h"

namespace veltra {
namespace {

using ::testing::HasSubstr;

class FirmwareUpdateEndToEnd : public testing::PluginTest {
 protected:
  void SetUp() override {
    testing::CarryShippedFirmwareImage();
    host.Write(host::PlannerBlock::AxisStepsPerUnit, 0, 1000.0);
    host.Write(host::PlannerBlock::AxisMaxVelocity, 0, 50.0);
    host.Write(host::PlannerBlock::AxisAcceleration, 0, 500.0);
  }
  // After the start-up, which takes the controller's address from the profile.
  void StartController() {
    emu::EmulatorOptions options;
    options.firmwareVersion = "01.05";
    ASSERT_FALSE(testing::StartSubstituteController(controller, options).empty()) << "no loopback address to listen on";
  }
  void TearDown() override {
    if (controller) controller->Stop();
  }

  std::unique_ptr<emu::Emulator> controller;
};

TEST_F(FirmwareUpdateEndToEnd, TheHostsResetUpdatesAnOutdatedControllerAndTheSessionGoesOn) {
  std::ostringstream out;
  hoststub::Script script(host, out, ProfilePath());
  std::string error;
  ASSERT_TRUE(script.RunLines({"start"}, error)) << error;
  ASSERT_NO_FATAL_FAILURE(StartController());
  // The user plays from a thread of their own, as veltra-host runs its
  // script, while this thread is the host's and runs the dialog.
  bool ran = false;
  const platform::ThreadId hostThread = platform::CurrentThreadId();
  std::thread user([&] {
    ran = script.RunLines({"set Engine.EStop 1", "answer yes", "reset", "window \"Firmware update\" 10000",
                           "waitfor position 1032 40 20000", "expect enabled 1 0",
                           "expect text 1034 \"Firmware update in progress, please wait...\"",
                           "waitfor enabled 1 1 60000", "expect text 1034 \"Update completed successfully.\"",
                           "expect text 1033 Done.", "expect position 1032 100", "click 1", "closed",
                           "expect status \"Ethernet controller connected.\"", "wait 300", "expect Engine.EStop 0",
                           "jog X + 300 10", "stop"},
                          error);
    platform::PostToThread(hostThread, platform::kMsgQuit);
  });
  platform::RunMessageLoop();
  user.join();
  ASSERT_TRUE(ran) << error << "\n" << out.str();

  const std::string shown = out.str();
  EXPECT_THAT(shown, HasSubstr("VELTRA firmware must be updated to work properly with this plugin version."));
  EXPECT_THAT(shown, HasSubstr("window opened: Firmware update\n"));
  EXPECT_THAT(shown, HasSubstr("window closed: Firmware update\n"));
  // The only question was the first: the new application is not compared again.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '?'), 1) << shown;

  EXPECT_EQ(controller->FirmwareVersion(), "01.09");
  EXPECT_EQ(controller->BootloaderByte(), 0);
  EXPECT_TRUE(controller->Configuration().has_value());
  EXPECT_GT(controller->Motion().stepPositions[0], 0);
  // While the update ran, the cycle's timer kept running and left the link
  // alone: nothing but the boot loader's commands between the stop and the
  // configuration.
  const std::vector<emu::ReceivedCommand> commands = controller->Commands();
  const auto entered = std::find_if(commands.begin(), commands.end(),
                                    [](const auto& c) { return c.code == link::CMD_BOOT_ENTER; });
  const auto configured = std::find_if(commands.begin(), commands.end(),
                                       [](const auto& c) { return c.code == link::CMD_CONFIGURE; });
  ASSERT_LT(entered, configured);
  for (auto c = entered; c != configured; ++c) {
    EXPECT_TRUE(c->code == link::CMD_IDENTIFY || c->code >= link::CMD_BOOT_ENTER) << int{c->code};
  }
  EXPECT_EQ(std::count_if(entered, configured, [](const auto& c) { return c.code == link::CMD_BOOT_WRITE; }), 319);
}

}  // namespace
}  // namespace veltra
