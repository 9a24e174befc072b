#include "link/firmware_update.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>

#include "link/command_table.h"
#include "link/commands.h"
#include "link/controller_socket.h"
#include "link/firmware_image.h"
#include "link/wire.h"
#include "platform/clock.h"
#include "platform/module.h"

namespace veltra::link {
namespace {

// Every wait dispatches the thread's messages: the dialog and the host's
// window stay painted, and the cycle's timer runs (leaving the link alone,
// since ControllerOnline is false throughout).
// The controller restarts into its boot loader, then is looked for.
constexpr std::uint32_t kBootLoaderRestartMs = 1000;
constexpr int kBootLoaderTries = 5;
constexpr std::uint32_t kBootLoaderRetryMs = 700;
constexpr std::uint32_t kEraseMs = 1000;
// The controller restarts into the new application, then is looked for.
constexpr std::uint32_t kApplicationRestartMs = 2000;
constexpr int kApplicationTries = 60;
constexpr std::uint32_t kApplicationRetryMs = 500;
constexpr int kFullPercent = 100;

constexpr std::string_view kSendFailed = "ERROR sending command!";
constexpr std::string_view kNoAnswer = "ERROR reading status!";

// Nothing when a step went through; else the progress line that names it.
using Failure = std::optional<std::string_view>;

Failure AwaitAcknowledge(std::string_view refused) {
  std::array<std::byte, 1> answer{};
  if (!WaitReply(answer)) return kNoAnswer;
  if (std::to_integer<std::uint8_t>(answer[0]) != kBootAcknowledge) return refused;
  return std::nullopt;
}

// A boot loader command and its one-byte answer.
Failure BootCommand(std::uint8_t code, std::span<const std::byte> payload, std::string_view refused) {
  if (!SendCommand(code, payload)) return kSendFailed;
  return AwaitAcknowledge(refused);
}

Failure EnterBootLoader(FirmwareUpdateView& view) {
  view.SetProgressLine("Reseting to bootloader...");
  if (!SendCommand(CMD_BOOT_ENTER)) return kSendFailed;
  Disconnect();
  platform::SleepDispatching(kBootLoaderRestartMs);
  bool connected = false;
  for (int attempt = 0; attempt < kBootLoaderTries && !connected; ++attempt) {
    connected = Connect(true);
    if (!connected) platform::SleepDispatching(kBootLoaderRetryMs);
  }
  if (!connected || Link().BootloaderActive == 0) return "ERROR connecting to bootloader!";
  return std::nullopt;
}

Failure Erase(FirmwareUpdateView& view) {
  view.SetProgressLine("Erase...");
  if (!SendCommand(CMD_BOOT_ERASE)) return kSendFailed;
  platform::SleepDispatching(kEraseMs);
  return AwaitAcknowledge("ERROR erasing!");
}

// One chunk in flight: the next goes out once the last was acknowledged.
// The progress line changes only with the whole percent.
Failure Upload(FirmwareUpdateView& view, std::span<const std::byte> payload) {
  std::array<std::byte, sizeof(std::uint16_t) + kBootChunkMaxBytes> chunk{};
  std::size_t sent = 0;
  int lastPercent = -1;
  while (sent < payload.size()) {
    const std::size_t k = std::min(kBootChunkMaxBytes, payload.size() - sent);
    wire::Put(chunk, 0, static_cast<std::uint16_t>(k));
    std::memcpy(chunk.data() + sizeof(std::uint16_t), payload.data() + sent, k);
    sent += k;
    const auto percent = static_cast<int>(static_cast<std::uint64_t>(sent) * kFullPercent / payload.size());
    if (percent != lastPercent) {
      lastPercent = percent;
      char line[32];
      std::snprintf(line, sizeof line, "Uploading %d %%\r\n", percent);
      view.SetProgressLine(line);
      view.SetProgressPosition(percent);
    }
    const std::span<const std::byte> frame(chunk.data(), sizeof(std::uint16_t) + k);
    if (const Failure failure = BootCommand(CMD_BOOT_WRITE, frame, "ERROR uploading!")) return failure;
    view.DispatchWaitingMessages();
  }
  return std::nullopt;
}

// The controller restarts into the new application, which must be found
// within about half a minute; only the last try may show a message.
Failure StartApplication(FirmwareUpdateView& view) {
  view.SetProgressLine("Starting application...");
  if (const Failure failure = BootCommand(CMD_BOOT_START, {}, "ERROR starting application!")) return failure;
  Disconnect();
  platform::SleepDispatching(kApplicationRestartMs);
  bool connected = false;
  for (int attempt = 0; attempt < kApplicationTries && !connected; ++attempt) {
    connected = Connect(attempt < kApplicationTries - 1);
    if (!connected) platform::SleepDispatching(kApplicationRetryMs);
  }
  if (!connected) return "Time out in operation!";
  if (Link().BootloaderActive != 0) return "Controller is still in bootloader mode!";
  return std::nullopt;
}

Failure ReplaceApplication(FirmwareUpdateView& view, std::span<const std::byte> payload) {
  if (Link().BootloaderActive == 0) {
    if (const Failure failure = EnterBootLoader(view)) return failure;
  }
  if (const Failure failure = Erase(view)) return failure;
  if (const Failure failure = Upload(view, payload)) return failure;
  if (const Failure failure = BootCommand(CMD_BOOT_FINISH, {}, "ERROR finishing upload!")) return failure;
  return StartApplication(view);
}

}  // namespace

bool UpdateFirmware(FirmwareUpdateView& view) {
  view.SetProgressRange(0, kFullPercent);
  view.SetProgressPosition(0);
  const std::span<const std::byte> image = platform::FindModuleResource(kFirmwareResourceType, kFirmwareResourceId);
  if (image.empty()) {
    view.SetHeadline("Error loading packed firmware file.");
    return false;
  }
  // An image too short to hold a CRC and a payload is as damaged as one
  // whose CRC does not match.
  const std::optional<std::span<const std::byte>> payload = FirmwarePayload(image);
  if (!payload) {
    view.SetHeadline("Detected error in packed firmware file.");
    return false;
  }
  if (const Failure failure = ReplaceApplication(view, *payload)) {
    view.SetProgressLine(*failure);
    view.Beep(platform::BeepKind::Error);
    view.SetHeadline("Error! Updating firmware failed.");
    return false;
  }
  view.Beep(platform::BeepKind::Information);
  view.SetProgressLine("Done.");
  view.SetHeadline("Update completed successfully.");
  return true;
}

}  // namespace veltra::link
