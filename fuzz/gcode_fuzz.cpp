// The host stand-in's G-code planner: any text as a program, planned with a
// motor tuning of the input's choice (sane ones mostly, any values
// sometimes), and its moves sampled as the host feeds them to the ring.
//
// Beyond the sanitizers (float-to-integer overflow among them) it checks
// that the program's sample count is what its moves give, and that each
// move's last sample is its end.
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "fuzz_input.h"
#include "gcode.h"

namespace veltra::fuzz {
namespace {

constexpr std::size_t kMostSamplesTaken = 100000;

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "gcode: %s\n", what);
  std::abort();
}

hoststub::MotorTuning Tuning(FuzzInput& in) {
  hoststub::MotorTuning tuning;
  for (int a = 0; a < hoststub::kPlannedAxes; ++a) {
    tuning.stepsPerUnit[a] = 1000.0;
    tuning.maxVelocity[a] = 50.0;
    tuning.acceleration[a] = 500.0;
  }
  if (in.Flag()) {
    const int axis = static_cast<int>(in.Below(hoststub::kPlannedAxes));
    tuning.stepsPerUnit[axis] = in.Value<double>();
    tuning.maxVelocity[axis] = in.Value<double>();
    tuning.acceleration[axis] = in.Value<double>();
  }
  return tuning;
}

}  // namespace
}  // namespace veltra::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltra::fuzz;
  using namespace veltra::hoststub;
  FuzzInput input(data, size);
  const MotorTuning tuning = Tuning(input);
  AxisValues start{};
  AxisValues offset{};
  for (AxisValues* values : {&start, &offset}) {
    if (!input.Flag()) continue;
    const std::size_t axis = input.Below(kPlannedAxes);
    (*values)[axis] = input.Value<double>();
  }

  const std::span<const std::byte> text = input.Rest();
  std::istringstream stream(std::string(reinterpret_cast<const char*>(text.data()), text.size()));
  std::vector<std::string> lines;
  for (std::string line; std::getline(stream, line);) lines.push_back(line);

  Program program;
  std::string error;
  if (!PlanProgram(lines, start, offset, tuning, program, error)) return 0;

  std::size_t counted = 0;
  std::size_t taken = 0;
  for (const ProgramStep& step : program.steps) {
    const Move* move = std::get_if<Move>(&step);
    if (move == nullptr) continue;
    counted += move->SampleCount();
    if (taken > kMostSamplesTaken) continue;
    MoveSampler sampler(*move, tuning.stepsPerUnit);
    AxisValues steps{};
    AxisValues last{};
    while (sampler.Next(steps)) {
      last = steps;
      ++taken;
    }
    for (int a = 0; a < kPlannedAxes; ++a) {
      if (last[a] != move->end[a] * tuning.stepsPerUnit[a] && !std::isnan(last[a])) Finding("a move ends off its end");
    }
  }
  if (counted != program.samples) Finding("the program's sample count is not its moves'");
  return 0;
}
