// The substitute controller as the plugin's link sees it.
#include "emulator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "controller_fixture.h"
#include "cycle/motion_commands.h"
#include "cycle/status_record.h"
#include "link/command_table.h"
#include "link/commands.h"
#include "link/controller_socket.h"
#include "loopback.h"
#include "ops/operation_commands.h"

namespace veltra::emu {
namespace {

using ::testing::ElementsAre;
using veltra::testing::ControllerTest;
using veltra::testing::PumpFor;
using veltra::testing::PumpUntil;
using Frame = std::array<std::byte, cycle::kStatusRecordSize>;

// The next whole frame on the command channel, waiting for it if need be.
bool NextFrame(Frame& frame) {
  // Succeeds as soon as ReadReply fills the frame while pumping. A false result means PumpUntil
  // gave up without a whole frame arriving, which callers use to end their loops.
  return PumpUntil([&] { return link::ReadReply(frame); });
}

// Collects the first byte of each of the next count frames. It stops early when no further frame
// comes, so the vector can be shorter than count, and a mismatch then shows exactly which tags did
// arrive.
std::vector<std::uint8_t> NextTags(int count) {
  std::vector<std::uint8_t> tags;
  Frame frame{};
  while (static_cast<int>(tags.size()) < count && NextFrame(frame)) {
    tags.push_back(std::to_integer<std::uint8_t>(frame[0]));
  }
  return tags;
}

// A raw socket on the command port alone must get nothing: after 60 of pumping the peek finds no
// byte and the controller reports no status frame sent. Frames flow only once link::Connect has
// opened both channels.
TEST_F(ControllerTest, StatusFramesComeOnlyWhileBothChannelsAreConnected) {
  StartController();
  link::ControllerSocket commandOnly;
  ASSERT_TRUE(commandOnly.Create());
  ASSERT_TRUE(commandOnly.ConnectTo(address, link::kCommandPort, false));
  PumpFor(60);
  std::array<std::byte, 1> peek{};
  // -1 from the peek is taken as nothing waiting on the channel.
  EXPECT_EQ(commandOnly.Receive(peek, true), -1);
  EXPECT_EQ(controller->StatusFramesSent(), 0);
  commandOnly.Close();

  ASSERT_TRUE(link::Connect(false));
  cycle::StatusRecord wanted;
  wanted.Mode = cycle::kModeSegment;
  wanted.Sequence = 12;
  wanted.Flags = cycle::status_flag::kArcOk | cycle::status_flag::kControllerFlag;
  wanted.InputPins = 0x00010010;
  wanted.OutputPins = 0x3;
  wanted.StepPositions = {100, -200, 300, -400, 500, -600};
  wanted.SpindleRate = 1500.5f;
  wanted.BufferedRecords = 321;
  wanted.EncoderCounts = {1, 2, 3, 4, -5, -6, -7};
  wanted.Fault = 2;
  wanted.HomedAxis = 4;
  wanted.ExecutingLine = 17;
  wanted.AnalogInputs = {10, 20, 30, 65535};
  wanted.ShuttleSpeed = 64;
  wanted.BufferFill = 50;
  wanted.ThcOffset = -12;
  wanted.ReceivedRecords = 1000;
  // The whole status is replaced, but the controller's running TimeStamp is carried over so its
  // clock is not reset. The check at the end relies on the stamp still increasing.
  controller->UpdateStatus([&](cycle::StatusRecord& status) {
    const std::uint32_t running = status.TimeStamp;
    status = wanted;
    status.TimeStamp = running;
  });

  Frame frame{};
  cycle::StatusRecord got;
  std::uint32_t previousStamp = 0;
  // Frames built before the update still carry the old mode, so up to 100 frames are skipped until
  // the mode matches. previousStamp keeps the stamp of the frame just before that one, or 0 if the
  // first frame already matches.
  for (int frames = 0; frames < 100 && NextFrame(frame); ++frames) {
    got = wire::Decode<cycle::StatusRecord>(frame);
    if (got.Mode == wanted.Mode) break;
    previousStamp = got.TimeStamp;
  }
  EXPECT_GT(got.TimeStamp, previousStamp);  // the controller's clock runs
  // Only the stamp may differ, so it is copied over and the equality then compares every other
  // field, including the signed and float ones.
  wanted.TimeStamp = got.TimeStamp;
  EXPECT_EQ(got, wanted);
}

TEST_F(ControllerTest, ExtraFramesWithOtherTagsFollowTheStatusFrames) {
  EmulatorOptions options;
  options.faults.unknownTagEvery = 1;
  options.faults.requestEvery = 1;
  ConnectToController(options);
  // With both counters at 1, the tags must repeat as the same group of three twice, which fixes
  // both the presence and the order of the extra frames.
  EXPECT_THAT(NextTags(6), ElementsAre(106, 99, 14, 106, 99, 14));

  // All faults go back to their defaults and status is stopped, so the only frame sent after the
  // drain is the one the test asks for.
  controller->UpdateFaults([](Faults& f) {
    f = Faults{};
    f.stopStatus = true;
  });
  Frame frame{};
  // Drains frames already queued; without this, the read below could pick up a frame sent before
  // the request.
  while (link::ReadReply(frame)) {
  }
  // The changed mode shows that the requested frame carries the current status, not only the
  // request tag.
  controller->UpdateStatus([](cycle::StatusRecord& status) { status.Mode = cycle::kModeHold; });
  controller->SendFrameWithTag(cycle::kRequestTag);
  ASSERT_TRUE(NextFrame(frame));
  EXPECT_EQ(wire::Decode<cycle::StatusRecord>(frame).Tag, cycle::kRequestTag);
  EXPECT_EQ(wire::Decode<cycle::StatusRecord>(frame).Mode, cycle::kModeHold);
}

TEST_F(ControllerTest, DebugRecordsComeOnTheBulkChannel) {
  ConnectToController();
  // The injected record first: a periodic one due in the same turn as the
  // fault would otherwise come before it.
  controller->SendDebugRecord({-5, 2.25, 77});
  // With debugEvery at 3 the periodic records start as well; the comment above explains why the
  // injected one goes first.
  controller->UpdateFaults([](Faults& f) { f.debugEvery = 3; });
  wire::Bytes<link::DebugRecord> record{};
  // 16 is the size of a whole debug record, so the wait ends only on a complete one.
  ASSERT_TRUE(PumpUntil([&] { return link::BulkChannel().Receive(record, false) == 16; }));
  const link::DebugRecord injected = wire::Decode<link::DebugRecord>(record);
  EXPECT_EQ(injected.first, -5);
  EXPECT_EQ(injected.real, 2.25);
  EXPECT_EQ(injected.second, 77);

  ASSERT_TRUE(PumpUntil([&] { return link::BulkChannel().Receive(record, false) == 16; }));
  const link::DebugRecord periodic = wire::Decode<link::DebugRecord>(record);
  // Periodic records follow a fixed pattern from their first field: a first of 6 gives real 3.0
  // and second -6.
  EXPECT_EQ(periodic.first % 3, 0);
  EXPECT_EQ(periodic.real, periodic.first * 0.5);
  EXPECT_EQ(periodic.second, -periodic.first);
}

// With partialFrameBytes at 50 the controller writes only the first 50 bytes of a frame and holds
// the rest until the fault is cleared.
TEST_F(ControllerTest, APartialFrameWaitsUntilTheFaultIsCleared) {
  Faults faults;
  faults.partialFrameBytes = 50;
  EmulatorOptions options;
  options.faults = faults;
  ConnectToController(options);
  ASSERT_TRUE(PumpUntil([&] { return Waiting(true) == 50; }));
  PumpFor(50);
  // Fifty more of pumping still leaves exactly 50 bytes waiting, and ReadReply refuses the
  // incomplete frame.
  EXPECT_EQ(Waiting(true), 50);
  Frame frame{};
  EXPECT_FALSE(link::ReadReply(frame));

  controller->UpdateFaults([](Faults& f) { f.partialFrameBytes = 0; });
  // The first whole frame decodes with the status tag, so the 50 held bytes and their rest joined
  // into one frame. The next read shows that the stream keeps going.
  ASSERT_TRUE(NextFrame(frame));
  EXPECT_EQ(wire::Decode<cycle::StatusRecord>(frame).Tag, cycle::kStatusTag);
  EXPECT_TRUE(NextFrame(frame));
}

TEST_F(ControllerTest, StoppedStatusLeavesTheChannelQuiet) {
  ConnectToController();
  Frame frame{};
  ASSERT_TRUE(NextFrame(frame));
  controller->UpdateFaults([](Faults& f) { f.stopStatus = true; });
  while (link::ReadReply(frame)) {
  }
  // After the drain, the sent count must stay fixed and nothing may arrive on the command channel
  // during 50 of pumping.
  const int sent = controller->StatusFramesSent();
  PumpFor(50);
  EXPECT_EQ(controller->StatusFramesSent(), sent);
  EXPECT_EQ(Waiting(true), 0);
}

TEST_F(ControllerTest, TheControllerClosesAfterSoManyFrames) {
  EmulatorOptions options;
  options.faults.closeAfterFrames = 2;  // the identify is the first
  ConnectToController(options);
  // The keepalive is the second frame, so after it both channels must end up disconnected with
  // exactly two commands recorded.
  ASSERT_TRUE(link::SendCommand(link::CMD_KEEPALIVE));
  EXPECT_TRUE(PumpUntil([] { return link::CommandChannel().Connected == 0 && link::BulkChannel().Connected == 0; }));
  EXPECT_EQ(controller->Commands().size(), 2u);
}

TEST_F(ControllerTest, RejectedFramesAreCountedAndTheStreamGoesOn) {
  ConnectToController();
  // Code 3 is followed by 250, which is not the complement of 3 (that would be 252), so the
  // controller rejects these five bytes.
  const std::byte broken[] = {std::byte{3}, std::byte{250}, std::byte{1}, std::byte{0}, std::byte{2}};
  ASSERT_EQ(link::CommandChannel().Write(broken), 5);
  ASSERT_TRUE(link::SendCommand(link::CMD_END_PROBE));
  // The valid command that follows still parses. The two recorded commands are the identify and
  // the END_PROBE, while the broken bytes appear only in Rejects.
  ASSERT_TRUE(PumpUntil([&] { return controller->Commands().size() == 2; }));
  EXPECT_EQ(controller->Commands().back().code, link::CMD_END_PROBE);
  EXPECT_THAT(controller->Rejects(), ElementsAre("complement byte 250 does not match code 3"));
}

TEST_F(ControllerTest, ASilentCommandChannelPutsTheControllerIntoEStop) {
  EmulatorOptions options;
  // With a 150 ms timeout, keepalives every 50 keep the machine idle. Once they stop, it must fall
  // into EStop with the communication fault.
  options.commandTimeoutMs = 150;
  ConnectToController(options);
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(link::SendCommand(link::CMD_KEEPALIVE));
    PumpFor(50);
  }
  EXPECT_EQ(controller->MachineStatus().Mode, cycle::kModeIdle);
  ASSERT_TRUE(PumpUntil([&] { return controller->MachineStatus().Mode == cycle::kModeEStop; }));
  EXPECT_EQ(controller->MachineStatus().Fault, kFaultCommunication);

