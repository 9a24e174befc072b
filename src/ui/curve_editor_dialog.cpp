/*
 * Runs a modal dialog that edits a copy of a ramp curve. It has a CurveControl in a square area, a
 * readout of the pointer's feed and duty, Reset, Load and Save buttons for text curve files, and
 * an edit for the nominal feed. CurveEditor owns the copy, and RunCurveEditor writes it back only
 * when the dialog ends with OK, so Cancel leaves the caller's curve unchanged. Curve files are
 * whitespace-separated feed and duty pairs, written by CurveFileText and parsed by ReadCurveFile.
 * lastPath belongs to the caller, so each file dialog starts from the last file chosen.
 */
#include "ui/curve_editor_dialog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "host/host_blocks.h"
#include "platform/dialog.h"
#include "platform/file.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "ui/curve_control.h"
#include "ui/data_exchange.h"

namespace veltra::ui {
namespace {

using namespace platform;

enum : int {
  kReset = 1015,
  kCurveArea = 1016,
  kReadout = 1017,
  kLoad = 1018,
  kSave = 1019,
  kNominalFeed = 1020,
};

// Template 139.
constexpr auto kRows = std::to_array<ControlRow>({
    Control(kCurveArea, ControlClass::Static, "", {4, 5, 177, 157}, kSsEtchedFrame),
    LeftText(kReadout, "", {5, 169, 50, 21}),
    PushButton(kReset, "Reset", {59, 168, 39, 14}),
    PushButton(kLoad, "Load...", {101, 168, 39, 14}),
    PushButton(kSave, "Save...", {143, 168, 38, 14}),
    LeftText(-1, "Nominal feedrate (for 100% PWM)", {6, 198, 58, 17}),
    EditText(kNominalFeed, {66, 201, 35, 14}).With(kEsAutoHScroll),
    LeftText(-1, "units per min", {105, 199, 23, 17}),
    DefaultPushButton(kIdOk, "OK", {130, 191, 50, 14}),
    PushButton(kIdCancel, "Cancel", {130, 208, 50, 14}),
});

constexpr DialogTemplate kTemplate{{0, 0, 186, 228}, kModalDialogStyle, 0, "Edit curve", 8, "MS Sans Serif", kRows};

// Label and pattern pairs separated by bars and ended by a double bar.
constexpr const char* kCurveFilter = "*.crv|*.crv|All files(*.*)|*.*||";
constexpr double kMinutesPerSecond = 60.0;

// A default-constructed curve that keeps only the given nominal feed.
settings::RampCurve StraightLine(double nominalFeed) {
  settings::RampCurve curve;
  curve.LMaxFeed = nominalFeed;
  return curve;
}

// The nominal feed rate may not exceed what the fastest axis can do.
double HighestNominalFeed() {
  double fastest = 0;
  // The six axis velocities are taken per second and scaled to per minute; for example, a fastest
  // axis of 250 gives 15000. The result is 0 when no axis has a positive velocity.
  for (int axis = 0; axis < 6; ++axis) fastest = std::max(fastest, PlannerBlock::AxisMaxVelocity.Get(axis));
  return fastest > 0 ? kMinutesPerSecond * fastest : 0.0;
}

// A curve file is a few hundred bytes; one far larger is no curve file and
// is read no further than this.
constexpr std::size_t kLongestCurveFile = 64 * 1024;

// Appends 4096-byte chunks until end of file or until text holds 64 KiB or more, so text can
// exceed the limit by up to one chunk. The result is false when the file cannot be opened or a
// read error occurs; partial text is then discarded by Load.
bool ReadWholeFile(const std::string& path, std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  char buffer[4096];
  std::size_t got = 0;
  while (text.size() < kLongestCurveFile && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, got);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return !failed;
}

// Holds the working copy that CurveControl edits in place; the caller's curve is not touched until
// OK.
class CurveEditor {
 public:
  CurveEditor(const settings::RampCurve& curve, std::string& lastPath) : curve_(curve), lastPath_(lastPath) {}

