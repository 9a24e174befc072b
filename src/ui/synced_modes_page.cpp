/*
 * Describes the rigid tapping, threading and electronic gearing page as a constant dialog
 * template, and moves values between its controls and the page's fields. Resource hands the
 * framework the template together with its three drop-down lists. Exchange pairs each control id
 * with one field. Adding a control therefore takes a template row, an id and an Exchange line
 * together.
 */
#include "ui/synced_modes_page.h"

#include <array>

namespace veltra::ui {
namespace {

using namespace platform;

enum : int {
  kWaitSpindle = 1010,
  kEncoderRpm = 1015,
  kMaster = 1058,
  kGearedAxis = 1059,
  kRatio = 1060,
  kGearing = 1061,
  kSpindleEncoder = 1062,
  kCountsPerRevolution = 1063,
  kSynthesizedIndex = 1064,
  kRelative = 1065,
  kOffset = 1068,
  kBlend = 1069,
};

// Template 1005.
constexpr auto kRows = std::to_array<ControlRow>({
    DropDownList(kSpindleEncoder, {88, 20, 60, 60}).With(kWsGroup),
    GroupBox(-1, "Rigid tapping && threading options", {11, 7, 295, 81}),
    LeftText(-1, "Spindle encoder:", {20, 22, 64, 8}),
    LeftText(-1, "Encoder counts per revolution (CPR):", {20, 40, 130, 8}),
    EditText(kCountsPerRevolution, {154, 38, 45, 13}).With(kEsAutoHScroll),
    CheckBox(kSynthesizedIndex, "Synthesized Index pulse", {20, 57, 130, 10}),
    CheckBox(kWaitSpindle, "Wait Spindle to stabilize (rigid tap)", {20, 71, 136, 10}),
    CheckBox(kBlend, "Blend consequtive G32 moves (threading)", {154, 57, 150, 10}),
    CheckBox(kEncoderRpm, "Use Spindle encoder to display RPM", {154, 71, 150, 10}),

    GroupBox(-1, "Electronic gearing", {11, 94, 295, 50}),
    LeftText(-1, "Axis", {50, 108, 30, 8}),
    LeftText(-1, "Master", {88, 108, 40, 8}),
    LeftText(-1, "Ratio", {150, 108, 40, 8}),
    LeftText(-1, "Offset", {200, 108, 40, 8}),
    CheckBox(kGearing, "On", {18, 121, 28, 10}),
    DropDownList(kGearedAxis, {50, 119, 32, 80}),
    DropDownList(kMaster, {88, 119, 56, 60}),
    EditText(kRatio, {150, 119, 44, 13}).With(kEsAutoHScroll),
    EditText(kOffset, {200, 119, 44, 13}).With(kEsAutoHScroll),
    CheckBox(kRelative, "Rel", {252, 121, 30, 10}),
});

// The master list reuses the encoder names, so the spindle encoder and the gearing master share
// one set of positions: position 0 is Encoder1 in both.
constexpr const char* kEncoders[] = {"Encoder1", "Encoder2", "Encoder3", "Encoder4"};
constexpr const char* kAxes[] = {"X", "Y", "Z", "A", "B", "C"};
// The order of each list fixes the position of every entry: in the axis list, position 2 is Z.
constexpr ListItems kLists[] = {{kSpindleEncoder, kEncoders}, {kGearedAxis, kAxes}, {kMaster, kEncoders}};

constexpr DialogResource kResource{{{0, 0, 320, 185}, kChildPageStyle, 0, "", 8, "MS Sans Serif", kRows}, kLists};

}  // namespace

const DialogResource& SyncedModesPage::Resource() const { return kResource; }

void SyncedModesPage::Exchange(DataExchange& exchange) {
  // Only the counts per revolution are given a range, 32 to 32000; the ratio and offset edits pass
  // no bounds.
  exchange.Integer(kCountsPerRevolution, Enc0cpr, 32, 32000);
  exchange.Check(kSynthesizedIndex, RTSIndex);
  exchange.Float(kRatio, gearRatio);
  exchange.Float(kOffset, gearOffset);
  exchange.Check(kWaitSpindle, WaitSpindle);
  exchange.Check(kGearing, gearEnable);
  // The drop-down fields go through Selection against the fixed list orders above, so reordering a
  // list changes what a stored value picks.
  exchange.Selection(kGearedAxis, gearAxis);
  exchange.Selection(kMaster, gearMaster);
  exchange.Check(kRelative, gearRelative);
  exchange.Check(kBlend, ThrBlend);
  exchange.Selection(kSpindleEncoder, EncForSync);
  exchange.Check(kEncoderRpm, EncRPM);
}

}  // namespace veltra::ui
