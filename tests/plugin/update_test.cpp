/*
 * Feeds the plugin's periodic Update from the host fixture's blocks and the cycle's status, and
 * checks what it writes back. It covers the pendant's selector rows on OEM inputs choosing an
 * axis, step, LED and jog mode, and the MPG wheel changing override and voltage DROs within
 * bounds. It also covers shuttle mode and the e-stop button, encoder mirroring that keeps the
 * host's zero, the probe input pulse, the verify button, and the THC LEDs and voltage. With an
 * emulated controller it checks the host request, debug records written to dbg.txt, and a wheel
 * baseline that restarts with each connection. Several results depend on the previous Update, so
 * most tests call it twice.
 */
#include "plugin/update.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "config/config_record.h"
#include "controller_fixture.h"
#include "cycle/cycle.h"
#include "cycle/status_record.h"
#include "cycle/thc.h"
#include "host/host_blocks.h"
#include "link/command_table.h"
#include "link/controller_socket.h"
#include "loopback.h"
#include "ops/reset.h"
#include "platform/keyboard.h"
#include "platform/messages.h"
#include "plugin_fixture.h"
#include "cycle/special_inputs.h"
#include "settings/process_settings.h"
#include "ui/config_dialog.h"
#include "ui/window_handles.h"

namespace veltra::plugin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int kOemInputRecord = 28;  // OEM input n is record 28 + n

class PeriodicUpdate : public testing::PluginTest {
 protected:
  // Every pendant row is disabled here, so each test enables only the rows it needs. Encoder 4 is
  // marked wired so that the MPG jog mode is allowed.
  void SetUp() override {
    StartPlugin();
    pendant().EnablePendant = 1;
    for (auto& row : pendant().axisRows) row.enabled = 0;
    for (auto& row : pendant().stepRows) row.enabled = 0;
    config::Uploaded().EncoderWired[4] = true;  // an MPG, for the MPG jog mode
  }
  static settings::PendantSettings& pendant() { return settings::Process().pendant; }
  // OEM input n is written to host input record 28 + n; for example, OEM 4 goes to record 32.
  static void SetOemInput(int oem, bool active) {
    EngineBlock::InputSignalActive.Set(kOemInputRecord + oem, active ? 1 : 0);
  }
  // Sets the count of encoder 4, the MPG, directly in the cycle's status, so no controller is
  // needed.
  static void SetWheel(std::int32_t count) { cycle::Cycle().Status.EncoderCounts[4] = count; }
  // Each axis row n is wired to OEM input n + 1.
  void UseAxisRow(int row, std::int32_t function, bool active) {
    auto& r = pendant().axisRows[row];
    r.enabled = 1;
    r.oem = row + 1;
    r.function = function;
    SetOemInput(row + 1, active);
  }
};

// counts is the wheel's movement from a baseline of 1000. dro is the DRO the chosen function
// changes, and start is its value before the turn.
struct WheelCase {
  const char* name;
  std::vector<std::pair<int, std::int32_t>> activeRows;  // row, function
  double scale;
  std::int32_t counts;
  std::int32_t dro;
  double start;
  double expected;
  std::int32_t selectedAxis;  // 5 when no row selects an axis
};

