// The pages of the configuration dialog. A page object lives as long as the
// plugin and holds the settings it edits; its window exists only while its
// tab is shown, and can be created and destroyed any number of times.
#pragma once

#include <cstdint>

#include "platform/messages.h"
#include "ui/data_exchange.h"
#include "ui/dialog_resource.h"

namespace veltra::ui {

class SettingsPage {
 public:
  SettingsPage() = default;
  // Copies are of the settings (a fresh dialog's, to reset them).
  SettingsPage(const SettingsPage&) = default;
  SettingsPage& operator=(const SettingsPage&) = default;
  virtual ~SettingsPage() = default;

  // The page's window, made from its template as a child of the tab
  // control, hidden; null when it could not be made.
  platform::Window Open(platform::Window tabControl);
  // Null while the page has no window.
  platform::Window PageWindow() const { return window_; }
  // The control values into the settings, with the page's validation; on
  // false the page has shown what is wrong, with the focus on it.
  bool SaveControls();

 protected:
  virtual const DialogResource& Resource() const = 0;
  // Exchanges every setting of the page with its control; the pages whose
  // controls have no behaviour yet exchange nothing.
  virtual void Exchange(DataExchange&) {}
  // What the page does with a message; 0 leaves it to the default
  // handling. The initialisation comes here after the standard one (the
  // themed background, the lists filled, the settings in their controls).
  virtual std::intptr_t OnMessage(const platform::Message&) { return 0; }

 private:
  std::intptr_t Procedure(const platform::Message& message);

  platform::Window window_ = nullptr;
};

// The three tall pages scroll their content inside the tab's area with the
// vertical scroll bar and the mouse wheel. All five values are pixels.
class ScrollingPage : public SettingsPage {
 public:
  static constexpr int kLineStep = 10;
  static constexpr int kWheelStep = 15;

 protected:
  std::intptr_t OnMessage(const platform::Message& message) override;

 private:
  void ScrollTo(platform::Window page, int position);

  int position_ = 0;
  int largestPosition_ = 0;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  int fullHeight_ = 0;
};

}  // namespace veltra::ui
