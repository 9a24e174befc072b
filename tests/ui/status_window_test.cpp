// The status window: one window on a thread of its own, raised when chosen
// again, ended at shutdown, showing each record the cycle posts it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ui/status_mailbox.h"
#include "platform/driver.h"
#include "platform/window.h"
#include "plugin_fixture.h"
#include "host/host_blocks.h"
#include "ui/window_handles.h"

namespace veltra {
namespace {

namespace driver = platform::driver;
using testing::PluginTest;

// Collects every open window with the status caption. A second window with that caption would show
// up as an extra entry.
std::vector<platform::Window> StatusWindows() {
  std::vector<platform::Window> windows;
  for (const driver::OpenWindow& open : driver::OpenWindows()) {
    if (open.caption == "VELTRA status") windows.push_back(open.window);
  }
  return windows;
}

TEST_F(PluginTest, TheStatusCommandOpensOneWindowRaisesItAgainAndShutdownEndsIt) {
  const driver::ScreenHold screen;
  StartPlugin();
  // The status command is the menu entry just after the host's menu base.
  const auto status = static_cast<std::uint32_t>(host.MenuBase() + 1);
  host.ChooseMenuItem(status);
  const platform::Window window = driver::WaitForWindow("VELTRA status");
  ASSERT_NE(window, nullptr);
  // The handle the plugin keeps for the window is the one found on screen.
  EXPECT_EQ(ui::Windows().statusWindow.load(), window);
  // Its own thread: the host's thread is not blocked by it.
  EXPECT_NE(platform::WindowThread(window), platform::CurrentThreadId());

  // Choosing the command again while the window is open must not create another one.
  host.ChooseMenuItem(status);
  host.ChooseMenuItem(status);
  EXPECT_EQ(StatusWindows(), std::vector<platform::Window>{window});

  // Stopping the plugin must destroy the window and clear the kept handle.
  host.StopPlugin();
  EXPECT_FALSE(platform::IsWindow(window));
  EXPECT_EQ(ui::Windows().statusWindow.load(), nullptr);
  EXPECT_TRUE(StatusWindows().empty());
}

TEST_F(PluginTest, AStatusWindowClosedByTheUserIsMadeAnewByTheNextCommand) {
  const driver::ScreenHold screen;
  StartPlugin();
  const auto status = static_cast<std::uint32_t>(host.MenuBase() + 1);
  host.ChooseMenuItem(status);
  const platform::Window first = driver::WaitForWindow("VELTRA status");
  ASSERT_NE(first, nullptr);
  // Escape closes the window. Because its kept handle is cleared, the next command builds a new
  // window.
  driver::PressKey(first, platform::kVkEscape);
  ASSERT_TRUE(driver::WaitUntilClosed(first));
  EXPECT_EQ(ui::Windows().statusWindow.load(), nullptr);

  host.ChooseMenuItem(status);
  const platform::Window second = driver::WaitForWindow("VELTRA status");
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(StatusWindows().size(), 1u);
  host.StopPlugin();
  EXPECT_FALSE(platform::IsWindow(second));
}


// --- What the window shows ---

using cycle::StatusRecord;

// The status window as the menu opens it, fed as the cycle feeds it.
class StatusWindowTest : public PluginTest {
 protected:
  // Every test starts with the status window open. The ASSERT here ends the test early if it never
  // appears.
  void SetUp() override {
    StartPlugin();
    host.ChooseMenuItem(static_cast<std::uint32_t>(host.MenuBase() + 1));
    window = driver::WaitForWindow("VELTRA status");
    ASSERT_NE(window, nullptr);
  }
  // Stopping the plugin also ends the window, so no window outlives a test.
  void TearDown() override { host.StopPlugin(); }