// Worked examples: 10 counts at 4 per unit add 2.5, so 100 becomes 102.5. The feed override is
// held between 0 and 250, so 249 + 5 gives 250 and 1 - 5 gives 0. The nominal voltage stops at 50,
// and the voltage override stops at 120. A scale of 0 counts as 1, so 3 counts give 103. Function
// 9 selects nothing but leaves row 3's feed override working.
TEST_F(PeriodicUpdate, TheWheelAdjustsWhatTheSelectorChoseWithinItsBounds) {
  const WheelCase cases[] = {
      {"RowsZeroAndThreeTogether", {{0, 0}, {3, 2}}, 1.0, 10, 821, 100.0, 110.0, 0},
      {"FeedOverrideFourCountsPerUnit", {{3, 2}}, 4.0, 10, 821, 100.0, 102.5, 5},
      {"SpindleOverride", {{5, 3}}, 1.0, -7, 74, 100.0, 93.0, 5},
      {"NominalVoltageFourCountsPerUnit", {{3, 4}}, 4.0, 10, 1501, 150.0, 150.25, 5},
      {"VoltageOverride", {{4, 5}}, 1.0, 10, 1502, 100.0, 101.0, 5},
      {"FeedOverrideUpperBound", {{3, 2}}, 1.0, 5, 821, 249.0, 250.0, 5},
      {"FeedOverrideLowerBound", {{3, 2}}, 1.0, -5, 821, 1.0, 0.0, 5},
      {"NominalVoltageLowerBound", {{3, 4}}, 1.0, -100, 1501, 52.0, 50.0, 5},
      {"VoltageOverrideUpperBound", {{4, 5}}, 1.0, 300, 1502, 110.0, 120.0, 5},
      {"NoScaleCountsAsOne", {{3, 2}}, 0.0, 3, 821, 100.0, 103.0, 5},
      {"AxisSelectionLeavesTheOverrides", {{1, 0}}, 1.0, 10, 821, 100.0, 100.0, 1},
      {"AFunctionThatDoesNotExistSelectsNothing", {{3, 2}, {4, 9}}, 1.0, 10, 821, 100.0, 110.0, 5},
  };
  for (const WheelCase& c : cases) {
    // A first Update, with every row inactive and the wheel at 1000, sets the baseline, so the
    // second Update sees only c.counts.
    for (int row = 0; row < 6; ++row) UseAxisRow(row, 0, false);
    SetWheel(1000);
    Update();
    // The selected axis is reset to 5 before each case, because the previous case may have
    // selected one.
    PlannerBlock::SelectedAxis.Set(5);
    PlannerBlock::EncoderScale.Set(4, c.scale);
    host.SetDroValue(c.dro, c.start);
    for (const auto& [row, function] : c.activeRows) UseAxisRow(row, function, true);
    SetWheel(1000 + c.counts);
    Update();
    EXPECT_DOUBLE_EQ(host.Dro(c.dro), c.expected) << c.name;
    EXPECT_EQ(PlannerBlock::SelectedAxis.Get(), c.selectedAxis) << c.name;
  }
}

TEST_F(PeriodicUpdate, TheSelectorPicksTheAxisTheStepTheLedAndTheJogMode) {
  // The third field is the OEM input, which is why inputs 8 and 9 are raised. Both rows are
  // active, and the later row's 0.01 must win.
  pendant().stepRows[1] = {1, 1, 8, 0.1};
  pendant().stepRows[2] = {2, 1, 9, 0.01};
  // OEM output 3 maps to host output record 9, the same offset of 6 as OEM output 23 to record 29
  // below.
  pendant().led = {0, 1, 3};  // output record 9
  EngineBlock::OutputSignalEnabled.Set(9, 1);
  SetOemInput(8, true);
  SetOemInput(9, true);

  UseAxisRow(2, 0, true);
  Update();
  EXPECT_EQ(PlannerBlock::SelectedAxis.Get(), 2);
  EXPECT_EQ(PlannerBlock::JogIncrement.Get(), 0.01) << "the last active step row wins";
  EXPECT_EQ(EngineBlock::OutputSignalState.Get(9), 1);
  // Jog mode 2 follows an axis selection because encoder 4, the MPG, is wired.
  EXPECT_EQ(PlannerBlock::JogMode.Get(), 2);

  // In e-stop an axis selection counts as none.
  EngineBlock::EStop.Set(1);
  Update();
  EXPECT_EQ(Updates().PendantSelection, 0);
  EXPECT_EQ(EngineBlock::OutputSignalState.Get(9), 0);
  EXPECT_EQ(PlannerBlock::JogMode.Get(), 0);
  EngineBlock::EStop.Set(0);

  // No selection: the step stays, the MPG jog mode ends.
  UseAxisRow(2, 0, false);
  PlannerBlock::JogIncrement.Set(1.0);
  PlannerBlock::JogMode.Set(2);
  Update();
  EXPECT_EQ(PlannerBlock::JogIncrement.Get(), 1.0);
  EXPECT_EQ(PlannerBlock::JogMode.Get(), 0);
  EXPECT_EQ(EngineBlock::OutputSignalState.Get(9), 0);

  // A disabled output record is left alone.
  EngineBlock::OutputSignalEnabled.Set(9, 0);
  EngineBlock::OutputSignalState.Set(9, 7);
  UseAxisRow(2, 0, true);
  Update();
  EXPECT_EQ(EngineBlock::OutputSignalState.Get(9), 7);
}

