/*
 * Implements the General settings page. It holds the page's template, written as a table in dialog
 * units, and the resource built from it. Exchange ties each control to its settings field, with
 * the ranges enforced on saving. OnMessage opens the ramp curve editor. Because a pass stops at
 * its first bad value, the order of the calls in Exchange decides which later fields are still
 * read.
 */
#include "ui/general_page.h"

#include <array>

#include "platform/window.h"
#include "platform/window_messages.h"
#include "ui/curve_editor_dialog.h"

namespace veltra::ui {
namespace {

using namespace platform;

enum : int {
  kPwmFrequency = 1001,
  kRampCompensation = 1004,
  kEditCurve = 1005,
  kLaserSync = 1006,
  kRetractSpeed = 1010,
  kBackOffDistance = 1011,
  // This edit is hidden and disabled in the template and has no exchange.
  kDeceleration = 1012,
  kIndexPulses = 1013,
  kGatePort = 1014,
  kHardwareMpg = 1017,
  kLimitMpgFeed = 1019,
  kGrayLevel = 1038,
  kDereference = 1047,
  kHardwareFeedhold = 1048,
  kBipolar = 1049,
};

// Template 130. Its first control is the one the focus goes to when the
// page is shown.
constexpr std::array kRows = {
    EditText(kPwmFrequency, {10, 29, 50, 14}).With(kEsAutoHScroll),
    GroupBox(-1, "Spindle options", {4, 7, 118, 89}),
    LeftText(-1, "Spindle/laser PWM frequency", {10, 19, 108, 8}),
    LeftText(-1, "Hz", {64, 32, 12, 8}),
    LeftText(-1, "Index pulses per revolution", {10, 48, 108, 8}),
    EditText(kIndexPulses, {10, 58, 50, 14}).With(kEsAutoHScroll),
    CheckBox(kBipolar, "Spindle PWM bipolar mode", {10, 79, 108, 10}),

    GroupBox(-1, "Homing options", {4, 98, 118, 82}),
    LeftText(-1, "Retract speed", {10, 112, 58, 8}),
    EditText(kRetractSpeed, {72, 110, 32, 14}).With(kEsAutoHScroll),
    LeftText(-1, "%", {108, 113, 8, 8}),
    LeftText(-1, "Back-off distance [units]", {10, 127, 58, 16}),
    EditText(kBackOffDistance, {72, 128, 44, 14}).With(kEsAutoHScroll),
    LeftText(-1, "Home/Probe deceleration", {10, 146, 58, 16}).Hidden(),
    EditText(kDeceleration, {72, 146, 32, 14}).With(kEsAutoHScroll).Hidden().Disabled(),
    LeftText(-1, "%", {108, 149, 8, 8}).Hidden(),
    CheckBox(kDereference, "Dereference all axes on disconnect", {10, 162, 108, 16}).With(kBsMultiline),

    GroupBox(-1, "Laser PWM options", {127, 7, 194, 122}),
    CheckBox(kRampCompensation, "Ramp power compensation", {133, 20, 110, 10}),
    PushButton(kEditCurve, "Edit...", {262, 18, 50, 14}),
    CheckBox(kLaserSync, "Sync output with g-code moves by M10Px/M11Px commands", {133, 38, 180, 18})
        .With(kBsMultiline),
    LeftText(-1, "Gate port", {145, 62, 36, 8}),
    EditText(kGatePort, {183, 60, 24, 14}).With(kEsAutoHScroll),
    LeftText(-1, "( x=Output# 1-6)", {211, 62, 80, 8}),
    CheckBox(kGrayLevel, "Gray level raster engraving (axis A controls PWM duty cycle)", {133, 80, 180, 18})
        .With(kBsMultiline),
    LeftText(-1, "(Nominal PWM duty is set by spindle Sxxxx command)", {133, 108, 182, 8}),

    GroupBox(-1, "", {127, 129, 194, 51}),
    CheckBox(kHardwareMpg, "Hardware MPG", {133, 139, 120, 10}),
    CheckBox(kLimitMpgFeed, "Limit MPG Feedrate", {133, 152, 120, 10}),
    CheckBox(kHardwareFeedhold, "Hardware Feedhold (restart required )", {133, 165, 170, 10}),
};

// The page has no lists, so there are no initial list items. The template uses an 8-point "MS Sans
// Serif" font.
constexpr DialogResource kResource{{{0, 0, 328, 187}, kChildPageStyle, 0, "", 8, "MS Sans Serif", kRows}, {}};

}  // namespace

const DialogResource& GeneralPage::Resource() const { return kResource; }

void GeneralPage::Exchange(DataExchange& exchange) {
  // An entry of "5" here fails the pass, so none of the fields below it are saved.
  exchange.Integer(kPwmFrequency, PWMFreq, 10, 200000);
  exchange.Integer(kIndexPulses, IndexCnt, 1, 2000);
  exchange.Check(kBipolar, PWMBipMode);
  exchange.Check(kRampCompensation, LaserComp);
  exchange.Check(kLaserSync, LaserSync);
  exchange.Integer(kGatePort, LaserSyncPort, 1, 6);
  exchange.Check(kGrayLevel, LaserGL);
  exchange.Integer(kRetractSpeed, HomeRetract, 1, 100);
  // The range message shows these bounds as "0" and "1e+09".
  exchange.Float(kBackOffDistance, BackOffDist, 0.0f, 1000000000.0f);
  exchange.Check(kDereference, DerefOnDisc);
  exchange.Check(kHardwareMpg, HwMPG);
  exchange.Check(kLimitMpgFeed, MPGfeedlimit);
  exchange.Check(kHardwareFeedhold, HwFeedhold);
}

std::intptr_t GeneralPage::OnMessage(const Message& message) {
  // The id and the notification code are both checked, so only a click on Edit... opens the
  // editor.
  if (message.id == kMsgCommand && LowWord(message.wparam) == kEditCurve && HighWord(message.wparam) == kBnClicked) {
    // The editor works on a copy; only OK brings it back.
    RunCurveEditor(RootWindow(message.window), curve, curveFilePath);
    return 1;
  }
  return 0;
}

}  // namespace veltra::ui
