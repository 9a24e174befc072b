// The machine the end-to-end tests drive: X, Y and Z at 1000 steps a unit,
// 50 units/s and 500 units/s², the plugin started, then online with a
// substitute controller on a loopback address of its own; programs are
// planned by the host stand-in.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controller_fixture.h"
#include "host/host_blocks.h"
#include "program_run.h"

namespace veltra::testing {

class OnlineMachine : public PluginTest {
 protected:
  // The axes tuned, then the host's start-up order.
  void StartMachine() {
    for (std::uint32_t a = 0; a < 3; ++a) {
      host.Write(host::PlannerBlock::AxisStepsPerUnit, a, 1000.0);
      host.Write(host::PlannerBlock::AxisMaxVelocity, a, 50.0);
      host.Write(host::PlannerBlock::AxisAcceleration, a, 500.0);
    }
    StartPlugin();
  }
  // A controller started with these options, Reset out of e-stop, the host's
  // updates running, and the motion idle.
  void ConnectController(std::unique_ptr<emu::Emulator>& controller, const emu::EmulatorOptions& options) {
    ASSERT_FALSE(StartSubstituteController(controller, options).empty()) << "no loopback address to listen on";
    host.Write(host::EngineBlock::EStop, 1);
    host.PressReset();
    ASSERT_EQ(host.StatusLine(), "Ethernet controller connected.");
    host.StartUpdates();
    ASSERT_TRUE(host.RunUntil([] { return host::PlannerBlock::MotionIdle.Get() != 0; }, 2000));
  }

  hoststub::Program Plan(const std::vector<std::string>& lines) {
    hoststub::Program program;
    std::string error;
    EXPECT_TRUE(hoststub::PlanOnHost(host, lines, program, error)) << error;
    return program;
  }
};

}  // namespace veltra::testing