  std::intptr_t Procedure(const Message& message) {
    switch (message.id) {
      case kMsgInitDialog:
        Initialise(message.window);
        return 1;
      case kMsgCurvePointer: {
        char text[64];
        // The doubled percent signs print literal percent signs in the two-line readout.
        std::snprintf(text, sizeof text, " Feed: %d %%\r\n Duty: %d %%", static_cast<int>(message.wparam),
                      static_cast<int>(message.lparam));
        SetItemText(message.window, kReadout, text);
        return 1;
      }
      case kMsgCommand:
        if (HighWord(message.wparam) != kBnClicked) return 0;
        switch (LowWord(message.wparam)) {
          case kReset:
            // Reset keeps the nominal feed and replaces only the points.
            curve_ = StraightLine(curve_.LMaxFeed);
            control_.Redraw();
            return 1;
          case kLoad:
            Load(message.window);
            return 1;
          case kSave:
            Save(message.window);
            return 1;
          case kIdOk: {
            // The edit's value goes into LMaxFeed only if it lies between 1.0 and highestFeed_;
            // otherwise the dialog stays open.
            DataExchange save(message.window, DataExchange::Direction::Save);
            save.Float(kNominalFeed, curve_.LMaxFeed, 1.0, highestFeed_);
            if (save.Ok()) EndDialog(message.window, kIdOk);
            return 1;
          }
          case kIdCancel:
            EndDialog(message.window, kIdCancel);
            return 1;
          default:
            return 0;
        }
      default:
        return 0;
    }
  }

  const settings::RampCurve& Curve() const { return curve_; }

 private:
  // The edit is loaded here, before the control is created.
  void Initialise(Window dialog) {
    DataExchange load(dialog, DataExchange::Direction::Load);
    load.Float(kNominalFeed, curve_.LMaxFeed);
    // The curve area is made square: everything below it moves down, and
    // the dialog grows, by what the placeholder lacks in height.
    const Window placeholder = ChildById(dialog, kCurveArea);
    // Works in pixels: grow is the placeholder's width minus its height, so a placeholder 266 wide
    // and 236 high gives 30. Every other child then moves down by grow, and the dialog grows by
    // the same amount.
    const Rect place = WindowRect(placeholder);
    const Point topLeft = ScreenToClient(dialog, {place.left, place.top});
    const int w = place.Width();
    const int grow = w - place.Height();
    for (Window child = FirstChild(dialog); child; child = NextSibling(child)) {
      if (child == placeholder) continue;
      const Rect r = WindowRect(child);
      const Point at = ScreenToClient(dialog, {r.left, r.top});
      SetWindowPos(child, nullptr, at.x, at.y + grow, 0, 0, kSwpNoSize | kSwpNoZOrder);
    }
    // The control is laid over the placeholder's top-left corner with a side equal to the
    // placeholder's width; the placeholder stays in place under it.
    control_.Create(dialog, {topLeft.x, topLeft.y, topLeft.x + w, topLeft.y + w}, curve_);
    const Rect outer = WindowRect(dialog);
    SetWindowPos(dialog, nullptr, 0, 0, outer.Width(), outer.Height() + grow, kSwpNoMove | kSwpNoZOrder);
    highestFeed_ = HighestNominalFeed();
  }

  std::optional<std::string> ChooseFile(Window dialog, FileDialogKind kind) {
    FileDialogRequest request;
    request.kind = kind;
    request.owner = dialog;
    // Open defaults to the dat extension and Save to crv; only Save asks before overwriting.
    request.defaultExtension = kind == FileDialogKind::Open ? "dat" : "crv";
    request.filter = kCurveFilter;
    request.initialPath = lastPath_;
    request.hideReadOnly = true;
    request.overwritePrompt = kind == FileDialogKind::Save;
    std::optional<std::string> path = ShowFileDialog(request);
    // Both opening and saving remember the chosen path for the next file dialog.
    if (path) lastPath_ = *path;
    return path;
  }

