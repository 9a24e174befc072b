// Special functions page: what each analog input and counter drives, and the
// extended PWM outputs. The pendant and joystick rows it also edits are
// process-wide values (settings/process_settings.h).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "ui/settings_page.h"

namespace veltra::ui {

inline constexpr int kSpecialFunctionSources = 11;

// The source names, in table order; they also form the profile keys.
inline constexpr std::array<std::string_view, kSpecialFunctionSources> kSpecialFunctionSourceNames{
    "AnalogIN1", "AnalogIN2", "AnalogIN3", "AnalogIN4", "Encoder1", "Encoder2",
    "Encoder3",  "Encoder4",  "Mpg1",      "Mpg2",      "Mpg3"};

struct SpecialFunctionRecord {
  std::int32_t Fun = 0;
  std::int32_t Type = 0;
  std::int32_t VarID = 1000;
  std::int32_t ZThresh = 5;     // mV
  std::int32_t UPThresh = 5000;  // mV
  std::string_view name;
};

class SpecialFunctionsPage : public ScrollingPage {
 public:
  std::array<SpecialFunctionRecord, kSpecialFunctionSources> sources = [] {
    std::array<SpecialFunctionRecord, kSpecialFunctionSources> records{};
    for (int i = 0; i < kSpecialFunctionSources; ++i) records[i].name = kSpecialFunctionSourceNames[i];
    return records;
  }();
  std::int32_t PWMEFreq = 10000;  // Hz
  std::int32_t PWME1Ena = 0;
  std::int32_t PWME2Ena = 0;
  std::int32_t PWMEStop = 1;

 protected:
  const DialogResource& Resource() const override;
  void Exchange(DataExchange& exchange) override;
  std::intptr_t OnMessage(const platform::Message& message) override;

 private:
  // The source shown and the copy of its record that the controls edit.
  void LoadSource();
  // The controls into the working copy, checked, and the copy into the
  // source's record; false (with the message shown and the focus on the
  // bad edit) when a value is refused.
  bool StoreWorkingCopy();
  void SourceChanged();
  void FunctionChosen();
  void RewriteLine(int index, const SpecialFunctionRecord& record);
  void ApplyEnabling();
  // Takes the last reading of the row's analog input as its neutral position.
  void SetNeutral(int axis);

  int current_ = 0;
  SpecialFunctionRecord working_;
  bool switching_ = false;
};

}  // namespace veltra::ui
