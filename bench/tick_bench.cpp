// One tick of the 25 ms cycle while a program streams: four status frames
// waiting on the command channel and 150 entries in the host's trajectory
// ring, which the tick mirrors into the host and sends as one batch of 150
// motion records. The plugin is linked in, as the tests link it; the
// controller is an in-process substitute that sends only the frames given
// to it. Its figure is the time of one tick; callgrind gives its
// instructions (README, Benchmarks).
#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cycle/cycle.h"
#include "cycle/motion.h"
#include "cycle/status_record.h"
#include "emulator.h"
#include "host/host_blocks.h"
#include "host_stand_in.h"
#include "link/controller_socket.h"
#include "link/host_address.h"
#include "link/wire.h"
#include "platform/message_box.h"
#include "platform/messages.h"

namespace {

using namespace veltra;

constexpr int kFramesPerTick = 4;
constexpr int kRecordsPerTick = 150;
// Iterations are fixed, so that callgrind's count divides by a known number.
constexpr int kTicks = 2000;

// Bytes waiting on the command channel, on the socket and in its store.
std::size_t WaitingOnCommandChannel() {
  std::vector<std::byte> scratch(link::kOutgoingStorageSize);
  const int count = link::CommandChannel().Receive(scratch, true);
  return (count < 0 ? 0 : static_cast<std::size_t>(count)) + link::CommandChannel().Held();
}

class StreamingTick {
 public:
  bool Open(std::string& error) {
    emu::EmulatorOptions options;
    options.faults.stopStatus = true;
    options.machineMoves = false;
    for (int n = 2; n < 250 && address_.empty(); ++n) {
      options.address = "127.0.1." + std::to_string(n);
      controller_ = std::make_unique<emu::Emulator>(options);
      if (controller_->Start()) address_ = options.address;
    }
    if (address_.empty()) {
      error = "no loopback address to listen on";
      return false;
    }
    profile_ = std::filesystem::temp_directory_path() / "veltra-tick-bench.xml";
    std::ofstream(profile_) << "<profile><veltra_mach_drv></veltra_mach_drv></profile>\n";
    host_.UsePlugin(hoststub::LinkedPlugin());
    host_.StartPlugin(profile_.string());
    link::SetHostAddressFromName(address_);
    if (!link::Connect(true)) {
      error = "the plugin did not connect to " + address_;
      return false;
    }
    link::Link().ControllerOnline = true;
    EngineBlock::EStop.Set(0);
    // A program of 4096 distinct milliseconds, a line each.
    for (int entry = 0; entry < cycle::kTrajectoryEntries; ++entry) {
      EngineBlock::TrajectoryLine.Set(entry, 1 + entry / 100);
      for (int a = 0; a < 3; ++a) PlannerBlock::TrajectoryPosition.Set(entry, a, 10.0 * entry + a);
    }
    return true;
  }

  // What one tick finds: the frames on the wire and the entries in the ring.
  bool Prepare() {
    controller_->ClearRecords();
    cycle::StatusRecord status;
    status.Mode = cycle::kModeSegment;
    status.BufferedRecords = 500;
    status.ReceivedRecords = cycle::Motion().MotionSequence;
    std::vector<std::uint8_t> frames;
    for (int f = 0; f < kFramesPerTick; ++f) {
      status.StepPositions[0] += 10;
      const wire::Bytes<cycle::StatusRecord> frame = wire::Encode(status);
      for (std::byte b : frame) frames.push_back(std::to_integer<std::uint8_t>(b));
    }
    const std::size_t before = WaitingOnCommandChannel();
    controller_->SendOnCommandChannel(frames);
    for (int pass = 0; pass < 1000 && WaitingOnCommandChannel() < before + frames.size(); ++pass) {
      platform::DispatchWaitingMessages();
    }
    const std::int32_t tail = EngineBlock::TrajectoryTail.Get();
    EngineBlock::TrajectoryHead.Set((tail + kRecordsPerTick) % cycle::kTrajectoryEntries);
    return WaitingOnCommandChannel() >= before + frames.size();
  }

  void Close() {
    link::Link().ControllerOnline = false;
    link::Disconnect();
    host_.StopPlugin();
    if (controller_) controller_->Stop();
    std::error_code ignored;
    std::filesystem::remove(profile_, ignored);
  }

 private:
  std::unique_ptr<emu::Emulator> controller_;
  std::string address_;
  std::filesystem::path profile_;
  hoststub::HostStandIn host_;
};

void CycleTickWhileStreaming(benchmark::State& state) {
  platform::SetMessageBoxResponder([](const platform::MessageBoxRequest&) { return platform::MessageBoxAnswer::Ok; });
  StreamingTick tick;
  std::string error;
  if (!tick.Open(error)) {
    state.SkipWithError(error.c_str());
    tick.Close();
    return;
  }
  std::uint64_t recordsSent = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const bool ready = tick.Prepare();
    state.ResumeTiming();
    if (!ready) {
      state.SkipWithError("the status frames did not arrive");
      break;
    }
    const std::uint16_t sentBefore = cycle::Motion().MotionSequence;
    cycle::RunCycle();
    recordsSent += static_cast<std::uint16_t>(cycle::Motion().MotionSequence - sentBefore);
  }
  state.counters["records_per_tick"] = static_cast<double>(recordsSent) / static_cast<double>(state.iterations());
  tick.Close();
  platform::SetMessageBoxResponder(nullptr);
}
BENCHMARK(CycleTickWhileStreaming)->Iterations(kTicks)->Unit(benchmark::kMicrosecond);

}  // namespace