// Row 4 with function 1 asks for shuttle mode. The first Update presses host button 284 once and
// lights LED 106, and the repeat press must not happen while shuttle mode is already on.
TEST_F(PeriodicUpdate, ShuttleModeFollowsARowSetToShuttle) {
  UseAxisRow(4, 1, true);
  Update();
  EXPECT_THAT(host.ButtonPresses(), ElementsAre(284));
  EXPECT_TRUE(host.Led(106));
  EXPECT_EQ(cycle::Special().ShuttleMode, 1);
  Update();
  EXPECT_THAT(host.ButtonPresses(), ElementsAre(284)) << "already in shuttle mode";

  // An axis selected while shuttle mode is on.
  UseAxisRow(4, 1, false);
  UseAxisRow(0, 0, true);
  Update();
  // Selecting an axis while shuttle mode is on presses 284 again, shows the status text and turns
  // LED 106 off. Only the Update after that gives the MPG jog mode.
  EXPECT_THAT(host.ButtonPresses(), ElementsAre(284, 284));
  EXPECT_EQ(host.StatusLine(), "End shuttle mode first!") << "the previous update still saw shuttle mode";
  EXPECT_FALSE(host.Led(106));
  Update();
  EXPECT_EQ(PlannerBlock::JogMode.Get(), 2);
}

TEST_F(PeriodicUpdate, TheEStopButtonStopsTheHost) {
  // The button on OEM input 12 must force e-stop and clear the preset cause 8. The first Update,
  // with the input inactive, must leave e-stop alone.
  pendant().button = {0, 1, 12};
  EngineBlock::EStopCause.Set(8);
  Update();
  EXPECT_EQ(EngineBlock::EStop.Get(), 0);
  SetOemInput(12, true);
  Update();
  EXPECT_EQ(EngineBlock::EStop.Get(), 1);
  EXPECT_EQ(EngineBlock::EStopCause.Get(), 0);
}

TEST_F(PeriodicUpdate, OemNumbersThatNameNoHostRecordDriveNothing) {
  // All 53 input records are made active, so any of these OEM numbers that read a record would
  // select axis 1 or press e-stop. Negative, too large and extreme values must reach no record.
  for (std::int32_t oem : {-29, 25, 1000, INT_MAX, INT_MIN}) {
    for (int record = 0; record < 53; ++record) EngineBlock::InputSignalActive.Set(record, 1);
    auto& row = pendant().axisRows[1];
    row = {1, 1, oem, 0};
    pendant().button = {0, 1, oem};
    pendant().led = {0, 1, oem};
    PlannerBlock::SelectedAxis.Set(5);
    Update();
    EXPECT_EQ(PlannerBlock::SelectedAxis.Get(), 5) << oem;
    EXPECT_EQ(EngineBlock::EStop.Get(), 0) << oem;
  }
  // The highest OEM output that is a host record, and the first one past them.
  for (int record = 0; record < 30; ++record) EngineBlock::OutputSignalEnabled.Set(record, 1);
  // This snapshot covers the 30 enabled output records and the bytes after them, so an
  // out-of-range LED write anywhere in that span would show.
  const std::vector<std::byte> outputsBefore(host.Block(host::Block::Engine) + EngineBlock::OutputSignalEnabled.offset,
                                             host.Block(host::Block::Engine) + EngineBlock::OutputSignalEnabled.offset +
                                                 30 * 5 + 16);
  // Row 1 selects an axis so the LED would light. OEM output 24 is one past the last host record
  // and must change nothing, while 23 must set record 29.
  pendant().axisRows[1] = {1, 1, 2, 0};
  SetOemInput(2, true);
  pendant().led = {0, 1, 24};
  Update();
  EXPECT_TRUE(std::equal(outputsBefore.begin(), outputsBefore.end(),
                         host.Block(host::Block::Engine) + EngineBlock::OutputSignalEnabled.offset));
  pendant().led = {0, 1, 23};
  Update();
  EXPECT_EQ(EngineBlock::OutputSignalState.Get(29), 1);
}

