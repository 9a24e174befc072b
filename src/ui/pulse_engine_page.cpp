#include "ui/pulse_engine_page.h"

#include <array>

namespace veltra::ui {
namespace {

using namespace platform;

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
  std::array<ControlRow, kStepOutputCount * 4 + kTexts.size()> rows{};
  std::size_t next = 0;
  for (const OutputRow& output : kOutputs) {
    rows[next++] = DropDownList(output.mode, {24, output.y, 53, 60}).With(kWsGroup);
    rows[next++] = DropDownList(output.frequency, {97, output.y, 58, 80});
    rows[next++] = EditText(output.width, {183, output.y, 40, 13}).With(kEsAutoHScroll);
    rows[next++] = LeftText(-1, output.label, {10, static_cast<std::int16_t>(output.y + 2), 12, 8});
  }
  for (const ControlRow& text : kTexts) rows[next++] = text;
  return rows;
}();

constexpr const char* kModes[] = {"Step/Dir", "CW/CCW", "Quadrature"};
constexpr const char* kFrequencies[] = {"100", "200", "500", "1000", "2500", "5000"};  // kHz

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

}  // namespace veltra::ui
