// veltra-soak [seconds] [--plugin <library>] [--seed N]: the host stand-in with the plugin library streams
// the sample program to a substitute controller running five times as fast
// as real time, a random fault strikes, the Reset button recovers, a short
// program checks that host and controller agree on the axes, and again,
// for that long (default 600 s). It prints the cycles, the recoveries, the
// position mismatches and the resident memory at the start, after a minute
// and at the end, and fails on a mismatch, a failed recovery or memory that
// keeps growing.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cycle/status_record.h"
#include "faults.h"
#include "platform/message_box.h"
#include "host/host_blocks.h"

namespace veltra {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kTimeScale = 5.0;
constexpr int kAxes = 3;
// Memory that grows by more than this share after the first minute keeps
// growing.
constexpr double kMemoryGrowthAllowed = 0.10;

long ResidentKilobytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

std::vector<std::string> Lines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Cleanup {
  std::function<void()> run;
  ~Cleanup() { run(); }
};

struct Figures {
  int cycles = 0;
  int recoveries = 0;
  int failedRecoveries = 0;
  int mismatches = 0;
  int wrongStates = 0;  // a fault that left the host elsewhere than it must
  // A fault that found nothing to act on: the program was near its end or
  // waiting for a dwell when the controller's buffer was to fill up.
  int nothingToHoldUp = 0;
  std::map<std::string, int> struck;
  long memoryAtStart = 0;
  long memoryAfterAMinute = 0;
  long memoryAtEnd = 0;
};

class Soak {
 public:
  Soak(const fs::path& folder, std::uint32_t seed) : folder_(folder), random_(seed) {}