// Only encoders 0 and 4 are wired, so the host's 77 on encoder 1 stays. After the user zeroes
// encoder 0, the controller's move from 500 to 800 is added to the host's 0, giving 300.
TEST_F(PeriodicUpdate, EncodersFollowTheControllerAndKeepTheHostsZero) {
  pendant().EnablePendant = 0;
  auto& wired = config::Uploaded().EncoderWired;
  wired = {true, false, false, false, true, false, false};
  auto& counts = cycle::Cycle().Status.EncoderCounts;
  EngineBlock::EncoderCount.Set(1, 77);
  counts = {500, 600, 0, 0, 40, 0, 0};
  Update();
  EXPECT_EQ(EngineBlock::EncoderCount.Get(0), 500);
  EXPECT_EQ(EngineBlock::EncoderCount.Get(1), 77) << "not wired to the controller";
  EXPECT_EQ(EngineBlock::EncoderCount.Get(4), 40);

  EngineBlock::EncoderCount.Set(0, 0);  // the user zeroes the DRO
  Update();
  EXPECT_EQ(EngineBlock::EncoderCount.Get(0), 0);
  counts[0] = 800;
  counts[4] = 45;
  Update();
  EXPECT_EQ(EngineBlock::EncoderCount.Get(0), 300);
  EXPECT_EQ(EngineBlock::EncoderCount.Get(4), 45);

  // With the hardware MPG the host's MPG counts are the host's.
  ui::TheConfigDialog().general.HwMPG = 1;
  counts[4] = 50;
  Update();
  EXPECT_EQ(EngineBlock::EncoderCount.Get(4), 45);

  // In shuttle mode nothing is mirrored; a counter as shuttle source means MPG jogging.
  host.SetLedValue(106, true);
  // With shuttle mode on, encoder 0 must stay at 300 despite the controller's 900. The shuttle
  // source then decides the jog mode: 5 gives mode 2, and 2 leaves the host's mode 1 alone.
  config::TheConfigRecord().Set(config::ConfigField::ShuttleSource, std::uint8_t{5});
  counts[0] = 900;
  Update();
  EXPECT_EQ(EngineBlock::EncoderCount.Get(0), 300);
  EXPECT_EQ(PlannerBlock::JogMode.Get(), 2);
  config::TheConfigRecord().Set(config::ConfigField::ShuttleSource, std::uint8_t{2});
  PlannerBlock::JogMode.Set(1);
  Update();
  EXPECT_EQ(PlannerBlock::JogMode.Get(), 1);
}

TEST_F(PeriodicUpdate, MpgJogModeNeedsAnMpg) {
  pendant().EnablePendant = 0;
  auto& wired = config::Uploaded().EncoderWired;
  // This replaces the array SetUp set up, so encoder 4 is no longer wired and no MPG is left. The
  // wired encoder 6 then counts as one.
  wired = {true, true, true, true, false, false, false};
  PlannerBlock::JogMode.Set(2);
  Update();
  EXPECT_EQ(PlannerBlock::JogMode.Get(), 0);
  wired[6] = true;
  PlannerBlock::JogMode.Set(2);
  Update();
  EXPECT_EQ(PlannerBlock::JogMode.Get(), 2);
}

