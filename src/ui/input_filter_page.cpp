/*
 * Builds the input filter page's dialog template and drop-down lists at compile time and binds the
 * page's fields to them. Exchange moves the six function times, the by-pin flag and the seven
 * encoder filter selections between the fields and the controls; a successful save also commits a
 * pin time that is still being edited. At init the page fills each pin record's info text from the
 * host engine's signal and encoder settings. It then hands the records to the pin list, which
 * measures and draws them through messages forwarded here.
 */
#include "ui/input_filter_page.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "host/host_blocks.h"
#include "platform/controls.h"
#include "platform/window.h"
#include "platform/window_messages.h"

namespace veltra::ui {
namespace {

using namespace platform;

constexpr int kByPin = 1010;
constexpr int kPinList = 1014;
constexpr int kFirstEncoderFilter = 1200;

// One debounce edit: its label, its control id and the top-left of its label in dialog units.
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
  // 6 edits × 3 rows + 5 other rows + 7 encoders × 2 rows = 37, and the loops below fill every
  // slot.
  std::array<ControlRow, kDebounceEdits.size() * 3 + kOtherRows.size() + kEncoderCount * 2> rows{};
  std::size_t next = 0;
  for (const DebounceEdit& edit : kDebounceEdits) {
    // The edit sits 33 units right of its label. For Limit at x 14, the label is at 14, the
    // 45-wide edit at 47 and "uS" at 95, all three units lower except the edit.
    rows[next++] = EditText(edit.id, {static_cast<std::int16_t>(edit.x + 33), edit.y, 45, 14}).With(kEsAutoHScroll);
    rows[next++] = LeftText(-1, edit.label, {edit.x, static_cast<std::int16_t>(edit.y + 3), 32, 8});
    rows[next++] = LeftText(-1, "uS", {static_cast<std::int16_t>(edit.x + 81), static_cast<std::int16_t>(edit.y + 3),
                                       12, 8});
  }
  for (const ControlRow& row : kOtherRows) rows[next++] = row;
  for (int n = 0; n < kEncoderCount; ++n) {
    // Four filters a row, 73 units apart. n = 4 starts the second row at x 14, y 282, and n = 6
    // ends it at x 160.
    const auto x = static_cast<std::int16_t>(14 + (n % 4) * 73);
    const auto y = static_cast<std::int16_t>(262 + (n / 4) * 20);
    rows[next++] = LeftText(-1, kFilterLabels[n], {x, static_cast<std::int16_t>(y + 2), 10, 8});
    rows[next++] = DropDownList(kFirstEncoderFilter + n, {static_cast<std::int16_t>(x + 12), y, 54, 100});
  }
  return rows;
}();

// Item n filters at 12.5 MHz / (n + 1); the texts as the page has always
// shown them (rounded half up).
constexpr const char* kFilterItems[] = {"Off",      "6.25 MHz", "4.17 MHz", "3.13 MHz", "2.50 MHz", "2.08 MHz",
                                        "1.79 MHz", "1.56 MHz", "1.39 MHz", "1.25 MHz", "1.14 MHz", "1.04 MHz"};
constexpr auto kLists = [] {
  std::array<ListItems, kEncoderCount> lists{};
  // Every encoder's list shares the same twelve texts, so a selection index n always means the nth
  // text.
  for (int n = 0; n < kEncoderCount; ++n) lists[static_cast<std::size_t>(n)] = {kFirstEncoderFilter + n, kFilterItems};
  return lists;
}();

// The vertical scroll style lets the template, which is taller than the tab, scroll inside the
// page.
constexpr DialogResource kResource{
    {{0, 0, 330, 306}, kChildPageStyle | kWsVScroll, 0, "", 8, "MS Sans Serif", kRows}, kLists};

// The host's input signals in its order, named as its setup names them.
constexpr std::array<std::string_view, 53> kInputSignalNames{
    "LimitX+",      "LimitX-",      "HomeX",        "LimitY+",      "LimitY-",       "HomeY",
    "LimitsZ+",     "LimitsZ-",     "HomeZ",        "LimitsA+",     "LimitsA-",      "HomeA",
    "LimitsB+",     "LimitsB-",     "HomeB",        "LimitsC+",     "LimitsC-",      "HomeC",
    "Activation1",  "Activation2",  "Activation3",  "Activation4",  "Probe",         "Index",
    "Limit override", "ESTOP",      "THC on",       "THC up",       "THC down",      "OEM trigger1",
    "OEM trigger2", "OEM trigger3", "OEM trigger4", "OEM trigger5", "OEM trigger6",  "OEM trigger7",
    "OEM trigger8", "OEM trigger9", "OEM trigger10", "OEM trigger11", "OEM trigger12", "OEM trigger13",
    "OEM trigger14", "OEM trigger15", "Timing",     "JOGX+",        "JOGX-",         "JOGY+",
    "JOGY-",        "JOGZ+",        "JOGZ-",        "JOGA+",        "JOGA-"};

constexpr int kLowestRowHeight = 20;
constexpr std::int32_t kHighestPinTime = 10000;  // microseconds
constexpr Colour kUsedColour = Rgb(0, 0, 150);
constexpr Colour kUnusedColour = Rgb(150, 150, 150);

// Several uses of one pin are joined with commas, e.g. "LimitX+, HomeX". Any use turns the text
// from grey to blue.
void AddUse(PinFilterRecord& pin, std::string_view name) {
  if (!pin.info.empty()) pin.info += ", ";
  pin.info += name;
  pin.infoColour = kUsedColour;
}

// What the host has wired to each controller input.
void DescribePins(std::array<PinFilterRecord, kControllerInputPins>& pins) {
  // Reset first, so that describing again does not append to text from an earlier describe.
  for (PinFilterRecord& pin : pins) {
    pin.info.clear();
    pin.infoColour = kUnusedColour;
  }
  // Host pin numbers count from 1. Any number outside 1..kControllerInputPins, 0 included, yields
  // no record, and that use is dropped.
  const auto pinRecord = [&](std::int32_t pin) -> PinFilterRecord* {
    return pin >= 1 && pin <= kControllerInputPins ? &pins[static_cast<std::size_t>(pin - 1)] : nullptr;
  };
  // A signal's index is its position in kInputSignalNames. Only enabled, non-emulated signals on
  // the controller's port count.
  for (int signal = 0; signal < static_cast<int>(kInputSignalNames.size()); ++signal) {
    if (EngineBlock::InputSignalEnabled.Get(signal) == 0 ||
        EngineBlock::InputSignalPort.Get(signal) != host::kControllerPort ||
        EngineBlock::InputSignalEmulated.Get(signal) != 0) {
      continue;
    }
    if (PinFilterRecord* pin = pinRecord(EngineBlock::InputSignalPin.Get(signal))) {
      AddUse(*pin, kInputSignalNames[static_cast<std::size_t>(signal)]);
    }
  }
  for (int encoder = 0; encoder < kEncoderCount; ++encoder) {
    // An encoder counts only when both of its phases are on the controller's port; each phase then
    // marks its own pin.
    if (EngineBlock::EncoderEnabled.Get(encoder) == 0 ||
        EngineBlock::EncoderPortA.Get(encoder) != host::kControllerPort ||
        EngineBlock::EncoderPortB.Get(encoder) != host::kControllerPort) {
      continue;
    }
    if (PinFilterRecord* pin = pinRecord(EngineBlock::EncoderPinA.Get(encoder))) AddUse(*pin, "A-Encoder/MPG");
    if (PinFilterRecord* pin = pinRecord(EngineBlock::EncoderPinB.Get(encoder))) AddUse(*pin, "B-Encoder/MPG");
  }
  // Pins with no use read "unused" and keep the grey colour set above.
  for (PinFilterRecord& pin : pins) {
    if (pin.info.empty()) pin.info = "unused";
  }
}

}  // namespace

