/*
 * Builds the status dialog from a constant row table and runs it as a modeless window on its own
 * thread, feeding its displays from messages the cycle posts. A new-data message carries either
 * zero, which shows the offline state, or a status mailbox whose record is copied whole and shown;
 * its lparam decides whether the THC graph button is enabled. The window's state is one static
 * record that outlives each opening, so the layout, the last mode and the measured widths carry
 * over to the next window. Most displays are rewritten only when their value changed or when a
 * full refresh is pending.
 */
#include "ui/status_window.h"

#include <array>
#include <cstdio>
#include <string>

#include "ui/status_mailbox.h"
#include "cycle/status_record.h"
#include "platform/dialog.h"
#include "host/host_blocks.h"
#include "ui/display_colours.h"
#include "ui/indicator_bank.h"
#include "ui/thc_graph_window.h"
#include "ui/window_handles.h"
#include "ui/window_thread.h"

namespace veltra::ui {
namespace {

using namespace platform;

// The step, encoder and analog displays take consecutive ids from their first id, one per axis or
// channel; the two bank ids go to the lamp banks created in Initialise.
enum : int {
  kModeLine = 1002,
  kBufferLine = 1003,
  kInputPlaceholder = 1004,
  kSequenceLine = 1005,
  kOutputPlaceholder = 1006,
  kThreadingLine = 1007,
  kThcLine = 1008,
  kShuttleLine = 1020,
  kFaultLine = 1043,
  kLayoutToggle = 1044,
  kAnalogFrame = 1045,
  kGraphButton = 1046,
  kFirstStepCounter = 2000,
  kFirstEncoder = 2010,
  kFirstAnalog = 2021,
  kInputBankId = 100,
  kOutputBankId = 101,
};

constexpr int kAxes = cycle::kStatusAxisCount;
constexpr int kEncoders = cycle::kStatusEncoderCount;
constexpr int kAnalogs = cycle::kStatusAnalogCount;

constexpr std::uint32_t kDisplayStyle = kSsSunken;
constexpr std::uint32_t kVCentred = kSsCenterImage;

// Channel i is labelled kNumbers[i], so the analog and encoder rows read 1, 2, 3 and the lamp
// labels read 1 to 32.
constexpr const char* kNumbers[] = {"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11",
                                    "12", "13", "14", "15", "16", "17", "18", "19", "20", "21", "22",
                                    "23", "24", "25", "26", "27", "28", "29", "30", "31", "32"};
constexpr const char* kAxisLabels[] = {"X:", "Y:", "Z:", "A:", "B:", "C:"};
constexpr std::int16_t kLampColumns[] = {25, 37, 48, 59, 71, 82, 94, 105, 117, 127, 139, 150, 161, 172, 184, 196};
constexpr std::int16_t kStepRows[] = {101, 115, 129, 143, 157, 171};
constexpr std::int16_t kAnalogRows[] = {15, 29, 43, 57};
constexpr std::int16_t kEncoderRows[] = {87, 101, 115, 129, 144, 158, 172};

// A value display starts with the text "0", centred in a sunken box; the extra style lets the step
// counters add vertical centring.
constexpr ControlRow Display(int id, Place place, std::uint32_t more = 0) {
  return Control(id, ControlClass::Static, "0", place, kSsCenter | kDisplayStyle | more);
}
constexpr ControlRow Frame(Place place, int id = -1) {
  return Control(id, ControlClass::Static, "", place, kSsEtchedFrame);
}

// The lamp banks are created over the two hidden placeholders. The analog frame has an id so that
// LayOut can find its left edge, and the graph button starts disabled until a record enables it.
constexpr std::array kFixedRows = std::to_array<ControlRow>({
    Frame({2, 2, 210, 41}),
    Frame({2, 44, 210, 41}),
    Frame({2, 86, 81, 102}),
    Frame({84, 86, 128, 102}),
    Frame({213, 74, 55, 114}),
    Frame({213, 2, 55, 70}, kAnalogFrame),
    LeftText(-1, "In:", {6, 20, 16, 8}),
    LeftText(-1, "Out:", {5, 60, 17, 8}),
    LeftText(-1, "Current steps", {29, 89, 50, 8}),
    LeftText(-1, "Analog inputs", {221, 4, 46, 8}),
    LeftText(-1, "Encoders", {225, 77, 40, 8}),
    Control(kInputPlaceholder, ControlClass::Static, "", {23, 15, 182, 18}, kDisplayStyle).Hidden(),
    Control(kOutputPlaceholder, ControlClass::Static, "", {23, 55, 182, 18}, kDisplayStyle).Hidden(),
    CenteredText(kModeLine, "OFFLINE, press RESET", {93, 101, 99, 8}),
    CenteredText(kSequenceLine, "", {93, 114, 99, 8}),
    CenteredText(kBufferLine, "", {93, 129, 99, 8}),
    CenteredText(kThreadingLine, "", {93, 143, 99, 12}).With(kVCentred),
    CenteredText(kThcLine, "", {92, 157, 98, 12}).With(kVCentred),
    CenteredText(kShuttleLine, "", {92, 172, 98, 13}),
    CenteredText(kFaultLine, "", {101, 89, 87, 8}),
    PushButton(kGraphButton, "", {192, 158, 18, 12}).With(kBsIcon).Disabled(),
    PushButton(kLayoutToggle, "<<", {192, 174, 18, 12}),
});

// Lamp numbers: 1 to 16 above and 17 to 32 below each bank; the columns
// of the lower rows sit one unit to the right.
constexpr int kLampLabelRows = 4;
// Rows 0 and 2 sit above the input and output placeholders and rows 1 and 3 sit below them: the
// input bank spans 15 to 33, between labels at 4 and 34.
constexpr std::int16_t kLampLabelY[kLampLabelRows] = {4, 34, 45, 75};

// This count must match what MakeRows adds: the fixed rows, 16 labels in each lamp label row, and
// a label plus a display for every axis, analog input and encoder.
constexpr std::size_t kRowCount =
    kFixedRows.size() + kLampLabelRows * std::size(kLampColumns) + 2 * kAxes + 2 * kAnalogs + 2 * kEncoders;

constexpr std::array<ControlRow, kRowCount> MakeRows() {
  std::array<ControlRow, kRowCount> rows{};
  std::size_t n = 0;
  for (const ControlRow& row : kFixedRows) rows[n++] = row;
  for (int r = 0; r < kLampLabelRows; ++r) {
    const bool lower = r % 2 == 1;
    for (int i = 0; i < 16; ++i) {
      // Taking 3 off the column places the 10-wide label over its lamp: column 25 gives x 22 above
      // and 23 below.
      const auto x = static_cast<std::int16_t>(kLampColumns[i] + (lower ? 1 : 0) - 3);
      rows[n++] = CenteredText(-1, kNumbers[i + (lower ? 16 : 0)], {x, kLampLabelY[r], 10, 8});
    }
  }
  for (int a = 0; a < kAxes; ++a) {
    // The 8-high label sits 2 below the top of the 12-high display, centring it: a step row at 101
    // puts its label at 103.
    rows[n++] = LeftText(-1, kAxisLabels[a], {7, static_cast<std::int16_t>(kStepRows[a] + 2), 10, 8});
    rows[n++] = Display(kFirstStepCounter + a, {19, kStepRows[a], 61, 12}, kVCentred);
  }
  for (int i = 0; i < kAnalogs; ++i) {
    rows[n++] = LeftText(-1, kNumbers[i], {216, static_cast<std::int16_t>(kAnalogRows[i] + 2), 6, 8});
    rows[n++] = Display(kFirstAnalog + i, {224, kAnalogRows[i], 39, 12});
  }
  for (int i = 0; i < kEncoders; ++i) {
    rows[n++] = LeftText(-1, kNumbers[i], {216, static_cast<std::int16_t>(kEncoderRows[i] + 2), 6, 8});
    rows[n++] = Display(kFirstEncoder + i, {225, kEncoderRows[i], 39, 12});
  }
  return rows;
}

constexpr auto kRows = MakeRows();

// Template 1001, a popup with a caption, the system menu and the minimise
// box; the caption is set when it opens.
constexpr DialogTemplate kTemplate{{0, 0, 270, 190},
                                   kWsPopup | kWsCaption | kWsSysMenu | kWsMinimizeBox | kDsSetFont | kDs3dLook,
                                   0,
                                   "",
                                   8,
                                   "MS Sans Serif",
                                   kRows};

constexpr Colour kInputsOff = Rgb(0, 55, 0);
constexpr Colour kInputsOn = Rgb(0, 255, 0);
constexpr Colour kOutputsOff = Rgb(55, 0, 0);
constexpr Colour kOutputsOn = Rgb(255, 0, 0);
// The outputs while the controller holds them off (ESTOP or SAFE).
constexpr Colour kOutputsHeldOff = Rgb(150, 150, 150);
constexpr Colour kOutputsHeldOn = Rgb(180, 180, 180);

constexpr Colour kOfflineBackground = Rgb(255, 30, 30);
constexpr Colour kSafeBackground = Rgb(140, 180, 255);
constexpr Colour kOnlineBackground = Rgb(50, 255, 50);

// This masks the THC bits of the flags, so a change in any other flag leaves the THC line
// unwritten.
constexpr std::uint16_t kThcFlags =
    cycle::status_flag::kThcRunning | cycle::status_flag::kArcOk | cycle::status_flag::kThcUp |
    cycle::status_flag::kThcDown;
constexpr std::uint8_t kFaultFeedhold = 6;

bool OutputsHeldOff(std::int64_t mode) { return mode == cycle::kModeEStop || mode == cycle::kModeSafe; }

// A name from a table, or the code itself for one the table does not know.
template <typename Lookup>
std::string NameOrNumber(Lookup lookup, std::uint8_t code) {
  // An unknown code such as 42 shows as "42".
  if (const auto name = lookup(code)) return std::string(*name);
  return std::to_string(code);
}

// What the window keeps between openings: the last value each display shows
// (-1: nothing shown yet) and the layout.
struct StatusWindowState {
  bool online = false;
  std::int64_t modeShown = -1;  // for the colours
  // This is set when a window opens and when it goes offline; the next record then rewrites every
  // gated display, and ShowRecord clears it again.
  bool fullRefresh = true;
  // This also sets the output colours when a later window opens.
  std::int64_t mode = -1;
  std::int64_t sequence = -1;
  std::int64_t fault = -1;
  std::int64_t buffer = -1;
  std::int64_t thcFlags = -1;
  std::int64_t threading = -1;
  std::array<std::int64_t, kAxes> steps{-1, -1, -1, -1, -1, -1};
  // This records whether the analog and encoder column shows, and it is kept across openings.
  bool expanded = true;
  bool widthsMeasured = false;
  int fullWidth = 0;
  int nonClientWidth = 0;
  IndicatorBank inputs;
  IndicatorBank outputs;
};

// There is one state for the process, so a window that closes and reopens keeps its layout and its
// last values.
StatusWindowState& State() {
  static StatusWindowState state;
  return state;
}

std::string Format(const char* format, auto... values) {
  char text[64];
  // Longer text is cut to 63 characters by snprintf.
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// Writes a display when a full refresh is due or its value changed.
template <typename T>
bool Changed(std::int64_t& shown, T value) {
  // The value is widened to 64 bits so that any integer type compares against the -1 that means
  // nothing has been shown yet.
  const auto now = static_cast<std::int64_t>(value);
  if (!State().fullRefresh && shown == now) return false;
  shown = now;
  return true;
}

void SetOutputColours(bool heldOff) {
  StatusWindowState& state = State();
  if (heldOff) {
    state.outputs.SetColours(kOutputsHeldOff, kOutputsHeldOn);
  } else {
    state.outputs.SetColours(kOutputsOff, kOutputsOn);
  }
}

// The record is taken by value, so the feedhold override below changes only this copy.
void ShowRecord(Window window, cycle::StatusRecord record, bool internalThc) {
  namespace flag = cycle::status_flag;
  StatusWindowState& state = State();
  EnableWindow(ChildById(window, kGraphButton), internalThc);
  state.online = true;
  // Other code can read this flag to learn whether the window shows a live controller.
  Windows().statusWindowShowsOnline = true;
  // Feedhold is shown on the fault line as its own fault code, in place of whatever code the
  // record carries.
  if ((record.Flags & flag::kFeedhold) != 0) record.Fault = kFaultFeedhold;

  // This is read before Changed updates the mode, so the colours switch only when the held-off
  // state flips: EStop to Safe keeps the grey lamps, while Safe to any other mode restores red.
  const std::int64_t previousMode = state.mode;
  if (Changed(state.mode, record.Mode)) {
    SetItemText(window, kModeLine, "Online, mode= " + NameOrNumber(cycle::ModeName, record.Mode));
    if (OutputsHeldOff(record.Mode) != OutputsHeldOff(previousMode)) SetOutputColours(OutputsHeldOff(record.Mode));
  }
  // ColourModeLine reads this value when the mode line repaints.
  state.modeShown = record.Mode;
  if (Changed(state.sequence, record.Sequence)) {
    SetItemText(window, kSequenceLine, "Sequence: " + NameOrNumber(cycle::SequenceName, record.Sequence));
  }
  if (Changed(state.fault, record.Fault)) {
    SetItemText(window, kFaultLine, record.Fault == 0 ? "" : "Fault: " + NameOrNumber(cycle::FaultName, record.Fault));
  }
  if (Changed(state.buffer, record.BufferFill)) {
    // Each percent of fill is shown as 10 ms: a fill of 50 reads "Buffer: 50 % (500 ms)".
    SetItemText(window, kBufferLine, Format("Buffer: %d %% (%d ms)", record.BufferFill, record.BufferFill * 10));
  }
  const std::uint16_t thc = record.Flags & kThcFlags;
  if (Changed(state.thcFlags, thc)) {
    // A running THC with the arc OK reads "THC mode: ON/Arc".
    std::string text = (thc & flag::kThcRunning) ? "ON" : "OFF";
    if (thc & flag::kArcOk) text += "/Arc";
    if (thc & flag::kThcUp) text += "/Up";
    if (thc & flag::kThcDown) text += "/Down";
    SetItemText(window, kThcLine, "THC mode: " + text);
  }
  // Threading comes from the engine block rather than the record, but it is gated in the same way.
  const bool threading = EngineBlock::ThreadingActive.Get() != 0;
  if (Changed(state.threading, threading)) {
    SetItemText(window, kThreadingLine, threading ? "Threading: ON" : "Threading: OFF");
  }
  for (int a = 0; a < kAxes; ++a) {
    if (Changed(state.steps[a], record.StepPositions[a])) {
      SetItemText(window, kFirstStepCounter + a, std::to_string(record.StepPositions[a]));
    }
  }

  // The lamps and the analog, encoder and shuttle displays are written on every record, whether
  // their values changed or not.
  state.inputs.SetValue(record.InputPins);
  state.outputs.SetValue(record.OutputPins);
  state.inputs.Redraw();
  state.outputs.Redraw();

  for (int i = 0; i < kAnalogs; ++i) {
    // A raw reading in 0 to 65535 is scaled to 0 to 5 V: 32768 shows "2.500 V".
    SetItemText(window, kFirstAnalog + i, Format("%5.3f V", record.AnalogInputs[i] * 5.0 / 65535.0));
  }
  for (int i = 0; i < kEncoders; ++i) SetItemText(window, kFirstEncoder + i, std::to_string(record.EncoderCounts[i]));
  // The speed is out of 128 and shown as a whole percent: 64 shows 50 % and 127 shows 99 %.
  SetItemText(window, kShuttleLine, Format("Shuttle speed: %d %%", record.ShuttleSpeed * 100 / 128));
  // From here on, the gated displays are written only when their values change.
  state.fullRefresh = false;
}

void ShowOffline(Window window) {
  StatusWindowState& state = State();
  EnableWindow(ChildById(window, kGraphButton), false);
  // With online false, ColourModeLine paints the mode line red.
  state.online = false;
  Windows().statusWindowShowsOnline = false;
  SetItemText(window, kModeLine, "OFFLINE, press RESET");
  for (int id : {kSequenceLine, kBufferLine, kThcLine, kThreadingLine, kShuttleLine}) SetItemText(window, id, "");
  for (int i = 0; i < kAnalogs; ++i) SetItemText(window, kFirstAnalog + i, "0 V");
  for (int i = 0; i < kEncoders; ++i) SetItemText(window, kFirstEncoder + i, "0");
  state.inputs.SetValue(0);
  state.outputs.SetValue(0);
  state.inputs.Redraw();
  state.outputs.Redraw();
  // The next record rewrites every gated display, even one whose value equals what was shown
  // before going offline.
  state.fullRefresh = true;
}

// Compact, the window ends where the analog and encoder column begins.
void LayOut(Window window) {
  StatusWindowState& state = State();
  SetItemText(window, kLayoutToggle, state.expanded ? "<<" : ">>");
  const Rect outer = WindowRect(window);
  // The widths are measured on the first layout of the process, while the window still has its
  // full template width; later openings reuse these numbers.
  if (!state.widthsMeasured) {
    state.widthsMeasured = true;
    state.fullWidth = outer.Width();
    state.nonClientWidth = outer.Width() - ClientRect(window).Width();
  }
  int width = state.fullWidth;
  if (!state.expanded) {
    const Rect frame = WindowRect(ChildById(window, kAnalogFrame));
    // Half the non-client width stands in for the right border, so the client area ends at the
    // analog frame: a frame 300 pixels from the outer left, with 8 pixels of borders, gives a
    // width of 304.
    width = state.nonClientWidth / 2 + (frame.left - outer.left);
  }
  SetWindowPos(window, nullptr, 0, 0, width, outer.Height(), kSwpNoMove | kSwpNoZOrder | kSwpNoActivate);
}

// Centred over the owner's client area, taken as screen coordinates: the
// host's window is maximised.
void Centre(Window window) {
  const Window owner = Parent(window);
  // Without an owner, the whole screen serves as the area.
  const Rect area = owner ? ClientRect(owner)
                          : Rect{0, 0, SystemMetric(kSmCxScreen), SystemMetric(kSmCyScreen)};
  const Rect outer = WindowRect(window);
  // This call also shows the window; a 1920-wide area and a 540-wide window put its left edge at
  // 690.
  SetWindowPos(window, nullptr, (area.Width() - outer.Width()) / 2, (area.Height() - outer.Height()) / 2, 0, 0,
               kSwpNoSize | kSwpNoZOrder | kSwpShowWindow);
}

void Initialise(Window window) {
  StatusWindowState& state = State();
  // Known before the window shows: a command that finds it shown finds its
  // handle too.
  Windows().statusWindow = window;
  // This stays false until the first record arrives.
  Windows().statusWindowShowsOnline = false;
  SetText(window, "VELTRA status");
  // A fresh window holds only its template text, so the first record must write every display.
  state.fullRefresh = true;
  // The step counters use the system font instead of the dialog's 8-point font.
  for (int a = 0; a < kAxes; ++a) {
    SendItemMessage(window, kFirstStepCounter + a, kMsgSetFont,
                    reinterpret_cast<std::uintptr_t>(StockObject(kSystemFont)), 1);
  }
  state.inputs.Create(window, kInputPlaceholder, kInputBankId);
  state.outputs.Create(window, kOutputPlaceholder, kOutputBankId);
  state.inputs.SetColours(kInputsOff, kInputsOn);
  // The output colours follow the mode kept from an earlier opening.
  SetOutputColours(OutputsHeldOff(state.mode));
  LayOut(window);
  // If the icon does not load, the graph button stays without an image.
  if (const Icon graph = LoadIconResource(kGraphIconId, 24, 24)) {
    SendItemMessage(window, kGraphButton, kBmSetImage, kImageIcon, reinterpret_cast<std::intptr_t>(graph));
  }
  // Shown once it is whole.
  Centre(window);
}

std::intptr_t ColourModeLine(const Message& message) {
  const auto dc = reinterpret_cast<DeviceContext>(message.wparam);
  const StatusWindowState& state = State();
  Colour text = Rgb(0, 0, 0);
  Colour background = kOnlineBackground;
  // Offline or in EStop the line is white on red, in Safe it is black on light blue, and otherwise
  // black on green.
  if (!state.online || state.modeShown == cycle::kModeEStop) {
    background = kOfflineBackground;
    text = Rgb(255, 255, 255);
  } else if (state.modeShown == cycle::kModeSafe) {
    background = kSafeBackground;
  }
  SetTextColor(dc, text);
  SetBkColor(dc, background);
  // Only the text's cell is coloured; the rest keeps the dialog's face.
  return reinterpret_cast<std::intptr_t>(SystemColourBrush(kColorBtnFace));
}

std::intptr_t Procedure(const Message& message) {
  switch (message.id) {
    case kMsgInitDialog:
      Initialise(message.window);
      return 1;
    case kMsgNewData:
      // Zero means the controller is offline; any other value is the mailbox, read here so that
      // the record is copied whole under its lock.
      if (message.wparam == 0) {
        ShowOffline(message.window);
      } else {
        ShowRecord(message.window, reinterpret_cast<const ui::StatusMailbox*>(message.wparam)->Take(),
                   message.lparam != 0);
      }
      return 1;
    case kMsgCtlColorStatic:
      // lparam is the static being painted, and only the mode line gets the mode colours.
      if (ControlId(reinterpret_cast<Window>(message.lparam)) == kModeLine) return ColourModeLine(message);
      return ColourDisplay(message);
    case kMsgCommand:
      // Only button clicks are handled; other notifications return 0 as unhandled.
      if (HighWord(message.wparam) != kBnClicked) return 0;
      switch (LowWord(message.wparam)) {
        case kLayoutToggle:
          State().expanded = !State().expanded;
          LayOut(message.window);
          return 1;
        case kGraphButton:
          OpenThcGraphWindow();
          return 1;
        case kIdCancel:  // Escape or the close box
          DestroyWindow(message.window);
          return 1;
        default:
          return 0;
      }
    case kMsgDestroy: {
      Window closing = message.window;
      // The shared handle is cleared only if it still names this window, so a newer window's
      // handle is not wiped.
      Windows().statusWindow.compare_exchange_strong(closing, nullptr);
      return 0;
    }
    default:
      return 0;
  }
}

// There is one window thread for the process, used both for opening and for shutdown.
WindowOnThread& Thread() {
  static WindowOnThread thread;
  return thread;
}

Window CreateStatusWindow(Window owner) { return CreateModelessDialog(kTemplate, owner, Procedure); }

}  // namespace

void ShowStatusWindow() { Thread().OpenOrRaise(Windows().statusWindow, CreateStatusWindow); }

void EndStatusWindowThread() { Thread().End(Windows().statusWindow); }

}  // namespace veltra::ui
