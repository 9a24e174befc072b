#include "ui/input_filter_page.h"

#include <array>

namespace veltra::ui {
namespace {

using namespace platform;

constexpr int kByPin = 1010;
constexpr int kPinList = 1014;
constexpr int kFirstEncoderFilter = 1200;

struct DebounceEdit {
  const char* label;
  int id;
  std::int16_t x;
  std::int16_t y;
};

// Three a row in the group, each followed by its unit.
constexpr std::array<DebounceEdit, 6> kDebounceEdits{{
    {"Limit", 1002, 14, 20},
    {"Home", 1012, 112, 20},
    {"Probe", 1011, 210, 20},
    {"Index", 1007, 14, 44},
    {"Encoders", 1008, 112, 44},
    {"Other", 1009, 210, 44},
}};

constexpr std::array<ControlRow, 5> kOtherRows = {
    GroupBox(-1, "Debounce time by function", {7, 5, 299, 66}),
    CheckBox(kByPin, "Debounce time by pin (takes precedence)", {7, 78, 200, 10}),
    Control(kPinList, ControlClass::ListView, "", {7, 91, 299, 136},
            kLvsReport | kLvsSingleSel | kLvsOwnerDrawFixed | kLvsNoSortHeader | kWsBorder | kWsTabStop),
    LeftText(-1, "(All debounce time values are rounded to approx. 20 uS resolution)", {7, 231, 299, 8}),
    GroupBox(-1, "Encoder digital filter (takes precedence if on)", {6, 248, 300, 55}),
};

constexpr const char* kFilterLabels[kEncoderCount] = {"1:", "2:", "3:", "4:", "5:", "6:", "7:"};

// Template 131, taller than the tab's area: the "Limit" edit first (the
// control the focus goes to), the other debounce edits, the group, the pin
// list, then the encoder filters, four in the first row and three in the
// second.
constexpr auto kRows = [] {
  std::array<ControlRow, kDebounceEdits.size() * 3 + kOtherRows.size() + kEncoderCount * 2> rows{};
  std::size_t next = 0;
  for (const DebounceEdit& edit : kDebounceEdits) {
    rows[next++] = EditText(edit.id, {static_cast<std::int16_t>(edit.x + 33), edit.y, 45, 14}).With(kEsAutoHScroll);
    rows[next++] = LeftText(-1, edit.label, {edit.x, static_cast<std::int16_t>(edit.y + 3), 32, 8});
    rows[next++] = LeftText(-1, "uS", {static_cast<std::int16_t>(edit.x + 81), static_cast<std::int16_t>(edit.y + 3),
                                       12, 8});
  }
  for (const ControlRow& row : kOtherRows) rows[next++] = row;
  for (int n = 0; n < kEncoderCount; ++n) {
    const auto x = static_cast<std::int16_t>(14 + (n % 4) * 73);
    const auto y = static_cast<std::int16_t>(262 + (n / 4) * 20);
    rows[next++] = LeftText(-1, kFilterLabels[n], {x, static_cast<std::int16_t>(y + 2), 10, 8});
    rows[next++] = DropDownList(kFirstEncoderFilter + n, {static_cast<std::int16_t>(x + 12), y, 54, 100});
  }
  return rows;
}();

constexpr DialogResource kResource{
    {{0, 0, 330, 306}, kChildPageStyle | kWsVScroll, 0, "", 8, "MS Sans Serif", kRows}, {}};

}  // namespace

const DialogResource& InputFilterPage::Resource() const { return kResource; }

}  // namespace veltra::ui
