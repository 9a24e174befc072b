/*
 * Test support that runs an emulated controller on a loopback address and drives the plugin's link
 * against it. StartSubstituteController binds the emulator on a free address and points the host
 * address at it. ControllerTest and OnlinePluginTest both use it and then connect. Both tear down
 * by disconnecting the link before stopping the emulator. OnlinePluginTest also marks the link
 * online, and it reads back what the plugin sent by sending a marker command and waiting for the
 * emulator to record it.
 */
#include "controller_fixture.h"

#include <algorithm>
#include <vector>

#include "cycle/cycle.h"
#include "link/command_table.h"
#include "link/commands.h"
#include "link/controller_socket.h"
#include "link/firmware_image.h"
#include "link/host_address.h"
#include "loopback.h"
#include "ops/reset.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "substitute_image.h"

namespace veltra::testing {

std::string StartSubstituteController(std::unique_ptr<emu::Emulator>& controller, emu::EmulatorOptions options) {
  // Each candidate gets a fresh emulator that replaces the previous one. If no candidate starts,
  // the returned address is empty and the host address is left unchanged.
  const std::string address = BindOnFreeLoopback([&](const std::string& candidate) {
    options.address = candidate;
    controller = std::make_unique<emu::Emulator>(options);
    return controller->Start();
  });
  if (!address.empty()) link::SetHostAddressFromName(address);
  return address;
}

std::function<void()> CatchUpWith(const std::unique_ptr<emu::Emulator>& controller) {
  // Captures the unique_ptr by reference, so the returned function sees a controller created or
  // replaced later. It does nothing while the pointer is null, and the pointer must outlive the
  // function.
  return [&controller] {
    if (controller) controller->CatchUp();
  };
}

int WaitingBytes(bool commandChannel) {
  std::vector<std::byte> scratch(link::kOutgoingStorageSize);
  link::ControllerSocket& channel = commandChannel ? link::CommandChannel() : link::BulkChannel();
  const int count = channel.Receive(scratch, true);
  // A negative count from Receive counts as none. For example, -1 received with 12 held gives 12.
  return (count < 0 ? 0 : count) + static_cast<int>(channel.Held());
}

void CarryShippedFirmwareImage() {
  // Built once per process, but registered again on every call.
  static const std::vector<std::byte> image = firmware_image::MakeSubstituteImage(ops::kRequiredFirmware.data());
  platform::RegisterModuleResource(link::kFirmwareResourceType, link::kFirmwareResourceId, image);
}

ControllerTest::~ControllerTest() {
  link::Disconnect();
  if (controller) controller->Stop();
}

void ControllerTest::StartController(emu::EmulatorOptions options) {
  address = StartSubstituteController(controller, std::move(options));
  ASSERT_FALSE(address.empty()) << "no loopback address to listen on";
}

void ControllerTest::ConnectToController(emu::EmulatorOptions options) {
  ASSERT_NO_FATAL_FAILURE(StartController(std::move(options)));
  ASSERT_TRUE(link::Connect(false));
}

OnlinePluginTest::~OnlinePluginTest() {
  link::Link().ControllerOnline = false;
  link::Disconnect();
  if (controller) controller->Stop();
}

void OnlinePluginTest::StartController(emu::EmulatorOptions options) {
  address = StartSubstituteController(controller, std::move(options));
  ASSERT_FALSE(address.empty()) << "no loopback address to listen on";
}

void OnlinePluginTest::GoOnline(emu::EmulatorOptions options) {
  // Sets the emulator's stopStatus fault and keeps the machine from moving.
  options.faults.stopStatus = true;
  options.machineMoves = false;
  ASSERT_NO_FATAL_FAILURE(StartController(std::move(options)));
  ASSERT_TRUE(link::Connect(false));
  link::Link().ControllerOnline = true;
  // Stamps the last status time with now, just after the link is marked online.
  cycle::Cycle().LastStatusTick = platform::TickCount();
  // Clears whatever commands the connection itself produced, so later reads see only what the test
  // causes.
  Received();
}

void OnlinePluginTest::SendFrame(const std::function<void(cycle::StatusRecord&)>& change, std::uint8_t tag) {
  if (change) controller->UpdateStatus(change);
  // Waits for a whole status record beyond what was already waiting. For example, with 0 bytes
  // waiting it waits for kStatusRecordSize bytes.
  const int before = WaitingBytes(true);
  controller->SendFrameWithTag(tag);
  ASSERT_TRUE(PumpUntil([&] { return WaitingBytes(true) >= before + static_cast<int>(cycle::kStatusRecordSize); }));
}

std::vector<emu::ReceivedCommand> OnlinePluginTest::Received() {
  // Whatever the plugin sent before the marker has arrived once the marker has.
  if (link::CommandChannel().Connected != 0 && link::SendCommand(link::CMD_HOST_REQUEST)) {
    EXPECT_TRUE(PumpUntil([&] {
      const auto commands = controller->Commands();
      return !commands.empty() && commands.back().code == link::CMD_HOST_REQUEST;
    }));
  }
  std::vector<emu::ReceivedCommand> commands = controller->Commands();
  // Clears the emulator's records, so each call returns only commands received since the previous
  // call.
  controller->ClearRecords();
  // Removes the marker itself from the result.
  if (!commands.empty() && commands.back().code == link::CMD_HOST_REQUEST) commands.pop_back();
  return commands;
}

std::vector<emu::ReceivedCommand> OnlinePluginTest::Received(std::uint8_t code) {
  std::vector<emu::ReceivedCommand> commands = Received();
  // Keeps only commands with the given code, in the order they arrived.
  std::erase_if(commands, [code](const emu::ReceivedCommand& command) { return command.code != code; });
  return commands;
}

}  // namespace veltra::testing
