#include "ui/thc_options_page.h"

#include <array>

#include "ui/window_handles.h"

namespace veltra::ui {
namespace {

using namespace platform;

enum : int {
  kNominalVoltage = 1001,
  kHysteresis = 1002,
  kDeviation = 1003,
  kDetectionTime = 1006,
  kAnalogSide = 1007,
  kTorchSide = 1008,
  kDetectionVoltage = 1009,
  kLogToFile = 1010,
  kLowPass = 1011,
  kManualThc = 1015,
  kExternal = 1022,
  kUpDown = 1023,
  kPid = 1024,
  kPierceDelay = 1035,
  kVoltageDisplay = 1036,
  kArcDetection = 1037,
  kRampMoves = 1046,
  kSCommand = 1047,
  kKerfDetect = 1048,
  kGet = 1057,
  kLowPassFrequency = 1059,
  kKerfVoltage = 1060,
  kKerfTime = 1061,
  kLock = 1062,
  kLockMax = 1063,
  kLockMin = 1064,
  kLockCommand = 1065,
  kAnalogInput = 1066,
  kPidConstants = 1067,
  kGraph = 1070,
  kSampleVoltage = 1079,
  kWaitForArc = 1081,
  kResetCounters = 1084,
  kIgnitionCount = 1085,
  kCutTime = 1086,
  kManualSpeed = 1089,
};

constexpr std::uint32_t kDisplay = kSsCenter | kSsSunken;

// Template 153, taller than the tab's area: the THC type first (the
// control the focus goes to), then the groups top to bottom.
constexpr auto kRows = std::to_array<ControlRow>({
    RadioButton(kExternal, "External THC", {18, 12, 80, 10}).With(kWsGroup),
    RadioButton(kUpDown, "Internal THC Up/Down regulation", {18, 22, 134, 10}).Without(kWsTabStop),
    RadioButton(kPid, "Internal THC PID regulation", {160, 22, 130, 10}).Without(kWsTabStop),
    GroupBox(-1, "THC type", {10, 2, 295, 32}).With(kWsGroup),

    GroupBox(-1, "Analog Input calibration", {10, 37, 162, 49}),
    DropDownList(kAnalogInput, {16, 50, 48, 60}).With(kWsGroup),
    PushButton(kGet, "Get", {16, 66, 48, 13}),
    LeftText(-1, "[mV]", {70, 55, 34, 8}),
    EditText(kAnalogSide, {70, 66, 34, 13}).With(kEsAutoHScroll),
    LeftText(-1, "=>", {107, 68, 10, 8}),
    LeftText(-1, "Torch voltage [V]", {118, 48, 50, 16}),
    EditText(kTorchSide, {118, 66, 40, 13}).With(kEsAutoHScroll),

    GroupBox(-1, "Current torch voltage", {178, 37, 127, 49}),
    LeftText(-1, "Voltage [V]", {184, 50, 56, 8}),
    Control(kVoltageDisplay, ControlClass::Static, "0", {184, 60, 60, 20}, kDisplay),
    CheckBox(kLogToFile, "Log to file", {250, 50, 50, 10}),
    PushButton(kGraph, "Graph...", {250, 66, 50, 14}),

    GroupBox(-1, "Internal THC controller settings (using voltage sensor on analog input)", {10, 92, 295, 178}),
    LeftText(-1, "Nominal torch voltage [V]", {16, 106, 90, 8}),
    EditText(kNominalVoltage, {110, 104, 40, 13}).With(kEsAutoHScroll),
    CheckBox(kArcDetection, "Arc detection [\u00B1V]\nrelative to Vnom", {16, 120, 90, 18}).With(kBsMultiline),
    EditText(kDetectionVoltage, {110, 122, 40, 13}).With(kEsAutoHScroll),
    CheckBox(kSampleVoltage, "Sample voltage", {16, 142, 90, 10}),
    LeftText(-1, "Detection time [ms]", {16, 158, 90, 8}),
    EditText(kDetectionTime, {110, 156, 40, 13}).With(kEsAutoHScroll),
    LeftText(-1, "Max deviation from Vnom  [\u00B1%]", {16, 174, 90, 16}),
    EditText(kDeviation, {110, 175, 40, 13}).With(kEsAutoHScroll),
    LeftText(-1, "Hysteresis voltage [Vpp]", {16, 196, 90, 8}),
    EditText(kHysteresis, {110, 194, 40, 13}).With(kEsAutoHScroll),
    PushButton(kPidConstants, "PID constants...", {16, 214, 70, 14}),
    CheckBox(kSCommand, "S command sets voltage", {164, 106, 134, 10}),
    CheckBox(kLowPass, "Low pass filter [Hz]", {164, 122, 90, 10}),
    EditText(kLowPassFrequency, {258, 120, 40, 13}).With(kEsAutoHScroll),
    CheckBox(kKerfDetect, "Kerf detect (tip saver)", {164, 140, 134, 10}),
    LeftText(-1, "Voltage rise above\nVnom [% ]", {176, 154, 78, 16}),
    EditText(kKerfVoltage, {258, 155, 40, 13}).With(kEsAutoHScroll),
    LeftText(-1, "Time period [ms]", {176, 176, 78, 8}),
    EditText(kKerfTime, {258, 174, 40, 13}).With(kEsAutoHScroll),
    CheckBox(kLock, "Lock THC when voltage out of valid range", {164, 192, 134, 18}).With(kBsMultiline),
    LeftText(-1, "Vmax  [% Vnom]", {176, 214, 78, 8}),
    EditText(kLockMax, {258, 212, 40, 13}).With(kEsAutoHScroll),
    LeftText(-1, "Vmin  [% Vnom]", {176, 232, 78, 8}),
    EditText(kLockMin, {258, 230, 40, 13}).With(kEsAutoHScroll),

    LeftText(-1, "Pierce delay [ms]", {16, 280, 70, 8}),
    EditText(kPierceDelay, {88, 278, 40, 13}).With(kEsAutoHScroll),
    LeftText(-1, "( delay for Mach3 to respond to z move commands after ARC_OK signal is detected )",
             {134, 275, 170, 18}),
    CheckBox(kRampMoves, "Ramp THC moves (use accel. and decel.)", {16, 296, 178, 10}),
    CheckBox(kWaitForArc, "Force wait for ARC_OK signal after M3 (fix Mach3 bug)", {16, 308, 178, 18})
        .With(kBsMultiline),
    CheckBox(kLockCommand, "Lock THC from g-code by fast port#6 commands", {16, 326, 178, 18}).With(kBsMultiline),
    CheckBox(kManualThc, "Enable manual THC mode when NumLock is active (use numpad keys 9,3 for Up/Down control)",
             {16, 344, 178, 26})
        .With(kBsMultiline),
    LeftText(-1, "Speed [%] of THC speed", {28, 372, 86, 8}),
    EditText(kManualSpeed, {118, 370, 40, 13}).With(kEsAutoHScroll),

    GroupBox(-1, "Consumable information ", {197, 298, 108, 68}),
    LeftText(-1, "Ignition count:", {203, 310, 52, 8}),
    Control(kIgnitionCount, ControlClass::Static, "0", {257, 308, 42, 12}, kDisplay),
    LeftText(-1, "Cut time (h:m:s):", {203, 324, 52, 16}),
    Control(kCutTime, ControlClass::Static, "00:00:00", {257, 326, 42, 12}, kDisplay),
    PushButton(kResetCounters, "Reset", {226, 346, 50, 14}),
});

constexpr const char* kAnalogInputs[] = {"Analog1", "Analog2", "Analog3", "Analog4"};
constexpr ListItems kLists[] = {{kAnalogInput, kAnalogInputs}};

constexpr DialogResource kResource{
    {{0, 0, 325, 384}, kChildPageStyle | kWsVScroll, 0, "", 8, "MS Sans Serif", kRows}, kLists};

}  // namespace

const DialogResource& ThcOptionsPage::Resource() const { return kResource; }

void ThcOptionsPage::Exchange(DataExchange& exchange) {
  exchange.Radio(kExternal, THCtype);
  exchange.Float(kNominalVoltage, nominalVoltage, 0.0f, 300.0f);
  exchange.Float(kHysteresis, THChystvoltage, 0.0f, 50.0f);
  exchange.Float(kDeviation, THCVSDelta, 1.0f, 100.0f);
  exchange.Check(kSampleVoltage, THCVSample);
  exchange.Check(kArcDetection, THCarcDetect);
  exchange.Integer(kDetectionVoltage, THCdetVoltage, 0, 400);
  exchange.Integer(kDetectionTime, THCdetTime, 1, 1000);
  exchange.Selection(kAnalogInput, THCAnsel);
  exchange.Integer(kAnalogSide, THCanalogv, 500, 5000);
  exchange.Integer(kTorchSide, THCtorchv, 1, 400);
  exchange.Check(kLogToFile, logToFile);
  exchange.Check(kSCommand, THCSWord);
  exchange.Check(kLowPass, THCLP);
  exchange.Integer(kLowPassFrequency, THCLPFreq, 1, 500);
  exchange.Check(kKerfDetect, KerfDetect);
  exchange.Integer(kKerfVoltage, KerfVoltage, 1, 200);
  exchange.Integer(kKerfTime, KerfTime, 1, 250);
  exchange.Check(kLock, THCLock);
  exchange.Integer(kLockMax, THCLockMax, 0, 200);
  exchange.Integer(kLockMin, THCLockMin, 0, 200);
  exchange.Integer(kPierceDelay, pierceDelay, 0, 5000);
  exchange.Check(kRampMoves, THCramp);
  exchange.Check(kWaitForArc, THCDwell);
  exchange.Check(kLockCommand, THCLockCmd);
  exchange.Check(kManualThc, ManualTHC);
  exchange.Integer(kManualSpeed, ManualSpeed, 1, 100);
}

std::intptr_t ThcOptionsPage::OnMessage(const platform::Message& message) {
  // The cycle feeds the page while its window exists.
  if (message.id == platform::kMsgInitDialog) Windows().thcOptionsPage = message.window;
  if (message.id == platform::kMsgDestroy && Windows().thcOptionsPage == message.window) {
    Windows().thcOptionsPage = nullptr;
  }
  return ScrollingPage::OnMessage(message);
}

}  // namespace veltra::ui