TEST_F(PeriodicUpdate, AProbeHitPulsesTheHostsProbeInput) {
  cycle::CycleState& cycle = cycle::Cycle();
  // The probe reaches the host as input record 22.
  const auto probe = [] { return EngineBlock::InputSignalActive.Get(22); };
  cycle.ProbeHitFlag = true;
  // A hit raises the input and keeps it raised through every Update until the end flag is seen.
  // The Update that sees the end clears both flags but keeps the input up for one more Update.
  Update();
  EXPECT_EQ(probe(), 1);
  Update();
  EXPECT_EQ(probe(), 1);
  cycle.ProbeEndFlag = true;
  Update();
  EXPECT_EQ(probe(), 1);
  EXPECT_FALSE(cycle.ProbeHitFlag);
  EXPECT_FALSE(cycle.ProbeEndFlag);
  Update();
  EXPECT_EQ(probe(), 0);

  // Hit and end seen in the same update: raised now, lowered at the next.
  cycle.ProbeHitFlag = cycle.ProbeEndFlag = true;
  Update();
  EXPECT_EQ(probe(), 1);
  Update();
  EXPECT_EQ(probe(), 0);

  // An input already active from its pin is not lowered by the pulse.
  EngineBlock::InputSignalActive.Set(22, 1);
  cycle.ProbeHitFlag = cycle.ProbeEndFlag = true;
  Update();
  Update();
  EXPECT_EQ(probe(), 1);
}

// Button 105 is pressed on the rise of VerifyActive. Two Updates with it at 1 give one press, and
// a drop to 0 followed by 1 gives the second.
TEST_F(PeriodicUpdate, TheVerifyButtonIsPressedOncePerRequest) {
  PlannerBlock::VerifyActive.Set(1);
  Update();
  Update();
  PlannerBlock::VerifyActive.Set(0);
  Update();
  PlannerBlock::VerifyActive.Set(1);
  Update();
  EXPECT_THAT(host.ButtonPresses(), ElementsAre(105, 105));
}

// LED 1501 lights only when manual THC is set and Num Lock is on. Num Lock is switched off at the
// end so later tests start from a known state.
TEST_F(PeriodicUpdate, ManualThcNeedsTheSettingAndNumLock) {
  const struct {
    std::int32_t manualThc;
    bool numLock;
    bool led;
  } cases[] = {{1, true, true}, {1, false, false}, {0, true, false}};
  for (const auto& c : cases) {
    ui::TheConfigDialog().thcOptions.ManualTHC = c.manualThc;
    platform::SetNumLock(c.numLock);
    Update();
    EXPECT_EQ(host.Led(1501), c.led) << c.manualThc << " " << c.numLock;
  }
  platform::SetNumLock(false);
}

// The override is held between 80 and 120, and the effective voltage is the nominal times the
// override over 100; for example, 120 × 101 / 100 = 121.2. The LED stays off for 100.04. With
// sampling on and a valid sample, the effective value is the sampled 98, and without a valid
// sample it falls back to the nominal 120.
TEST_F(PeriodicUpdate, TheEffectiveThcVoltageAndItsOverrideLed) {
  const struct {
    const char* name;
    double nominal, override;
    bool sample, sampledValid;
    double sampled;
    double overrideAfter, effective;
    bool led;
  } cases[] = {
      {"NoOverride", 120.0, 100.0, false, false, 0.0, 100.0, 120.0, false},
      {"OnePercent", 120.0, 101.0, false, false, 0.0, 101.0, 121.2, true},
      {"BelowATenth", 120.0, 100.04, false, false, 0.0, 100.04, 120.048, false},
      {"OverrideAboveItsRange", 100.0, 130.0, false, false, 0.0, 120.0, 120.0, true},
      {"OverrideBelowItsRange", 100.0, 70.0, false, false, 0.0, 80.0, 80.0, true},
      {"SampledVoltage", 120.0, 100.0, true, true, 98.0, 100.0, 98.0, false},
      {"NothingSampledYet", 120.0, 100.0, true, false, 98.0, 100.0, 120.0, false},
  };
  for (const auto& c : cases) {
    host.SetDroValue(1501, c.nominal);
    host.SetDroValue(1502, c.override);
    ui::TheConfigDialog().thcOptions.THCVSample = c.sample ? 1 : 0;
    cycle::Thc().SampledVoltageValid = c.sampledValid;
    cycle::Thc().SampledVoltage = c.sampled;
    Update();
    EXPECT_DOUBLE_EQ(host.Dro(1502), c.overrideAfter) << c.name;
    EXPECT_DOUBLE_EQ(host.Dro(1503), c.effective) << c.name;
    EXPECT_EQ(host.Led(1502), c.led) << c.name;
  }
}

