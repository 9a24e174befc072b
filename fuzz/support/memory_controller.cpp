/*
 * Listens on both ports at one address. Each new command connection resets the parser, the byte
 * count and the stream. Each valid frame is recorded, then executed; each reject is recorded as
 * its reason. Identify is answered in either mode. Outside the boot loader only the boot-enter
 * command acts, restarting into the loader. Inside it, commands go to the boot loader, whose
 * one-byte answers return on the command channel. When the loader starts an application, the
 * identify reply takes that application's version and the controller restarts out of the loader.
 */
#include "memory_controller.h"

#include <algorithm>

#include "link/controller_socket.h"
#include "link/wire.h"

namespace veltra::fuzz {

MemoryController::MemoryController(platform::MemoryNetwork& network) : network_(network) {
  // The counters are reset per accepted connection, so they describe only the newest one.
  network_.Listen(kAddress, link::kCommandPort, [this](platform::MemoryPeer& peer) {
    parser_.Reset();
    commandBytesSent_ = 0;
    commandStream_.clear();
    peer.SetReceiver([this](std::span<const std::byte> bytes) {
      const auto* raw = reinterpret_cast<const std::uint8_t*>(bytes.data());
      parser_.Feed(
          std::span<const std::uint8_t>(raw, bytes.size()),
          [this](const emu::ReceivedCommand& command) {
            commands.push_back(command);
            Execute(command);
          },
          [this](const std::string& reason) { rejects.push_back(reason); });
    });
  });
  network_.Listen(kAddress, link::kBulkPort, [this](platform::MemoryPeer& peer) {
    // The bulk count restarts with each new bulk connection.
    bulkBytesReceived_ = 0;
    peer.SetReceiver([this](std::span<const std::byte> bytes) { bulkBytesReceived_ += bytes.size(); });
  });
}

void MemoryController::Execute(const emu::ReceivedCommand& command) {
  if (command.code == link::CMD_IDENTIFY) {
    link::IdentifyReply reply = identify;
    // The flag is set on a copy; the stored reply keeps the application's values.
    if (inBootLoader_) reply.BootloaderActive = 1;
    if (answerIdentify) SendBulkChannel(wire::Encode(reply));
    return;
  }
  if (!inBootLoader_) {
    if (command.code == link::CMD_BOOT_ENTER) Restart(true);
    return;
  }
  const emu::BootAction action = bootLoader_.Execute(command, bootFaults_);
  if (action.answer) SendCommandChannel(std::array<std::byte, 1>{std::byte{*action.answer}});
  if (action.startApplication) {
    // This relies on the loader holding a version whenever it asks to start the application.
    const std::string& version = *bootLoader_.ApplicationVersion();
    // The whole reply is reset first, so the fields other than the version are zero.
    identify = link::IdentifyReply{};
    // The last character stays the zero byte that ends the version.
    std::copy_n(version.begin(), std::min(version.size(), identify.FirmwareVersion.size() - 1),
                identify.FirmwareVersion.begin());
    Restart(false);
  }
}

void MemoryController::Restart(bool intoBootLoader) {
  // The mode changes before the peers close, so anything arriving on a later connection is served
  // in the new mode.
  inBootLoader_ = intoBootLoader;
  for (platform::MemoryPeer* peer : {Command(), Bulk()}) {
    if (peer != nullptr) peer->Close();
  }
}

platform::MemoryPeer* MemoryController::Command() const { return network_.Newest(kAddress, link::kCommandPort); }
platform::MemoryPeer* MemoryController::Bulk() const { return network_.Newest(kAddress, link::kBulkPort); }

void MemoryController::SendCommandChannel(std::span<const std::byte> bytes) {
  platform::MemoryPeer* peer = Command();
  // With no open connection nothing is sent, and the count and stream do not change.
  if (peer == nullptr || !peer->Open()) return;
  peer->Send(bytes);
  commandBytesSent_ += bytes.size();
  commandStream_.insert(commandStream_.end(), bytes.begin(), bytes.end());
}

void MemoryController::SendBulkChannel(std::span<const std::byte> bytes) {
  platform::MemoryPeer* peer = Bulk();
  if (peer != nullptr && peer->Open()) peer->Send(bytes);
}

}  // namespace veltra::fuzz
