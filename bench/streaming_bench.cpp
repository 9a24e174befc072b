// Streaming throughput: a program planned by the host stand-in, streamed by
// the plugin (the shared library, as the host loads it) and executed by an
// in-process substitute controller whose simulated time runs faster than
// real time. Above six times real time the plugin's 150 records per 25 ms
// tick cannot keep the controller's buffer filled: those rows measure that
// ceiling, and their underruns show it.
// Beside the throughput it shows how long the batches take from the
// plugin's send to the controller's receipt.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cycle/motion_commands.h"
#include "emulator.h"
#include "host_stand_in.h"
#include "link/wire.h"
#include "platform/message_box.h"
#include "program_run.h"

namespace {

using namespace veltra;

struct Session {
  std::unique_ptr<emu::Emulator> controller;
  std::unique_ptr<hoststub::HostStandIn> host;
  std::filesystem::path profile;
  std::string error;
};

// A controller on the first free address of 127.0.0.230..249, and the
// plugin in the host stand-in connected to it.
bool Open(Session& session, double timeScale) {
  std::string address;
  for (int n = 230; n < 250 && address.empty(); ++n) {
    emu::EmulatorOptions options;
    options.address = "127.0.0." + std::to_string(n);
    options.timeScale = timeScale;
    session.controller = std::make_unique<emu::Emulator>(options);
    if (session.controller->Start()) address = options.address;
  }
  if (address.empty()) {
    session.error = "no loopback address to listen on";
    return false;
  }
  session.profile = std::filesystem::temp_directory_path() / "veltra-streaming-bench.xml";
  std::ofstream(session.profile) << "<profile><veltra_mach_drv><ETH_BYIP>1</ETH_BYIP><ETH_IP>" << address
                                 << "</ETH_IP></veltra_mach_drv></profile>\n";
  session.host = std::make_unique<hoststub::HostStandIn>();
  if (!session.host->LoadPlugin(VELTRA_PLUGIN_LIBRARY, session.error)) return false;
  hoststub::HostStandIn& host = *session.host;
  for (std::uint32_t a = 0; a < 3; ++a) {
    host.Write(host::PlannerBlock::AxisStepsPerUnit, a, 1000.0);
    host.Write(host::PlannerBlock::AxisMaxVelocity, a, 50.0);
    host.Write(host::PlannerBlock::AxisAcceleration, a, 500.0);
  }
  host.StartPlugin(session.profile.string());
  host.Write(host::EngineBlock::EStop, 1);
  host.PressReset();
  if (host.StatusLine() != "Ethernet controller connected.") {
    session.error = "the plugin did not connect: " + host.StatusLine();
    return false;
  }
  host.StartUpdates();
  host.RunFor(200);
  return true;
}

using Clock = std::chrono::steady_clock;

// A batch as the host sees it leave: its records taken from the ring, at
// the moment the tick that sent it returned.
struct BatchSent {
  Clock::time_point at;
  std::uint64_t recordsSoFar;
};

// Watches the ring's tail between the host's messages.
class BatchWatch {
 public:
  explicit BatchWatch(const hoststub::HostStandIn& host)
      : host_(host), tail_(host.Read(host::EngineBlock::TrajectoryTail)) {}
  void Look() {
    const std::int32_t tail = host_.Read(host::EngineBlock::TrajectoryTail);
    if (tail == tail_) return;
    records_ += static_cast<std::uint32_t>(tail - tail_) % hoststub::kTrajectoryEntries;
    tail_ = tail;
    sent_.push_back({Clock::now(), records_});
  }
  const std::vector<BatchSent>& Sent() const { return sent_; }

 private:
  const hoststub::HostStandIn& host_;
  std::int32_t tail_;
  std::uint64_t records_ = 0;
  std::vector<BatchSent> sent_;
};

// Milliseconds from each batch's send to the controller's receipt of its
// last byte, sorted.
std::vector<double> BatchWaits(const std::vector<BatchSent>& sent, const std::vector<emu::BulkReceipt>& received) {
  std::vector<double> waits;
  auto receipt = received.begin();
  for (const BatchSent& batch : sent) {
    const std::uint64_t bytes = batch.recordsSoFar * wire::kSize<cycle::MotionRecord>;
    while (receipt != received.end() && receipt->bytesSoFar < bytes) ++receipt;
    if (receipt == received.end()) break;
    waits.push_back(std::max(0.0, std::chrono::duration<double, std::milli>(receipt->at - batch.at).count()));
  }
  std::sort(waits.begin(), waits.end());
  return waits;
}

void Close(Session& session) {
  if (session.host) session.host->StopPlugin();
  session.host.reset();
  if (session.controller) session.controller->Stop();
  std::error_code ignored;
  std::filesystem::remove(session.profile, ignored);
}

// The most the plugin sends: one batch of 150 records per 25 ms tick, six
// times real time.
constexpr std::int64_t kFeedCeiling = 6;

// Records per second of real time from the host's ring to the controller,
// at the time scale given as the argument.
void StreamThroughPluginAndController(benchmark::State& state) {
  if (state.range(0) > kFeedCeiling) state.SetLabel("above the 6x feed ceiling: the buffer runs dry");
  platform::SetMessageBoxResponder([](const platform::MessageBoxRequest&) { return platform::MessageBoxAnswer::Ok; });
  Session session;
  if (!Open(session, static_cast<double>(state.range(0)))) {
    state.SkipWithError(session.error.c_str());
    Close(session);
    return;
  }
  hoststub::HostStandIn& host = *session.host;
  const std::uint64_t executedBefore = session.controller->Motion().recordsExecuted;
  session.controller->ClearRecords();
  BatchWatch batches(host);
  bool out = true;
  for (auto _ : state) {
    hoststub::Program program;
    std::string error;
    const std::vector<std::string> lines = {"G90 G1 F3000", out ? "X100" : "X0"};
    out = !out;
    if (!hoststub::PlanOnHost(host, lines, program, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    hoststub::ProgramRun run(host, std::move(program));
    const bool ended = host.RunUntil(
        [&] {
          batches.Look();
          return run.Advance();
        },
        60000);
    if (!ended || run.Failed()) {
      state.SkipWithError(("the program did not finish: " + run.Error()).c_str());
      break;
    }
  }
  const emu::MotionStats motion = session.controller->Motion();
  state.SetItemsProcessed(static_cast<std::int64_t>(motion.recordsExecuted - executedBefore));
  state.counters["underruns"] = motion.underruns;
  state.counters["lowest_buffer"] = motion.lowestBufferLevel.value_or(-1);
  const std::vector<double> waits = BatchWaits(batches.Sent(), session.controller->BulkReceipts());
  if (!waits.empty()) {
    state.counters["batches"] = static_cast<double>(waits.size());
    state.counters["batch_wait_median_ms"] = waits[waits.size() / 2];
    state.counters["batch_wait_max_ms"] = waits.back();
    state.counters["batches_over_10ms"] =
        static_cast<double>(waits.end() - std::upper_bound(waits.begin(), waits.end(), 10.0));
  }
  Close(session);
  platform::SetMessageBoxResponder(nullptr);
}
BENCHMARK(StreamThroughPluginAndController)
    ->Arg(1)
    ->Arg(4)
    ->Arg(6)
    ->Arg(20)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
