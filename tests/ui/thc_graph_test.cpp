// The THC voltage graph: its scale from the samples and the options, and
// the window on its own thread with its Clear and its scaling dialog.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/driver.h"
#include "platform/window.h"
#include "plugin_fixture.h"
#include "settings/process_settings.h"
#include "ui/thc_graph_samples.h"
#include "ui/thc_graph_scale.h"
#include "ui/thc_graph_window.h"
#include "ui/window_handles.h"

namespace veltra {
namespace {

namespace driver = platform::driver;
using testing::PluginTest;
using ui::GraphAxis;
using ui::GraphSamples;

// Fills a ring as the cycle does: each value goes in at writeIndex, which wraps modulo capacity,
// and count and total both rise by one per value, so Ring({a, b}) leaves writeIndex 2, count 2,
// total 2.
GraphSamples Ring(std::initializer_list<float> volts, int capacity = 1200) {
  GraphSamples ring;
  ring.capacity = capacity;
  for (const float v : volts) {
    ring.samples[ring.writeIndex] = v;
    ring.writeIndex = (ring.writeIndex + 1) % capacity;
    ++ring.count;
    ++ring.total;
  }
  return ring;
}

// The table pins the rounding to the next 1, 2, 5 step times a power of ten: 9.25 rises to 10,
// 10.1 to 20, 260 to 500, with 0.05 as the floor for 0 and 0.03 and 500000 as the ceiling for 1e9.
TEST(ThcGraphScale, NiceDivisionsFollowTheOneTwoFiveSteps) {
  const struct {
    double x, step;
  } cases[] = {{0.0, 0.05}, {0.03, 0.05}, {0.05, 0.05}, {0.06, 0.1}, {9.25, 10.0}, {10.0, 10.0}, {10.1, 20.0},
               {260.0, 500.0}, {1.0e9, 500000.0}};
  for (const auto& c : cases) EXPECT_EQ(ui::NiceDivision(c.x), c.step) << c.x;
}

TEST(ThcGraphScale, AxesFromSamplesAndFixedLimits) {
  settings::GraphSettings autoscale;
  settings::GraphSettings fixed37 = autoscale;
  fixed37.GraphFixymax = 1;
  fixed37.GraphYmax = 137.0f;
  fixed37.GraphFixymin = 1;
  fixed37.GraphYmin = 100.0f;
  settings::GraphSettings onlyLast = autoscale;
  onlyLast.GraphOnlylast = 1;
  onlyLast.GraphAscsec = 1;  // the 20 newest samples
  settings::GraphSettings fixedAtZero = autoscale;
  fixedAtZero.GraphFixymax = 1;
  fixedAtZero.GraphYmax = 0.0f;
  fixedAtZero.GraphFixymin = 1;
  fixedAtZero.GraphYmin = 0.0f;
  settings::GraphSettings fixedMaxOnly = autoscale;
  fixedMaxOnly.GraphFixymax = 1;
  fixedMaxOnly.GraphYmax = 0.5f;

  // A peak older than the newest second.
  GraphSamples oldPeak = Ring({500.0f});
  // Ring({500}) leaves writeIndex 1, so these 20 samples land at 1..20 and count reaches 21 while
  // total stays 1; the 20 newest are all 100 V and the 500 V peak at index 0 falls outside them.
  for (int i = 0; i < 20; ++i) {
    oldPeak.samples[oldPeak.writeIndex++] = 100.0f;
    ++oldPeak.count;
  }

  // Height is the plot's pixels. Equal samples at 120 widen to 119.5..120.5 with a 0.5 division;
  // the fixed 100..137 span on 100 pixels takes a 10 V division, so the top rounds up to 140.
  const struct {
    const char* what;
    GraphSamples ring;
    settings::GraphSettings options;
    int height;
    double division, bottom, top;
  } cases[] = {
      {"no samples, no limits", Ring({}), autoscale, 100, 100.0, 0.0, 300.0},
      {"all samples equal", Ring({120.0f, 120.0f, 120.0f}), autoscale, 100, 0.5, 119.5, 120.5},
      {"a 37 V span on 100 pixels", Ring({110.0f}), fixed37, 100, 10.0, 100.0, 140.0},
      {"a span near zero shifted up", Ring({0.0f, 10.0f}), autoscale, 100, 5.0, 0.0, 15.0},
      {"only the newest second", oldPeak, onlyLast, 100, 0.5, 99.5, 100.5},
      {"a plot lower than one grid cell", Ring({}), autoscale, 10, 500.0, 0.0, 500.0},
      {"fixed limits that meet, no samples", Ring({}), fixedAtZero, 100, 0.05, 0.0, 0.05},
      {"a fixed maximum at the bottom", Ring({0.0f}), fixedMaxOnly, 100, 0.5, 0.0, 1.0},
  };
  for (const auto& c : cases) {
    // Only the ring, the options and the height feed the axis; no window or lock is involved.
    const GraphAxis axis = ui::ScaleGraph(c.ring, c.options, c.height);
    EXPECT_DOUBLE_EQ(axis.division, c.division) << c.what;
    EXPECT_DOUBLE_EQ(axis.bottom, c.bottom) << c.what;
    EXPECT_DOUBLE_EQ(axis.top, c.top) << c.what;
  }
}

// A NaN among the samples must not poison the limits: the axis still spans the one readable 100 V
// value, and top stays above bottom.
TEST(ThcGraphScale, UnreadableSamplesNeitherBreakTheAxisNorTheRows) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kHuge = std::numeric_limits<float>::max();
  const GraphAxis axis = ui::ScaleGraph(Ring({kNan, 100.0f, kNan}), {}, 100);
  EXPECT_GT(axis.top, axis.bottom);
  EXPECT_LE(axis.bottom, 100.0);
  EXPECT_GE(axis.top, 100.0);
  // Rows far outside the plot stay drawable numbers.
  EXPECT_EQ(ui::PlotRow(axis, 100, kNan), 0);
  EXPECT_LT(ui::PlotRow(axis, 100, kHuge), -100);
  EXPECT_GT(ui::PlotRow(axis, 100, -kHuge), 200);
  // The axis bottom maps to the last row, height minus one.
  EXPECT_EQ(ui::PlotRow(axis, 100, axis.bottom), 99);
}

// --- The window ---

GraphSamples GraphNow() {
  // Returns the ring by value from inside WithSamples, so each check reads a snapshot taken under
  // the feed's lock rather than the ring the window's thread may be drawing.
  return ui::TheThcGraph().WithSamples([](const GraphSamples& samples) { return samples; });
}

// Each test starts the plugin, opens the graph and finds its plot, child 1024; TearDown stops the
// plugin, which ends the window and its thread.
class ThcGraphWindowTest : public PluginTest {
 protected:
  void SetUp() override {
    StartPlugin();
    ui::OpenThcGraphWindow();
    window = driver::WaitForWindow("THC voltage graph");
    ASSERT_NE(window, nullptr);
    plot = platform::ChildById(window, 1024);
    ASSERT_NE(plot, nullptr);
  }
  void TearDown() override { host.StopPlugin(); }

