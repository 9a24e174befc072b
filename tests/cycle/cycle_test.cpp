/*
 * Tests the periodic cycle that runs on the host's thread. Each RunCycle takes the whole status
 * frames waiting from the controller, at most kMostFramesPerTick a tick and stopping after an
 * e-stop frame. It copies their state into the host's blocks and sends outputs, control flags,
 * keep-alives, motion records and probe, stop or request replies back. Link loss is judged by the
 * last frame's age against kLinkTimeoutMs on the clock installed with platform::SetClock, which
 * each test must reset to nullptr. ForgetFramesBeforeConfiguration starts a settling phase that
 * drops stale e-stop frames and holds motion back.
 */
#include "cycle/cycle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controller_fixture.h"
#include "cycle/motion.h"
#include "cycle/motion_commands.h"
#include "host/host_blocks.h"
#include "link/command_table.h"
#include "link/commands.h"
#include "link/controller_socket.h"
#include "link/wire.h"
#include "loopback.h"
#include "ops/home.h"
#include "ops/probe.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "plugin/plugin_state.h"
#include "plugin/update.h"
#include "plugin_fixture.h"
#include "cycle/special_inputs.h"
#include "settings/process_settings.h"
#include "ui/config_dialog.h"
#include "ui/window_handles.h"

namespace veltra::cycle {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using veltra::testing::OnlinePluginTest;
using veltra::testing::PluginTest;
using veltra::testing::PumpUntil;
using Bytes = std::vector<std::uint8_t>;
using Change = std::function<void(StatusRecord&)>;

// --- The timer and its watchdog ---

class CycleTimer : public PluginTest {
 protected:
  // A manual clock makes time move only by Advance, so each TickPasses covers exactly one timer
  // period.
  CycleTimer() { platform::SetClock(&clock); }
  ~CycleTimer() override {
    // Killing a still-running timer and removing the clock keeps later tests from getting ticks or
    // time from this fixture.
    if (cycle::Cycle().cycleTimer != 0) platform::KillThreadTimer(cycle::Cycle().cycleTimer);
    platform::SetClock(nullptr);
  }
  // One period passes and the thread's messages are dispatched; true when a
  // cycle ran (offline, every cycle restarts the link window at now).
  bool TickPasses() {
    clock.Advance(kCyclePeriodMs);
    platform::DispatchWaitingMessages();
    return Cycle().LastStatusTick == clock.TickCount();
  }
  platform::ManualClock clock;
};

// Updates on every fourth tick keep the timer going for 100 ticks. After the last update, 21 more
// ticks still run a cycle and the 22nd finds the timer stopped. The next Update restarts it, and
// the very next tick runs again.
TEST_F(CycleTimer, RunsWhileUpdatesComeAndStopsAfterTwentyOneTicksWithout) {
  plugin::Update();
  ASSERT_TRUE(cycle::Cycle().TimerRunning);
  for (int tick = 1; tick <= 100; ++tick) {
    ASSERT_TRUE(TickPasses()) << "tick " << tick;
    if (tick % 4 == 0) plugin::Update();  // every 100 ms
  }
  for (int tick = 1; tick <= 21; ++tick) ASSERT_TRUE(TickPasses()) << "tick " << tick << " without an update";
  EXPECT_FALSE(TickPasses());
  EXPECT_FALSE(cycle::Cycle().TimerRunning);
  EXPECT_FALSE(TickPasses());

  plugin::Update();
  EXPECT_TRUE(cycle::Cycle().TimerRunning);
  EXPECT_TRUE(TickPasses());
}

// While CycleBusy is set, RunCycle returns without touching LastStatusTick; once the flag is
// cleared a cycle runs and leaves CycleBusy false on the way out.
TEST_F(CycleTimer, ATickDuringACycleDoesNothingAndEveryWayOutEndsTheCycle) {
  Cycle().CycleBusy = true;
  RunCycle();
  EXPECT_NE(Cycle().LastStatusTick, clock.TickCount());
  Cycle().CycleBusy = false;

  RunCycle();
  EXPECT_EQ(Cycle().LastStatusTick, clock.TickCount());
  EXPECT_FALSE(Cycle().CycleBusy);
}

// --- Ticks against the substitute controller ---

class OnlineCycle : public OnlinePluginTest {
 protected:
  void Tick() { RunCycle(); }
  // Sends one frame, optionally edited by change, then runs exactly one cycle.
  void FrameThenTick(const Change& change = nullptr) {
    SendFrame(change);
    Tick();
  }
  // An index past the end gives an empty payload instead of failing.
  static Bytes PayloadOf(const std::vector<emu::ReceivedCommand>& commands, std::size_t i = 0) {
    return i < commands.size() ? commands[i].payload : Bytes{};
  }
};

// Received returns only the commands since its last call, which is why the count starts from zero
// after each keep-alive. Ticks 40 and 80 send one keep-alive each; ticks 1 to 39 and 41 to 79 send
// none.
TEST_F(OnlineCycle, TheKeepAliveGoesOutEveryFortiethTick) {
  GoOnline();
  platform::ManualClock clock;
  platform::SetClock(&clock);
  // LastStatusTick is set to the manual clock's now, so the fresh clock does not make the last
  // frame look timed out.
  Cycle().LastStatusTick = clock.TickCount();
  for (int tick = 1; tick <= 39; ++tick) Tick();
  EXPECT_THAT(Received(link::CMD_KEEPALIVE), IsEmpty());
  Tick();
  EXPECT_EQ(Received(link::CMD_KEEPALIVE).size(), 1u);
  for (int tick = 41; tick <= 79; ++tick) Tick();
  EXPECT_THAT(Received(link::CMD_KEEPALIVE), IsEmpty());
  Tick();
  EXPECT_EQ(Received(link::CMD_KEEPALIVE).size(), 1u);
  platform::SetClock(nullptr);
}

struct LinkLossCase {
  const char* name;
  std::int32_t derefOnDisc;
  std::uint8_t referencedAfter;
};

class LinkLoss : public OnlineCycle, public ::testing::WithParamInterface<LinkLossCase> {};

// A frame exactly kLinkTimeoutMs old still counts; 1 ms more takes the link down. Both channels
// close, the status line reports it, the host goes into e-stop, and axis 2 keeps or loses its
// reference and homed bit according to DerefOnDisc. Later ticks, even 5000 ms on, raise the status
// serial only once in total and open no message box.
TEST_P(LinkLoss, AFrameOlderThanTheTimeoutTakesTheLinkDownOnce) {
  const LinkLossCase& c = GetParam();
  ui::TheConfigDialog().general.DerefOnDisc = c.derefOnDisc;
  GoOnline();
  platform::ManualClock clock;
  platform::SetClock(&clock);
  FrameThenTick();
  EngineBlock::AxisReferenced.Set(2, 1);
  ops::Homing().HomedMask = 0x4;

  clock.Advance(kLinkTimeoutMs);
  Tick();
  EXPECT_TRUE(link::Link().ControllerOnline);
  // Taken before the loss tick, so the single report shows as serial + 1.
  const std::uint32_t serial = host.StatusSerial();
  clock.Advance(1);
  Tick();
  EXPECT_FALSE(link::Link().ControllerOnline);
  EXPECT_FALSE(link::CommandChannel().IsOpen());
  EXPECT_FALSE(link::BulkChannel().IsOpen());
  EXPECT_EQ(host.StatusLine(), "ERROR! Connection closed!");
  EXPECT_EQ(EngineBlock::EStop.Get(), 1);
  EXPECT_EQ(EngineBlock::AxisReferenced.Get(2), c.referencedAfter);
  EXPECT_EQ(ops::Homing().HomedMask, c.referencedAfter ? 0x4 : 0);

  clock.Advance(5000);
  Tick();
  Tick();
  EXPECT_EQ(host.StatusSerial(), serial + 1) << "the loss is reported once";
  EXPECT_TRUE(boxes.Texts().empty());
  platform::SetClock(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkLoss,
                         ::testing::Values(LinkLossCase{"AxesStayReferenced", 0, 1},
                                           LinkLossCase{"DerefOnDisc", 1, 0}),
                         [](const auto& info) { return info.param.name; });

struct WriteLossCase {
  const char* name;
  std::function<bool()> write;  // one more write to a controller that reads nothing
  std::vector<std::string> boxes;
};

class WriteLoss : public OnlineCycle, public ::testing::WithParamInterface<WriteLossCase> {};

// A controller that stops reading: the plugin's writes fill the stack and
// its own storage until one is refused.
TEST_P(WriteLoss, AWriteRefusedMidSessionPutsTheHostIntoEStopOnce) {
  const WriteLossCase& c = GetParam();
  // DerefOnDisc is on, so axis 2 must lose its reference after the loss.
  ui::TheConfigDialog().general.DerefOnDisc = 1;
  GoOnline();
  FrameThenTick();
  EngineBlock::AxisReferenced.Set(2, 1);
  controller->UpdateFaults([](emu::Faults& f) { f.stallReading = true; });
  int writes = 0;
  while (writes < 100000 && c.write()) ++writes;
  ASSERT_FALSE(link::Link().ControllerOnline) << writes << " writes taken";
  EXPECT_EQ(boxes.Texts(), c.boxes);

  Tick();
  EXPECT_EQ(EngineBlock::EStop.Get(), 1);
  EXPECT_EQ(host.StatusLine(), "ERROR! Connection closed!");
  EXPECT_EQ(EngineBlock::AxisReferenced.Get(2), 0);
  EXPECT_FALSE(link::CommandChannel().IsOpen());
  const std::uint32_t serial = host.StatusSerial();
  Tick();
  Tick();
  EXPECT_EQ(host.StatusSerial(), serial) << "the loss is reported once";
  EXPECT_EQ(boxes.Texts(), c.boxes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteLoss,
    ::testing::Values(WriteLossCase{"Command",
                                    [] {
                                      // A zero-filled payload of the size this command expects, so
                                      // each call sends one whole command.
                                      const std::vector<std::byte> chunk(link::PayloadSize(link::CMD_BOOT_WRITE));
                                      return link::SendCommand(link::CMD_BOOT_WRITE, chunk);
                                    },
                                    {"Error buffer is full!", "Error writing to device!"}},
                      WriteLossCase{"MotionBatch",
                                    [] {
                                      link::BulkBegin();
                                      // Each call appends 150 zero-filled motion records to a
                                      // single batch.
                                      link::BulkAppend(std::vector<std::byte>(150 * wire::kSize<MotionRecord>));
                                      return link::BulkSend();
                                    },
                                    {"Error buffer is full!"}}),
    [](const auto& info) { return info.param.name; });

// Frames with another tag (99) are dropped whole, including their e-stop. Every frame of ours that
// is waiting is taken in order in one tick, so the last one's line, 6, shows.
TEST_F(OnlineCycle, EveryWholeFrameIsTakenInOrderAndAPartialOneWaits) {
  GoOnline();
  SendFrame([](StatusRecord& s) { s.ExecutingLine = 5; });
  // Not a frame of ours: dropped, e-stop and all.
  SendFrame([](StatusRecord& s) {
    s.ExecutingLine = 9;
    s.Mode = kModeEStop;
  }, 99);
  SendFrame([](StatusRecord& s) {
    s.ExecutingLine = 6;
    s.Mode = kModeIdle;
  });
  Tick();
  EXPECT_EQ(EngineBlock::ExecutingLine.Get(), 6);
  EXPECT_EQ(EngineBlock::EStop.Get(), 0);
  EXPECT_EQ(veltra::testing::WaitingBytes(true), 0);

  // 150 bytes: one frame and 44 bytes of the next.
  std::array<std::byte, kStatusRecordSize> next{};
  // The next frame is encoded here but sent in two pieces, so a partial frame can be seen waiting
  // untouched.
  StatusRecord record = controller->MachineStatus();
  record.ExecutingLine = 8;
  next = wire::Encode(record);
  Bytes nextBytes(kStatusRecordSize);
  std::memcpy(nextBytes.data(), next.data(), next.size());
  SendFrame([](StatusRecord& s) { s.ExecutingLine = 7; });
  controller->SendOnCommandChannel(Bytes(nextBytes.begin(), nextBytes.begin() + 44));
  ASSERT_TRUE(PumpUntil([] { return veltra::testing::WaitingBytes(true) == 150; }));
  Tick();
  EXPECT_EQ(EngineBlock::ExecutingLine.Get(), 7);
  EXPECT_EQ(veltra::testing::WaitingBytes(true), 44);

  // The remaining 62 bytes make 44 + 62 = 106 waiting, one whole frame, which the next tick takes;
  // this also shows kStatusRecordSize is 106.
  controller->SendOnCommandChannel(Bytes(nextBytes.begin() + 44, nextBytes.end()));
  ASSERT_TRUE(PumpUntil([] { return veltra::testing::WaitingBytes(true) == 106; }));
  Tick();
  EXPECT_EQ(EngineBlock::ExecutingLine.Get(), 8);
}

// With K = kMostFramesPerTick, 2K + 50 frames arrive at once. The ticks take lines up to K, then
// 2K, then the last 50. A fourth tick finds only the half frame, 53 of 106 bytes, which stays.
TEST_F(OnlineCycle, AFloodIsTakenAFewFramesATickInOrderAndNoneIsLost) {
  GoOnline();
  constexpr int kFrames = 2 * kMostFramesPerTick + 50;
  Bytes flood;
  StatusRecord record = controller->MachineStatus();
  for (int line = 1; line <= kFrames; ++line) {
    record.ExecutingLine = line;
    std::array<std::byte, kStatusRecordSize> frame{};
    frame = wire::Encode(record);
    for (const std::byte b : frame) flood.push_back(std::to_integer<std::uint8_t>(b));
  }
  // Half a frame behind them: it waits in the plugin's store until whole.
  flood.resize(flood.size() + kStatusRecordSize / 2, 0);
  controller->SendOnCommandChannel(flood);
  ASSERT_TRUE(PumpUntil([&] { return veltra::testing::WaitingBytes(true) == static_cast<int>(flood.size()); }));

  for (const int lastTaken : {kMostFramesPerTick, 2 * kMostFramesPerTick, kFrames, kFrames}) {
    Tick();
    EXPECT_EQ(EngineBlock::ExecutingLine.Get(), lastTaken);
  }
  EXPECT_EQ(veltra::testing::WaitingBytes(true), static_cast<int>(kStatusRecordSize / 2));
  EXPECT_TRUE(link::Link().ControllerOnline);
}

// A controller that sends frames as fast as the plugin takes them: the host's
// thread gets its ticks, and the link stays up beyond the link timeout.
TEST_F(PluginTest, AFloodingControllerNeitherHoldsTheHostNorLosesTheLink) {
  StartPlugin();
  std::unique_ptr<emu::Emulator> controller;
  emu::EmulatorOptions options;
  options.faults.floodStatus = true;
  ASSERT_FALSE(veltra::testing::StartSubstituteController(controller, options).empty());
  // The host starts in e-stop, and the Reset connects, as the status line check shows.
  host.Write(host::EngineBlock::EStop, 1);
  host.PressReset();
  ASSERT_EQ(host.StatusLine(), "Ethernet controller connected.");
  host.StartUpdates();
  host.RunFor(kLinkTimeoutMs + 500);
  EXPECT_TRUE(link::Link().ControllerOnline);
  EXPECT_EQ(EngineBlock::EStop.Get(), 0);
  EXPECT_EQ(host.StatusLine(), "Ethernet controller connected.");
  EXPECT_GT(controller->StatusFramesSent(), 10 * kMostFramesPerTick);
  host.StopPlugin();
  controller->Stop();
}

struct EStopCase {
  const char* name;
  std::uint8_t fault;
  std::int32_t cause;
  std::uint8_t latch;
};

class ControllerEStop : public OnlineCycle, public ::testing::WithParamInterface<EStopCase> {};

TEST_P(ControllerEStop, TheFirstCauseIsKeptAndTheDrainEndsAtTheFrame) {
  const EStopCase& c = GetParam();
  GoOnline();
  SendFrame([&](StatusRecord& s) {
    s.Mode = kModeEStop;
    s.Fault = c.fault;
  });
  SendFrame([](StatusRecord& s) { s.ExecutingLine = 33; });
  Tick();
  EXPECT_EQ(EngineBlock::EStop.Get(), 1);
  EXPECT_EQ(EngineBlock::EStopCause.Get(), c.cause);
  EXPECT_EQ(EngineBlock::LimitFaultLatch.Get(), c.latch);
  EXPECT_EQ(veltra::testing::WaitingBytes(true), 106) << "the frame after the e-stop waits for the next tick";
  EXPECT_NE(EngineBlock::ExecutingLine.Get(), 33);
  // The outputs still go out in that tick.
  EXPECT_EQ(Received(link::CMD_SET_OUTPUTS).size(), 1u);

  // A later e-stop frame leaves the cause.
  Tick();
  // The bare Tick before this takes the waiting line-33 frame; this frame's different fault must
  // not replace the first cause.
  FrameThenTick([&](StatusRecord& s) {
    s.Mode = kModeEStop;
    s.Fault = c.fault == kFaultSoftLimit ? kFaultLimitSwitch : kFaultSoftLimit;
  });
  EXPECT_EQ(EngineBlock::EStopCause.Get(), c.cause);
}

INSTANTIATE_TEST_SUITE_P(Cases, ControllerEStop,
                         ::testing::Values(EStopCase{"SoftLimit", 3, 7, 1}, EStopCase{"LimitSwitch", 2, 4, 0},
                                           EStopCase{"NoFault", 0, 6, 0}, EStopCase{"CommunicationError", 5, 6, 0},
                                           EStopCase{"UnknownFault", 200, 6, 0}),
                         [](const auto& info) { return info.param.name; });

// --- The frames around a configuration ---

void EStopFrame(StatusRecord& s) {
  // Mode and fault as a controller in e-stop reports them, the kind of frame the settling must
  // filter.
  s.Mode = kModeEStop;
  s.Fault = emu::kFaultEStop;
}

// ForgetFramesBeforeConfiguration discards the waiting bytes at once, and frames arriving later
// are dropped while they report e-stop. The first idle frame ends that, so the next e-stop frame
// reaches the host. The controller reports itself stopped, so no stop command goes out.
TEST_F(OnlineCycle, EStopFramesFromBeforeTheConfigurationDoNotReachTheHost) {
  GoOnline();
  // Waiting as the configuration goes out: dropped.
  SendFrame(EStopFrame);
  SendFrame(EStopFrame);
  ForgetFramesBeforeConfiguration();
  EXPECT_EQ(veltra::testing::WaitingBytes(true), 0);
  // On their way meanwhile: dropped up to the first frame without e-stop.
  FrameThenTick(EStopFrame);
  SendFrame([](StatusRecord& s) { s.Mode = kModeIdle; });
  SendFrame(EStopFrame);
  SendFrame([](StatusRecord& s) { s.Mode = kModeIdle; });
  Tick();
  EXPECT_EQ(EngineBlock::EStop.Get(), 1) << "an e-stop after the settling is the controller's own";
  EXPECT_EQ(Received(link::CMD_STOP).size(), 0u) << "the controller reports it is stopped";
}

// Records sent at once could overtake the configuration on the other
// channel, reaching a controller still in e-stop, or counted before it
// restarts its count.
TEST_F(OnlineCycle, MotionWaitsForTheConfiguredControllersFirstFrame) {
  GoOnline();
  ForgetFramesBeforeConfiguration();
  // Tail 0 and head 50 queue 50 records. MotionSequence stays 0 through the stale e-stop frame and
  // becomes 50 once an idle frame arrives from the configured controller.
  EngineBlock::TrajectoryTail.Set(0);
  EngineBlock::TrajectoryHead.Set(50);
  Tick();
  FrameThenTick(EStopFrame);  // from before the configuration
  EXPECT_EQ(Motion().MotionSequence, 0);
  FrameThenTick([](StatusRecord& s) { s.Mode = kModeIdle; });
  EXPECT_EQ(Motion().MotionSequence, 50);
}

// Without any frame, motion still goes out on tick kConfigurationSettleTicks and not one tick
// earlier.
TEST_F(OnlineCycle, MotionGoesOutAfterTheSettlingEvenWithoutAFrame) {
  GoOnline();
  ForgetFramesBeforeConfiguration();
  EngineBlock::TrajectoryTail.Set(0);
  EngineBlock::TrajectoryHead.Set(50);
  for (int tick = 1; tick < kConfigurationSettleTicks; ++tick) Tick();
  EXPECT_EQ(Motion().MotionSequence, 0);
  Tick();
  EXPECT_EQ(Motion().MotionSequence, 50);
}

// For the first kConfigurationSettleTicks ticks, e-stop frames are taken as leftovers. One more
// e-stop frame after that is the controller's own, giving cause 6 without dropping the link.
TEST_F(OnlineCycle, AnEStopTheConfiguredControllerKeepsReportingReachesTheHost) {
  GoOnline();
  ForgetFramesBeforeConfiguration();
  for (int tick = 1; tick <= kConfigurationSettleTicks; ++tick) {
    FrameThenTick(EStopFrame);
    ASSERT_EQ(EngineBlock::EStop.Get(), 0) << "tick " << tick;
  }
  FrameThenTick(EStopFrame);
  EXPECT_EQ(EngineBlock::EStop.Get(), 1);
  EXPECT_EQ(EngineBlock::EStopCause.Get(), 6);
  EXPECT_TRUE(link::Link().ControllerOnline);
}

// The first frame only records the controller's positions and overwrites the host's 777. A frame
// whose positions differ from the previous frame is the controller moving and sends nothing. Only
// a host value that differs from what the last frame wrote is sent, and the host then shows the
// new frame's 302.
TEST_F(OnlineCycle, AHostPositionChangeReachesTheControllerBeforeTheFrameOverwritesIt) {
  GoOnline();
  const auto steps = [](std::int32_t z) {
    return [z](StatusRecord& s) { s.StepPositions = {10, 20, z, 40, 50, 60}; };
  };
  // The first frame after load has nothing to compare with.
  EngineBlock::AxisPosition.Set(2, 777);
  FrameThenTick(steps(300));
  EXPECT_THAT(Received(link::CMD_SET_POSITION), IsEmpty());
  EXPECT_EQ(EngineBlock::AxisPosition.Get(2), 300);

  FrameThenTick(steps(301));
  EXPECT_THAT(Received(link::CMD_SET_POSITION), IsEmpty()) << "the controller's own moves are no host change";

  EngineBlock::AxisPosition.Set(2, 555);
  FrameThenTick(steps(302));
  const auto sent = Received(link::CMD_SET_POSITION);
  ASSERT_EQ(sent.size(), 1u);
  const auto payload = std::as_bytes(std::span<const std::uint8_t>(sent[0].payload));
  // The payload is six int32 positions at offset 4·axis (axis 2 at offset 8), followed by an axis
  // mask byte, 0x04 for axis 2.
  EXPECT_EQ(payload.size(), 25u);
  EXPECT_EQ(wire::Get<std::uint8_t>(payload, 24), 0x04);
  EXPECT_EQ(wire::Get<std::int32_t>(payload, 4 * 2), 555);
  EXPECT_EQ(EngineBlock::AxisPosition.Get(2), 302);
  // The controller took the host's value.
  EXPECT_EQ(controller->MachineStatus().StepPositions[2], 555);
}

// A contact on a machine whose A axis has no steps per unit set must not
// hand the host a position that is not a number.
TEST_F(OnlineCycle, AProbeContactOnAnAxisWithoutStepsPerUnitWritesNoPosition) {
  // Steps per unit are 100 except for A at 0. X, Y and Z convert as 150/100 = 1.5, -250/100 = -2.5
  // and 1000/100 = 10. A shows 0 in the status line, and its variable 2003 keeps 7.0, while its
  // raw 40 steps are still stored as the probe position.
  GoOnline();
  for (int a = 0; a < 6; ++a) PlannerBlock::AxisStepsPerUnit.Set(a, a == 3 ? 0.0 : 100.0);
  SetupBlock::UserVariable.Set(2003, 7.0);
  FrameThenTick([](StatusRecord& s) {
    s.Mode = kModeSegment;
    s.Sequence = kSequenceProbeContact;
    s.StepPositions = {150, -250, 1000, 40, 0, 0};
  });
  EXPECT_EQ(host.StatusLine(), "Probe hit (1.500000,-2.500000,10.000000,0.000000)");
  EXPECT_EQ(SetupBlock::UserVariable.Get(2003), 7.0);
  EXPECT_EQ(SetupBlock::UserVariable.Get(2002), 10.0);
  EXPECT_EQ(EngineBlock::AxisProbePosition.Get(3), 40);
}

// With 100 steps per unit and a work offset of 1, the contact reads 150/100 - 1 = 0.5, then -3.5,
// 9 and -1 for X to A, and 200/100 - 1 = 1.0 for axis 5 in variable 2005. The contact stops the
// planner, clears probing, drops MotionSequence to 0 and sets ProbeHitFlag. The end-probe command
// goes out once, on the third idle frame after the last contact.
TEST_F(OnlineCycle, AProbeContactEndsTheProbeWithTheThirdIdleFrame) {
  GoOnline();
  for (int a = 0; a < 6; ++a) {
    PlannerBlock::AxisStepsPerUnit.Set(a, 100.0);
    SetupBlock::AxisWorkOffset.Set(a, 1.0);
    EngineBlock::AxisProbing.Set(a, 1);
  }
  ThePlanner().PlannerActive = true;
  Motion().MotionSequence = 321;
  const Change contact = [](StatusRecord& s) {
    s.Mode = kModeSegment;
    s.Sequence = kSequenceProbeContact;
    s.StepPositions = {150, -250, 1000, 0, 100, 200};
  };
  const Change idle = [](StatusRecord& s) {
    s.Mode = kModeIdle;
    s.Sequence = kSequenceNone;
  };
  FrameThenTick(contact);
  EXPECT_EQ(host.StatusLine(), "Probe hit (0.500000,-3.500000,9.000000,-1.000000)");
  EXPECT_EQ(SetupBlock::UserVariable.Get(2001), -3.5);
  EXPECT_EQ(SetupBlock::UserVariable.Get(2005), 1.0);
  EXPECT_EQ(EngineBlock::AxisProbePosition.Get(2), 1000);
  EXPECT_EQ(EngineBlock::AxisProbing.Get(4), 0);
  EXPECT_FALSE(ThePlanner().PlannerActive);
  EXPECT_TRUE(ThePlanner().PlannerStopped);
  EXPECT_EQ(Motion().MotionSequence, 0);
  EXPECT_TRUE(Cycle().ProbeHitFlag);

  // A contact reported again restarts the delay.
  FrameThenTick(idle);
  FrameThenTick(contact);
  FrameThenTick(idle);
  FrameThenTick(idle);
  EXPECT_THAT(Received(link::CMD_END_PROBE), IsEmpty());
  Motion().MotionSyncPending = false;
  SendFrame(idle);
  Tick();
  EXPECT_EQ(Received(link::CMD_END_PROBE).size(), 1u);
  EXPECT_TRUE(Cycle().ProbeEndFlag);
  // Set by the end of the probe, taken by the resynchronisation of the same frame.
  EXPECT_EQ(EngineBlock::PositionResync.Get(), 1);
  // A fourth idle frame must not end the probe again.
  FrameThenTick(idle);
  EXPECT_THAT(Received(link::CMD_END_PROBE), IsEmpty());
}

struct ProbeMoveCase {
  const char* name;
  std::uint8_t mode;
  bool ended;
};

class ProbeMoveEnd : public OnlineCycle, public ::testing::WithParamInterface<ProbeMoveCase> {};

// A probe move without contact ends only when the controller reports idle. End-probe then goes
// out, the planner and axis 0's probing are cleared, button 1003 is pressed and the no-hit status
// line shows. A controller still moving changes none of these.
TEST_P(ProbeMoveEnd, OnlyAnIdleControllerEndsAProbeMoveWithoutContact) {
  const ProbeMoveCase& c = GetParam();
  StartPlugin();
  GoOnline();
  ThePlanner().PlannerActive = true;
  EngineBlock::AxisProbing.Set(0, 1);
  // Motion waits, so that the planner is left to the frame.
  Motion().ArcWait = true;
  FrameThenTick([&](StatusRecord& s) {
    s.Mode = c.mode;
    s.Sequence = kSequenceProbeMove;
  });
  EXPECT_EQ(Received(link::CMD_END_PROBE).size(), c.ended ? 1u : 0u);
  EXPECT_EQ(ThePlanner().PlannerActive, !c.ended);
  EXPECT_EQ(EngineBlock::AxisProbing.Get(0), c.ended ? 0 : 1);
  EXPECT_EQ(host.ButtonPresses(), c.ended ? std::vector<std::int32_t>{1003} : std::vector<std::int32_t>{});
  EXPECT_EQ(host.StatusLine() == "Probe move finished with NO hit!", c.ended);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProbeMoveEnd,
                         ::testing::Values(ProbeMoveCase{"StillMoving", kModeSegment, false},
                                           ProbeMoveCase{"Idle", kModeIdle, true}),
                         [](const auto& info) { return info.param.name; });

struct HomingCase {
  const char* name;
  std::int32_t pending;
  bool verify;
  std::vector<std::uint8_t> axes;  // of the HOME6 frames, in order
  // The expected HomesPending and Homing after each frame, one entry per entry of axes.
  std::vector<std::int32_t> pendingAfter;
  std::vector<std::uint8_t> homingAfter;
};

class HomingCompletion : public OnlineCycle, public ::testing::WithParamInterface<HomingCase> {};

// Each last-phase frame references its axis, clears that axis's homing flag and takes one from
// HomesPending. Homing drops to 0 when none remain, and extra frames leave the count at 0 rather
// than below. With verify on, axis 5's step position in the last frame, 66, becomes its verify
// position and the verify line shows.
TEST_P(HomingCompletion, EveryLastPhaseFrameCompletesOneHoming) {
  const HomingCase& c = GetParam();
  GoOnline();
  ops::Homing().HomesPending = c.pending;
  EngineBlock::Homing.Set(1);
  for (std::uint8_t axis : c.axes) EngineBlock::AxisHoming.Set(axis, 1);
  PlannerBlock::VerifyActive.Set(c.verify ? 1 : 0);
  for (std::size_t i = 0; i < c.axes.size(); ++i) {
    FrameThenTick([&](StatusRecord& s) {
      s.Sequence = kSequenceHomeLast;
      s.HomedAxis = c.axes[i];
      s.StepPositions = {11, 22, 33, 44, 55, 66};
    });
    EXPECT_EQ(ops::Homing().HomesPending, c.pendingAfter[i]) << c.name << " frame " << i;
    EXPECT_EQ(EngineBlock::Homing.Get(), c.homingAfter[i]) << c.name << " frame " << i;
    EXPECT_EQ(EngineBlock::AxisReferenced.Get(c.axes[i]), 1);
    EXPECT_EQ(EngineBlock::AxisHoming.Get(c.axes[i]), 0);
  }
  // The referenced mask is the union of the axis bits: 0x03 for axes 0 and 1, 0x08 for axis 3
  // twice, 0x30 for axes 4 and 5.
  std::uint32_t referenced = 0;
  for (std::uint8_t axis : c.axes) referenced |= 1u << axis;
  EXPECT_EQ(PlannerBlock::ReferencedMask.Get(), referenced);
  EXPECT_EQ(ops::Homing().HomedMask, 0) << "all homing is over";
  EXPECT_EQ(PlannerBlock::VerifyActive.Get(), 0);
  EXPECT_EQ(EngineBlock::VerifyPosition.Get(5), c.verify ? 66 : 0);
  EXPECT_EQ(host.StatusLine() == "Verify function finished.", c.verify);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HomingCompletion,
    ::testing::Values(HomingCase{"TwoAxes", 2, false, {0, 1}, {1, 0}, {1, 0}},
                      HomingCase{"OneAxisTwice", 2, false, {3, 3}, {1, 0}, {1, 0}},
                      HomingCase{"Verify", 2, true, {4, 5}, {1, 0}, {1, 0}},
                      // A last phase reported in more frames than were asked
                      // for leaves no homing outstanding.
                      HomingCase{"MoreFramesThanHomings", 1, false, {2, 2}, {0, 0}, {0, 0}}),
    [](const auto& info) { return info.param.name; });

// Each round snapshots the engine, setup and planner blocks. They must be unchanged after frames
// naming a homed axis from 6 to 255, or an MPG jog of selected axis 77 with mode and fault codes
// of 200. HomesPending must stay 1, so such a frame completes no homing.
TEST_F(OnlineCycle, AFrameNamingNoAxisWritesNothingOutsideTheHostsArrays) {
  GoOnline();
  ops::Homing().HomesPending = 1;
  EngineBlock::Homing.Set(1);
  PlannerBlock::SelectedAxis.Set(77);
  const auto blocks = [&] {
    std::vector<std::vector<std::byte>> copies;
    // Each copy spans the block's full required size, so a stray write anywhere in it shows.
    for (host::Block block : {host::Block::Engine, host::Block::Setup, host::Block::Planner}) {
      const std::byte* base = host.Block(block);
      copies.emplace_back(base, base + host::RequiredBlockSize(block));
    }
    return copies;
  };
  const Change mpgWithCodesOutsideTheTables = [](StatusRecord& s) {
    s.Sequence = kSequenceMpg;  // jogs the selected axis, which is none
    s.Mode = 200;
    s.Fault = 200;
  };
  // The quiet frame puts the positions back to the same values before every comparison, so only a
  // stray write makes a difference.
  const Change quiet = [](StatusRecord& s) {
    s.Sequence = kSequenceNone;
    s.Mode = kModeIdle;
    s.StepPositions = {1, 2, 3, 4, 5, 6};
  };
  FrameThenTick(mpgWithCodesOutsideTheTables);
  FrameThenTick(quiet);
  const auto before = blocks();
  for (std::uint8_t axis : {6, 16, 32, 200, 255}) {
    FrameThenTick([&](StatusRecord& s) {
      s.Sequence = kSequenceHomeLast;
      s.HomedAxis = axis;
    });
    FrameThenTick(mpgWithCodesOutsideTheTables);
    FrameThenTick(quiet);
    EXPECT_EQ(ops::Homing().HomesPending, 1) << int(axis);
    EXPECT_EQ(blocks(), before) << "HomedAxis " << int(axis);
  }
}

// With the host in e-stop, each frame reporting idle or segment mode brings one stop command with
// payload 1. Safe or e-stop mode brings none, and MotionSequence ends at 0.
TEST_F(OnlineCycle, TheHostInEStopStopsTheControllerOnEveryFrameUntilItReportsStopped) {
  GoOnline();
  EngineBlock::EStop.Set(1);
  Motion().MotionSequence = 42;
  const struct {
    std::uint8_t mode;
    std::size_t stops;
  } frames[] = {{kModeIdle, 1}, {kModeIdle, 1}, {kModeSegment, 1}, {kModeSafe, 0}, {kModeEStop, 0}};
  for (const auto& frame : frames) {
    FrameThenTick([&](StatusRecord& s) { s.Mode = frame.mode; });
    const auto stops = Received(link::CMD_STOP);
    ASSERT_EQ(stops.size(), frame.stops) << "mode " << int(frame.mode);
    if (frame.stops) {
      EXPECT_EQ(stops[0].payload, Bytes{1});
    }
  }
  EXPECT_EQ(Motion().MotionSequence, 0);
}

struct RequestCase {
  const char* name;
  std::int32_t queued;  // entries in the host's trajectory queue
  bool plannerActive;
  bool accepted;
};

class ControllerRequest : public OnlineCycle, public ::testing::WithParamInterface<RequestCase> {};

// Tail 4090 with head (4090 + queued) % 4096 wraps the ring: 8 queued gives head 2. A request
// frame is accepted, with payload 1, only when the queue is empty and the planner is inactive.
// Acceptance clears MotionIdle, sets bit 0 of MotionFlags and marks axis 0 jogging.
TEST_P(ControllerRequest, IsAcceptedOnlyWhileNothingElseFeedsTheController) {
  const RequestCase& c = GetParam();
  GoOnline();
  EngineBlock::TrajectoryTail.Set(4090);
  EngineBlock::TrajectoryHead.Set((4090 + c.queued) % 4096);
  ThePlanner().PlannerActive = c.plannerActive;
  PlannerBlock::MotionIdle.Set(1);
  // Motion waits: the host's idle state is left to the request.
  Motion().ArcWait = true;
  SendFrame(nullptr, kRequestTag);
  Tick();
  const auto accepts = Received(link::CMD_ACCEPT_REQUEST);
  EXPECT_EQ(accepts.size(), c.accepted ? 1u : 0u);
  if (c.accepted) {
    EXPECT_EQ(accepts[0].payload, Bytes{1});
  }
  EXPECT_EQ(PlannerBlock::MotionIdle.Get(), c.accepted ? 0 : 1);
  EXPECT_EQ(PlannerBlock::MotionFlags.Get() & 1u, c.accepted ? 1u : 0u);
  EXPECT_EQ(EngineBlock::AxisJogging.Get(0), c.accepted ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ControllerRequest,
                         ::testing::Values(RequestCase{"QueueEmpty", 0, false, true},
                                           RequestCase{"QueueHoldsMotion", 8, false, false},
                                           RequestCase{"ProbeMoveRunning", 0, true, false}),
                         [](const auto& info) { return info.param.name; });

// After an accepted request the hold lasts one more frame with axis 0 jogging, then ends. A
// controller in jog mode sets the jog flag without marking an axis. An MPG sequence or the host's
// own jogging marks the selected axis 2. Only when all is quiet is motion idle again.
TEST_F(OnlineCycle, TheHostsJogStateFollowsTheHoldTheControllerAndTheMpg) {
  GoOnline();
  PlannerBlock::SelectedAxis.Set(2);
  SendFrame(nullptr, kRequestTag);
  Tick();
  struct Step {
    const char* what;
    std::uint8_t mode, sequence;
    std::uint8_t hostJogging;
    std::uint8_t motionIdle;
    std::uint32_t jogFlag;
    std::uint8_t axis0Jogging, axis2Jogging;
  };
  const Step steps[] = {
      {"hold, 1 frame left", kModeIdle, kSequenceNone, 0, 0, 1, 1, 0},
      {"hold over", kModeIdle, kSequenceNone, 0, 1, 0, 0, 0},
      {"controller jogs", kModeJog, kSequenceNone, 0, 0, 1, 0, 0},
      {"MPG moves", kModeIdle, kSequenceMpg, 0, 0, 1, 0, 1},
      {"host jogs", kModeIdle, kSequenceNone, 1, 0, 1, 0, 1},
      {"all quiet", kModeIdle, kSequenceNone, 0, 1, 0, 0, 0},
  };
  for (const Step& step : steps) {
    EngineBlock::Jogging.Set(step.hostJogging);
    FrameThenTick([&](StatusRecord& s) {
      s.Mode = step.mode;
      s.Sequence = step.sequence;
    });
    EXPECT_EQ(PlannerBlock::MotionIdle.Get(), step.motionIdle) << step.what;
    EXPECT_EQ(PlannerBlock::MotionFlags.Get() & 1u, step.jogFlag) << step.what;
    EXPECT_EQ(EngineBlock::AxisJogging.Get(0), step.axis0Jogging) << step.what;
    EXPECT_EQ(EngineBlock::AxisJogging.Get(2), step.axis2Jogging) << step.what;
  }
}

// An idle controller that has not counted every record sent yet (it reads
// late, or it ran dry while they were on their way) has motion to come.
TEST_F(OnlineCycle, TheHostWaitsForTheRecordsTheControllerHasNotCountedYet) {
  GoOnline();
  Motion().MotionSequence = 300;
  FrameThenTick([](StatusRecord& s) { s.ReceivedRecords = 100; });
  EXPECT_EQ(PlannerBlock::MotionIdle.Get(), 0);
  FrameThenTick([](StatusRecord& s) { s.ReceivedRecords = 300; });
  EXPECT_EQ(PlannerBlock::MotionIdle.Get(), 1);
  // Counted after the controller restarted its count: none on their way.
  Motion().MotionSequence = 0;
  FrameThenTick([](StatusRecord& s) { s.ReceivedRecords = 40; });
  EXPECT_EQ(PlannerBlock::MotionIdle.Get(), 1);
}

// A Reset connects to a controller that counts its records from 0 again: the
// counts of the link it replaced must not hold the new program back.
TEST_F(OnlineCycle, TheConfiguredControllerCountsItsRecordsAfresh) {
  GoOnline();
  Motion().MotionSequence = 900;
  FrameThenTick([](StatusRecord& s) {
    s.ReceivedRecords = 100;
    s.BufferedRecords = 700;
  });
  Motion().MotionSequence = 0;  // as the Reset restarts it
  ForgetFramesBeforeConfiguration();
  EngineBlock::TrajectoryTail.Set(0);
  EngineBlock::TrajectoryHead.Set(50);
  FrameThenTick([](StatusRecord& s) { s.ReceivedRecords = 0; });
  EXPECT_EQ(Motion().MotionSequence, 50) << "the whole queue goes out, counted from 0";
  FrameThenTick([](StatusRecord& s) { s.ReceivedRecords = 50; });
  EXPECT_EQ(PlannerBlock::MotionIdle.Get(), 1);
}

// The controller flag lights LED 1500, and an active limit-override input sets LimitOverrideSeen.
// The THC offset and all four analog values are copied, 65535 included. A moving controller gets
// no resynchronisation and no tap-finished variable.
TEST_F(OnlineCycle, AFramesStateReachesTheHost) {
  StartPlugin();
  GoOnline();
  EngineBlock::InputSignalActive.Set(24, 1);  // Limit override
  EngineBlock::AxisPosition.Set(0, 0);
  Motion().MotionSyncPending = true;
  FrameThenTick([](StatusRecord& s) {
    s.Flags = status_flag::kControllerFlag;
    s.Sequence = kSequenceRigidTap2;
    s.Mode = kModeSegment;
    s.ThcOffset = -12;
    s.AnalogInputs = {1, 2, 3, 65535};
    s.StepPositions = {1000, 0, 0, 0, 0, 0};
  });
  EXPECT_TRUE(host.Led(1500));
  EXPECT_EQ(EngineBlock::LimitOverrideSeen.Get(), 1);
  EXPECT_EQ(EngineBlock::ThcZOffset.Get(), -12);
  EXPECT_EQ(Cycle().AnalogRaw[3], 65535u);
  EXPECT_EQ(EngineBlock::PositionResync.Get(), 0) << "no resynchronisation while the controller moves";
  EXPECT_EQ(SetupBlock::UserVariable.Get(1510), 0.0);

  // Tapping over, controller idle: the tap is reported finished and the
  // positions are taken over; with feedhold lit no THC correction shows.
  host.SetLedValue(805, true);
  // The last sent X position becomes the frame's 1000 steps, and the pending sync is cleared in
  // the same tick.
  FrameThenTick([](StatusRecord& s) {
    s.Flags = 0;
    s.Sequence = kSequenceNone;
    s.Mode = kModeIdle;
  });
  EXPECT_FALSE(host.Led(1500));
  EXPECT_EQ(SetupBlock::UserVariable.Get(1510), 1.0);
  EXPECT_EQ(EngineBlock::PositionResync.Get(), 1);
  EXPECT_EQ(Motion().LastSentPosition[0], 1000.0);
  EXPECT_FALSE(Motion().MotionSyncPending);
  EXPECT_EQ(EngineBlock::ThcZOffset.Get(), 0);

  // The controller's own request to resynchronise.
  EngineBlock::PositionResync.Set(0);
  // The resynchronise flag alone, with PositionResync set back to 0 first, is enough to raise it
  // again.
  FrameThenTick([](StatusRecord& s) { s.Flags = status_flag::kResynchronise; });
  EXPECT_EQ(EngineBlock::PositionResync.Get(), 1);
}

// Host threading keeps MotionIdle at 1 even while the controller runs a segment.
TEST_F(OnlineCycle, AThreadingMoveKeepsTheHostIdle) {
  GoOnline();
  EngineBlock::ThreadingActive.Set(1);
  FrameThenTick([](StatusRecord& s) { s.Mode = kModeSegment; });
  EXPECT_EQ(PlannerBlock::MotionIdle.Get(), 1);
}

// --- Outputs ---

struct OutputRecord {
  int record;
  std::uint8_t enabled, pin, port, activeLow, state;
};

// The mask sets bit pin - 1 for an enabled record on port 1 with pin 1 to 32 whose state differs
// from activeLow. Active low and off drives the pin; active low and on does not. Records 0 to 29
// are disabled before each case so that only the case's record counts.
TEST_F(PluginTest, TheOutputMaskTakesEnabledSignalsOnTheControllersPins) {
  const struct {
    const char* name;
    OutputRecord output;
    std::uint32_t mask;
  } cases[] = {
      {"OnPin1", {0, 1, 1, 1, 0, 1}, 1u << 0},
      {"OnPin32", {29, 1, 32, 1, 0, 1}, 1u << 31},
      {"ActiveLowOff", {5, 1, 7, 1, 1, 0}, 1u << 6},
      {"ActiveLowOn", {5, 1, 7, 1, 1, 1}, 0},
      {"Off", {3, 1, 4, 1, 0, 0}, 0},
      {"Disabled", {3, 0, 4, 1, 0, 1}, 0},
      {"OtherPort", {3, 1, 4, 2, 0, 1}, 0},
      {"PinZero", {3, 1, 0, 1, 1, 0}, 0},
      {"PinAbove32", {3, 1, 33, 1, 1, 0}, 0},
  };
  for (const auto& c : cases) {
    for (int k = 0; k < 30; ++k) EngineBlock::OutputSignalEnabled.Set(k, 0);
    const OutputRecord& o = c.output;
    EngineBlock::OutputSignalEnabled.Set(o.record, o.enabled);
    EngineBlock::OutputSignalPin.Set(o.record, o.pin);
    EngineBlock::OutputSignalPort.Set(o.record, o.port);
    EngineBlock::OutputSignalActiveLow.Set(o.record, o.activeLow);
    EngineBlock::OutputSignalState.Set(o.record, o.state);
    EXPECT_EQ(OutputPinMask(), c.mask) << c.name;
  }
}

// The payload starts with the pin mask, pin 5 being bit 4 (0x10). Each change is sent once and
// nothing more goes out while unchanged; RearmChangeDetection forces one more send. Offline
// nothing goes out and the change is not counted as sent, so it goes out once the link is back.
// LastStatusTick is reset so that tick does not see a timed-out link.
TEST_F(OnlineCycle, TheOutputsGoOutWhenTheyChangeAndAgainAfterAReArming) {
  GoOnline();
  EngineBlock::OutputSignalEnabled.Set(2, 1);
  EngineBlock::OutputSignalPort.Set(2, 1);
  EngineBlock::OutputSignalPin.Set(2, 5);
  EngineBlock::OutputSignalState.Set(2, 1);
  EngineBlock::SoftLimitsOn.Set(1);
  Tick();
  auto sent = Received(link::CMD_SET_OUTPUTS);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, (Bytes{0x10, 0, 0, 0, 0x01, 0}));
  EXPECT_EQ(controller->MachineStatus().OutputPins, 0x10u);

  Tick();
  EXPECT_THAT(Received(link::CMD_SET_OUTPUTS), IsEmpty());
  EngineBlock::OutputSignalState.Set(2, 0);
  Tick();
  Tick();
  sent = Received(link::CMD_SET_OUTPUTS);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, (Bytes{0, 0, 0, 0, 0x01, 0}));

  RearmChangeDetection();
  Tick();
  EXPECT_EQ(Received(link::CMD_SET_OUTPUTS).size(), 1u);

  // Offline nothing is sent, and nothing counts as sent.
  link::Link().ControllerOnline = false;
  EngineBlock::OutputSignalState.Set(2, 1);
  Tick();
  link::Link().ControllerOnline = true;
  Cycle().LastStatusTick = platform::TickCount();
  Tick();
  sent = Received(link::CMD_SET_OUTPUTS);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload[0], 0x10);
}

// Each case clears every switch, applies its own and rearms change detection, so the flags go out
// even when unchanged from the previous case. The compare flag needs plasma mode and a value
// strictly below the limit (-5 < 3, but not 3 = 3). A feedhold request counts only together with
// hardware feedhold.
TEST_F(OnlineCycle, TheControlFlagsCarryTheHostsSwitches) {
  GoOnline();
  struct Case {
    const char* name;
    std::function<void()> set;
    std::uint16_t flags;
  };
  const Case cases[] = {
      {"SoftLimits", [] { EngineBlock::SoftLimitsOn.Set(1); }, control_flag::kSoftLimits},
      {"ShuttleMode", [] { cycle::Special().ShuttleMode = 1; }, control_flag::kShuttleMode},
      {"HostFlag2", [] { EngineBlock::ControlFlag2.Set(1); }, control_flag::kHostFlag2},
      {"PlasmaOnly", [] { EngineBlock::PlasmaMode.Set(1); }, control_flag::kPlasmaMode},
      {"CompareWithoutPlasma",
       [] {
         EngineBlock::CompareEnable.Set(1);
         EngineBlock::CompareValue.Set(-5);
         EngineBlock::CompareLimit.Set(3);
       },
       0},
      {"CompareBelowLimit",
       [] {
         EngineBlock::PlasmaMode.Set(1);
         EngineBlock::CompareEnable.Set(1);
         EngineBlock::CompareValue.Set(-5);
         EngineBlock::CompareLimit.Set(3);
       },
       control_flag::kPlasmaMode | control_flag::kCompareBelowLimit},
      {"CompareAtLimit",
       [] {
         EngineBlock::PlasmaMode.Set(1);
         EngineBlock::CompareEnable.Set(1);
         EngineBlock::CompareValue.Set(3);
         EngineBlock::CompareLimit.Set(3);
       },
       control_flag::kPlasmaMode},
      {"FeedholdRequestOnly", [] { PlannerBlock::FeedholdRequest.Set(1); }, 0},
      {"HardwareFeedhold",
       [] {
         PlannerBlock::FeedholdRequest.Set(1);
         PlannerBlock::HardwareFeedhold.Set(1);
       },
       control_flag::kHardwareFeedhold},
  };
  for (const Case& c : cases) {
    EngineBlock::SoftLimitsOn.Set(0);
    cycle::Special().ShuttleMode = 0;
    EngineBlock::ControlFlag2.Set(0);
    EngineBlock::PlasmaMode.Set(0);
    EngineBlock::CompareEnable.Set(0);
    PlannerBlock::FeedholdRequest.Set(0);
    PlannerBlock::HardwareFeedhold.Set(0);
    c.set();
    RearmChangeDetection();
    Tick();
    // Drains the commands, so each case starts with none waiting.
    Received();
    EXPECT_EQ(controller->ControlFlags(), c.flags) << c.name;
  }
}

// --- The windows the cycle feeds ---

TEST_F(OnlineCycle, TheStatusWindowAndTheThcPageGetEveryFrame) {
  GoOnline();
  std::vector<platform::Message> toStatus, toThcPage;
  platform::Window statusWindow = platform::MakeWindow([&](const platform::Message& m) {
    toStatus.push_back(m);
    return std::intptr_t{0};
  });
  platform::Window thcPage = platform::MakeWindow([&](const platform::Message& m) {
    toThcPage.push_back(m);
    return std::intptr_t{0};
  });
  ui::Windows().statusWindow = statusWindow;
  ui::Windows().thcOptionsPage = thcPage;
  ui::TheConfigDialog().thcOptions.THCtype = 2;
  settings::Process().LiveAnalogIndex = 3;
  FrameThenTick([](StatusRecord& s) {
    s.AnalogInputs = {10, 20, 30, 40000};
    s.ExecutingLine = 12;
  });
  platform::DispatchWaitingMessages();
  ASSERT_EQ(toStatus.size(), 1u);
  EXPECT_EQ(toStatus[0].id, ui::kMsgNewData);
  EXPECT_EQ(toStatus[0].wparam, reinterpret_cast<std::uintptr_t>(&Cycle().StatusCopy));
  EXPECT_EQ(toStatus[0].lparam, 1);
  EXPECT_EQ(Cycle().StatusCopy.Take().ExecutingLine, 12);
  ASSERT_EQ(toThcPage.size(), 1u);
  EXPECT_EQ(toThcPage[0].wparam, 40000u);
  EXPECT_EQ(toThcPage[0].lparam, 0);

  // An analog input that does not exist is not read.
  settings::Process().LiveAnalogIndex = 4;
  FrameThenTick();
  platform::DispatchWaitingMessages();
  EXPECT_EQ(toStatus.size(), 2u);
  EXPECT_EQ(toThcPage.size(), 1u);

  // Closed windows get nothing.
  platform::DestroyWindow(statusWindow);
  platform::DestroyWindow(thcPage);
  settings::Process().LiveAnalogIndex = 0;
  FrameThenTick();
  platform::DispatchWaitingMessages();
  EXPECT_EQ(toStatus.size(), 2u);
  EXPECT_EQ(toThcPage.size(), 1u);
  ui::Windows() = ui::CycleWindows{};
}

}  // namespace
}  // namespace veltra::cycle