  // The record goes into the `copy` mailbox. Its address travels with the message, and the last
  // argument says whether the THC is internal. `copy` is a fixture member, so it outlives the
  // posted message. Settle waits until the window has handled the message.
  void Show(const StatusRecord& record, bool internalThc = true) {
    copy.Put(record);
    platform::PostToWindow(window, ui::kMsgNewData, reinterpret_cast<std::uintptr_t>(&copy), internalThc ? 1 : 0);
    ASSERT_TRUE(driver::Settle(window));
  }
  // An address of 0 is how the window is told the controller is offline.
  void ShowOffline() {
    platform::PostToWindow(window, ui::kMsgNewData, 0, 0);
    ASSERT_TRUE(driver::Settle(window));
  }
  std::string Text(int id) const { return driver::ControlText(driver::Control(window, id)); }
  // The middle of lamp `bit`'s cell in a bank of the window.
  platform::Colour Lamp(int bankId, int bit) const {
    const auto picture = driver::Capture(driver::Control(window, bankId));
    // If the capture fails, an invalid colour is returned, which makes every comparison fail.
    if (!picture) return platform::kInvalidColour;
    const int cell = picture->width * 4 / 79;
    const double pitch = (picture->width - cell) / 15.0;
    const int height = 2 * cell / 3 + 1;
    const int x = static_cast<int>((bit % 16) * pitch) + cell / 2;
    const int y = (bit < 16 ? 0 : height + 6) + height / 2;
    // The pixel is stored as ARGB; its low three bytes give the red, green and blue values.
    const std::uint32_t argb = picture->pixels[static_cast<std::size_t>(y) * picture->width + x];
    return platform::Rgb(static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                         static_cast<std::uint8_t>(argb));
  }

