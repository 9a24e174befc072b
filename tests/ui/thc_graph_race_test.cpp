// The graph's ring shared across threads, built with ThreadSanitizer: the
// cycle appends at full rate while the window's thread rescales and walks
// the samples as its drawing does, and the user clears the plot and changes
// the time period. Every access goes through the one lock, so the sanitizer
// reports nothing and the ring's indices always hold.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "settings/process_settings.h"
#include "ui/thc_graph_samples.h"
#include "ui/thc_graph_scale.h"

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

}  // namespace
}  // namespace veltra
