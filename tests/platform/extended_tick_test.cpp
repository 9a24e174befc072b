/*
 * Checks that ExtendedTick::Read widens a wrapping 32-bit tick, read through the callable it is
 * given, into a 64-bit count that adds 2^32 for each wrap. It does so first for a fixed sequence,
 * then with several threads reading a shared raw counter that wraps while they run, checking that
 * no thread sees time go back and that the wrap is counted once.
 */
#include "extended_tick.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(ExtendedTick, CountsEveryWrapOfTheThirtyTwoBitTick) {
  platform::ExtendedTick tick;
  // A raw value lower than the one before counts as a wrap: 0xFFFFFFF0 then 3 gives 0x1_00000003.
  // A repeated value or a forward jump such as 3 to 0x80000000 adds nothing. 0xFFFFFFFF then 0
  // wraps a second time, giving 0x2_00000000.
  const std::vector<std::pair<std::uint32_t, std::uint64_t>> readings{
      {5, 5},
      {0xFFFFFFF0u, 0xFFFFFFF0u},
      {0xFFFFFFF0u, 0xFFFFFFF0u},  // the same tick twice
      {3, 0x100000003u},           // wrapped
      {0x80000000u, 0x180000000u},
      {0xFFFFFFFFu, 0x1FFFFFFFFu},
      {0, 0x200000000u},  // wrapped again
  };
  for (const auto& [raw, extended] : readings) {
    // The init-capture copies raw into the lambda, which works for a structured binding where
    // plain capture by name needs C++20.
    EXPECT_EQ(tick.Read([raw = raw] { return raw; }), extended) << "raw " << raw;
  }
}

TEST(ExtendedTick, NeverGoesBackWhenThreadsReadAcrossAWrap) {
  platform::ExtendedTick tick;
  // 0xFFFFF000 plus 4096 increments reaches 2^32 and wraps to 0. Each reading, and each retry,
  // takes at least one increment, so the 20000 readings pass the wrap well before they end.
  std::atomic<std::uint32_t> raw{0xFFFFF000u};  // wraps after 4096 readings
  constexpr int kThreads = 4;
  constexpr int kReadings = 5000;
  std::vector<std::vector<std::uint64_t>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kReadings; ++i) seen[t].push_back(tick.Read([&] { return raw.fetch_add(1); }));
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const auto& readings : seen) {
    // Only each thread's own sequence must be non-decreasing; readings of different threads
    // interleave in any order.
    for (std::size_t i = 1; i < readings.size(); ++i) ASSERT_GE(readings[i], readings[i - 1]);
  }
  // The raw counter (read again by every retry) wrapped once, and that wrap
  // is counted once.
  const std::uint32_t now = raw.load();
  // Below the start value means the counter did wrap. No run of this size can make it wrap twice.
  ASSERT_LT(now, 0xFFFFF000u);
  // One wrap gives 2^32 plus the current raw value; a second wrap counted by two racing threads
  // would add another 2^32.
  EXPECT_EQ(tick.Read([now] { return now; }), (std::uint64_t{1} << 32) + now);
}

}  // namespace