  const driver::ScreenHold screen;
  ui::StatusMailbox copy;
  platform::Window window = nullptr;
};

TEST_F(StatusWindowTest, ShowsEveryFieldOfARecordInItsForm) {
  // Each case changes one field of a default record, then reads the display `id`.
  const struct {
    const char* what;
    void (*change)(StatusRecord&);
    int id;
    const char* shown;
  } cases[] = {
      {"mode", [](StatusRecord& s) { s.Mode = 2; }, 1002, "Online, mode= SEGM"},
      {"a mode no table names", [](StatusRecord& s) { s.Mode = 9; }, 1002, "Online, mode= 9"},
      {"sequence", [](StatusRecord& s) { s.Sequence = 13; }, 1005, "Sequence: THREAD"},
      {"a sequence no table names", [](StatusRecord& s) { s.Sequence = 200; }, 1005, "Sequence: 200"},
      {"fault", [](StatusRecord& s) { s.Fault = 3; }, 1043, "Fault: SOFTLIMIT"},
      {"no fault", [](StatusRecord& s) { s.Fault = 0; }, 1043, ""},
      {"a fault no table names", [](StatusRecord& s) { s.Fault = 7; }, 1043, "Fault: 7"},
      {"feedhold over no fault",
       [](StatusRecord& s) {
         s.Fault = 0;
         s.Flags = cycle::status_flag::kFeedhold;
       },
       1043, "Fault: FEEDHOLD"},
      {"buffer", [](StatusRecord& s) { s.BufferFill = 37; }, 1003, "Buffer: 37 % (370 ms)"},
      {"THC off", [](StatusRecord& s) { s.Flags = 0; }, 1008, "THC mode: OFF"},
      {"THC with every state",
       [](StatusRecord& s) {
         s.Flags = cycle::status_flag::kThcRunning | cycle::status_flag::kArcOk | cycle::status_flag::kThcUp |
                   cycle::status_flag::kThcDown;
       },
       1008, "THC mode: ON/Arc/Up/Down"},
      {"THC down without the arc",
       [](StatusRecord& s) { s.Flags = cycle::status_flag::kThcRunning | cycle::status_flag::kThcDown; }, 1008,
       "THC mode: ON/Down"},
      {"negative steps", [](StatusRecord& s) { s.StepPositions[5] = -123456; }, 2005, "-123456"},
      {"analog full scale", [](StatusRecord& s) { s.AnalogInputs[0] = 65535; }, 2021, "5.000 V"},
      {"analog part", [](StatusRecord& s) { s.AnalogInputs[3] = 13107; }, 2024, "1.000 V"},
      {"encoder", [](StatusRecord& s) { s.EncoderCounts[6] = -42; }, 2016, "-42"},
      {"shuttle half", [](StatusRecord& s) { s.ShuttleSpeed = 64; }, 1020, "Shuttle speed: 50 %"},
      {"shuttle beyond full", [](StatusRecord& s) { s.ShuttleSpeed = 255; }, 1020, "Shuttle speed: 199 %"},
  };
  // The window only rewrites fields that changed, so each record differs from the previous one in
  // the field its case reads.
  for (const auto& c : cases) {
    StatusRecord record;
    c.change(record);
    Show(record);
    EXPECT_EQ(Text(c.id), c.shown) << c.what;
  }

  // The threading line is read from the engine block, not from the record.
  EngineBlock::ThreadingActive.Set(1);
  Show(StatusRecord{});
  EXPECT_EQ(Text(1007), "Threading: ON");
  EngineBlock::ThreadingActive.Set(0);
  Show(StatusRecord{});
  EXPECT_EQ(Text(1007), "Threading: OFF");
}

TEST_F(StatusWindowTest, WritesOnlyWhatChangedUntilItWasOfflineThenEverything) {
  StatusRecord record;
  record.Sequence = 8;
  record.StepPositions[0] = 500;
  record.Fault = 2;
  // The first Show writes every display.
  Show(record);
  // A display written over behind the window's back shows whether the same
  // value is written again.
  platform::SendToWindow(driver::Control(window, 1005), platform::kMsgSetText, 0,
                         reinterpret_cast<std::intptr_t>("stale"));
  platform::SendToWindow(driver::Control(window, 2000), platform::kMsgSetText, 0,
                         reinterpret_cast<std::intptr_t>("stale"));
  // The same record again leaves both overwritten displays alone, which shows that unchanged
  // values are skipped.
  Show(record);
  EXPECT_EQ(Text(1005), "stale");
  EXPECT_EQ(Text(2000), "stale");

  // Offline blanks most displays and zeroes the analog and encoder readouts. The fault line and
  // step counters are left as they were.
  ShowOffline();
  EXPECT_EQ(Text(1002), "OFFLINE, press RESET");
  for (int id : {1005, 1003, 1008, 1007, 1020}) EXPECT_EQ(Text(id), "") << id;
  for (int id = 2021; id <= 2024; ++id) EXPECT_EQ(Text(id), "0 V") << id;
  for (int id = 2010; id <= 2016; ++id) EXPECT_EQ(Text(id), "0") << id;
  EXPECT_EQ(Text(1043), "Fault: LIMITSW") << "the fault line keeps its text";
  EXPECT_EQ(Text(2000), "stale") << "the step counters keep theirs";

  // The first record after offline is written in full, even fields that did not change.
  Show(record);
  EXPECT_EQ(Text(1002), "Online, mode= IDLE");
  EXPECT_EQ(Text(1005), "Sequence: PROBE1");
  EXPECT_EQ(Text(2000), "500");
  EXPECT_EQ(Text(1003), "Buffer: 0 % (0 ms)");
}

TEST_F(StatusWindowTest, LightsThePinsAndGreysTheOutputsWhileTheControllerHoldsThem) {
  constexpr platform::Colour kGreenOn = platform::Rgb(0, 255, 0), kGreenOff = platform::Rgb(0, 55, 0);
  constexpr platform::Colour kRedOn = platform::Rgb(255, 0, 0), kRedOff = platform::Rgb(55, 0, 0);
  constexpr platform::Colour kGreyOn = platform::Rgb(180, 180, 180), kGreyOff = platform::Rgb(150, 150, 150);
  StatusRecord record;
  record.InputPins = 0x80000001u;  // pins 1 and 32
  record.OutputPins = 0x00010000u;  // pin 17
  const struct {
    std::uint8_t mode;
    platform::Colour outputOn, outputOff;
  } steps[] = {{0, kRedOn, kRedOff},   {4, kGreyOn, kGreyOff}, {0, kRedOn, kRedOff},
               {4, kGreyOn, kGreyOff}, {5, kGreyOn, kGreyOff}, {1, kRedOn, kRedOff}};
  for (const auto& step : steps) {
    record.Mode = step.mode;
    Show(record);
    EXPECT_EQ(Lamp(100, 0), kGreenOn) << int{step.mode};
    EXPECT_EQ(Lamp(100, 31), kGreenOn) << int{step.mode};
    EXPECT_EQ(Lamp(100, 1), kGreenOff) << int{step.mode};
    EXPECT_EQ(Lamp(101, 16), step.outputOn) << int{step.mode};
    EXPECT_EQ(Lamp(101, 0), step.outputOff) << int{step.mode};
  }
  // Offline, every lamp is drawn dark, and the outputs go back to red.
  ShowOffline();
  EXPECT_EQ(Lamp(100, 0), kGreenOff);
  EXPECT_EQ(Lamp(101, 16), kRedOff);
}

TEST_F(StatusWindowTest, EnablesTheGraphButtonOnlyForAnInternalThcWhileOnline) {
  const platform::Window graph = driver::Control(window, 1046);
  EXPECT_FALSE(driver::IsEnabled(graph));
  // A record without an internal THC leaves the button disabled.
  Show(StatusRecord{}, false);
  EXPECT_FALSE(driver::IsEnabled(graph));
  Show(StatusRecord{}, true);
  EXPECT_TRUE(driver::IsEnabled(graph));
  ShowOffline();
  EXPECT_FALSE(driver::IsEnabled(graph));
}

TEST_F(StatusWindowTest, TheToggleCutsTheWindowAtTheAnalogColumnAndBack) {
  const platform::Window toggle = driver::Control(window, 1044);
  const platform::Rect full = platform::WindowRect(window);
  const int frameLeft = platform::WindowRect(driver::Control(window, 1045)).left;
  // `nonClient` is the total width of the window's frame outside its client area.
  const int nonClient = full.Width() - platform::ClientRect(window).Width();
  ASSERT_TRUE(driver::Click(toggle));
  EXPECT_EQ(driver::ControlText(toggle), ">>");
  const platform::Rect compact = platform::WindowRect(window);
  // The compact window ends at the frame control's left edge plus half of that frame width, and
  // keeps its left edge and its height.
  EXPECT_EQ(compact.Width(), nonClient / 2 + frameLeft - full.left);
  EXPECT_EQ(compact.left, full.left);
  EXPECT_EQ(compact.Height(), full.Height());
  ASSERT_TRUE(driver::Click(toggle));
  EXPECT_EQ(driver::ControlText(toggle), "<<");
  // A second click restores the exact original rectangle.
  EXPECT_EQ(platform::WindowRect(window), full);
}

// The cycle's pace: every record posted as it comes, each one a whole; the
// last one shown is the last one posted.
TEST_F(StatusWindowTest, KeepsUpWithARecordEveryMillisecondAndShowsTheLast) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kRun = std::chrono::seconds(10);
  // Every step count is n and every encoder count is −n, so a record shown partly old and partly
  // new would show mixed values.
  auto recordFor = [](std::int32_t n) {
    StatusRecord record;
    record.StepPositions.fill(n);
    record.EncoderCounts.fill(-n);
    return record;
  };
  std::int32_t n = 0;
  const auto end = Clock::now() + kRun;
  auto next = Clock::now();
  while (Clock::now() < end) {
    copy.Put(recordFor(++n));
    platform::PostToWindow(window, ui::kMsgNewData, reinterpret_cast<std::uintptr_t>(&copy), 1);
    // Advancing `next` by a fixed millisecond, rather than sleeping for one, stops the delays from
    // adding up.
    next += std::chrono::milliseconds(1);
    std::this_thread::sleep_until(next);
  }
  // Settle is given a long limit so the whole backlog of posted records can be handled.
  ASSERT_TRUE(driver::Settle(window, 30000));
  // Every display must show the last n posted, from one whole record.
  for (int a = 0; a < 6; ++a) EXPECT_EQ(Text(2000 + a), std::to_string(n)) << a;
  for (int e = 0; e < 7; ++e) EXPECT_EQ(Text(2010 + e), std::to_string(-n)) << e;
}

}  // namespace
}  // namespace veltra
