// Pulse engine page: per step output X, Y, Z, A, B, C and the spindle S.
#pragma once

#include <array>
#include <cstdint>

#include "ui/settings_page.h"

namespace veltra::ui {

inline constexpr int kStepOutputCount = 7;

class PulseEnginePage : public SettingsPage {
 public:
  std::array<std::int32_t, kStepOutputCount> MaxFreq{5000000, 5000000, 5000000, 5000000,
                                                     5000000, 5000000, 5000000};  // Hz
  std::array<std::int32_t, kStepOutputCount> StepW{100, 100, 100, 100, 100, 100, 100};  // ns
  std::array<std::int32_t, kStepOutputCount> PulseMode{};

 protected:
  const DialogResource& Resource() const override;
  void Exchange(DataExchange& exchange) override;
  std::intptr_t OnMessage(const platform::Message& message) override;
};

}  // namespace veltra::ui
