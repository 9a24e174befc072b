/*
 * The THC options settings page and its modal PID dialog. Exchange moves the page's fields to and
 * from the controls within their ranges. ApplyEnablingRules runs on init and on each click of the
 * THC type or a gating box, and greys out whatever the chosen type and boxes leave unused. The
 * page records itself in Windows().thcOptionsPage; each new-data message carries a raw analog
 * reading, which ShowLiveVoltage scales by the calibration as typed. Buttons copy the reading into
 * the calibration, reset the counters, run the PID dialog and open the graph window.
 */
#include "ui/thc_options_page.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/controls.h"
#include "platform/window.h"
#include "settings/process_settings.h"
#include "ui/display_colours.h"
#include "ui/runtime_links.h"
#include "ui/thc_graph_window.h"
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

// Centred, sunken statics for the read-only figures.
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
// The analog input choices in list order, so the selection index is the input's position in this
// list.
constexpr ListItems kLists[] = {{kAnalogInput, kAnalogInputs}};

constexpr DialogResource kResource{
    {{0, 0, 325, 384}, kChildPageStyle | kWsVScroll, 0, "", 8, "MS Sans Serif", kRows}, kLists};

// The PID dialog's controls.
enum : int {
  kPidP = 1001,
  kPidI = 1002,
  kPidD = 1003,
  kPidFeedForward = 1004,
  kPidPreset = 1074,
  kPidCustom = 1077,
  kPidSlider = 1078,
  kPidApply = 1068,
  kPidDefault = 1073,
};
// The preset slider runs over these five positions, from slowest to fastest.
constexpr int kPresetSlowest = 0;
constexpr int kPresetFastest = 4;

// Template 1021: each frame headed by its radio. The frames come first, so
// that the radios, one group, are drawn over their lines.
constexpr auto kPidRows = std::to_array<ControlRow>({
    GroupBox(-1, "", {10, 3, 192, 36}),
    GroupBox(-1, "", {10, 42, 192, 37}),
    RadioButton(kPidPreset, "Preset", {16, 2, 36, 10}).With(kWsGroup),
    RadioButton(kPidCustom, "Custom", {16, 41, 38, 10}).Without(kWsTabStop),
    LeftText(-1, "Slow", {18, 20, 20, 8}),
    Control(kPidSlider, ControlClass::Trackbar, "", {40, 16, 130, 16}, kWsTabStop),
    LeftText(-1, "Fast", {174, 20, 20, 8}),
    LeftText(-1, "P:", {18, 58, 10, 8}),
    EditText(kPidP, {28, 56, 40, 13}).With(kEsAutoHScroll),
    LeftText(-1, "I:", {76, 58, 10, 8}),
    EditText(kPidI, {86, 56, 50, 13}).With(kEsAutoHScroll),
    LeftText(-1, "D:", {144, 58, 10, 8}),
    EditText(kPidD, {154, 56, 40, 13}).With(kEsAutoHScroll),
    LeftText(-1, "Vff:", {18, 72, 16, 8}).Hidden(),
    EditText(kPidFeedForward, {36, 70, 40, 13}).With(kEsAutoHScroll).Hidden(),
    PushButton(kPidApply, "Apply", {27, 93, 50, 14}),
    DefaultPushButton(kIdOk, "OK", {79, 93, 50, 14}),
    PushButton(kIdCancel, "Cancel", {132, 93, 50, 14}),
    PushButton(kPidDefault, "Default", {150, 3, 46, 12}).Hidden(),
});
constexpr DialogTemplate kPidTemplate{{0, 0, 206, 112}, kModalDialogStyle, 0, "PID settings", 8, "MS Sans Serif",
                                      kPidRows};

// What "internal" means for the enabling rules: either regulation of the
// controller's own THC.
constexpr int kControlsOfInternal[] = {kNominalVoltage, kAnalogInput,  kAnalogSide, kTorchSide, kGet,
                                       kArcDetection,   kVoltageDisplay, kLogToFile, kSCommand,  kGraph,
                                       kSampleVoltage,  kLowPass,       kKerfDetect, kLock};

// Only the fully checked state counts.
bool Checked(Window page, int id) { return IsButtonChecked(page, id) == kBstChecked; }

void Enable(Window page, int id, bool enabled) { EnableWindow(ChildById(page, id), enabled); }

void ApplyEnablingRules(Window page) {
  // Either internal regulation enables the shared controls, and External disables them all.
  const bool internal = Checked(page, kUpDown) || Checked(page, kPid);
  for (const int id : kControlsOfInternal) Enable(page, id, internal);
  // Hysteresis follows Up/Down alone, and the PID button follows PID alone. Each box-driven field
  // also needs internal regulation, except the manual speed, which follows only its own box.
  Enable(page, kHysteresis, Checked(page, kUpDown));
  Enable(page, kPidConstants, Checked(page, kPid));
  for (const int id : {kDetectionTime, kDetectionVoltage}) Enable(page, id, internal && Checked(page, kArcDetection));
  Enable(page, kDeviation, internal && Checked(page, kSampleVoltage));
  Enable(page, kLowPassFrequency, internal && Checked(page, kLowPass));
  for (const int id : {kLockMax, kLockMin}) Enable(page, id, internal && Checked(page, kLock));
  for (const int id : {kKerfVoltage, kKerfTime}) Enable(page, id, internal && Checked(page, kKerfDetect));
  Enable(page, kManualSpeed, Checked(page, kManualThc));
}

