/*
 * Opens a page as a modeless dialog whose messages all pass through Procedure. On initialisation,
 * Procedure records the window, themes it, fills its lists and loads the settings through Exchange
 * before the page's own OnMessage runs. It forgets the window when that window is destroyed.
 * SaveControls runs the same Exchange in the saving direction. ScrollingPage keeps a scroll
 * position against the page's full height, and scrolls the contents for the scroll bar, the wheel
 * and the line steps.
 */
#include "ui/settings_page.h"

#include <algorithm>

#include "platform/dialog.h"
#include "platform/window.h"
#include "ui/config_dialog.h"

namespace veltra::ui {

platform::Window SettingsPage::Open(platform::Window tabControl) {
  // The procedure captures this, so the page object must outlive every window it opens.
  return platform::CreateModelessDialog(Resource().dialog, tabControl,
                                        [this](const platform::Message& message) { return Procedure(message); });
}

bool SettingsPage::SaveControls() {
  // With no window there is nothing to read, and the save succeeds.
  if (!window_) return true;
  DataExchange save(window_, DataExchange::Direction::Save);
  Exchange(save);
  return save.Ok();
}

std::intptr_t SettingsPage::Procedure(const platform::Message& message) {
  if (message.id == platform::kMsgInitDialog) {
    window_ = message.window;
    EnablePageTheme(window_);
    FillLists(window_, Resource().lists);
    DataExchange load(window_, DataExchange::Direction::Load);
    Exchange(load);
    // OnMessage's answer to the initialisation is ignored, and 1 is returned.
    OnMessage(message);
    return 1;
  }
  const std::intptr_t result = OnMessage(message);
  // Only the page's own destroy clears window_. From then on, SaveControls succeeds without
  // reading anything.
  if (message.id == platform::kMsgDestroy && message.window == window_) window_ = nullptr;
  return result;
}

std::intptr_t ScrollingPage::OnMessage(const platform::Message& message) {
  const platform::Window page = message.window;
  switch (message.id) {
    case platform::kMsgInitDialog:
      // The full height is the client height at initialisation, before any resize, and the
      // position restarts at 0 for each new window.
      fullHeight_ = platform::ClientRect(page).Height();
      position_ = 0;
      return 0;
    case platform::kMsgSize:
      clientWidth_ = platform::LowWord(static_cast<std::uintptr_t>(message.lparam));
      clientHeight_ = platform::HighWord(static_cast<std::uintptr_t>(message.lparam));
      // A page that fits has nothing to scroll.
      largestPosition_ = std::max(fullHeight_ - clientHeight_, 0);
      platform::SetScrollRange(page, platform::kSbVert, 0, largestPosition_, true);
      return 0;
    case platform::kMsgVScroll: {
      int position = position_;
      switch (platform::LowWord(message.wparam)) {
        case platform::kSbLineUp:
          position = std::max(position_ - kLineStep, 0);
          break;
        case platform::kSbLineDown:
          position = std::min(position_ + kLineStep, largestPosition_);
          break;
        case platform::kSbThumbPosition:
        case platform::kSbThumbTrack:
          // The thumb position is the 16-bit high word, which is taken without clamping.
          position = platform::HighWord(message.wparam);
          break;
        case platform::kSbTop:
          position = 0;
          break;
        case platform::kSbBottom:
          position = largestPosition_;
          break;
        default:  // page up and down, end of scroll
          break;
      }
      ScrollTo(page, position);
      return 0;
    }
    case platform::kMsgMouseWheel: {
      // One notch of any size.
      const auto delta = static_cast<std::int16_t>(platform::HighWord(message.wparam));
      // A wheel delta of 120 or 240 both move the content by 15, and upward for a positive delta.
      const int step = delta > 0 ? kWheelStep : delta < 0 ? -kWheelStep : 0;
      ScrollTo(page, std::clamp(position_ - step, 0, largestPosition_));
      return 0;
    }
    case platform::kMsgLButtonDown:
      platform::SetFocus(page);
      // A click on the page's background moves the focus to its first child.
      if (const platform::Window first = platform::FirstChild(page)) platform::SetFocus(first);
      return 0;
    default:
      return 0;
  }
}

void ScrollingPage::ScrollTo(platform::Window page, int position) {
  if (position == position_) return;
  platform::SetScrollPos(page, platform::kSbVert, position, true);
  // Moving from position 0 to 10 scrolls the content up by 10 pixels. position_ must still hold
  // the old value here, which is why it is updated afterwards.
  platform::ScrollWindow(page, 0, position_ - position);
  position_ = position;
}

}  // namespace veltra::ui