  bool Start(const std::string& plugin) {
    std::string error;
    if (!host_.LoadPlugin(plugin, error)) return Fail("cannot load the plugin: " + error);
    platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& request) {
      boxes_.push_back(request.text);
      return request.buttons == platform::MessageBoxButtons::YesNo ? platform::MessageBoxAnswer::No
                                                                   : platform::MessageBoxAnswer::Ok;
    });
    scene_.options.timeScale = kTimeScale;
    if (!StartController()) return Fail("no loopback address to listen on");
    const fs::path profile = folder_ / "profile.xml";
    std::ofstream(profile) << "<profile>\n  <veltra_mach_drv>\n    <ETH_BYIP>1</ETH_BYIP>\n    <ETH_IP>"
                           << scene_.options.address << "</ETH_IP>\n  </veltra_mach_drv>\n</profile>\n";
    for (std::uint32_t a = 0; a < kAxes; ++a) {
      host_.Write(host::PlannerBlock::AxisStepsPerUnit, a, 1000.0);
      host_.Write(host::PlannerBlock::AxisMaxVelocity, a, 50.0);
      host_.Write(host::PlannerBlock::AxisAcceleration, a, 500.0);
    }
    host_.StartPlugin(profile.string());
    host_.StartUpdates();
    host_.Write(host::EngineBlock::EStop, 1);
    host_.PressReset();
    if (host_.StatusLine() != faults::kConnected) return Fail("the first Reset did not connect: " + host_.StatusLine());
    if (!hoststub::PlanOnHost(host_, Lines(VELTRA_SAMPLE_PROGRAM), sample_, error)) return Fail(error);
    return true;
  }

  void Stop() {
    host_.StopPlugin();
    if (scene_.controller) scene_.controller->Stop();
    platform::SetMessageBoxResponder(nullptr);
  }

  // One fault, its recovery and the check.
  void Cycle(Figures& figures) {
    ++figures.cycles;
    const std::vector<faults::Fault>& catalogue = faults::Catalogue();
    const faults::Fault& fault =
        catalogue[std::uniform_int_distribution<std::size_t>(0, catalogue.size() - 1)(random_)];
    ++figures.struck[fault.name];
    const Cleanup remember{[&] { previous_ = fault.name; }};
    scene_.controller->ClearRecords();
    boxes_.clear();
    if (fault.beyondSoftLimits) {
      faults::SetSoftLimits(host_);
      host_.CallReset();  // sends them with the configuration
    }

    // The sample program, struck somewhere on its way.
    scene_.run = std::make_unique<hoststub::ProgramRun>(host_, sample_);
    const std::uint64_t strikeAt =
        scene_.controller->Motion().recordsExecuted + std::uniform_int_distribution<std::uint64_t>(50, 5000)(random_);
    scene_.StreamUntil([&] { return scene_.controller->Motion().recordsExecuted >= strikeAt; }, 10000);
    const bool tookHold = !fault.strike || fault.strike(scene_);
    bool reached = false;
    if (fault.outcome.eStop) {
      reached = scene_.StreamUntil([&] { return host_.Read(host::EngineBlock::EStop) != 0; }, 5000);
    } else {
      reached = host_.RunUntil([&] { return scene_.run->Advance(); }, 20000) && !scene_.run->Failed();
    }
    const faults::Outcome& expected = fault.outcome;
    if (!tookHold) ++figures.nothingToHoldUp;
    if (!reached || (host_.Read(host::EngineBlock::EStop) != 0) != expected.eStop ||
        (expected.cause >= 0 && host_.Read(host::EngineBlock::EStopCause) != expected.cause) ||
        (!expected.status.empty() && host_.StatusLine() != expected.status) || boxes_ != expected.boxes) {
      ++figures.wrongStates;
      std::cerr << "cycle " << figures.cycles << ", " << fault.name << " after " << previous_
                << ": the host ended elsewhere (" << (reached ? "" : "not in time, ") << "e-stop "
                << int{host_.Read(host::EngineBlock::EStop)} << ", cause " << host_.Read(host::EngineBlock::EStopCause)
                << ", status \"" << host_.StatusLine() << "\", " << boxes_.size() << " message boxes)\n";
    }

    // Put right, one Reset, and a short program.
    scene_.run.reset();
    host_.Write(host::EngineBlock::TrajectoryHead, host_.Read(host::EngineBlock::TrajectoryTail));
    if (fault.heal && !fault.heal(scene_)) {
      std::cerr << "cycle " << figures.cycles << ", " << fault.name << ": the fault could not be put right\n";
    }
    if (fault.beyondSoftLimits) host_.Write(host::EngineBlock::SoftLimitsOn, 0);
    if (host_.Read(host::EngineBlock::EStop) != 0) {
      host_.PressReset();
    } else {
      host_.CallReset();
    }
    if (!Recovered()) {
      ++figures.failedRecoveries;
      std::cerr << "cycle " << figures.cycles << ", " << fault.name << ": the Reset did not recover (status \""
                << host_.StatusLine() << "\", e-stop " << int{host_.Read(host::EngineBlock::EStop)} << ")\n";
      // The next cycle starts from a machine that works.
      host_.Write(host::EngineBlock::EStop, 1);
      host_.PressReset();
      return;
    }
    ++figures.recoveries;
    const std::vector<std::int32_t> steps = StepsAtEnd();
    if (!steps.empty()) {
      ++figures.mismatches;
      PrintMismatch(figures.cycles, fault.name, steps);
    }
  }

 private:
  bool Fail(const std::string& why) {
    std::cerr << "veltra-soak: " << why << "\n";
    return false;
  }

  bool StartController() {
    // An address of this process's own in 127.0.0.0/8.
    const auto pid = static_cast<unsigned>(::getpid());
    for (unsigned attempt = 0; attempt < 32; ++attempt) {
      const unsigned n = pid + attempt * 7919;
      scene_.options.address = "127.77." + std::to_string((n >> 8) % 256) + "." + std::to_string(n % 254 + 1);
      if (scene_.RestartController()) return true;
    }
    return false;
  }

  // Out of e-stop and connected, and a short program runs to its end.
  bool Recovered() {
    if (host_.StatusLine() != faults::kConnected || host_.Read(host::EngineBlock::EStop) != 0) return false;
    const int x = std::uniform_int_distribution<int>(0, 30)(random_);
    hoststub::Program program;
    std::string error;
    if (!hoststub::PlanOnHost(host_, {"G21 G90", "G1 X" + std::to_string(x) + " Y-1 Z1 F3000"}, program, error)) {
      return Fail(error);
    }
    hoststub::ProgramRun run(host_, program);
    const bool ended = host_.RunUntil([&] { return run.Advance(); }, 20000) && !run.Failed() &&
                       host_.Read(host::EngineBlock::EStop) == 0;
    if (!ended) {
      const cycle::StatusRecord status = scene_.controller->MachineStatus();
      std::cerr << "the short program took " << run.SamplesConsumed() << " of " << run.SamplesWritten()
                << " samples; the controller counted " << status.ReceivedRecords << " records, mode "
                << int{status.Mode} << (run.Failed() ? ", " + run.Error() : std::string()) << "\n";
      return false;
    }
    // A frame or two, so that the host shows where the controller stands.
    host_.RunFor(100);
    return true;
  }

  // Empty when host and controller agree on every axis; else the host's
  // positions, then the controller's.
  std::vector<std::int32_t> StepsAtEnd() {
    const emu::MotionStats motion = scene_.controller->Motion();
    std::vector<std::int32_t> steps;
    bool equal = true;
    for (std::uint32_t a = 0; a < kAxes; ++a)
      equal = equal && motion.stepPositions[a] == host_.Read(host::EngineBlock::AxisPosition, a);
    if (equal) return steps;
    for (std::uint32_t a = 0; a < kAxes; ++a) steps.push_back(host_.Read(host::EngineBlock::AxisPosition, a));
    for (std::uint32_t a = 0; a < kAxes; ++a) steps.push_back(motion.stepPositions[a]);
    return steps;
  }

  static void PrintMismatch(int cycle, const char* fault, const std::vector<std::int32_t>& steps) {
    std::cerr << "cycle " << cycle << ", " << fault << ": the host sees " << steps[0] << " " << steps[1] << " "
              << steps[2] << ", the controller " << steps[3] << " " << steps[4] << " " << steps[5] << "\n";
  }

  fs::path folder_;
  std::mt19937 random_;
  hoststub::HostStandIn host_;
  faults::Scene scene_{host_, {}, nullptr, nullptr};
  hoststub::Program sample_;
  std::vector<std::string> boxes_;
  std::string previous_ = "none";
};

