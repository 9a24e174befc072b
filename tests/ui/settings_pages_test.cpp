// The settings pages as a user meets them: what each page shows, what it
// refuses, what it adjusts and what it keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "cycle/cycle.h"
#include "dialog_user.h"
#include "host/host_blocks.h"
#include "platform/controls.h"
#include "platform/driver.h"
#include "platform/window.h"
#include "plugin_fixture.h"
#include "settings/process_settings.h"
#include "settings_pages.h"
#include "ui/config_dialog.h"

namespace veltra {
namespace {

namespace driver = platform::driver;
using testing::PluginTest;
using namespace testing::pages;


// Each test runs against a plugin started afresh in SetUp. The dialog, its pages and `boxes`, the
// record of message boxes the test can read, are all reached through the fixture.
class SettingsPagesTest : public PluginTest {
 protected:
  void SetUp() override { StartPlugin(); }

  // Opens the dialog on a page, lets the user work in it and returns
  // whether it ended with OK.
  bool OnPage(int page, const std::function<void(platform::Window dialog)>& user) {
    // Run opens the dialog on LastPageIndex, so setting it first picks the page. The value stays
    // in the shared dialog object until the next call sets it again.
    ui::TheConfigDialog().LastPageIndex = page;
    bool ok = false;
    // `ok` is captured by reference so Run's result outlives the lambda. `user` acts on the window
    // with this caption while Run is still inside it.
    testing::WithUser("VELTRA configuration", [&] { ok = ui::TheConfigDialog().Run(); }, user);
    return ok;
  }
  ui::ConfigDialog& config() { return ui::TheConfigDialog(); }
  // The message boxes shown after the first `count`.
  std::vector<std::string> ShownSince(std::size_t count) const {
    std::vector<std::string> texts = boxes.Texts();
    // Clamping `count` to the size keeps the erase in range. A count of 3 with only 2 texts erases
    // both and returns an empty list.
    texts.erase(texts.begin(), texts.begin() + static_cast<long>(std::min(count, texts.size())));
    return texts;
  }
};




// --- Synced modes ---------------------------------------------------------


TEST_F(SettingsPagesTest, SyncedModesRefusesACountPerRevolutionOutsideItsRange) {
  // `accepted` says whether the page lets the user leave with the typed count.
  struct Case {
    const char* typed;
    bool accepted;
  };
  // Two cases sit just outside the bounds of the refusal message (31 and 32001) and two sit on
  // them (32 and 32000).
  for (const Case& c : {Case{"31", false}, Case{"32", true}, Case{"32000", true}, Case{"32001", false}}) {
    // Each pass starts from 2000, so a refused entry shows up as this value left unchanged.
    config().syncedModes.Enc0cpr = 2000;
    // The count is taken before the dialog opens, so ShownSince returns only the boxes from this
    // pass.
    const std::size_t shownBefore = boxes.Texts().size();
    // -1 stays only if the callback never ran.
    int tabAfterLeaving = -1;
    OnPage(kSyncedModes, [&](platform::Window dialog) {
      driver::Type(driver::Control(dialog, kCountsPerRevolution), c.typed);
      // Leaving the page for another tab is what runs the check. A refusal keeps the synced-modes
      // tab selected.
      driver::SelectTab(driver::Control(dialog, kTab), kGeneral);
      tabAfterLeaving = SelectedTab(dialog);
    });
    const std::vector<std::string> shown = ShownSince(shownBefore);
    if (c.accepted) {
      EXPECT_EQ(tabAfterLeaving, kGeneral) << c.typed;
      // An accepted text is stored as its integer, e.g. "32000" becomes 32000.
      EXPECT_EQ(config().syncedModes.Enc0cpr, std::stoi(c.typed));
      EXPECT_TRUE(shown.empty()) << c.typed;
    } else {
      EXPECT_EQ(tabAfterLeaving, kSyncedModes) << c.typed;
      EXPECT_EQ(config().syncedModes.Enc0cpr, 2000) << c.typed;
      EXPECT_EQ(shown, std::vector<std::string>{"Please enter an integer between 32 and 32000."}) << c.typed;
    }
  }
}

TEST_F(SettingsPagesTest, TheGearingIsKeptWhileThePluginLivesAndNotStored) {
  // These are control ids of the gearing row, used only in this test.
  constexpr int kGearing = 1061, kAxis = 1059, kMaster = 1058, kRatio = 1060, kOffset = 1068, kRelative = 1065;
  // `edit` switches gearing on, sets both combos and both edits, clicks `kRelative` once, and
  // closes with OK.
  const auto edit = [&](platform::Window dialog) {
    driver::Click(driver::Control(dialog, kGearing));
    driver::ChooseItem(driver::Control(dialog, kAxis), 2);
    driver::ChooseItem(driver::Control(dialog, kMaster), 3);
    driver::Type(driver::Control(dialog, kRatio), "2.5");
    driver::Type(driver::Control(dialog, kOffset), "-0.75");
    driver::Click(driver::Control(dialog, kRelative));
    PressOk(dialog);
  };
  // Row is a snapshot of the six controls. The defaulted == lets EXPECT_EQ compare whole rows.
  struct Row {
    int gearing, axis, master;
    std::string ratio, offset;
    int relative;
    bool operator==(const Row&) const = default;
  };
  // Check boxes are read as check states, combos as their current selection index, and edits as
  // their text.
  const auto read = [](platform::Window dialog) {
    return Row{driver::CheckState(driver::Control(dialog, kGearing)),
               static_cast<int>(platform::SendToWindow(driver::Control(dialog, kAxis), platform::kCbGetCurSel)),
               static_cast<int>(platform::SendToWindow(driver::Control(dialog, kMaster), platform::kCbGetCurSel)),
               driver::ControlText(driver::Control(dialog, kRatio)),
               driver::ControlText(driver::Control(dialog, kOffset)),
               driver::CheckState(driver::Control(dialog, kRelative))};
  };
  // ASSERT stops the test here if OK did not end the dialog, since the reopened values would then
  // mean nothing.
  ASSERT_TRUE(OnPage(kSyncedModes, edit));
  Row reopened;
  OnPage(kSyncedModes, [&](platform::Window dialog) { reopened = read(dialog); });
  // `relative` reads 0 because the single click toggled it from the 1 it shows by default (see the
  // reload below).
  EXPECT_EQ(reopened, (Row{1, 2, 3, "2.5", "-0.75", 0}));

  // Stopping the plugin, resetting the dialog singleton and starting again stands for a new
  // session. Without the reset, the in-memory values could carry over through the singleton.
  host.StopPlugin();
  ui::TheConfigDialog() = ui::ConfigDialog{};
  StartPlugin();
  Row reloaded;
  OnPage(kSyncedModes, [&](platform::Window dialog) { reloaded = read(dialog); });
  // Every control is back at its default, so the gearing set above was held in memory only.
  EXPECT_EQ(reloaded, (Row{0, 0, 0, "1", "0", 1}));
}

// --- Pulse engine ---------------------------------------------------------

constexpr const char* kWidthWarning =
    "Warning: step width is too high for specified max frequency. Adjusted to comply.";

TEST_F(SettingsPagesTest, PulseWidthsAreRoundedToTwentyAndLimitedToTheFrequency) {
  // `stored` is the width expected in row 2 after OK. `warned` says whether the width warning box
  // appears.
  struct Case {
    const char* typed;
    int frequencyItem;  // 100, 200, 500, 1000, 2500, 5000 kHz
    int stored;
    bool warned;
  };
  // Widths are truncated to a multiple of 20: 199 gives 180 and 130 gives 120. They are then
  // capped at 9/10 of 1,000,000 divided by the kHz figure: 1000 at 1000 kHz becomes 900 with a
  // warning, and 400 at 2500 kHz becomes 360. At 100 kHz that cap (9000) is above the range bound,
  // so 5000 stays. 0 is stored as is without a box.
  const std::vector<Case> cases = {
      {"0", 5, 0, false},       {"199", 3, 180, false},  {"1000", 3, 900, true},  {"190", 5, 180, false},
      {"130", 0, 120, false},   {"5000", 0, 5000, false}, {"5000", 1, 4500, true}, {"2000", 2, 1800, true},
      {"400", 4, 360, true},    {"100", 5, 100, false},
  };
  for (const Case& c : cases) {
    // Both arrays are reset each pass, so only this case's frequency choice and width decide row
    // 2.
    config().pulseEngine.MaxFreq.fill(100000);
    config().pulseEngine.StepW.fill(0);
    const std::size_t shownBefore = boxes.Texts().size();
    const bool ok = OnPage(kPulseEngine, [&](platform::Window dialog) {
      // The frequency is chosen before the width is typed, so the check at OK uses the newly
      // chosen frequency.
      driver::ChooseItem(driver::Control(dialog, kOutputs[2].frequency), c.frequencyItem);
      driver::Type(driver::Control(dialog, kOutputs[2].width), c.typed);
      PressOk(dialog);
    });
    const std::vector<std::string> shown = ShownSince(shownBefore);
    EXPECT_TRUE(ok) << c.typed;
    EXPECT_EQ(config().pulseEngine.StepW[2], c.stored) << c.typed << " at item " << c.frequencyItem;
    EXPECT_EQ(shown, c.warned ? std::vector<std::string>{kWidthWarning} : std::vector<std::string>{})
        << c.typed << " at item " << c.frequencyItem;
  }
}

TEST_F(SettingsPagesTest, PulseEngineRefusesWidthsBelowOneHundredAndAboveFiveThousand) {
  // "99" and "5001" are one past each bound; "1" and "-5" are further out. 0 is absent because the
  // previous test shows it is stored.
  for (const char* typed : {"99", "1", "5001", "-5"}) {
    config().pulseEngine.StepW.fill(0);
    const std::size_t shownBefore = boxes.Texts().size();
    int tabAfterLeaving = -1;
    int focused = 0;
    OnPage(kPulseEngine, [&](platform::Window dialog) {
      // Row 0 gets a valid 300 so the test can show that rows before the bad one are stored before
      // the check stops.
      driver::Type(driver::Control(dialog, kOutputs[0].width), "300");
      driver::Type(driver::Control(dialog, kOutputs[3].width), typed);
      driver::SelectTab(driver::Control(dialog, kTab), kGeneral);
      tabAfterLeaving = SelectedTab(dialog);
      // Focus is read while the dialog is still open, to show the refusal moves it to the bad
      // edit.
      focused = platform::ControlId(driver::FocusedWindow(dialog));
    });
    const std::vector<std::string> shown = ShownSince(shownBefore);
    EXPECT_EQ(tabAfterLeaving, kPulseEngine) << typed;
    EXPECT_EQ(focused, kOutputs[3].width) << typed;
    ASSERT_EQ(shown.size(), 1u) << typed;
    EXPECT_NE(shown[0].find("Please enter"), std::string::npos) << typed;
    // The rows before the bad one have been stored.
    EXPECT_EQ(config().pulseEngine.StepW[0], 300) << typed;
    // The bad row and the rows after it keep their old value of 0.
    EXPECT_EQ(config().pulseEngine.StepW[3], 0) << typed;
  }
  // Only the first box of the whole test is compared in full. Inside the loop, only the "Please
  // enter" prefix is checked.
  EXPECT_EQ(boxes.Texts()[0], "Please enter an integer between 100 and 5000.");
}

TEST_F(SettingsPagesTest, PulseEngineShowsItsSettingsAndDisablesTheQuadratureWidths) {
  // `page` refers to the live dialog state. The arrays assigned here are what the page shows when
  // it opens.
  auto& page = config().pulseEngine;
  // A damaged profile's 0 Hz sets no limit to divide by.
  page.MaxFreq = {100000, 200000, 500000, 1000000, 2500000, 0, 150000};
  page.StepW = {1000, 2000, 1000, 900, 360, 180, 700};
  // Only row 2 has mode 2, which is why only its width starts disabled.
  page.PulseMode = {0, 1, 2, 0, 0, 0, 0};
  std::vector<std::string> frequencies;
  std::vector<bool> enabled;
  std::vector<std::string> widths;
  bool enabledAfterChange = true;
  bool enabledAgain = false;
  OnPage(kPulseEngine, [&](platform::Window dialog) {
    // For each output row, this reads the frequency combo text, whether the width edit is enabled,
    // and the width text.
    for (const OutputControls& output : kOutputs) {
      frequencies.push_back(driver::ControlText(driver::Control(dialog, output.frequency)));
      enabled.push_back(driver::IsEnabled(driver::Control(dialog, output.width)));
      widths.push_back(driver::ControlText(driver::Control(dialog, output.width)));
    }
    // Mode item 2 disables row 0's width. Mode item 1 on row 2 enables its width again.
    driver::ChooseItem(driver::Control(dialog, kOutputs[0].mode), 2);
    enabledAfterChange = driver::IsEnabled(driver::Control(dialog, kOutputs[0].width));
    driver::ChooseItem(driver::Control(dialog, kOutputs[2].mode), 1);
    enabledAgain = driver::IsEnabled(driver::Control(dialog, kOutputs[2].width));
    PressOk(dialog);
  });
  // 150 kHz is no item: its combo stays empty.
  EXPECT_EQ(frequencies, (std::vector<std::string>{"100", "200", "500", "1000", "2500", "", ""}));
  // Only row 2 is disabled, matching the single mode-2 entry seeded above.
  EXPECT_EQ(enabled, (std::vector<bool>{true, true, false, true, true, true, true}));
  EXPECT_EQ(widths, (std::vector<std::string>{"1000", "2000", "1000", "900", "360", "180", "700"}));
  EXPECT_FALSE(enabledAfterChange);
  EXPECT_TRUE(enabledAgain);
  // The mode choices are stored at OK: row 0 becomes 2, row 2 becomes 1, and the rest keep 0.
  EXPECT_EQ(page.PulseMode, (std::array<std::int32_t, 7>{2, 1, 1, 0, 0, 0, 0}));
  // The empty combo keeps the stored frequency; the Quadrature row's width
  // was still checked against its frequency.
  EXPECT_EQ(page.MaxFreq[6], 150000);
  EXPECT_EQ(page.StepW[6], 700);
  EXPECT_EQ(page.MaxFreq[5], 0);
  EXPECT_EQ(page.StepW[5], 180);
  // Each seeded width sits at or below its row's cap, e.g. 900 at 1000 kHz and 360 at 2500 kHz, so
  // OK shows no warning.
  EXPECT_TRUE(boxes.Texts().empty());
  // Row 0's width is stored unchanged even though its edit was disabled by the mode change.
  EXPECT_EQ(page.StepW[0], 1000);
  EXPECT_EQ(page.StepW[2], 1000);
}

// --- Special functions ----------------------------------------------------

enum SpecialFunctionControls : int {
  // These are control ids on the special-functions page, shared by the tests below.
  kSources = 1014,
  kFunction = 1021,
  kVariableId = 1002,
  kZeroThreshold = 1003,
  kUpperThreshold = 1004,
  kOutputType = 1027,
  kPendant = 1087,
  kJoystick = 1090,
};

// Asks the list box for its line count, then copies each line through a zeroed 64-char buffer. An
// empty list gives an empty vector.
std::vector<std::string> ListLines(platform::Window list) {
  std::vector<std::string> lines;
  const auto count = platform::SendToWindow(list, platform::kLbGetCount);
  for (std::intptr_t i = 0; i < count; ++i) {
    char text[64] = {};
    platform::SendToWindow(list, platform::kLbGetText, static_cast<std::uintptr_t>(i),
                           reinterpret_cast<std::intptr_t>(text));
    lines.emplace_back(text);
  }
  return lines;
}

// Works like ListLines but uses the combo's count and item-text messages.
std::vector<std::string> ComboItems(platform::Window combo) {
  std::vector<std::string> items;
  const auto count = platform::SendToWindow(combo, platform::kCbGetCount);
  for (std::intptr_t i = 0; i < count; ++i) {
    char text[64] = {};
    platform::SendToWindow(combo, platform::kCbGetLbText, static_cast<std::uintptr_t>(i),
                           reinterpret_cast<std::intptr_t>(text));
    items.emplace_back(text);
  }
  return items;
}

TEST_F(SettingsPagesTest, OneSourceAtMostDrivesTheShuttle) {
  auto& sources = config().specialFunctions.sources;
  // Source 1 is seeded with Shuttle, so the test can see the role move away from it.
  sources[1].Fun = 5;  // AnalogIN2
  std::vector<std::string> before, after;
  const bool ok = OnPage(kSpecialFunctions, [&](platform::Window dialog) {
    const platform::Window list = driver::Control(dialog, kSources);
    before = ListLines(list);
    driver::ChooseItem(list, 8);  // Mpg1
    // Choosing Shuttle for Mpg1 clears it from AnalogIN2. The line text changes at once, before
    // OK.
    driver::ChooseItem(driver::Control(dialog, kFunction), 5);
    after = ListLines(list);
    PressOk(dialog);
  });
  ASSERT_TRUE(ok);
  EXPECT_EQ(before[0], "AnalogIN1 (none)");
  EXPECT_EQ(before[1], "AnalogIN2 (Shuttle)");
  EXPECT_EQ(before[8], "Mpg1 (none)");
  EXPECT_EQ(after[1], "AnalogIN2 (none)");
  EXPECT_EQ(after[8], "Mpg1 (Shuttle)");
  // Exactly one source holds code 5 after OK.
  EXPECT_EQ(sources[1].Fun, 0);
  EXPECT_EQ(sources[8].Fun, 5);
}

TEST_F(SettingsPagesTest, AnEncoderIsOfferedNoShuttleAndKeepsTheCodeOfItsChoice) {
  auto& sources = config().specialFunctions.sources;
  std::vector<std::string> encoderItems, analogItems;
  std::string encoderLine;
  const bool ok = OnPage(kSpecialFunctions, [&](platform::Window dialog) {
    const platform::Window list = driver::Control(dialog, kSources);
    const platform::Window function = driver::Control(dialog, kFunction);
    // The items are read before any list choice is made, as a reference for the encoder's shorter
    // list.
    analogItems = ComboItems(function);
    driver::ChooseItem(list, 5);  // Encoder2
    // Encoder2's list lacks the Shuttle entry that the 8-item list has.
    encoderItems = ComboItems(function);
    // Item 5 in this shorter list is "THC voltage". It is stored as code 6, the code of that
    // choice and not its index.
    driver::ChooseItem(function, 5);
    encoderLine = ListLines(list)[5];
    PressOk(dialog);
  });
  ASSERT_TRUE(ok);
  EXPECT_EQ(analogItems.size(), 8u);
  EXPECT_EQ(encoderItems, (std::vector<std::string>{"None", "FRO (0-250%)", "SRO (0-250%)", "Set User Variable",
                                                    "Set User DRO", "THC voltage (50-300V)", "THC VOvr (80-120%)"}));
  EXPECT_EQ(encoderLine, "Encoder2 (THCVn)");
  EXPECT_EQ(sources[5].Fun, 6);
}

TEST_F(SettingsPagesTest, ASourceWithARefusedValueStaysSelected) {
  // `edit` is the control that receives the bad text; `refusal` is the box expected for it.
  struct Case {
    int edit;
    const char* typed;
    const char* refusal;
  };
  // Each case is one past an upper bound, a negative number, or text that is not a number.
  const Case cases[] = {
      {kVariableId, "15000", "Please enter positive integer less or equal to 14999!"},
      {kVariableId, "-1", "Please enter positive integer less or equal to 14999!"},
      {kZeroThreshold, "1001", "Please enter positive integer less or equal to 1000!"},
      {kUpperThreshold, "5001", "Please enter positive integer less or equal to 5000!"},
      {kUpperThreshold, "high", "Please enter positive integer less or equal to 5000!"},
  };
  for (const Case& c : cases) {
    auto& sources = config().specialFunctions.sources;
    // Only Fun and name are set, so the other fields take the record's defaults. Those defaults
    // are the 1000, 5 and 5000 checked at the end.
    sources[0] = ui::SpecialFunctionRecord{.Fun = 3, .name = "AnalogIN1"};
    const std::size_t shownBefore = boxes.Texts().size();
    int selectedAfterSwitch = -1;
    int focused = 0;
    std::string idShown;
    bool openAfterOk = false;
    OnPage(kSpecialFunctions, [&](platform::Window dialog) {
      const platform::Window list = driver::Control(dialog, kSources);
      driver::Type(driver::Control(dialog, c.edit), c.typed);
      // Moving the list to another source runs the check. A refusal leaves source 0 selected.
      driver::ChooseItem(list, 2);
      selectedAfterSwitch = static_cast<int>(platform::SendToWindow(list, platform::kLbGetCurSel));
      focused = platform::ControlId(driver::FocusedWindow(dialog));
      idShown = driver::ControlText(driver::Control(dialog, c.edit));
      // OK runs the same check again, so the refusal is shown a second time and the dialog stays
      // open.
      PressOk(dialog);
      // IsWindow is checked first so visibility is not asked of a handle that no longer exists.
      openAfterOk = platform::IsWindow(dialog) && driver::IsVisible(dialog);
    });
    EXPECT_EQ(ShownSince(shownBefore), (std::vector<std::string>{c.refusal, c.refusal})) << c.typed;
    EXPECT_EQ(selectedAfterSwitch, 0) << c.typed;
    EXPECT_EQ(focused, c.edit) << c.typed;
    // The refused text stays in the edit for the user to correct.
    EXPECT_EQ(idShown, c.typed);
    EXPECT_TRUE(openAfterOk) << c.typed;
    EXPECT_EQ(sources[0].VarID, 1000) << c.typed;
    EXPECT_EQ(sources[0].ZThresh, 5) << c.typed;
    EXPECT_EQ(sources[0].UPThresh, 5000) << c.typed;
  }
}

TEST_F(SettingsPagesTest, ASourcesValuesAreStoredWhenTheListMovesOn) {
  auto& sources = config().specialFunctions.sources;
  std::vector<bool> enabledForAnalogVariable, enabledForMpgDro, enabledForNone;
  // The states are reported in a fixed order: variable id, output type, zero threshold, upper
  // threshold.
  const auto enabled = [](platform::Window dialog) {
    std::vector<bool> states;
    for (int id : {kVariableId, kOutputType, kZeroThreshold, kUpperThreshold}) {
      states.push_back(driver::IsEnabled(driver::Control(dialog, id)));
    }
    return states;
  };
  const bool ok = OnPage(kSpecialFunctions, [&](platform::Window dialog) {
    const platform::Window list = driver::Control(dialog, kSources);
    driver::ChooseItem(list, 3);  // AnalogIN4
    enabledForNone = enabled(dialog);
    // Function 3 on an analog source enables all four controls.
    driver::ChooseItem(driver::Control(dialog, kFunction), 3);
    enabledForAnalogVariable = enabled(dialog);
    driver::Type(driver::Control(dialog, kVariableId), "1234");
    driver::ChooseItem(driver::Control(dialog, kOutputType), 1);
    driver::Type(driver::Control(dialog, kZeroThreshold), "20");
    driver::Type(driver::Control(dialog, kUpperThreshold), "4000");
    // Moving on to Mpg3 is what stores AnalogIN4's four values.
    driver::ChooseItem(list, 10);  // Mpg3
    // Function 4 on an MPG source enables only the id and the type; both thresholds stay off.
    driver::ChooseItem(driver::Control(dialog, kFunction), 4);
    enabledForMpgDro = enabled(dialog);
    driver::Type(driver::Control(dialog, kVariableId), "77");
    PressOk(dialog);
  });
  ASSERT_TRUE(ok);
  EXPECT_EQ(enabledForNone, (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(enabledForAnalogVariable, (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(enabledForMpgDro, (std::vector<bool>{true, true, false, false}));
  EXPECT_EQ(sources[3].Fun, 3);
  EXPECT_EQ(sources[3].VarID, 1234);
  EXPECT_EQ(sources[3].Type, 1);
  EXPECT_EQ(sources[3].ZThresh, 20);
  EXPECT_EQ(sources[3].UPThresh, 4000);
  // The source shown at OK is stored with the page.
  EXPECT_EQ(sources[10].Fun, 4);
  EXPECT_EQ(sources[10].VarID, 77);
}

TEST_F(SettingsPagesTest, ThePendantAndJoystickRowsFollowTheirSwitches) {
  auto& pendant = settings::Process().pendant;
  // The pendant settings are reset to defaults. Row 5 and the LED are then enabled, so the test
  // can show the switch gates even enabled rows.
  pendant = settings::PendantSettings{};
  pendant.axisRows[4].enabled = 1;  // row 5, with its function combo
  pendant.led.enabled = 1;
  struct Look {
    std::vector<bool> pendant;  // axis check 1, axis input 1, axis input 5, function 1068, step input 4, LED output
    std::vector<bool> joystick;  // check Y, Y's analog, Y's Set, X's Set
    std::string axisInput;
  };
  // `look` reads which controls are enabled, plus the text of the first axis input.
  const auto look = [](platform::Window dialog) {
    Look seen;
    for (int id : {1300, 1350, 1354, 1068, 1046, 1051}) seen.pendant.push_back(driver::IsEnabled(driver::Control(dialog, id)));
    for (int id : {2101, 1059, 2091, 2090}) seen.joystick.push_back(driver::IsEnabled(driver::Control(dialog, id)));
    seen.axisInput = driver::ControlText(driver::Control(dialog, 1350));
    return seen;
  };
  Look off, on, joystickRow;
  OnPage(kSpecialFunctions, [&](platform::Window dialog) {
    off = look(dialog);
    driver::Click(Reach(driver::Control(dialog, kPendant)));
    driver::Click(Reach(driver::Control(dialog, kJoystick)));
    on = look(dialog);
    driver::Click(Reach(driver::Control(dialog, 2101)));
    joystickRow = look(dialog);
  });
  // While both switches are off, every listed control is disabled, including those enabled in the
  // settings.
  EXPECT_EQ(off.pendant, (std::vector<bool>(6, false)));
  EXPECT_EQ(off.joystick, (std::vector<bool>(4, false)));
  EXPECT_EQ(off.axisInput, "1");  // disabled, with its value
  // Step row 3 is off by default.
  EXPECT_EQ(on.pendant, (std::vector<bool>{true, true, true, true, false, true}));
  // Turning the joystick on enables only the Y row's check. The rest of the row waits for that
  // check.
  EXPECT_EQ(on.joystick, (std::vector<bool>{true, false, false, false}));
  // Y's analog and Set follow its check. X's Set stays off because X's row was never switched on.
  EXPECT_EQ(joystickRow.joystick, (std::vector<bool>{true, true, true, false}));
}

TEST_F(SettingsPagesTest, AFullWidthBelowTheDeadZoneIsRefused) {
  // The axis is reset from 'Y' alone, and its Width starts at the 4500 checked at the end.
  auto& axis = settings::Process().joystick.axes[1];
  axis = settings::JoystickAxis{'Y'};
  int tabAfterLeaving = -1;
  OnPage(kSpecialFunctions, [&](platform::Window dialog) {
    driver::Click(Reach(driver::Control(dialog, kJoystick)));
    driver::Click(Reach(driver::Control(dialog, 2101)));
    driver::Type(Reach(driver::Control(dialog, 2061)), "300");
    // The second value, 250, is below the first, 300. The refusal's lower bound is that typed 300.
    driver::Type(Reach(driver::Control(dialog, 2071)), "250");
    driver::SelectTab(driver::Control(dialog, kTab), kGeneral);
    tabAfterLeaving = SelectedTab(dialog);
  });
  EXPECT_EQ(tabAfterLeaving, kSpecialFunctions);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Please enter an integer between 300 and 5000."});
  // The refused width is not stored.
  EXPECT_EQ(axis.Width, 4500);
}

TEST_F(SettingsPagesTest, SetTakesTheLastReadingOfTheRowsInputEvenOffline) {
  auto& joystick = settings::Process().joystick;
  joystick = settings::JoystickSettings{};
  // The joystick and axis 2 are enabled so axis 2's Set button can be used. Analog 3 picks the
  // fourth raw reading.
  joystick.JoyEna = 1;
  joystick.axes[2].Ena = 1;
  joystick.axes[2].Analog = 3;
  // Input 3 reads 13107. Scaled against 65535 to 5000, that gives 13107 × 5000 / 65535 = 1000.
  cycle::Cycle().AnalogRaw = {65535, 0, 0, 13107};
  std::string shown;
  OnPage(kSpecialFunctions, [&](platform::Window dialog) {
    // Set warns that the controller is offline but still takes the reading.
    driver::Click(Reach(driver::Control(dialog, 2092)));
    shown = driver::ControlText(driver::Control(dialog, 2052));
  });
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Controller is offline!"});
  EXPECT_EQ(shown, "1000");
  // Taken at once, whatever becomes of the dialog.
  EXPECT_EQ(joystick.axes[2].Neutral, 1000);
  // The raw readings are cleared so later tests start from zero.
  cycle::Cycle().AnalogRaw = {};
}

// --- Input filter -----------------------------------------------------------

constexpr platform::Colour kBlue = platform::Rgb(0, 0, 150);
// Blue marks a pin that has a signal wired to it; grey marks an unused pin.
constexpr platform::Colour kGrey = platform::Rgb(150, 150, 150);


TEST_F(SettingsPagesTest, EachPinShowsWhatTheHostWiredToIt) {
  struct Signal {
    int index;
    int pin;
    int port;
    int emulated;
  };
  // LimitX- and HomeX share pin 5; Probe on pin 32; ESTOP emulated, Index on
  // port 2 and Timing on pin 33 reach no controller pin.
  for (const Signal& signal : {Signal{1, 5, 1, 0}, Signal{2, 5, 1, 0}, Signal{22, 32, 1, 0}, Signal{25, 6, 1, 1},
                               Signal{23, 7, 2, 0}, Signal{44, 33, 1, 0}}) {
    // Each signal's enable flag, pin, port and emulated flag are written into the host blocks
    // before the page opens and reads them.
    host.Write(EngineBlock::InputSignalEnabled, static_cast<std::uint32_t>(signal.index), 1);
    host.Write(EngineBlock::InputSignalPin, static_cast<std::uint32_t>(signal.index), static_cast<std::int8_t>(signal.pin));
    host.Write(EngineBlock::InputSignalPort, static_cast<std::uint32_t>(signal.index), static_cast<std::uint8_t>(signal.port));
    host.Write(EngineBlock::InputSignalEmulated, static_cast<std::uint32_t>(signal.index),
               static_cast<std::uint8_t>(signal.emulated));
  }
  // Encoder 1 sits on the controller's port for both pins, so pins 3 and 4 show it.
  host.Write(EngineBlock::EncoderEnabled, 1, 1);
  host.Write(EngineBlock::EncoderPinA, 1, 3);
  host.Write(EngineBlock::EncoderPinB, 1, 4);
  host.Write(EngineBlock::EncoderPortA, 1, 1);
  host.Write(EngineBlock::EncoderPortB, 1, 1);
  // Its B port is not the controller's.
  host.Write(EngineBlock::EncoderEnabled, 2, 1);
  // Pin 8 is expected to be unused, so the whole encoder is left out, not only its B pin.
  host.Write(EngineBlock::EncoderPinA, 2, 8);
  host.Write(EngineBlock::EncoderPinB, 2, 9);
  host.Write(EngineBlock::EncoderPortA, 2, 1);
  host.Write(EngineBlock::EncoderPortB, 2, 2);
  // Opening the page with no user action is enough to fill in each pin's info.
  OnPage(kInputFilter, [&](platform::Window) {});

  const auto& pins = config().inputFilter.DebPin;
  struct Expected {
    int pin;
    const char* info;
    platform::Colour colour;
  };
  // Pin 5 joins both of its signals with ", ". Pin 6 (emulated ESTOP), pin 7 (port 2 Index) and
  // pin 1 show as unused.
  for (const Expected& e : {Expected{5, "LimitX-, HomeX", kBlue}, Expected{32, "Probe", kBlue},
                            Expected{3, "A-Encoder/MPG", kBlue}, Expected{4, "B-Encoder/MPG", kBlue},
                            Expected{6, "unused", kGrey}, Expected{7, "unused", kGrey}, Expected{8, "unused", kGrey},
                            Expected{1, "unused", kGrey}}) {
    // DebPin is indexed from 0, so pin 5 is entry 4.
    EXPECT_EQ(pins[static_cast<std::size_t>(e.pin - 1)].info, e.info) << "input " << e.pin;
    EXPECT_EQ(pins[static_cast<std::size_t>(e.pin - 1)].infoColour, e.colour) << "input " << e.pin;
  }
}

TEST_F(SettingsPagesTest, APinsTimeIsTypedInPlaceAndLimited) {
  struct Case {
    const char* typed;
    std::uint32_t key;  // that ends the typing
    int stored;
  };
  // Over-range input is capped at 10000, even a number far past int range. "abc" gives 0 and
  // "250us" keeps its leading digits, 250. Escape drops the edit and leaves 40.
  for (const Case& c : {Case{"25000", platform::kVkReturn, 10000}, Case{"abc", platform::kVkReturn, 0},
                        Case{"250us", platform::kVkReturn, 250}, Case{"777", platform::kVkEscape, 40},
                        Case{"99999999999999999999", platform::kVkReturn, 10000}}) {
    // Row 2's time is reset to 40, so every case's editor should open showing "40".
    auto& pin = config().inputFilter.DebPin[2];
    pin.time = 40;
    bool editorShown = false;
    OnPage(kInputFilter, [&](platform::Window dialog) {
      const platform::Window list = Reach(driver::Control(dialog, kPinList));
      // Clicking the time cell opens an editor child over the list, filled with the current time.
      ClickCell(list, 2, ui::PinListControl::kTimeColumn);
      const platform::Window editor = platform::ChildById(list, ui::PinListControl::kEditorId);
      editorShown = editor && driver::IsVisible(editor) && driver::ControlText(editor) == "40";
      // The caret waits after the time shown.
      driver::TypeCharacters(list, std::string("\b\b") + c.typed);
      // The key that ends typing decides the result: Return stores the text, Escape discards it.
      driver::PressKey(list, c.key);
    });
    EXPECT_TRUE(editorShown) << c.typed;
    EXPECT_EQ(pin.time, c.stored) << c.typed;
  }
}

TEST_F(SettingsPagesTest, ThePinListIsWorkedByMouseAndKeys) {
  auto& pins = config().inputFilter.DebPin;
  // Rows 0 and 1 start cleared. Row 1's time is 100, so typing can be seen replacing it.
  pins[0] = ui::PinFilterRecord{};
  pins[1] = ui::PinFilterRecord{};
  pins[1].time = 100;
  std::string editorText = "none";
  bool editorClosedOnScroll = false;
  OnPage(kInputFilter, [&](platform::Window dialog) {
    const platform::Window list = Reach(driver::Control(dialog, kPinList));
    ClickCell(list, 0, ui::PinListControl::kEnableColumn);  // on
    driver::PressKey(list, platform::kVkDown);             // row 1
    driver::PressKey(list, platform::kVkSpace);            // row 1 on
    driver::PressKey(list, platform::kVkRight);            // the time column
    // A digit typed on the time column opens the editor with that digit in place of the old 100.
    driver::PressKey(list, '7');
    const platform::Window editor = platform::ChildById(list, ui::PinListControl::kEditorId);
    if (editor) editorText = driver::ControlText(editor);
    driver::TypeCharacters(list, "5");
    driver::MouseWheel(list, -120);  // closes it, keeping 75
    // The scroll destroyed the editor, yet its text was still stored.
    editorClosedOnScroll = !platform::IsWindow(editor);
    PressOk(dialog);
  });
  EXPECT_EQ(pins[0].enabled, 1);
  EXPECT_EQ(pins[1].enabled, 1);
  EXPECT_EQ(editorText, "7");
  EXPECT_TRUE(editorClosedOnScroll);
  EXPECT_EQ(pins[1].time, 75);
}

// A user on a busy PC types ahead of the list's painting: the keys act on
// the row the list has selected by then, not on the one painted last.
TEST_F(SettingsPagesTest, ThePinListActsOnKeysTypedAheadOfItsPainting) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> keys;  // posted at once, from row 1 selected
    std::array<int, 3> enabled;       // rows 1 to 3
    std::array<int, 3> time;
  };
  // Two of these key sequences end on row 2 and toggle it on. The third opens row 3's time editor
  // with "4", which replaces its 30.
  const std::vector<Case> cases = {
      {"down, space", {platform::kVkDown, platform::kVkSpace}, {0, 1, 0}, {10, 20, 30}},
      {"down, down, up, space", {platform::kVkDown, platform::kVkDown, platform::kVkUp, platform::kVkSpace},
       {0, 1, 0}, {10, 20, 30}},
      {"down, down, right, 4", {platform::kVkDown, platform::kVkDown, platform::kVkRight, '4'}, {0, 0, 0},
       {10, 20, 4}},
  };
  for (const Case& c : cases) {
    auto& pins = config().inputFilter.DebPin;
    // Rows 1 to 3 start disabled with times 10, 20 and 30, so any key acting on the wrong row
    // shows up.
    for (std::size_t row = 0; row < 3; ++row) {
      pins[row] = ui::PinFilterRecord{};
      pins[row].time = static_cast<std::int32_t>(10 * (row + 1));
    }
    OnPage(kInputFilter, [&](platform::Window dialog) {
      const platform::Window list = Reach(driver::Control(dialog, kPinList));
      // Clicking row 1's input cell selects it and gives the list focus, and the keys go to that
      // focused window.
      ClickCell(list, 0, ui::PinListControl::kInputColumn);
      const platform::Window focus = driver::FocusedWindow(list);
      for (const std::uint32_t key : c.keys) {
        // Posting queues every key before the list handles any of them, as typing ahead does.
        platform::PostToWindow(focus, platform::kMsgKeyDown, key, 1);
        platform::PostToWindow(focus, platform::kMsgKeyUp, key, static_cast<std::intptr_t>(0xC0000001u));
      }
      // The queued keys are handled here. The Return afterwards commits an editor if one was
      // opened.
      driver::Settle(list);
      driver::PressKey(list, platform::kVkReturn);
      PressOk(dialog);
    });
    for (std::size_t row = 0; row < 3; ++row) {
      EXPECT_EQ(pins[row].enabled, c.enabled[row]) << c.name << ", row " << row + 1;
      EXPECT_EQ(pins[row].time, c.time[row]) << c.name << ", row " << row + 1;
    }
  }
}

TEST_F(SettingsPagesTest, AColumnIsNotDraggedNarrowerThanSeventyFivePixels) {
  std::vector<int> widths;
  OnPage(kInputFilter, [&](platform::Window dialog) {
    const platform::Window list = Reach(driver::Control(dialog, kPinList));
    const auto header = reinterpret_cast<platform::Window>(platform::SendToWindow(list, platform::kLvmGetHeader));
    const auto width = [&](int column) {
      return static_cast<int>(platform::SendToWindow(list, platform::kLvmGetColumnWidth, column));
    };
    // A divider lies at the sum of the widths up to and including its column. With widths 50, 100
    // and 120, divider(2) is 270.
    const auto divider = [&](int column) {
      int x = 0;
      for (int c = 0; c <= column; ++c) x += width(c);
      return x;
    };
    const int y = platform::ClientRect(header).Height() / 2;
    widths.push_back(width(2));
    // The time column pulled to 60 pixels.
    const int start = divider(2);
    // The drag ends 60 pixels right of the column's left edge. With the widths above, that is 270
    // − 120 + 60 = 210.
    const int to = start - width(2) + 60;
    driver::MouseDown(header, {start, y});
    driver::MouseMove(header, {to, y});
    driver::MouseUp(header, {to, y});
    widths.push_back(width(2));
    // A double click on a divider changes nothing.
    driver::DoubleClickAt(header, {divider(2), y});
    widths.push_back(width(2));
  });
  ASSERT_EQ(widths.size(), 3u);
  // The starting width must be at least 75, so a refused narrowing shows up as an unchanged width.
  EXPECT_GT(widths[0], 74);
  EXPECT_EQ(widths[1], widths[0]);
  EXPECT_EQ(widths[2], widths[0]);
}

TEST_F(SettingsPagesTest, InputFilterRefusesADebounceAboveOneSecondAndStoresTheFilters) {
  auto& page = config().inputFilter;
  // The filters are cleared and the debounce is set to 3000, so the stored results come only from
  // this test's input.
  page.EncFilt.fill(0);
  page.OtherDebounce = 3000;
  std::vector<std::string> items;
  int tabAfterLeaving = -1;
  const bool ok = OnPage(kInputFilter, [&](platform::Window dialog) {
    const platform::Window filter = Reach(driver::Control(dialog, 1203));
    items = ComboItems(filter);
    driver::ChooseItem(filter, 3);
    // This is one past the bound of 1000000, so leaving the page is refused.
    driver::Type(Reach(driver::Control(dialog, 1009)), "1000001");
    driver::SelectTab(driver::Control(dialog, kTab), kGeneral);
    tabAfterLeaving = SelectedTab(dialog);
    // The bound itself is accepted, and OK then ends the dialog.
    driver::Type(driver::Control(dialog, 1009), "1000000");
    PressOk(dialog);
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(tabAfterLeaving, kInputFilter);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Please enter an integer between 0 and 1000000."});
  ASSERT_EQ(items.size(), 12u);
  EXPECT_EQ(items[0], "Off");
  EXPECT_EQ(items[3], "3.13 MHz");
  EXPECT_EQ(items[11], "1.04 MHz");
  // Only the fourth entry takes the chosen item 3; the others keep 0.
  EXPECT_EQ(page.EncFilt, (std::array<std::int32_t, 7>{0, 0, 0, 3, 0, 0, 0}));
  EXPECT_EQ(page.OtherDebounce, 1000000);
}

}  // namespace
}  // namespace veltra
