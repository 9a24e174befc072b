// The graph's ring shared across threads, built with ThreadSanitizer: the
// cycle appends at full rate while the window's thread rescales and walks
// the samples as its drawing does, and the user clears the plot and changes
// the time period. Every access goes through the one lock, so the sanitizer
// reports nothing and the ring's indices always hold. Then the same with the
// graph window itself: its thread draws every new sample into its bitmap
// and paints, while a user clears the plot, changes the scaling and looks
// at the window, and the plugin's stop ends it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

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

TEST(ThcGraphRace, AppendsRescalesClearsAndPeriodChangesShareTheRing) {
  ui::ThcGraphFeed feed;
  std::atomic<bool> running{true};
  std::atomic<int> brokenIndices{0};

  std::thread cycle([&] {
    for (int i = 0; i < 300000; ++i) {
      feed.Append(static_cast<float>(100 + i % 50));
      if (i % 1000 == 0) feed.SetReferenceLevel(static_cast<float>(i % 200));
    }
    running = false;
  });
  std::thread window([&] {
    settings::GraphSettings options;
    options.GraphOnlylast = 1;
    while (running) {
      feed.WithSamples([&](const ui::GraphSamples& ring) {
        const ui::GraphAxis axis = ui::ScaleGraph(ring, options, 149);
        double sum = axis.top;
        for (int i = 0; i < ring.writeIndex; ++i) sum += ring.samples[i];
        if (ring.writeIndex < 0 || ring.writeIndex >= ring.capacity || sum < 0) ++brokenIndices;
      });
    }
  });
  std::thread user([&] {
    for (int n = 0; running; ++n) {
      if (n % 2 == 0) {
        feed.WithSamples([](ui::GraphSamples& ring) {
          ring.count = 0;
          ring.writeIndex = 0;
        });
      } else {
        feed.SetTimePeriod(n % 4 == 1 ? 30 : 60);
      }
      std::this_thread::yield();
    }
  });
  cycle.join();
  window.join();
  user.join();

  EXPECT_EQ(brokenIndices, 0);
  EXPECT_EQ(feed.WithSamples([](const ui::GraphSamples& ring) { return ring.total; }), 300000);
}

namespace driver = platform::driver;
using testing::PluginTest;

TEST_F(PluginTest, TheGraphWindowDrawsWhileTheCycleAppendsAtFullRate) {
  StartPlugin();
  ui::OpenThcGraphWindow();
  const platform::Window window = driver::WaitForWindow("THC voltage graph");
  ASSERT_NE(window, nullptr);
  const platform::Window plot = platform::ChildById(window, 1024);
  ASSERT_NE(plot, nullptr);

  // What the cycle does with each measurement, as fast as it can, with a
  // voltage that moves the automatic scale now and then. It tells the
  // window every 20 ms, two and a half times the cycle's own pace: a message
  // for each sample would pile up faster than any window draws.
  std::atomic<int> appended{0};
  std::jthread cycle([&](const std::stop_token& stop) {
    auto nextPost = std::chrono::steady_clock::now();
    for (int i = 0; !stop.stop_requested(); ++i) {
      ui::ThcGraphFeed& graph = ui::TheThcGraph();
      graph.Append(static_cast<float>(100 + (i / 500 % 4) * 40 + i % 7));
      if (i % 100 == 0) graph.SetReferenceLevel(static_cast<float>(120 + i % 3));
      ++appended;
      const auto now = std::chrono::steady_clock::now();
      if (now < nextPost) continue;
      nextPost = now + std::chrono::milliseconds(20);
      const platform::Window open = ui::Windows().thcGraph;
      if (ui::WindowExists(open)) platform::PostToWindow(open, ui::kMsgNewData, 0, 0);
    }
  });

  // The user: Clear, a new time period and back, and a look at the plot.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  for (int round = 0; std::chrono::steady_clock::now() < until; ++round) {
    EXPECT_TRUE(driver::Click(driver::Control(window, 1072)));
    EXPECT_TRUE(driver::Capture(plot).has_value());
    EXPECT_TRUE(driver::MouseDown(plot, {150, 100}, driver::Button::Right));
    const platform::Window options = driver::WaitForWindow("Graph scaling options");
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(driver::Type(driver::Control(options, 1013), round % 2 == 0 ? "30" : "60"));
    EXPECT_TRUE(driver::Click(driver::Control(options, platform::kIdOk)));
    EXPECT_TRUE(driver::WaitUntilClosed(options));
  }
  // The cycle runs on the host's thread: it is still while the plugin stops.
  cycle.request_stop();
  cycle.join();
  host.StopPlugin();

  EXPECT_FALSE(platform::IsWindow(window));
  EXPECT_GT(appended, 10000);
}

}  // namespace
}  // namespace veltra
