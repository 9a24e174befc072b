// Input filter page: debounce times by function and by pin, encoder filters.
#pragma once

#include <array>
#include <cstdint>

#include "ui/pin_list_control.h"
#include "ui/settings_page.h"

namespace veltra::ui {

// Sizes the filter selections, and the page's loops read the host's encoder settings 0 to 6 by it.
inline constexpr int kEncoderCount = 7;  // Encoder1..4, MPG1..3

class InputFilterPage : public ScrollingPage {
 public:
  std::int32_t LimitDebounce = 3000;  // microseconds
  std::int32_t HomeDebounce = 3000;
  std::int32_t ProbeDebounce = 3000;
  std::int32_t IndexDebounce = 0;
  std::int32_t EncDebounce = 0;
  std::int32_t OtherDebounce = 3000;
  std::int32_t DebounceByPin = 0;
  // One record per controller input, indexed by pin number minus one. The page's pin list edits
  // enabled and time here in place.
  std::array<PinFilterRecord, kControllerInputPins> DebPin{};
  // Each entry is an index into the filter drop-down list, where 0 is Off.
  std::array<std::int32_t, kEncoderCount> EncFilt{};

 protected:
  const DialogResource& Resource() const override;
  void Exchange(DataExchange& exchange) override;
  std::intptr_t OnMessage(const platform::Message& message) override;

 private:
  PinListControl pinList_;
};

}  // namespace veltra::ui
