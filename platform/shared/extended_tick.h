// A 64-bit millisecond tick made from a 32-bit one that wraps every 49.7
// days (Windows XP has GetTickCount but not GetTickCount64). Every wrap seen
// since the first reading is counted, so the result never goes back, from
// any number of threads, as long as it is read at least once per wrap.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

class ExtendedTick {
 public:
  // readTick gives the 32-bit tick; it is read after the last result is
  // loaded, so a value below that result's low half can only be a wrap.
  template <typename ReadTick>
  std::uint64_t Read(ReadTick readTick) {
    std::uint64_t last = last_.load();
    for (;;) {
      const std::uint32_t now = readTick();
      std::uint64_t next = (last & ~kLowHalf) | now;
      if (now < static_cast<std::uint32_t>(last)) next += kLowHalf + 1;
      if (last_.compare_exchange_weak(last, next)) return next;
    }
  }

 private:
  static constexpr std::uint64_t kLowHalf = 0xFFFFFFFFu;
  std::atomic<std::uint64_t> last_{0};
};

}  // namespace platform