  void Load(Window dialog) {
    const std::optional<std::string> path = ChooseFile(dialog, FileDialogKind::Open);
    if (!path) return;
    std::string text;
    if (!ReadWholeFile(*path, text)) {
      // Nothing read: the curve stays as it is.
      ShowMessageBox("Cannot open the curve file " + *path + ".");
      return;
    }
    // A file that cannot be parsed resets the points but keeps the nominal feed, and the control
    // is redrawn in both cases.
    if (!ReadCurveFile(text, curve_)) {
      ShowMessageBox("Loadin error - Invalid file.");
      curve_ = StraightLine(curve_.LMaxFeed);
    }
    control_.Redraw();
  }

  void Save(Window dialog) {
    const std::optional<std::string> path = ChooseFile(dialog, FileDialogKind::Save);
    if (!path) return;
    if (!ReplaceFileContents(*path, CurveFileText(curve_))) {
      ShowMessageBox("Cannot write the curve file " + *path + ".");
    }
  }

  settings::RampCurve curve_;
  std::string& lastPath_;
  CurveControl control_;
  double highestFeed_ = 0;
};

}  // namespace

// One line per point, with six decimals for each value; for example, feed 25 and duty 40 give the
// text 25.000000 40.000000 followed by CR LF. The count is clamped to the array size.
std::string CurveFileText(const settings::RampCurve& curve) {
  std::string text;
  const int count = std::clamp(curve.LCurveCnt, 0, settings::kRampCurveMaxPoints);
  for (int i = 0; i < count; ++i) {
    char line[128];
    std::snprintf(line, sizeof line, "%f %f\r\n", curve.feed[static_cast<std::size_t>(i)],
                  curve.duty[static_cast<std::size_t>(i)]);
    text += line;
  }
  return text;
}

bool ReadCurveFile(std::string_view text, settings::RampCurve& curve) {
  // The copy supplies the terminating null that strtod needs.
  const std::string terminated(text);
  const char* next = terminated.c_str();
  std::array<double, settings::kRampCurveMaxPoints> feed{};
  std::array<double, settings::kRampCurveMaxPoints> duty{};
  int count = 0;
  // strtod skips leading whitespace, so any whitespace separates the numbers; text that is not a
  // number, or a value that is not finite, stops the reading.
  const auto number = [&](double& value) {
    char* end = nullptr;
    value = std::strtod(next, &end);
    if (end == next || !std::isfinite(value)) return false;
    next = end;
    return true;
  };
  // Pairs are read into local arrays until the array is full or a number fails; a feed left
  // without its duty is not counted. For example, 0 10 50 60 100 90 7 gives 3 points.
  while (count < settings::kRampCurveMaxPoints && number(feed[static_cast<std::size_t>(count)]) &&
         number(duty[static_cast<std::size_t>(count)])) {
    ++count;
  }
  // With fewer than two points, the curve is left exactly as it was.
  if (count < 2) return false;
  curve.LCurveCnt = count;
  // The first and last feeds are forced to 0 and 100 whatever the file says, and every value is
  // then clamped to 0 to 100.
  feed[0] = 0;
  feed[static_cast<std::size_t>(count - 1)] = 100;
  for (int i = 0; i < count; ++i) {
    curve.feed[static_cast<std::size_t>(i)] = std::clamp(feed[static_cast<std::size_t>(i)], 0.0, 100.0);
    curve.duty[static_cast<std::size_t>(i)] = std::clamp(duty[static_cast<std::size_t>(i)], 0.0, 100.0);
  }
  return true;
}

bool RunCurveEditor(Window owner, settings::RampCurve& curve, std::string& lastPath) {
  // The editor lives on this stack frame for the whole modal run, so the lambda's reference to it
  // stays valid.
  CurveEditor editor(curve, lastPath);
  const std::intptr_t result =
      RunModalDialog(kTemplate, owner, [&editor](const Message& message) { return editor.Procedure(message); });
  if (result != kIdOk) return false;
  curve = editor.Curve();
  return true;
}

}  // namespace veltra::ui