int Run(int seconds, const std::string& plugin, std::optional<std::uint32_t> chosenSeed) {
  const fs::path folder = fs::temp_directory_path() / ("veltra-soak-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // The plugin writes its diagnostic files into the current folder.
  fs::current_path(folder);
  const std::uint32_t seed = chosenSeed ? *chosenSeed : std::random_device{}();
  std::cout << "soak: " << seconds << " s, controller at time scale " << kTimeScale << ", seed " << seed << "\n";

  Figures figures;
  int status = 0;
  {
    Soak soak(folder, seed);
    if (!soak.Start(plugin)) return 2;
    figures.memoryAtStart = ResidentKilobytes();
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::seconds(seconds);
    bool minuteTaken = false;
    while (Clock::now() < end) {
      soak.Cycle(figures);
      if (!minuteTaken && Clock::now() - start >= std::chrono::minutes(1)) {
        figures.memoryAfterAMinute = ResidentKilobytes();
        minuteTaken = true;
        std::cout << "soak: after a minute " << figures.cycles << " cycles, resident memory "
                  << figures.memoryAfterAMinute << " kB\n";
      }
    }
    figures.memoryAtEnd = ResidentKilobytes();
    if (!minuteTaken) figures.memoryAfterAMinute = figures.memoryAtEnd;
    soak.Stop();
  }

  std::cout << "\nfaults struck:";
  for (const auto& [name, count] : figures.struck) std::cout << " " << name << " " << count << ";";
  std::cout << "\ncycles " << figures.cycles << ", recoveries " << figures.recoveries << ", failed recoveries "
            << figures.failedRecoveries << ", position mismatches " << figures.mismatches
            << ", faults that left the host elsewhere " << figures.wrongStates
            << ", faults that found nothing to act on " << figures.nothingToHoldUp << "\n"
            << "resident memory: " << figures.memoryAtStart << " kB at the start, " << figures.memoryAfterAMinute
            << " kB after a minute, " << figures.memoryAtEnd << " kB at the end\n";
  const bool growing = figures.memoryAtEnd > figures.memoryAfterAMinute * (1.0 + kMemoryGrowthAllowed);
  if (growing) std::cout << "soak: FAILED, the memory keeps growing\n";
  if (figures.mismatches || figures.failedRecoveries || figures.wrongStates || growing || figures.cycles == 0) {
    std::cout << "soak: FAILED\n";
    status = 1;
  } else {
    std::cout << "soak: passed\n";
  }
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(folder);
  return status;
}

}  // namespace
}  // namespace veltra

int main(int argc, char** argv) {
  int seconds = 600;
  std::string plugin = VELTRA_PLUGIN_LIBRARY;
  std::optional<std::uint32_t> seed;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--plugin" && i + 1 < argc) {
      plugin = argv[++i];
    } else if (argument == "--seed" && i + 1 < argc) {
      seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (!argument.empty() && argument.find_first_not_of("0123456789") == std::string::npos) {
      seconds = std::atoi(argument.c_str());
    } else {
      std::cerr << "usage: veltra-soak [seconds] [--plugin <library>] [--seed N]\n";
      return 2;
    }
  }
  return veltra::Run(seconds, plugin, seed);
}