void ShowConsumables(Window page) {
  const settings::ConsumableCounters& counters = settings::Process().consumables;
  SetItemText(page, kIgnitionCount, std::to_string(counters.THCIgnitionCnt));
  // A negative time from a hand-edited profile shows as zero.
  const std::int32_t t = std::max(0, counters.THCCutTime);
  // The time is in milliseconds. For 3,723,000: hours is 1, seconds is 3723 - 3600 = 123, and the
  // display shows 01:02:03.
  const std::int32_t hours = t / 3600000;
  const std::int32_t seconds = t / 1000 - hours * 3600;
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, seconds / 60, seconds % 60);
  SetItemText(page, kCutTime, text);
}

// "Arial", 30 points at 120 pixels per inch (24 pixels at 96), made once.
Font ReadoutFont(Window page) {
  // Made on the first call, with that page's device context, and kept for the process; later pages
  // reuse it.
  static const Font font = [page] {
    const DeviceContext dc = GetDC(page);
    FontSpec spec;
    spec.height = -(GetDeviceCaps(dc, kLogPixelsY) * 30 / 120);
    ReleaseDC(page, dc);
    spec.weight = kFwNormal;
    spec.charSet = kAnsiCharset;
    spec.outPrecision = kOutStrokePrecision;
    spec.clipPrecision = kClipDefaultPrecision;
    spec.quality = kProofQuality;
    spec.pitchAndFamily = kVariablePitch | kFfRoman;
    spec.face = "Arial";
    return CreateFontFrom(spec);
  }();
  return font;
}

// A number as the user typed it (0 for what is none).
double TypedNumber(Window page, int id) { return std::strtod(ItemText(page, id).c_str(), nullptr); }

void ExchangePid(DataExchange& exchange, ThcOptionsPage& page) {
  exchange.Float(kPidP, page.thcP);
  exchange.Float(kPidI, page.thcI);
  exchange.Float(kPidD, page.thcD);
  exchange.Float(kPidFeedForward, page.pidFeedForward);
  // The radio group starts at the Preset button.
  exchange.Radio(kPidPreset, page.thcIsCustom);
}

bool SavePid(Window dialog, ThcOptionsPage& page) {
  DataExchange save(dialog, DataExchange::Direction::Save);
  ExchangePid(save, page);
  if (!save.Ok()) return false;
  // The slider is read only once every field has been accepted.
  page.thcPidPreset = static_cast<std::int32_t>(SendItemMessage(dialog, kPidSlider, kTbmGetPos));
  return true;
}

}  // namespace

bool RunPidDialog(Window owner, ThcOptionsPage& page) {
  // page is captured by reference; the dialog is modal, so page outlives it.
  const auto procedure = [&page](const Message& message) -> std::intptr_t {
    const Window dialog = message.window;
    switch (message.id) {
      case kMsgInitDialog: {
        DataExchange load(dialog, DataExchange::Direction::Load);
        ExchangePid(load, page);
        // The range 0 to 4 is packed as low and high words.
        SendItemMessage(dialog, kPidSlider, kTbmSetRange, 0, MakeLong(kPresetSlowest, kPresetFastest));
        // The slider starts at the stored preset.
        SendItemMessage(dialog, kPidSlider, kTbmSetPos, 1, page.thcPidPreset);
        return 1;
      }
      case kMsgCommand:
        if (HighWord(message.wparam) != kBnClicked) return 0;
        switch (LowWord(message.wparam)) {
          case kPidApply:
            // Marked even when a value was refused: what was stored before
            // it goes again.
            SavePid(dialog, page);
            Runtime().PidConstantsChanged();
            return 1;
          case kIdOk:
            // A refused field keeps the dialog open.
            if (SavePid(dialog, page)) EndDialog(dialog, kIdOk);
            return 1;
          case kIdCancel:
            EndDialog(dialog, kIdCancel);
            return 1;
          default:
            return 0;
        }
      default:
        return 0;
    }
  };
  // True only for OK; using Apply alone leaves the result false even when values were stored.
  return RunModalDialog(kPidTemplate, owner, procedure) == kIdOk;
}

const DialogResource& ThcOptionsPage::Resource() const { return kResource; }

