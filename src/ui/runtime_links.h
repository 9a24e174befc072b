// What the configuration pages read from the running machine and ask of it.
// The cycle fills these in as the library loads; beyond them the pages know
// nothing of the cycle. A link not filled in reads as 0 and asks nothing.
#pragma once

#include <cstdint>

namespace veltra::ui {

struct RuntimeLinks {
  // The raw reading of an analog input (0 to 3) in the last status frame.
  std::uint32_t (*analogRaw)(int input) = nullptr;
  // New PID constants: the cycle sends them at its next turn online.
  void (*pidConstantsChanged)() = nullptr;
  // The consumable counters were reset: the arc counts as off from here.
  void (*consumablesReset)() = nullptr;

  std::uint32_t AnalogRaw(int input) const { return analogRaw ? analogRaw(input) : 0; }
  void PidConstantsChanged() const {
    if (pidConstantsChanged) pidConstantsChanged();
  }
  void ConsumablesReset() const {
    if (consumablesReset) consumablesReset();
  }
};

inline RuntimeLinks& Runtime() {
  static RuntimeLinks links;
  return links;
}

}  // namespace veltra::ui