  // A configuration brings it back.
  const std::vector<std::byte> record(config::kConfigRecordSize);
  // A zero-filled record of the configuration size is enough to leave the EStop.
  ASSERT_TRUE(link::SendCommand(link::CMD_CONFIGURE, record));
  ASSERT_TRUE(PumpUntil([&] { return controller->Configuration().has_value(); }));
  EXPECT_EQ(controller->MachineStatus().Mode, cycle::kModeIdle);
}

TEST_F(ControllerTest, AnEStopWithAFaultOfTheTestsChoiceIsReported) {
  ConnectToController();
  controller->EnterEStop(cycle::kFaultSoftLimit);
  Frame frame{};
  cycle::StatusRecord got;
  // Frames sent before EnterEStop still show the old mode, so up to 100 are skipped to find the
  // first EStop frame.
  for (int frames = 0; frames < 100 && NextFrame(frame); ++frames) {
    got = wire::Decode<cycle::StatusRecord>(frame);
    if (got.Mode == cycle::kModeEStop) break;
  }
  EXPECT_EQ(got.Mode, cycle::kModeEStop);
  EXPECT_EQ(got.Fault, cycle::kFaultSoftLimit);
}

TEST_F(ControllerTest, MotionRecordsSplitAcrossWritesAreExecutedAndReported) {
  EmulatorOptions options;
  // A factor of 5 runs the simulated clock faster than real time, so the 300 records finish in
  // fewer real frames.
  options.timeScale = 5.0;
  ConnectToController(options);
  constexpr int kRecords = 300;
  std::vector<std::byte> batch;
  for (int i = 0; i < kRecords; ++i) {
    cycle::MotionRecord record;
    // The 0.0001 offset keeps each coordinate just above the whole step, so record i lands on X =
    // i and Y = -2i, and record 299 ends at (299, -598).
    record.Position = {i + 0.0001, -2.0 * i + 0.0001, 0.0, 0.0, 0.0, 0.0};
    record.Line = 40 + i / 100;
    const wire::Bytes<cycle::MotionRecord> bytes = wire::Encode(record);
    batch.insert(batch.end(), bytes.begin(), bytes.end());
  }
  // Three writes, as the plugin's batches fit its staging buffer; the first
  // ends inside a record, and the controller has read it before the rest
  // goes out.
  constexpr std::size_t kRecordSize = wire::kSize<cycle::MotionRecord>;
  // The first write stops 20 bytes into record 100, the second ends on the boundary after record
  // 199, and the third takes the rest.
  const std::size_t ends[] = {100 * kRecordSize + 20, 200 * kRecordSize, batch.size()};
  std::size_t from = 0;
  for (std::size_t end : ends) {
    link::BulkBegin();
    ASSERT_TRUE(link::BulkAppend(std::span(batch).subspan(from, end - from)));
    ASSERT_TRUE(link::BulkSend());
    // Waiting until the controller has read exactly up to end keeps each write a separate read, so
    // the controller itself must join the record split across writes.
    ASSERT_TRUE(PumpUntil([&] { return controller->BulkChannelBytes().size() == end; }));
    from = end;
  }

  Frame frame{};
  cycle::StatusRecord got;
  bool sawSegment = false;
  // Up to 200 frames are read until all 300 records have been received and the machine is idle
  // again. sawSegment notes whether any frame showed the run in progress.
  for (int frames = 0; frames < 200 && NextFrame(frame); ++frames) {
    got = wire::Decode<cycle::StatusRecord>(frame);
    sawSegment = sawSegment || (got.Mode == cycle::kModeSegment && got.ExecutingLine >= 40);
    if (got.ReceivedRecords == kRecords && got.Mode == cycle::kModeIdle) break;
  }
  EXPECT_TRUE(sawSegment);
  EXPECT_EQ(got.Mode, cycle::kModeIdle);
  EXPECT_EQ(got.ReceivedRecords, kRecords);
  EXPECT_EQ(got.BufferedRecords, 0);
  EXPECT_EQ(got.StepPositions, (StepArray{kRecords - 1, -2 * (kRecords - 1), 0, 0, 0, 0}));
  const MotionStats motion = controller->Motion();
  EXPECT_EQ(motion.recordsExecuted, static_cast<std::uint64_t>(kRecords));
  EXPECT_EQ(motion.overruns, 0);
  EXPECT_EQ(motion.stepPositions, got.StepPositions);
  EXPECT_THAT(controller->Rejects(), ::testing::IsEmpty());
}

TEST_F(ControllerTest, AJogAndAHomeShowInTheFramesAndHome6InOneFrameOnly) {
  EmulatorOptions options;
  options.timeScale = 10.0;
  ConnectToController(options);
  // Jogs axis 0 in the plus direction at rate 20000.
  ASSERT_TRUE(link::SendCommand(link::CMD_JOG_START, wire::Encode(ops::JogStart{0, 1, 20000})));
  Frame frame{};
  bool sawJog = false;
  for (int frames = 0; frames < 100 && !sawJog && NextFrame(frame); ++frames) {
    const cycle::StatusRecord s = wire::Decode<cycle::StatusRecord>(frame);
    sawJog = s.Mode == cycle::kModeJog && s.StepPositions[0] > 0;
  }
  EXPECT_TRUE(sawJog);
  // The one-byte payload names axis 0 as the one to stop.
  ASSERT_TRUE(link::SendCommand(link::CMD_JOG_STOP, std::vector<std::byte>{std::byte{0}}));
  ASSERT_TRUE(PumpUntil([&] { return controller->MachineStatus().Mode == cycle::kModeIdle; }));
  EXPECT_GT(controller->Motion().stepPositions[0], 0);

  // A zero-filled HomeStart, which homes axis 0.
  const std::vector<std::byte> axis0(wire::kSize<ops::HomeStart>);
  ASSERT_TRUE(link::SendCommand(link::CMD_HOME, axis0));
  int home6Frames = 0;
  cycle::StatusRecord s;
  bool homing = true;
  // Reading ends once HOME_LAST has been seen and the sequence is back to none, with 300 frames at
  // most. HOME_LAST showing in more than one frame fails the count.
  for (int frames = 0; frames < 300 && homing && NextFrame(frame); ++frames) {
    s = wire::Decode<cycle::StatusRecord>(frame);
    if (s.Sequence == cycle::kSequenceHomeLast) ++home6Frames;
    homing = home6Frames == 0 || s.Sequence != cycle::kSequenceNone;
  }
  EXPECT_EQ(home6Frames, 1);
  EXPECT_EQ(s.Mode, cycle::kModeIdle);
  // Homing brings the jogged X back to 0.
  EXPECT_EQ(s.StepPositions[0], 0);
}

}  // namespace
}  // namespace veltra::emu