void ThcOptionsPage::Exchange(DataExchange& exchange) {
  // One radio group covers External, Up/Down and PID.
  exchange.Radio(kExternal, THCtype);
  exchange.Float(kNominalVoltage, nominalVoltage, 0.0f, 300.0f);
  exchange.Float(kHysteresis, THChystvoltage, 0.0f, 50.0f);
  exchange.Float(kDeviation, THCVSDelta, 1.0f, 100.0f);
  exchange.Check(kSampleVoltage, THCVSample);
  exchange.Check(kArcDetection, THCarcDetect);
  exchange.Integer(kDetectionVoltage, THCdetVoltage, 0, 400);
  exchange.Integer(kDetectionTime, THCdetTime, 1, 1000);
  exchange.Selection(kAnalogInput, THCAnsel);
  // The calibration pair: this many millivolts on the input read as the torch voltage in the next
  // field.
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

void ThcOptionsPage::ShowLiveVoltage(Window page, std::uint32_t raw) {
  // Every reading refreshes the counters, so they keep up with the cycle even with External THC.
  ShowConsumables(page);
  // With External THC, the voltage readout is left as it is.
  if (Checked(page, kExternal)) return;
  // The calibration as typed, before the page is exchanged; an analog side
  // of 0 gives no scale rather than a division by zero.
  const double torchSide = TypedNumber(page, kTorchSide);
  // Typed in millivolts, taken here as volts.
  const double analogSide = TypedNumber(page, kAnalogSide) / 1000.0;
  // THCanalogv, the stored value, must also be non-zero. For example, 2500 mV against 100 V gives
  // a scale of 40.
  const double scale = THCanalogv != 0 && analogSide != 0.0 ? torchSide / analogSide : 0.0;
  // raw spans 0 to 5 V in 65536 steps. 32768 is 2.5 V, so with the scale above the readout shows
  // 100.0.
  lastAnalogVolts_ = raw * 5.0 / 65536.0;
  char text[32];
  std::snprintf(text, sizeof text, "%5.1f", scale * lastAnalogVolts_);
  SetItemText(page, kVoltageDisplay, text);
}

// Returns 1 when it handled the command and 0 otherwise.
std::intptr_t ThcOptionsPage::OnCommand(Window page, int id, int code) {
  if (id == kAnalogInput) {
    if (code != kCbnSelChange) return 0;
    // The readout follows the pick at once; THCAnsel itself on exchange.
    const auto index = SendItemMessage(page, kAnalogInput, kCbGetCurSel);
    // A negative index, meaning no selection, changes nothing.
    if (index >= 0) settings::Process().LiveAnalogIndex = static_cast<std::int32_t>(index);
    return 1;
  }
  if (code != kBnClicked) return 0;
  // Each click on the THC type, or on a box that gates other fields, re-runs the enabling rules.
  switch (id) {
    case kExternal:
    case kUpDown:
    case kPid:
    case kArcDetection:
    case kLowPass:
    case kKerfDetect:
    case kLock:
    case kManualThc:
    case kSampleVoltage:
      ApplyEnablingRules(page);
      return 1;
    case kGet:
      // Copies the last reading in whole millivolts: 2.5 V becomes 2500.
      SetItemText(page, kAnalogSide, std::to_string(static_cast<std::int32_t>(lastAnalogVolts_ * 1000.0)));
      return 1;
    case kResetCounters:
      // The counters go back to their defaults in the settings, and the runtime is told.
      settings::Process().consumables = {};
      Runtime().ConsumablesReset();
      return 1;
    case kPidConstants:
      // The dialog is owned by the root window. The runtime hears of new constants only after OK;
      // Apply will have told it already.
      if (RunPidDialog(RootWindow(page), *this)) Runtime().PidConstantsChanged();
      return 1;
    case kGraph:
      OpenThcGraphWindow();
      return 1;
    default:
      return 0;
  }
}

std::intptr_t ThcOptionsPage::OnMessage(const platform::Message& message) {
  const Window page = message.window;
  switch (message.id) {
    case kMsgInitDialog:
      // The cycle feeds the page while its window exists.
      Windows().thcOptionsPage = page;
      // The readout gets the large font before the controls are first enabled and filled.
      SendItemMessage(page, kVoltageDisplay, kMsgSetFont, reinterpret_cast<std::uintptr_t>(ReadoutFont(page)), 1);
      ApplyEnablingRules(page);
      // The counters are shown at once rather than waiting for the first reading.
      ShowConsumables(page);
      break;
    case kMsgDestroy:
      // Cleared only if it still names this page, so a page created since then stays registered.
      if (Windows().thcOptionsPage == page) Windows().thcOptionsPage = nullptr;
      break;
    case kMsgNewData:
      // wparam carries the raw analog count.
      ShowLiveVoltage(page, static_cast<std::uint32_t>(message.wparam));
      return 1;
    case kMsgCtlColorStatic:
      // A zero result means ColourDisplay left this static alone, and the base class decides.
      if (const std::intptr_t brush = ColourDisplay(message)) return brush;
      break;
    case kMsgCommand:
      // OnCommand returns zero for anything it does not handle, which passes the command on to the
      // base class.
      if (const std::intptr_t handled = OnCommand(page, LowWord(message.wparam), HighWord(message.wparam))) {
        return handled;
      }
      break;
    default:
      break;
  }
  // Init and destroy also reach the base class after the page's own handling.
  return ScrollingPage::OnMessage(message);
}

}  // namespace veltra::ui
