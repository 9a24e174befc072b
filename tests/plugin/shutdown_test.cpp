// StopPlug: the controller's outputs and its shutdown before the link
// closes, and the ends of the window threads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "controller_fixture.h"
#include "host/host_blocks.h"
#include "link/command_table.h"
#include "link/controller_socket.h"
#include "loopback.h"
#include "platform/messages.h"
#include "plugin/lifecycle.h"
#include "ui/window_handles.h"

namespace veltra::plugin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The fixture starts a controller emulator on the loopback address, so GoOnline links the plugin
// to it and its received commands can be inspected.
class Shutdown : public testing::OnlinePluginTest {};

// Output record 4 is enabled, on port 1, pin 9 and active. StopPlugin must send this output state
// in CMD_SET_OUTPUTS, then CMD_STOP, in that order, before closing both channels and marking the
// controller offline.
TEST_F(Shutdown, TheFinalOutputsAndTheShutdownStopReachTheController) {
  StartPlugin();
  GoOnline();
  EngineBlock::OutputSignalEnabled.Set(4, 1);
  EngineBlock::OutputSignalPort.Set(4, 1);
  EngineBlock::OutputSignalPin.Set(4, 9);
  EngineBlock::OutputSignalState.Set(4, 1);
  EngineBlock::SoftLimitsOn.Set(1);  // no control flags at shutdown
  host.StopPlugin();
  EXPECT_FALSE(link::Link().ControllerOnline);
  EXPECT_FALSE(link::CommandChannel().IsOpen());
  EXPECT_FALSE(link::BulkChannel().IsOpen());
  // The emulator receives asynchronously, so the test pumps until two commands have arrived before
  // comparing the full list.
  ASSERT_TRUE(testing::PumpUntil([&] { return controller->Commands().size() >= 2; }));
  EXPECT_THAT(controller->Commands(),
              ElementsAre(emu::ReceivedCommand{link::CMD_SET_OUTPUTS, {0x00, 0x01, 0x00, 0x00, 0x00, 0x00}},
                          emu::ReceivedCommand{link::CMD_STOP, {3}}));
  EXPECT_TRUE(controller->ShutDown());
}

TEST_F(Shutdown, AnOfflineControllerIsNotTold) {
  StartPlugin();
  GoOnline();
  // The flag is cleared while the sockets are still open, so only the flag can keep StopPlugin
  // from sending. PumpFor(50) gives any stray command time to arrive.
  link::Link().ControllerOnline = false;
  host.StopPlugin();
  testing::PumpFor(50);
  EXPECT_THAT(controller->Commands(), IsEmpty());
  EXPECT_FALSE(link::CommandChannel().IsOpen());
}

// Each thread makes a window and runs a message loop until told to stop. StopPlugin must end both
// loops, so that the windows are gone when it returns and the joins do not hang.
TEST_F(Shutdown, EndsTheWindowThreads) {
  StartPlugin();
  // The handles are atomic because the window threads store them while the main thread polls them.
  std::atomic<platform::Window> statusWindow{nullptr}, graph{nullptr};
  const auto windowThread = [](std::atomic<platform::Window>& made) {
    return std::thread([&made] {
      platform::Window window = platform::MakeWindow([](const platform::Message&) { return std::intptr_t{0}; });
      made = window;
      platform::RunMessageLoop();
      platform::DestroyWindow(window);
    });
  };
  std::thread statusThread = windowThread(statusWindow);
  std::thread graphThread = windowThread(graph);
  ASSERT_TRUE(testing::PumpUntil([&] { return statusWindow.load() && graph.load(); }));
  ui::Windows().statusWindow = statusWindow.load();
  ui::Windows().thcGraph = graph.load();
  host.StopPlugin();
  EXPECT_FALSE(platform::IsWindow(statusWindow));
  EXPECT_FALSE(platform::IsWindow(graph));
  statusThread.join();
  graphThread.join();
  // The handles are cleared so that later tests do not see destroyed windows in the shared table.
  ui::Windows() = ui::CycleWindows{};
}

}  // namespace
}  // namespace veltra::plugin
