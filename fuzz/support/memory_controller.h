// A controller for the harnesses, on the in-memory network: it takes both
// channels at one address, cuts the command channel into frames with the
// substitute controller's own parser, answers the identify command, counts
// what arrives on the bulk channel, and sends whatever the harness gives
// it. It has no machine: the frames it reports are the harness's. Told to
// enter its boot loader, it drops both connections and serves the
// substitute controller's boot loader until that starts an application.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "boot_loader.h"
#include "frame_parser.h"
#include "link/command_table.h"
#include "platform/memory_sockets.h"

namespace veltra::fuzz {

class MemoryController {
 public:
  static constexpr const char* kAddress = "127.77.0.1";

  explicit MemoryController(platform::MemoryNetwork& network);

  // What the identify reply of the application says; no reply at all when
  // not answering. The boot loader says it is active.
  link::IdentifyReply identify{0, {'0', '1', '.', '0', '9', 0}};
  bool answerIdentify = true;
  bool InBootLoader() const { return inBootLoader_; }

  // The far ends of the newest connections; null before the first.
  platform::MemoryPeer* Command() const;
  platform::MemoryPeer* Bulk() const;
  // Bytes to the plugin on the newest connection of a channel, if open.
  void SendCommandChannel(std::span<const std::byte> bytes);
  void SendBulkChannel(std::span<const std::byte> bytes);

  // Bytes sent on the newest command connection since it was made.
  std::uint64_t CommandBytesSent() const { return commandBytesSent_; }
  // The bytes sent there since the connection was made, whole.
  const std::vector<std::byte>& CommandStream() const { return commandStream_; }
  // Bytes received on the newest bulk connection since it was made.
  std::uint64_t BulkBytesReceived() const { return bulkBytesReceived_; }
  // The valid frames and the rejects of the command channel, since the
  // harness last cleared them.
  std::vector<emu::ReceivedCommand> commands;
  std::vector<std::string> rejects;

 private:
  void Execute(const emu::ReceivedCommand& command);
  // Both connections drop, as a controller that restarts.
  void Restart(bool intoBootLoader);

  platform::MemoryNetwork& network_;
  bool inBootLoader_ = false;
  emu::BootLoader bootLoader_;
  emu::BootFaults bootFaults_;
  emu::FrameParser parser_;
  std::uint64_t commandBytesSent_ = 0;
  std::vector<std::byte> commandStream_;
  std::uint64_t bulkBytesReceived_ = 0;
};

}  // namespace veltra::fuzz
