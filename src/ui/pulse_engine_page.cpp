/*
 * Describes the pulse engine page: a dialog template built at compile time with one row per step
 * output (mode list, maximum frequency list, pulse width edit, label) and the fixed texts, plus
 * the exchange of MaxFreq, StepW and PulseMode with those controls. Loading selects each frequency
 * by its kHz text and fills widths and modes. Saving checks and rounds every width first, then
 * reads the frequencies and caps each width to fit the step period. OnMessage keeps each width
 * edit disabled while its output is in quadrature mode.
 */
#include "ui/pulse_engine_page.h"

#include <array>
#include <charconv>
#include <limits>
#include <string>

#include "host/numeric.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "platform/window_messages.h"

namespace veltra::ui {
namespace {

using namespace platform;

// The control ids of one output's mode, frequency and width, and the row's top in dialog units.
struct OutputRow {
  const char* label;
  int mode;
  int frequency;
  int width;
  std::int16_t y;
};

constexpr std::array<OutputRow, kStepOutputCount> kOutputs{{
    {"X:", 1042, 1039, 1040, 30},
    {"Y:", 1043, 1041, 1045, 44},
    {"Z:", 1044, 1046, 1047, 58},
    {"A:", 1048, 1052, 1053, 72},
    {"B:", 1049, 1054, 1055, 86},
    {"C:", 1050, 1056, 1057, 100},
    {"S:", 1051, 1058, 1059, 114},
}};

constexpr std::array<ControlRow, 5> kTexts = {
    LeftText(-1, "Axis output mode", {21, 10, 64, 8}),
    LeftText(-1, "Max step frequency [KHz]\n(change requires restart)", {88, 6, 86, 24}),
    LeftText(-1, "Step pulse width [ns]\n(enter 0 for 50% duty cycle mode)", {175, 6, 140, 16}),
    LeftText(-1, "-Step pulse widths are rounded to 20ns resolution", {13, 149, 300, 8}),
    LeftText(-1,
             "-Mach3 should be restarted after changing max step frequency. Also motor speed profiles should be "
             "revised",
             {13, 159, 300, 16}),
};

// Template 1016: a row of a mode, a frequency and a pulse width per output,
// the X row's mode first (the control the focus goes to).
constexpr auto kRows = [] {
  // Four controls per output plus the texts: 7 × 4 + 5 = 33. Each loop writes exactly that many.
  std::array<ControlRow, kStepOutputCount * 4 + kTexts.size()> rows{};
  std::size_t next = 0;
  for (const OutputRow& output : kOutputs) {
    // The group style starts a new group at each output's mode list.
    rows[next++] = DropDownList(output.mode, {24, output.y, 53, 60}).With(kWsGroup);
    rows[next++] = DropDownList(output.frequency, {97, output.y, 58, 80});
    rows[next++] = EditText(output.width, {183, output.y, 40, 13}).With(kEsAutoHScroll);
    // The label sits 2 units lower than its row's controls.
    rows[next++] = LeftText(-1, output.label, {10, static_cast<std::int16_t>(output.y + 2), 12, 8});
  }
  for (const ControlRow& text : kTexts) rows[next++] = text;
  return rows;
}();

constexpr const char* kModes[] = {"Step/Dir", "CW/CCW", "Quadrature"};
constexpr const char* kFrequencies[] = {"100", "200", "500", "1000", "2500", "5000"};  // kHz

// Two lists per output, at 2n and 2n + 1: the mode list gets kModes and the frequency list gets
// kFrequencies.
constexpr auto kLists = [] {
  std::array<ListItems, kStepOutputCount * 2> lists{};
  for (std::size_t n = 0; n < kOutputs.size(); ++n) {
    lists[2 * n] = {kOutputs[n].mode, kModes};
    lists[2 * n + 1] = {kOutputs[n].frequency, kFrequencies};
  }
  return lists;
}();

constexpr DialogResource kResource{{{0, 0, 320, 181}, kChildPageStyle, 0, "", 8, "MS Sans Serif", kRows}, kLists};

}  // namespace

const DialogResource& PulseEnginePage::Resource() const { return kResource; }

namespace {

constexpr int kQuadrature = 2;
constexpr std::int32_t kShortestWidth = 100;  // ns; 0 is the 50 % duty cycle mode
constexpr std::int32_t kLongestWidth = 5000;  // ns
constexpr std::int32_t kWidthResolution = 20;  // ns

// The pulse may take at most 90 % of the step period; a frequency of 0
// (only a damaged profile holds one) sets no limit.
std::int32_t WidestPulse(std::int32_t maxFrequency) {
  if (maxFrequency <= 0) return std::numeric_limits<std::int32_t>::max();
  // 0.9e9 / f is 90 % of the period in ns. 5 000 000 Hz gives 180, 1 000 000 Hz gives 900, and 100
  // 000 Hz gives 9000, which is above kLongestWidth and so never caps.
  return TruncateSaturating<std::int32_t>(0.9e9 / maxFrequency);
}

// The frequency combo's item in Hz; 0 while it has no selection.
std::int32_t SelectedFrequency(Window page, int combo) {
  const std::string text = ItemText(page, combo);
  std::int32_t kiloHertz = 0;
  // On text that is no number, from_chars leaves kiloHertz at 0, so the result is 0. "2500" gives
  // 2 500 000.
  std::from_chars(text.data(), text.data() + text.size(), kiloHertz);
  return kiloHertz * 1000;
}

void EnableWidths(Window page) {
  for (const OutputRow& output : kOutputs) {
    // Only the index 2 (Quadrature in kModes) disables the width. No selection leaves it enabled.
    const auto mode = SendItemMessage(page, output.mode, kCbGetCurSel);
    EnableWindow(ChildById(page, output.width), mode != kQuadrature);
  }
}

}  // namespace

void PulseEnginePage::Exchange(DataExchange& exchange) {
  const Window page = PageWindow();
  if (!exchange.Saving()) {
    for (std::size_t n = 0; n < kOutputs.size(); ++n) {
      // The list's own prefix search: 100 kHz finds "100" before "1000".
      const std::string kiloHertz = std::to_string(MaxFreq[n] / 1000);
      SendItemMessage(page, kOutputs[n].frequency, kCbSelectString, static_cast<std::uintptr_t>(-1),
                      reinterpret_cast<std::intptr_t>(kiloHertz.c_str()));
      // The width goes through an unsigned copy. On loading, the copy is only shown.
      auto width = static_cast<std::uint32_t>(StepW[n]);
      exchange.Unsigned(kOutputs[n].width, width);
      exchange.Selection(kOutputs[n].mode, PulseMode[n]);
    }
    return;
  }
  for (std::size_t n = 0; n < kOutputs.size(); ++n) {
    auto width = static_cast<std::uint32_t>(StepW[n]);
    exchange.Unsigned(kOutputs[n].width, width);
    // The first refused width stops the save. Later outputs and every frequency keep their values.
    if (!exchange.Ok()) return;
    // 0 passes as the 50 % duty mode. 60 is refused, and 100 and 5000 pass.
    if (width != 0 && (width < std::uint32_t{kShortestWidth} || width > std::uint32_t{kLongestWidth})) {
      exchange.FailRange(kOutputs[n].width, kShortestWidth, kLongestWidth);
      return;
    }
    // Rounds down to a multiple of 20: 130 becomes 120, 4999 becomes 4980.
    StepW[n] = static_cast<std::int32_t>(width) / kWidthResolution * kWidthResolution;
    exchange.Selection(kOutputs[n].mode, PulseMode[n]);
  }
  // Runs only once every width has passed, so the caps use the rounded widths.
  for (std::size_t n = 0; n < kOutputs.size(); ++n) {
    // A stored frequency that is no item leaves the combo empty: it stays
    // what it was rather than becoming 0 Hz.
    if (const std::int32_t frequency = SelectedFrequency(page, kOutputs[n].frequency)) MaxFreq[n] = frequency;
    const std::int32_t widest = WidestPulse(MaxFreq[n]);
    // At 5000 kHz the cap is 180. A stored 300 warns and becomes 180. Each output over its cap
    // shows its own warning.
    if (StepW[n] > widest) {
      ShowMessageBox("Warning: step width is too high for specified max frequency. Adjusted to comply.");
      StepW[n] = widest;
    }
  }
}

std::intptr_t PulseEnginePage::OnMessage(const Message& message) {
  if (message.id == kMsgInitDialog) {
    // This runs after the standard initialisation, so the modes are already loaded.
    EnableWidths(message.window);
  } else if (message.id == kMsgCommand && HighWord(message.wparam) == kCbnSelChange) {
    const int id = LowWord(message.wparam);
    for (const OutputRow& output : kOutputs) {
      // Only a mode list's change re-enables. A frequency change does not.
      if (output.mode == id) EnableWidths(message.window);
    }
  }
  return 0;
}

}  // namespace veltra::ui