const DialogResource& InputFilterPage::Resource() const { return kResource; }

void InputFilterPage::Exchange(DataExchange& exchange) {
  // Each function time is bounded to 0..1000000 microseconds, using the ids that kDebounceEdits
  // gives the edits.
  exchange.Integer(1002, LimitDebounce, 0, 1000000);
  exchange.Integer(1012, HomeDebounce, 0, 1000000);
  exchange.Integer(1011, ProbeDebounce, 0, 1000000);
  exchange.Integer(1007, IndexDebounce, 0, 1000000);
  exchange.Integer(1008, EncDebounce, 0, 1000000);
  exchange.Integer(1009, OtherDebounce, 0, 1000000);
  exchange.Check(kByPin, DebounceByPin);
  for (int n = 0; n < kEncoderCount; ++n) exchange.Selection(kFirstEncoderFilter + n, EncFilt[static_cast<std::size_t>(n)]);
  // A time still being typed counts as entered.
  if (exchange.Saving() && exchange.Ok()) pinList_.CloseEditor(true);
}

std::intptr_t InputFilterPage::OnMessage(const Message& message) {
  switch (message.id) {
    case kMsgInitDialog: {
      // Row height follows the Limit edit's client height, never below 20 pixels. The list asks
      // for this height when Attach resizes it.
      const int rowHeight = std::max(ClientRect(ChildById(message.window, kDebounceEdits[0].id)).Height(), kLowestRowHeight);
      // Pin info is built before Attach, so the list's first paint already shows it.
      DescribePins(DebPin);
      pinList_.Attach(ChildById(message.window, kPinList), DebPin, rowHeight, kHighestPinTime);
      break;
    }
    case kMsgMeasureItem:
      // Only the pin list's requests are answered here, with 1 for handled. Other owner-drawn
      // items fall through to the scrolling page.
      if (message.wparam == kPinList && message.lparam) {
        pinList_.Measure(*reinterpret_cast<MeasureItem*>(message.lparam));
        return 1;
      }
      break;
    case kMsgDrawItem:
      if (message.wparam == kPinList && message.lparam) {
        pinList_.Draw(*reinterpret_cast<const DrawItem*>(message.lparam));
        return 1;
      }
      break;
    default:
      break;
  }
  // Everything else, including the init message after its setup above, goes on to the scrolling
  // page's handling.
  return ScrollingPage::OnMessage(message);
}

}  // namespace veltra::ui
