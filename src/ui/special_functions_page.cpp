/*
 * Builds the special functions page: a tall, scrolling template with five groups, and the editing
 * of the special function sources. The list box shows each source with its function's short name.
 * The controls beside it edit working_, a copy of the selected source, which StoreWorkingCopy
 * checks and writes back before any switch of source and on saving. Exchange ties the PWM, pendant
 * and joystick controls to the page's members and to the process settings. ApplyEnabling gates
 * controls by the chosen function, by the source's index and by the enabling check boxes, and the
 * Set buttons take a joystick's neutral from the live analog reading.
 */
#include "ui/special_functions_page.h"

#include <array>
#include <charconv>
#include <initializer_list>
#include <string>

#include "link/controller_socket.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "settings/process_settings.h"
#include "ui/runtime_links.h"

namespace veltra::ui {
namespace {

using namespace platform;

constexpr int kSourceList = 1014;
constexpr int kFunction = 1021;
constexpr int kOutputType = 1027;
// Only pendant axis rows 3 to 5 have a function list, with ids 1067 to 1069. Rows 0 to 2 show
// fixed text.
constexpr int kFirstAxisFunction = 1067;  // axis selector rows 3..5
constexpr int kFirstJoystickAnalog = 1058;
constexpr int kPendantAxisRows = 6;
constexpr int kPendantStepRows = 4;
constexpr int kJoystickAxes = 3;

// Narrows a computed position to the template's 16-bit coordinates.
constexpr std::int16_t Y(int value) { return static_cast<std::int16_t>(value); }

constexpr ControlRow kSpecialFunctionGroup[] = {
    ListBoxControl(kSourceList, {14, 16, 96, 104}),
    GroupBox(-1, "Special function", {7, 3, 299, 136}),
    Control(1022, ControlClass::Static, "", {113, 16, 180, 104}, kSsLeft).Hidden(),
    LeftText(-1, "Special function", {118, 18, 80, 8}),
    DropDownList(kFunction, {118, 28, 150, 100}),
    GroupBox(-1, "User Variable/DRO settings", {118, 46, 180, 38}),
    LeftText(-1, "ID:", {124, 62, 12, 8}),
    EditText(1002, {138, 60, 45, 14}).With(kEsAutoHScroll),
    LeftText(-1, "Output type", {190, 53, 100, 8}),
    DropDownList(kOutputType, {190, 63, 100, 60}),
    LeftText(-1, "Zero threshold voltage:", {118, 88, 90, 8}),
    EditText(1003, {210, 86, 45, 14}).With(kEsAutoHScroll),
    LeftText(-1, "mV", {258, 89, 12, 8}),
    LeftText(-1, "Upper threshold voltage:", {118, 104, 90, 8}),
    EditText(1004, {210, 102, 45, 14}).With(kEsAutoHScroll),
    LeftText(-1, "mV", {258, 105, 12, 8}),
    LeftText(-1, "To set pins and detent for Encoders/MPG, use Ports&&Pins->Encoder/MPG's setup", {118, 120, 180, 16}),
};

constexpr ControlRow kExtendedPwmGroup[] = {
    GroupBox(-1, "Extended PWM outputs ", {6, 145, 300, 44}),
    CheckBox(1010, "PWM1, Output # 19, Duty = Var #1600", {14, 157, 150, 10}),
    CheckBox(1011, "PWM2, Output # 20, Duty = Var #1601", {14, 172, 150, 10}),
    LeftText(-1, "PWM frequency [Hz]", {172, 158, 75, 8}),
    EditText(1080, {250, 156, 50, 14}).With(kEsAutoHScroll),
    CheckBox(1082, "Turn off on STOP", {172, 173, 80, 10}),
};

constexpr ControlRow kPendantHead[] = {
    GroupBox(-1, "", {6, 192, 300, 202}),
    CheckBox(1087, "Enable generic MPG pendant operations on OEM inputs", {14, 202, 250, 10}),
    GroupBox(-1, "Pendant axis selector", {12, 216, 160, 118}),
    LeftText(-1, "Function", {38, 228, 60, 8}),
    LeftText(-1, "OEM input# (1-15)", {104, 224, 62, 16}),
    GroupBox(-1, "Pendant step selector", {178, 216, 122, 118}),
    LeftText(-1, "Step", {240, 228, 40, 8}),
};

constexpr ControlRow kPendantTail[] = {
    CheckBox(1015, "LED indicator OEM output# (1-20)", {14, 340, 140, 10}),
    EditText(1051, {160, 338, 30, 13}).With(kEsAutoHScroll),
    CheckBox(1016, "ESTOP button OEM input# (1-15)", {14, 356, 140, 10}),
    EditText(1053, {160, 354, 30, 13}).With(kEsAutoHScroll),
    LeftText(-1,
             "NOTE: input/output pins for selected OEM signals are set using Ports&&Pins setup dialog. MPG1 A&&B "
             "input pins are set in Encoder/Mpg setup dialog",
             {14, 372, 285, 18}),
};

constexpr ControlRow kJoystickHead[] = {
    GroupBox(-1, "", {6, 398, 300, 106}),
    CheckBox(1090, "Enable analog Joystick control", {14, 408, 150, 10}),
    LeftText(-1, "Axis", {14, 422, 24, 8}),
    LeftText(-1, "Analog input", {40, 418, 46, 16}),
    LeftText(-1, "Neutral pos\n[mV]", {90, 418, 50, 16}),
    LeftText(-1, "Dead zone [mV]", {146, 418, 36, 16}),
    LeftText(-1, "Full width [mV]", {184, 418, 36, 16}),
    LeftText(-1, "Max speed [%]", {222, 418, 36, 16}),
    LeftText(-1, "Rev", {262, 422, 20, 8}),
};

constexpr const char* kAxisRowTexts[kPendantAxisRows] = {"1", "2", "3", "4", "5", "6"};
constexpr const char* kFixedAxisTexts[3] = {"Select X axis", "Select Y axis", "Select Z axis"};
constexpr const char* kJoystickLetters[kJoystickAxes] = {"X", "Y", "Z"};

// Template 150, taller than the tab's area, in five groups: the special
// function of each source (its list first, the control the focus goes
// to), the extended PWM outputs, the pendant's selectors, LED and ESTOP,
// and the joystick rows.
constexpr auto kRows = [] {
  // The rows per entry counted here must match the loops below: 3 per axis row, 3 per step row and
  // 8 per joystick axis. That gives 17 + 6 + 7 + 18 + 12 + 5 + 9 + 24 = 98.
  constexpr std::size_t kCount = std::size(kSpecialFunctionGroup) + std::size(kExtendedPwmGroup) +
                                 std::size(kPendantHead) + kPendantAxisRows * 3 + kPendantStepRows * 3 +
                                 std::size(kPendantTail) + std::size(kJoystickHead) + kJoystickAxes * 8;
  std::array<ControlRow, kCount> rows{};
  std::size_t next = 0;
  auto add = [&](const auto& group) {
    for (const ControlRow& row : group) rows[next++] = row;
  };
  add(kSpecialFunctionGroup);
  add(kExtendedPwmGroup);
  add(kPendantHead);
  for (int n = 0; n < kPendantAxisRows; ++n) {
    // Rows start 15 units apart from 242, so row 5 is at 317. The step rows use the same tops, so
    // both selectors line up.
    const int y = 242 + 15 * n;
    rows[next++] = CheckBox(1300 + n, kAxisRowTexts[n], {18, Y(y), 18, 10}).With(kWsGroup);
    // Rows 0 to 2 get a fixed label. Rows 3 to 5 get a list whose id is offset by 3, so row 3 gets
    // 1067.
    rows[next++] = n < 3 ? LeftText(-1, kFixedAxisTexts[n], {38, Y(y + 1), 62, 8})
                         : DropDownList(kFirstAxisFunction + n - 3, {38, Y(y - 1), 62, 80});
    rows[next++] = EditText(1350 + n, {108, Y(y - 1), 30, 13}).With(kEsAutoHScroll);
  }
  for (int n = 0; n < kPendantStepRows; ++n) {
    const int y = 242 + 15 * n;
    rows[next++] = CheckBox(1039 + n, "", {184, Y(y), 12, 10});
    rows[next++] = EditText(1043 + n, {200, Y(y - 1), 30, 13}).With(kEsAutoHScroll);
    rows[next++] = EditText(1047 + n, {240, Y(y - 1), 52, 13}).With(kEsAutoHScroll);
  }
  add(kPendantTail);
  add(kJoystickHead);
  for (int a = 0; a < kJoystickAxes; ++a) {
    // Joystick rows are 18 units apart from 438: X at 438, Y at 456, Z at 474.
    const int y = 438 + 18 * a;
    rows[next++] = CheckBox(2100 + a, kJoystickLetters[a], {14, Y(y), 24, 10});
    rows[next++] = DropDownList(kFirstJoystickAnalog + a, {40, Y(y - 2), 46, 60});
    rows[next++] = EditText(2050 + a, {90, Y(y - 2), 30, 13}).With(kEsAutoHScroll);
    // The Set buttons 2090 to 2092 are mapped back to axes 0 to 2 in OnMessage.
    rows[next++] = PushButton(2090 + a, "Set", {122, Y(y - 2), 20, 13});
    rows[next++] = EditText(2060 + a, {146, Y(y - 2), 32, 13}).With(kEsAutoHScroll);
    rows[next++] = EditText(2070 + a, {184, Y(y - 2), 32, 13}).With(kEsAutoHScroll);
    rows[next++] = EditText(2080 + a, {222, Y(y - 2), 32, 13}).With(kEsAutoHScroll);
    rows[next++] = CheckBox(1091 + a, "", {262, Y(y), 14, 10});
  }
  return rows;
}();

constexpr const char* kOutputTypes[] = {"16bit value (0-65535)", "Percentage (0-100)"};
// Each of the three axis lists has its own first item, and the other five items are shared.
constexpr const char* kAxisFunctions[3][6] = {
    {"Select A axis", "Shuttle", "FRO", "SRO", "THC Vnom", "THC Vovr"},
    {"Select B axis", "Shuttle", "FRO", "SRO", "THC Vnom", "THC Vovr"},
    {"Select C axis", "Shuttle", "FRO", "SRO", "THC Vnom", "THC Vovr"},
};
constexpr const char* kAnalogInputs[] = {"Analog1", "Analog2", "Analog3", "Analog4"};

constexpr ListItems kLists[] = {
    {kOutputType, kOutputTypes},
    {kFirstAxisFunction, kAxisFunctions[0]},
    {kFirstAxisFunction + 1, kAxisFunctions[1]},
    {kFirstAxisFunction + 2, kAxisFunctions[2]},
    {kFirstJoystickAnalog, kAnalogInputs},
    {kFirstJoystickAnalog + 1, kAnalogInputs},
    {kFirstJoystickAnalog + 2, kAnalogInputs},
};

constexpr DialogResource kResource{
    {{0, 0, 321, 508}, kChildPageStyle | kWsVScroll, 0, "", 8, "MS Sans Serif", kRows}, kLists};

}  // namespace

const DialogResource& SpecialFunctionsPage::Resource() const { return kResource; }

namespace {

enum : int {
  kVariableId = 1002,
  kZeroThreshold = 1003,
  kUpperThreshold = 1004,
  kPwm1 = 1010,
  kPwm2 = 1011,
  kLedIndicator = 1015,
  kEstopButton = 1016,
  kFirstStepCheck = 1039,
  kFirstStepInput = 1043,
  kFirstStepSize = 1047,
  kLedOutput = 1051,
  kEstopInput = 1053,
  kPwmFrequency = 1080,
  kPwmOffOnStop = 1082,
  kPendant = 1087,
  kJoystick = 1090,
  kFirstJoystickReverse = 1091,
  kFirstAxisCheck = 1300,
  kFirstAxisInput = 1350,
  kFirstNeutral = 2050,
  kFirstDeadZone = 2060,
  kFirstFullWidth = 2070,
  kFirstMaxSpeed = 2080,
  kFirstSet = 2090,
  kFirstJoystickAxis = 2100,
};

// Sources from 4 up to 7 are encoders and sources from 8 on are MPGs. Only sources below 4 get the
// threshold voltages.
constexpr int kFirstEncoderSource = 4;
constexpr int kFirstMpgSource = 8;
constexpr int kFirstCounterSource = kFirstEncoderSource;
// Function codes are indices into kFunctionItems and kShortNames: 3 and 4 use the variable ID and
// output type, and 5 is the shuttle.
constexpr int kSetUserVariable = 3;
constexpr int kSetUserDro = 4;
constexpr int kShuttle = 5;
constexpr int kLargestId = 14999;
constexpr int kLargestZeroThreshold = 1000;  // mV
constexpr int kLargestUpperThreshold = 5000;  // mV

constexpr const char* kFunctionItems[] = {"None",         "FRO (0-250%)",    "SRO (0-250%)",
                                          "Set User Variable", "Set User DRO", "Shuttle control",
                                          "THC voltage (50-300V)", "THC VOvr (80-120%)"};
constexpr const char* kShortNames[] = {"none", "FRO", "SRO", "VAR", "DRO", "Shuttle", "THCVn", "THCVovr"};

std::string SourceLine(const SpecialFunctionRecord& source) {
  // A Fun outside the eight codes shows as "none". Fun 1 on a source named "X" gives "X (FRO)".
  const int code = source.Fun >= 0 && source.Fun < static_cast<int>(std::size(kShortNames)) ? source.Fun : 0;
  return std::string(source.name) + " (" + kShortNames[code] + ")";
}

bool Checked(Window page, int id) { return IsButtonChecked(page, id) == kBstChecked; }

void Enable(Window page, int id, bool enabled) { EnableWindow(ChildById(page, id), enabled); }

// The edit's text as a whole signed number; false when it is none.
bool ReadWhole(Window page, int id, std::int32_t& value) {
  const std::string text = ItemText(page, id);
  const char* first = text.data();
  const char* last = text.data() + text.size();
  while (first != last && *first == ' ') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  return first != last && error == std::errc() && end == last;
}

}  // namespace

void SpecialFunctionsPage::Exchange(DataExchange& exchange) {
  // The pendant and joystick settings live in the process settings, not in the page.
  settings::PendantSettings& pendant = settings::Process().pendant;
  settings::JoystickSettings& joystick = settings::Process().joystick;
  exchange.Check(kPwm1, PWME1Ena);
  exchange.Check(kPwm2, PWME2Ena);
  exchange.Integer(kPwmFrequency, PWMEFreq, 1, 200000);
  exchange.Check(kPwmOffOnStop, PWMEStop);
  exchange.Check(kPendant, pendant.EnablePendant);
  for (int n = 0; n < kPendantAxisRows; ++n) {
    exchange.Check(kFirstAxisCheck + n, pendant.axisRows[n].enabled);
    exchange.Integer(kFirstAxisInput + n, pendant.axisRows[n].oem, 1, 15);
  }
  // Only axis rows 3 to 5 have a function to exchange.
  for (int n = 3; n < kPendantAxisRows; ++n) exchange.Selection(kFirstAxisFunction + n - 3, pendant.axisRows[n].function);
  for (int n = 0; n < kPendantStepRows; ++n) {
    exchange.Check(kFirstStepCheck + n, pendant.stepRows[n].enabled);
    exchange.Integer(kFirstStepInput + n, pendant.stepRows[n].oem, 1, 15);
    exchange.Float(kFirstStepSize + n, pendant.stepRows[n].step, 0.000001, 1000000.0);
  }
  exchange.Check(kLedIndicator, pendant.led.enabled);
  exchange.Integer(kLedOutput, pendant.led.oem, 1, 20);
  exchange.Check(kEstopButton, pendant.button.enabled);
  exchange.Integer(kEstopInput, pendant.button.oem, 1, 15);
  exchange.Check(kJoystick, joystick.JoyEna);
  for (int a = 0; a < kJoystickAxes; ++a) {
    settings::JoystickAxis& axis = joystick.axes[a];
    exchange.Check(kFirstJoystickAxis + a, axis.Ena);
    exchange.Selection(kFirstJoystickAnalog + a, axis.Analog);
    exchange.Integer(kFirstNeutral + a, axis.Neutral, 0, 5000);
    exchange.Integer(kFirstDeadZone + a, axis.Dead, 0, 1000);
    // The full width's lowest value is axis.Dead as the line above left it. A dead zone of 300
    // refuses a full width of 200.
    exchange.Integer(kFirstFullWidth + a, axis.Width, axis.Dead, 5000);
    exchange.Integer(kFirstMaxSpeed + a, axis.Speed, 1, 100);
    exchange.Check(kFirstJoystickReverse + a, axis.Reverse);
  }
  // The working copy is stored only once everything else has passed. Its refusal fails the save
  // too.
  if (exchange.Saving() && exchange.Ok() && !StoreWorkingCopy()) exchange.Fail(kVariableId);
}

std::intptr_t SpecialFunctionsPage::OnMessage(const Message& message) {
  const Window page = message.window;
  if (message.id == kMsgInitDialog) {
    // List line i is source i. RewriteLine and the selection index depend on this order.
    for (const SpecialFunctionRecord& source : sources) {
      const std::string line = SourceLine(source);
      SendItemMessage(page, kSourceList, kLbAddString, 0, reinterpret_cast<std::intptr_t>(line.c_str()));
    }
    // Each new window starts on source 0, whatever was selected before.
    current_ = 0;
    SendItemMessage(page, kSourceList, kLbSetCurSel, 0);
    LoadSource();
    ApplyEnabling();
  } else if (message.id == kMsgCommand) {
    const int id = LowWord(message.wparam);
    const int code = HighWord(message.wparam);
    if (id == kSourceList && code == kLbnSelChange) {
      SourceChanged();
    } else if (id == kFunction && code == kCbnSelChange) {
      FunctionChosen();
    } else if (id >= kFirstSet && id < kFirstSet + kJoystickAxes && code == kBnClicked) {
      SetNeutral(id - kFirstSet);
    } else if (code == kBnClicked &&
               (id == kPendant || id == kJoystick || id == kLedIndicator || id == kEstopButton ||
                (id >= kFirstAxisCheck && id < kFirstAxisCheck + kPendantAxisRows) ||
                (id >= kFirstStepCheck && id < kFirstStepCheck + kPendantStepRows) ||
                (id >= kFirstJoystickAxis && id < kFirstJoystickAxis + kJoystickAxes))) {
      // Any check box that gates other controls re-runs the enabling.
      ApplyEnabling();
    }
  }
  // Every message also reaches ScrollingPage, for the full height, the size and the scrolling. Its
  // 0 is what the page returns.
  return ScrollingPage::OnMessage(message);
}

void SpecialFunctionsPage::LoadSource() {
  const Window page = PageWindow();
  // Edits go to this copy. sources changes only through StoreWorkingCopy or a shuttle taken away.
  working_ = sources[current_];
  // The encoders cannot drive the shuttle: their list leaves it out, and
  // each item carries its function code.
  const bool encoder = current_ >= kFirstEncoderSource && current_ < kFirstMpgSource;
  SendItemMessage(page, kFunction, kCbResetContent);
  for (int code = 0; code < static_cast<int>(std::size(kFunctionItems)); ++code) {
    // Without the shuttle, item indices differ from codes from 5 on. For an encoder, "THC voltage"
    // is item 5 and carries 6, which is why each item stores its code.
    if (encoder && code == kShuttle) continue;
    const auto item = SendItemMessage(page, kFunction, kCbAddString, 0, reinterpret_cast<std::intptr_t>(kFunctionItems[code]));
    SendItemMessage(page, kFunction, kCbSetItemData, static_cast<std::uintptr_t>(item), code);
    // An encoder whose stored Fun is the shuttle selects no item. StoreWorkingCopy then keeps Fun
    // unchanged.
    if (code == working_.Fun) SendItemMessage(page, kFunction, kCbSetCurSel, static_cast<std::uintptr_t>(item));
  }
  SetItemText(page, kVariableId, std::to_string(working_.VarID));
  SetItemText(page, kZeroThreshold, std::to_string(working_.ZThresh));
  SetItemText(page, kUpperThreshold, std::to_string(working_.UPThresh));
  // The output type index is the stored Type.
  SendItemMessage(page, kOutputType, kCbSetCurSel, static_cast<std::uintptr_t>(working_.Type));
}

bool SpecialFunctionsPage::StoreWorkingCopy() {
  const Window page = PageWindow();
  struct Check {
    int id;
    std::int32_t& value;
    std::int32_t largest;
    const char* refusal;
  };
  // The checks run in this order, and the first refusal ends the store.
  const Check checks[] = {
      {kVariableId, working_.VarID, kLargestId, "Please enter positive integer less or equal to 14999!"},
      {kZeroThreshold, working_.ZThresh, kLargestZeroThreshold, "Please enter positive integer less or equal to 1000!"},
      {kUpperThreshold, working_.UPThresh, kLargestUpperThreshold,
       "Please enter positive integer less or equal to 5000!"},
  };
  for (const Check& check : checks) {
    std::int32_t value = 0;
    // What is no number is refused like a number out of range.
    if (!ReadWhole(page, check.id, value) || value < 0 || value > check.largest) {
      ShowMessageBox(check.refusal);
      // Moves the focus to the refused edit.
      SendToWindow(page, kMsgNextDialogControl, reinterpret_cast<std::uintptr_t>(ChildById(page, check.id)), 1);
      return false;
    }
    // Values that passed before a later refusal stay in working_, but sources stays unchanged.
    check.value = value;
  }
  const auto item = SendItemMessage(page, kFunction, kCbGetCurSel);
  // Without a selection, the function and the type keep their previous values.
  if (item >= 0) working_.Fun = static_cast<std::int32_t>(SendItemMessage(page, kFunction, kCbGetItemData, static_cast<std::uintptr_t>(item)));
  const auto type = SendItemMessage(page, kOutputType, kCbGetCurSel);
  if (type >= 0) working_.Type = static_cast<std::int32_t>(type);
  sources[current_] = working_;
  return true;
}

void SpecialFunctionsPage::SourceChanged() {
  // A refusal's message box dispatches messages: a second notification
  // meanwhile is the same change.
  if (switching_) return;
  switching_ = true;
  const Window page = PageWindow();
  if (StoreWorkingCopy()) {
    const auto selected = SendItemMessage(page, kSourceList, kLbGetCurSel);
    // A selection outside the sources falls back to source 0.
    current_ = selected >= 0 && selected < kSpecialFunctionSources ? static_cast<int>(selected) : 0;
    LoadSource();
    ApplyEnabling();
  } else {
    // A refusal puts the list back on the source still being edited.
    SendItemMessage(page, kSourceList, kLbSetCurSel, static_cast<std::uintptr_t>(current_));
  }
  switching_ = false;
}

void SpecialFunctionsPage::RewriteLine(int index, const SpecialFunctionRecord& record) {
  const Window page = PageWindow();
  const std::string line = SourceLine(record);
  const auto selected = SendItemMessage(page, kSourceList, kLbGetCurSel);
  // Replacing the line drops its selection, so the selection is restored when it was on this line.
  SendItemMessage(page, kSourceList, kLbDeleteString, static_cast<std::uintptr_t>(index));
  SendItemMessage(page, kSourceList, kLbInsertString, static_cast<std::uintptr_t>(index),
                  reinterpret_cast<std::intptr_t>(line.c_str()));
  if (selected == index) SendItemMessage(page, kSourceList, kLbSetCurSel, static_cast<std::uintptr_t>(index));
}

void SpecialFunctionsPage::FunctionChosen() {
  const Window page = PageWindow();
  const auto item = SendItemMessage(page, kFunction, kCbGetCurSel);
  if (item < 0) return;
  working_.Fun = static_cast<std::int32_t>(SendItemMessage(page, kFunction, kCbGetItemData, static_cast<std::uintptr_t>(item)));
  ApplyEnabling();
  // The list shows the working function at once, before it is stored.
  RewriteLine(current_, working_);
  if (working_.Fun != kShuttle) return;
  // One source at most drives the shuttle.
  for (int i = 0; i < kSpecialFunctionSources; ++i) {
    if (i == current_ || sources[i].Fun != kShuttle) continue;
    sources[i].Fun = 0;
    RewriteLine(i, sources[i]);
  }
}

void SpecialFunctionsPage::ApplyEnabling() {
  const Window page = PageWindow();
  const bool variable = working_.Fun == kSetUserVariable || working_.Fun == kSetUserDro;
  Enable(page, kVariableId, variable);
  Enable(page, kOutputType, variable);
  // Thresholds apply only to sources below 4 with a function other than "None".
  const bool thresholds = working_.Fun != 0 && current_ < kFirstCounterSource;
  Enable(page, kZeroThreshold, thresholds);
  Enable(page, kUpperThreshold, thresholds);

  const bool pendant = Checked(page, kPendant);
  for (int n = 0; n < kPendantAxisRows; ++n) {
    Enable(page, kFirstAxisCheck + n, pendant);
    // A row's fields are enabled only while both the group's check and the row's own check are on.
    const bool row = pendant && Checked(page, kFirstAxisCheck + n);
    Enable(page, kFirstAxisInput + n, row);
    if (n >= 3) Enable(page, kFirstAxisFunction + n - 3, row);
  }
  for (int n = 0; n < kPendantStepRows; ++n) {
    Enable(page, kFirstStepCheck + n, pendant);
    const bool row = pendant && Checked(page, kFirstStepCheck + n);
    Enable(page, kFirstStepInput + n, row);
    Enable(page, kFirstStepSize + n, row);
  }
  Enable(page, kLedIndicator, pendant);
  Enable(page, kEstopButton, pendant);
  Enable(page, kLedOutput, pendant && Checked(page, kLedIndicator));
  Enable(page, kEstopInput, pendant && Checked(page, kEstopButton));

  const bool joystick = Checked(page, kJoystick);
  for (int a = 0; a < kJoystickAxes; ++a) {
    Enable(page, kFirstJoystickAxis + a, joystick);
    const bool row = joystick && Checked(page, kFirstJoystickAxis + a);
    // Each id is the first of three, and the axis is added to it.
    for (const int id : std::initializer_list<int>{kFirstJoystickAnalog, kFirstNeutral, kFirstDeadZone, kFirstFullWidth, kFirstMaxSpeed, kFirstSet,
                         kFirstJoystickReverse}) {
      Enable(page, id + a, row);
    }
  }
}

void SpecialFunctionsPage::SetNeutral(int axis) {
  const Window page = PageWindow();
  // An offline controller only warns; the reading is still taken.
  if (!link::Online()) ShowMessageBox("Controller is offline!");
  const auto input = SendItemMessage(page, kFirstJoystickAnalog + axis, kCbGetCurSel);
  // 0 before any reading, and for a list without a selection.
  const std::uint32_t raw = Runtime().AnalogRaw(static_cast<int>(input));
  // Scales 0..65535 to 0..5000 mV: 32768 gives 2500. The 64-bit product cannot overflow for any
  // 32-bit reading.
  const auto millivolts = static_cast<std::int32_t>(std::uint64_t{raw} * 5000 / 65535);
  // The neutral is written to the settings and to its edit at once, without waiting for a save.
  settings::Process().joystick.axes[axis].Neutral = millivolts;
  SetItemText(page, kFirstNeutral + axis, std::to_string(millivolts));
}

}  // namespace veltra::ui
