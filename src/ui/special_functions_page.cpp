#include "ui/special_functions_page.h"

#include <array>

namespace veltra::ui {
namespace {

using namespace platform;

constexpr int kSourceList = 1014;
constexpr int kFunction = 1021;
constexpr int kOutputType = 1027;
constexpr int kFirstAxisFunction = 1067;  // axis selector rows 3..5
constexpr int kFirstJoystickAnalog = 1058;
constexpr int kPendantAxisRows = 6;
constexpr int kPendantStepRows = 4;
constexpr int kJoystickAxes = 3;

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
    const int y = 242 + 15 * n;
    rows[next++] = CheckBox(1300 + n, kAxisRowTexts[n], {18, Y(y), 18, 10}).With(kWsGroup);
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
    const int y = 438 + 18 * a;
    rows[next++] = CheckBox(2100 + a, kJoystickLetters[a], {14, Y(y), 24, 10});
    rows[next++] = DropDownList(kFirstJoystickAnalog + a, {40, Y(y - 2), 46, 60});
    rows[next++] = EditText(2050 + a, {90, Y(y - 2), 30, 13}).With(kEsAutoHScroll);
    rows[next++] = PushButton(2090 + a, "Set", {122, Y(y - 2), 20, 13});
    rows[next++] = EditText(2060 + a, {146, Y(y - 2), 32, 13}).With(kEsAutoHScroll);
    rows[next++] = EditText(2070 + a, {184, Y(y - 2), 32, 13}).With(kEsAutoHScroll);
    rows[next++] = EditText(2080 + a, {222, Y(y - 2), 32, 13}).With(kEsAutoHScroll);
    rows[next++] = CheckBox(1091 + a, "", {262, Y(y), 14, 10});
  }
  return rows;
}();

constexpr const char* kOutputTypes[] = {"16bit value (0-65535)", "Percentage (0-100)"};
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

}  // namespace veltra::ui