TEST_F(PeriodicUpdate, AStatusWindowStillShowingOnlineIsToldTheLinkIsDown) {
  std::vector<platform::Message> received;
  platform::Window window = platform::MakeWindow([&](const platform::Message& m) {
    received.push_back(m);
    return std::intptr_t{0};
  });
  ui::Windows().statusWindow = window;
  ui::Windows().statusWindowShowsOnline = false;
  // While the window is not marked as showing online, the link being down needs no message. Only
  // the second Update, after the flag is set, must post kMsgNewData.
  Update();
  ui::Windows().statusWindowShowsOnline = true;
  Update();
  // The message is posted, not sent, so it arrives only when waiting messages are dispatched.
  platform::DispatchWaitingMessages();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].id, ui::kMsgNewData);
  EXPECT_EQ(received[0].wparam, 0u);
  EXPECT_EQ(received[0].lparam, 0);
  platform::DestroyWindow(window);
  ui::Windows() = ui::CycleWindows{};
}

// --- With the controller: the host request and the debug records ---

class OnlineUpdate : public testing::OnlinePluginTest {
 protected:
  // dbg.txt is opened relative to the working directory, so each test moves into its own directory
  // next to the profile. TearDown moves back so later tests do not run there.
  void SetUp() override {
    StartPlugin();
    GoOnline();
    original_ = std::filesystem::current_path();
    directory_ = std::filesystem::path(ProfilePath()).parent_path() / "cwd";
    std::filesystem::create_directories(directory_);
    std::filesystem::current_path(directory_);
  }
  void TearDown() override { std::filesystem::current_path(original_); }
  // A missing file reads as an empty string.
  static std::string DebugFile() {
    std::ostringstream text;
    text << std::ifstream("dbg.txt").rdbuf();
    return text.str();
  }
  std::filesystem::path original_;
  std::filesystem::path directory_;
};

// While offline the request stays set. Online it is sent and cleared, and the third Update must
// not send it again, so exactly one arrives.
TEST_F(OnlineUpdate, TheHostRequestGoesOutOnlyOnline) {
  EngineBlock::HostRequest.Set(1);
  link::Link().ControllerOnline = false;
  Update();
  EXPECT_EQ(EngineBlock::HostRequest.Get(), 1);
  link::Link().ControllerOnline = true;
  Update();
  EXPECT_EQ(EngineBlock::HostRequest.Get(), 0);
  const auto hostRequests = [&] {
    const auto commands = controller->Commands();
    return std::count(commands.begin(), commands.end(), emu::ReceivedCommand{link::CMD_HOST_REQUEST, {}});
  };
  ASSERT_TRUE(testing::PumpUntil([&] { return hostRequests() > 0; }));
  Update();
  testing::PumpFor(20);
  EXPECT_EQ(hostRequests(), 1);
}

