// The substitute controller: its frame parser takes any byte stream, and
// the frames it lets through (with frames built well-formed from the input,
// to get past the parser) go to its machine and its boot loader, with
// motion records of any content, time that passes at any pace and at any
// time scale, probe surfaces, e-stops and its e-stop input in between.
//
// Beyond the sanitizers it checks that the parser only lets through frames
// the command table allows, with their payload sizes.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "boot_loader.h"
#include "cycle/motion_commands.h"
#include "frame_parser.h"
#include "fuzz_input.h"
#include "link/command_table.h"
#include "link/wire.h"
#include "machine.h"

namespace veltra::fuzz {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "controller: %s\n", what);
  std::abort();
}

class ControllerRun {
 public:
  explicit ControllerRun(FuzzInput& input) : in_(input), machine_(cycle::StatusRecord{}, now_) {}

  void Run() {
    for (int ops = 0; ops < 500 && !in_.Empty(); ++ops) {
      switch (in_.Below(8)) {
        case 0: Feed(in_.Take(in_.Byte())); break;
        case 1: Feed(WellFormedFrame()); break;
        case 2: Motion(); break;
        case 3: Pass(); break;
        case 4: TimeScale(); break;
        case 5: Surface(); break;
        case 6: machine_.EnterEStop(in_.Byte()); break;
        default: machine_.SetEStopInput(in_.Flag()); break;
      }
    }
    Pass();
  }

 private:
  void Feed(std::span<const std::byte> bytes) {
    const auto* raw = reinterpret_cast<const std::uint8_t*>(bytes.data());
    parser_.Feed(
        std::span<const std::uint8_t>(raw, bytes.size()),
        [this](const emu::ReceivedCommand& command) {
          const link::CommandSpec* spec = link::FindCommand(command.code);
          if (spec == nullptr || !spec->Allows(command.payload.size())) Finding("the parser let a frame through");
          machine_.Execute(command, now_);
          const emu::BootAction action = bootLoader_.Execute(command, bootFaults_);
          (void)action;
        },
        [](const std::string&) {});
  }

  // A frame of a known code with a payload of a size it allows.
  std::vector<std::byte> WellFormedFrame() {
    const link::CommandSpec& spec = link::kCommandTable[in_.Below(std::size(link::kCommandTable))];
    const std::size_t size = spec.fewestPayloadBytes + in_.Below(spec.mostPayloadBytes - spec.fewestPayloadBytes + 1u);
    std::vector<std::byte> payload(size);
    const std::span<const std::byte> bytes = in_.Take(size);
    std::copy(bytes.begin(), bytes.end(), payload.begin());
    if (spec.code == link::CMD_BOOT_WRITE && size >= 2) {
      // The chunk's own length mostly matches the bytes that follow.
      const auto length = static_cast<std::uint16_t>(in_.Flag() ? size - 2 : in_.Value<std::uint16_t>());
      std::memcpy(payload.data(), &length, sizeof length);
    }
    std::vector<std::byte> frame(link::frame::kHeaderSize + size);
    link::EncodeCommandFrame(spec.code, payload, frame);
    return frame;
  }

  void Motion() {
    const std::size_t most = in_.Flag() ? 1200 : 20;
    const std::size_t count = 1 + in_.Below(most);
    std::vector<cycle::MotionRecord> records;
    cycle::MotionRecord record;
    for (std::size_t r = 0; r < count; ++r) {
      if (in_.Flag()) {
        wire::Bytes<cycle::MotionRecord> bytes{};
        const std::span<const std::byte> taken = in_.Take(bytes.size());
        std::copy(taken.begin(), taken.end(), bytes.begin());
        record = wire::Decode<cycle::MotionRecord>(bytes);
      } else {
        const std::size_t axis = in_.Below(6);
        record.Position[axis] += static_cast<double>(static_cast<std::int8_t>(in_.Byte()));
        record.Line = static_cast<std::int32_t>(r);
      }
      records.push_back(record);
    }
    machine_.ReceiveMotion(records, now_);
  }

  void TimeScale() {
    const double factor = static_cast<double>(in_.Value<std::int16_t>()) / 16.0;
    if (machine_.SetTimeScale(factor)) timeScale_ = factor;
  }

  // Time passes up to the run's budget of the machine's own time: hours of
  // jogging at the largest time scale reach nothing a minute does not, and
  // each of their milliseconds is a step, seconds of the fuzzer's time.
  void Pass() {
    const auto micros = in_.Value<std::uint16_t>();
    const std::chrono::microseconds passed = std::chrono::microseconds(micros) * (in_.Flag() ? 100 : 1);
    const double machineMs = std::chrono::duration<double, std::milli>(passed).count() * timeScale_;
    if (machineMs <= machineMsLeft_) {
      machineMsLeft_ -= machineMs;
      now_ += passed;
    }
    machine_.Advance(now_);
    machine_.Report(now_);
  }

  void Surface() {
    if (in_.Flag()) {
      machine_.SetProbeSurface(std::nullopt);
      return;
    }
    const auto axis = static_cast<int>(in_.Below(emu::kAxisCount));
    const auto level = in_.Value<std::int32_t>();
    machine_.SetProbeSurface(emu::ProbeSurface{axis, level, in_.Flag() ? 1 : -1});
  }

  static constexpr double kMachineMsPerRun = 60000.0;

  FuzzInput& in_;
  Clock::time_point now_{};
  double timeScale_ = 1.0;
  double machineMsLeft_ = kMachineMsPerRun;
  emu::FrameParser parser_;
  emu::SimulatedMachine machine_;
  emu::BootLoader bootLoader_;
  emu::BootFaults bootFaults_;
};

}  // namespace
}  // namespace veltra::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  veltra::fuzz::FuzzInput input(data, size);
  veltra::fuzz::ControllerRun(input).Run();
  return 0;
}