  // What the cycle does for each measurement.
  void Append(float volts, int times) {
    // One kMsgNewData per sample, as the cycle posts them; Settle then lets the window draw them
    // all before any capture or check.
    for (int i = 0; i < times; ++i) {
      ui::TheThcGraph().Append(volts);
      platform::PostToWindow(window, ui::kMsgNewData);
    }
    ASSERT_TRUE(driver::Settle(window));
  }
  // Pixels of the trace's colour inside the plot.
  int BlackPixels() const {
    // -1 marks a failed capture, so callers comparing with 0 or 50 see it fail.
    const auto picture = driver::Capture(plot);
    if (!picture) return -1;
    int black = 0;
    // Skips 26 pixels at the top, 52 on the left and 8 on the right and bottom; only the low 24
    // colour bits are tested, so alpha is ignored.
    for (int y = 26; y < picture->height - 8; ++y) {
      for (int x = 52; x < picture->width - 8; ++x) {
        if ((picture->pixels[static_cast<std::size_t>(y) * picture->width + x] & 0xFFFFFFu) == 0) ++black;
      }
    }
    return black;
  }

  const driver::ScreenHold screen;
  platform::Window window = nullptr;
  platform::Window plot = nullptr;
};

TEST_F(ThcGraphWindowTest, ClearEmptiesThePlotWhileTheTimeKeepsCounting) {
  Append(100.0f, 50);
  Append(140.0f, 50);
  EXPECT_GT(BlackPixels(), 50);
  const std::int64_t total = GraphNow().total;

  // Clear is control 1072: count and writeIndex go to zero, total keeps counting.
  ASSERT_TRUE(driver::Click(driver::Control(window, 1072)));
  EXPECT_EQ(GraphNow().count, 0);
  EXPECT_EQ(GraphNow().writeIndex, 0);
  EXPECT_EQ(GraphNow().total, total);
  EXPECT_EQ(BlackPixels(), 0);
}

TEST_F(ThcGraphWindowTest, ANewTimePeriodRestartsTheRingAndTheSameOneLeavesIt) {
  // 900 samples stay below the 60 s ring's length, so writeIndex is 900 with no wrap.
  Append(120.0f, 900);
  ASSERT_EQ(GraphNow().writeIndex, 900);

  auto changePeriod = [&](const char* seconds) {
    ASSERT_TRUE(driver::MouseDown(plot, {150, 100}, driver::Button::Right));
    const platform::Window options = driver::WaitForWindow("Graph scaling options");
    ASSERT_NE(options, nullptr);
    // The field still shows 60 on the second opening, because typing 60 the first time left the
    // period as it was.
    EXPECT_EQ(driver::ControlText(driver::Control(options, 1013)), "60");
    ASSERT_TRUE(driver::Type(driver::Control(options, 1013), seconds));
    ASSERT_TRUE(driver::Click(driver::Control(options, platform::kIdOk)));
    ASSERT_TRUE(driver::WaitUntilClosed(options));
    ASSERT_TRUE(driver::Settle(window));
  };
  changePeriod("60");
  EXPECT_EQ(GraphNow().writeIndex, 900);
  EXPECT_EQ(GraphNow().count, 900);

  // A new period sizes the ring anew: 30 s gives 600 samples, twenty a second, the same rate as
  // 1200 for 60 s, and the ring starts empty.
  changePeriod("30");
  EXPECT_EQ(settings::Process().graph.GraphTper, 30);
  EXPECT_EQ(GraphNow().capacity, 600);
  EXPECT_EQ(GraphNow().writeIndex, 0);
  EXPECT_EQ(GraphNow().count, 0);
}

TEST_F(ThcGraphWindowTest, AnOptionOutOfRangeKeepsTheDialogAndTheSettings) {
  ASSERT_TRUE(driver::MouseDown(plot, {150, 100}, driver::Button::Right));
  const platform::Window options = driver::WaitForWindow("Graph scaling options");
  ASSERT_NE(options, nullptr);
  // 4 is below the 5..120 range, so OK raises the message box, the dialog stays open and GraphTper
  // stays 60 until Cancel.
  ASSERT_TRUE(driver::Type(driver::Control(options, 1013), "4"));
  ASSERT_TRUE(driver::Click(driver::Control(options, platform::kIdOk)));
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Please enter an integer between 5 and 120."});
  EXPECT_TRUE(platform::IsWindow(options));
  EXPECT_EQ(settings::Process().graph.GraphTper, 60);
  ASSERT_TRUE(driver::Click(driver::Control(options, platform::kIdCancel)));
  EXPECT_TRUE(driver::WaitUntilClosed(options));
}

TEST_F(PluginTest, TheStatusWindowOpensTheGraphAndShutdownEndsBothWindows) {
  const driver::ScreenHold screen;
  StartPlugin();
  // The status window comes from the host's menu entry one past MenuBase.
  host.ChooseMenuItem(static_cast<std::uint32_t>(host.MenuBase() + 1));
  const platform::Window status = driver::WaitForWindow("VELTRA status");
  ASSERT_NE(status, nullptr);
  ui::OpenThcGraphWindow();
  const platform::Window graph = driver::WaitForWindow("THC voltage graph");
  ASSERT_NE(graph, nullptr);
  // The graph runs its own message thread, apart from the status window's.
  EXPECT_NE(platform::WindowThread(graph), platform::WindowThread(status));
  // Opened again, it is the one window.
  ui::OpenThcGraphWindow();
  int graphs = 0;
  for (const driver::OpenWindow& open : driver::OpenWindows()) graphs += open.caption == "THC voltage graph";
  EXPECT_EQ(graphs, 1);

  // Stopping the plugin closes both windows and clears the shared graph handle to null.
  host.StopPlugin();
  EXPECT_FALSE(platform::IsWindow(status));
  EXPECT_FALSE(platform::IsWindow(graph));
  EXPECT_EQ(ui::Windows().thcGraph.load(), nullptr);
}

}  // namespace
}  // namespace veltra