TEST_F(OnlineUpdate, WholeDebugRecordsGoToTheFileAndTheRestWaits) {
  controller->SendDebugRecord({7, 2.5, -3});
  controller->SendDebugRecord({-100, -0.125, 42});
  controller->SendOnBulkChannel({1, 2, 3, 4, 5, 6, 7, 8});
  // Each debug record is 16 bytes, so 40 bytes are two records plus 8 waiting bytes. A record
  // prints its first int, its last int, then its double with six decimals; {7, 2.5, -3} prints 7,
  // -3 and 2.500000.
  ASSERT_TRUE(testing::PumpUntil([] { return testing::WaitingBytes(false) == 40; }));
  Update();
  EXPECT_EQ(DebugFile(), "7\t-3\t2.500000\n-100\t42\t-0.125000\n");
  EXPECT_EQ(testing::WaitingBytes(false), 8);
  EXPECT_FALSE(DebugDump()) << "fewer than 16 bytes are left";
  EXPECT_EQ(testing::WaitingBytes(false), 8);

  // Appended; records taken while the file cannot be opened are gone.
  controller->SendOnBulkChannel({9, 10, 11, 12, 13, 14, 15, 16});
  ASSERT_TRUE(testing::PumpUntil([] { return testing::WaitingBytes(false) == 16; }));
  EXPECT_TRUE(DebugDump());
  // The 16 bytes 1 to 16 form one record. Bytes 1 to 4 read little-endian give 1 + 2·256 + 3·65536
  // + 4·16777216 = 67305985, and bytes 13 to 16 give 269422093.
  EXPECT_EQ(DebugFile(), "7\t-3\t2.500000\n-100\t42\t-0.125000\n67305985\t269422093\t0.000000\n");
  std::filesystem::remove("dbg.txt");
  // A directory named dbg.txt cannot be opened as the file, so DebugDump returns false yet still
  // takes the waiting record.
  std::filesystem::create_directory("dbg.txt");
  controller->SendDebugRecord({1, 1.0, 1});
  ASSERT_TRUE(testing::PumpUntil([] { return testing::WaitingBytes(false) == 16; }));
  EXPECT_FALSE(DebugDump());
  EXPECT_EQ(testing::WaitingBytes(false), 0);
}

TEST_F(OnlineUpdate, TheWheelCountsFromTheFirstCountOfEachConnection) {
  // The wheel turns the feed override, at 4 counts per unit.
  settings::PendantSettings& pendant = settings::Process().pendant;
  pendant.EnablePendant = 1;
  for (auto& row : pendant.axisRows) row.enabled = 0;
  for (auto& row : pendant.stepRows) row.enabled = 0;
  // As with UseAxisRow, row 3 is wired to OEM 4 with function 2, and the wheel changes DRO 821 at
  // 4 counts per unit.
  pendant.axisRows[3] = {3, 1, 4, 2};
  EngineBlock::InputSignalActive.Set(kOemInputRecord + 4, 1);
  PlannerBlock::EncoderScale.Set(4, 4.0);
  host.SetDroValue(821, 100.0);
  // A frame with the count, taken by the cycle's timer, then the update.
  const auto wheelAt = [&](std::int32_t count) {
    // The emulator sends a status frame with the count. The test pumps until the cycle's timer has
    // taken the frame, and only then runs Update.
    controller->UpdateStatus([count](cycle::StatusRecord& record) { record.EncoderCounts[4] = count; });
    controller->SendFrameWithTag(cycle::kStatusTag);
    ASSERT_TRUE(testing::PumpUntil([count] { return cycle::Cycle().Status.EncoderCounts[4] == count; }));
    Update();
  };

  // A controller whose wheel already stands at 1000.
  ops::Reset();
  ASSERT_TRUE(link::Online());
  Update();
  // The first count after connecting is only the baseline, so 1000 leaves 100. Then 1008 adds 8 /
  // 4 = 2, giving 102.
  wheelAt(1000);
  EXPECT_EQ(host.Dro(821), 100.0);
  wheelAt(1008);
  EXPECT_EQ(host.Dro(821), 102.0);

  // Connected again, to a controller that restarted its count meanwhile.
  ops::Reset();
  ASSERT_TRUE(link::Online());
  Update();
  // After reconnecting, -5000 becomes the new baseline instead of a jump of -6008. Then -4996 adds
  // 4 / 4 = 1, giving 103.
  wheelAt(-5000);
  EXPECT_EQ(host.Dro(821), 102.0);
  wheelAt(-4996);
  EXPECT_EQ(host.Dro(821), 103.0);
}

}  // namespace
}  // namespace veltra::plugin
