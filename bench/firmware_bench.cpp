// The firmware upload on loopback: the 319 chunks of the shipped image as
// the update procedure sends them (one in flight, each acknowledged before
// the next, the messages dispatched between them), against 319 bare round
// trips of one chunk and its answer on a blocking socket. Only the upload
// is timed: the procedure's fixed waits (the restarts, the erase) are not.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "emulator.h"
#include "link/command_table.h"
#include "link/controller_socket.h"
#include "link/firmware_update.h"
#include "link/host_address.h"
#include "platform/message_box.h"
#include "platform/messages.h"

namespace {

using namespace veltra;
using Clock = std::chrono::steady_clock;

constexpr int kChunks = 319;

// A controller in its boot loader on the first free address of
// 127.0.0.200..229, restarting at once.
std::unique_ptr<emu::Emulator> StartBootLoader(std::string& address) {
  for (int n = 200; n < 230; ++n) {
    emu::EmulatorOptions options;
    options.address = "127.0.0." + std::to_string(n);
    options.bootloaderByte = 1;
    options.bootLoaderRestartMs = 0;
    options.applicationRestartMs = 0;
    auto controller = std::make_unique<emu::Emulator>(options);
    if (controller->Start()) {
      address = options.address;
      return controller;
    }
  }
  return nullptr;
}

// Takes the time from the first progress line of the upload to the
// acknowledgement of its last chunk (the dispatch that follows it).
class UploadTimer final : public link::FirmwareUpdateView {
 public:
  void SetHeadline(std::string_view) override {}
  void SetProgressLine(std::string_view text) override {
    if (text.rfind("Uploading", 0) == 0 && !started_) {
      started_ = true;
      start_ = Clock::now();
    }
  }
  void SetProgressRange(int, int) override {}
  void SetProgressPosition(int) override {}
  void Beep(platform::BeepKind) override {}
  void DispatchWaitingMessages() override {
    if (started_ && ++chunks_ == kChunks) end_ = Clock::now();
    platform::DispatchWaitingMessages();
  }
  double Seconds() const { return std::chrono::duration<double>(end_ - start_).count(); }

 private:
  bool started_ = false;
  int chunks_ = 0;
  Clock::time_point start_;
  Clock::time_point end_;
};

void UploadThroughTheUpdateProcedure(benchmark::State& state) {
  platform::SetMessageBoxResponder([](const platform::MessageBoxRequest&) { return platform::MessageBoxAnswer::Ok; });
  std::string address;
  auto controller = StartBootLoader(address);
  if (!controller) {
    state.SkipWithError("no loopback address to listen on");
    return;
  }
  link::SetHostAddressFromName(address);
  for (auto _ : state) {
    controller->SetIdentity(1, "01.05");
    UploadTimer timer;
    if (!link::Connect(true) || !link::UpdateFirmware(timer)) {
      state.SkipWithError("the update failed");
      break;
    }
    state.SetIterationTime(timer.Seconds());
  }
  link::Disconnect();
  controller->Stop();
  state.counters["chunks"] = kChunks;
}

// One blocking connection to the boot loader: an erase, then 319 chunks of
// 1,024 bytes, each sent whole and its answer read before the next.
void BareChunkRoundTrips(benchmark::State& state) {
  std::string address;
  auto controller = StartBootLoader(address);
  if (!controller) {
    state.SkipWithError("no loopback address to listen on");
    return;
  }
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(link::kCommandPort);
  inet_pton(AF_INET, address.c_str(), &where.sin_addr);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
    state.SkipWithError("cannot connect");
    close(fd);
    return;
  }
  auto exchange = [fd](std::uint8_t code, std::span<const std::byte> payload) {
    std::vector<std::byte> frame(link::frame::kHeaderSize + payload.size());
    link::EncodeCommandFrame(code, payload, frame);
    std::uint8_t answer = 0;
    return send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size()) &&
           recv(fd, &answer, 1, MSG_WAITALL) == 1 && answer == link::kBootAcknowledge;
  };
  std::vector<std::byte> chunk(2 + link::kBootChunkMaxBytes, std::byte{0x5A});
  chunk[0] = std::byte{0x00};
  chunk[1] = std::byte{0x04};
  for (auto _ : state) {
    if (!exchange(link::CMD_BOOT_ERASE, {})) {
      state.SkipWithError("the erase was refused");
      break;
    }
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kChunks; ++i) {
      if (!exchange(link::CMD_BOOT_WRITE, chunk)) state.SkipWithError("a chunk was refused");
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  close(fd);
  controller->Stop();
  state.counters["chunks"] = kChunks;
}

BENCHMARK(UploadThroughTheUpdateProcedure)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BareChunkRoundTrips)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
