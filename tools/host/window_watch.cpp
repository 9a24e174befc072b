/*
 * Snapshots the open windows by caption and diffs them against the previous call's snapshot,
 * producing one text line per change.
 */
#include "window_watch.h"

#include "platform/driver.h"

namespace veltra::hoststub {

std::vector<std::string> WindowWatch::Changes() {
  std::map<platform::Window, std::string> now;
  for (const platform::driver::OpenWindow& window : platform::driver::OpenWindows()) {
    now[window.window] = window.caption;
  }
  std::vector<std::string> lines;
  for (const auto& [window, caption] : open_) {
    auto still = now.find(window);
    // A caption change counts as a close under the old caption here and an open under the new one
    // below.
    if (still == now.end() || still->second != caption) lines.push_back("window closed: " + caption);
  }
  for (const auto& [window, caption] : now) {
    auto before = open_.find(window);
    if (before == open_.end() || before->second != caption) lines.push_back("window opened: " + caption);
  }
  // Since open_ starts empty, the first call reports every window as opened.
  open_ = std::move(now);
  return lines;
}

}  // namespace veltra::hoststub
