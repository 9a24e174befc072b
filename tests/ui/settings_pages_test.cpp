// The settings pages as a user meets them: what each page shows, what it
// refuses, what it adjusts and what it keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "dialog_user.h"
#include "platform/driver.h"
#include "platform/window.h"
#include "plugin_fixture.h"
#include "ui/config_dialog.h"

namespace veltra {
namespace {

namespace driver = platform::driver;
using testing::PluginTest;

constexpr int kTab = 1008;

enum PageIndex : int { kGeneral = 0, kPulseEngine = 1, kInputFilter = 2, kSpecialFunctions = 3, kSyncedModes = 5 };

class SettingsPagesTest : public PluginTest {
 protected:
  void SetUp() override { StartPlugin(); }

  // Opens the dialog on a page, lets the user work in it and returns
  // whether it ended with OK.
  bool OnPage(int page, const std::function<void(platform::Window dialog)>& user) {
    ui::TheConfigDialog().LastPageIndex = page;
    bool ok = false;
    testing::WithUser("VELTRA configuration", [&] { ok = ui::TheConfigDialog().Run(); }, user);
    return ok;
  }
  ui::ConfigDialog& config() { return ui::TheConfigDialog(); }
  // The message boxes shown after the first `count`.
  std::vector<std::string> ShownSince(std::size_t count) const {
    std::vector<std::string> texts = boxes.Texts();
    texts.erase(texts.begin(), texts.begin() + static_cast<long>(std::min(count, texts.size())));
    return texts;
  }
};

int SelectedTab(platform::Window dialog) {
  return static_cast<int>(platform::SendToWindow(driver::Control(dialog, kTab), platform::kTcmGetCurSel));
}

void PressOk(platform::Window dialog) { driver::Click(driver::Control(dialog, platform::kIdOk)); }

// --- Synced modes ---------------------------------------------------------

constexpr int kCountsPerRevolution = 1063;

TEST_F(SettingsPagesTest, SyncedModesRefusesACountPerRevolutionOutsideItsRange) {
  struct Case {
    const char* typed;
    bool accepted;
  };
  for (const Case& c : {Case{"31", false}, Case{"32", true}, Case{"32000", true}, Case{"32001", false}}) {
    config().syncedModes.Enc0cpr = 2000;
    const std::size_t shownBefore = boxes.Texts().size();
    int tabAfterLeaving = -1;
    OnPage(kSyncedModes, [&](platform::Window dialog) {
      driver::Type(driver::Control(dialog, kCountsPerRevolution), c.typed);
      driver::SelectTab(driver::Control(dialog, kTab), kGeneral);
      tabAfterLeaving = SelectedTab(dialog);
    });
    const std::vector<std::string> shown = ShownSince(shownBefore);
    if (c.accepted) {
      EXPECT_EQ(tabAfterLeaving, kGeneral) << c.typed;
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
  constexpr int kGearing = 1061, kAxis = 1059, kMaster = 1058, kRatio = 1060, kOffset = 1068, kRelative = 1065;
  const auto edit = [&](platform::Window dialog) {
    driver::Click(driver::Control(dialog, kGearing));
    driver::ChooseItem(driver::Control(dialog, kAxis), 2);
    driver::ChooseItem(driver::Control(dialog, kMaster), 3);
    driver::Type(driver::Control(dialog, kRatio), "2.5");
    driver::Type(driver::Control(dialog, kOffset), "-0.75");
    driver::Click(driver::Control(dialog, kRelative));
    PressOk(dialog);
  };
  struct Row {
    int gearing, axis, master;
    std::string ratio, offset;
    int relative;
    bool operator==(const Row&) const = default;
  };
  const auto read = [](platform::Window dialog) {
    return Row{driver::CheckState(driver::Control(dialog, kGearing)),
               static_cast<int>(platform::SendToWindow(driver::Control(dialog, kAxis), platform::kCbGetCurSel)),
               static_cast<int>(platform::SendToWindow(driver::Control(dialog, kMaster), platform::kCbGetCurSel)),
               driver::ControlText(driver::Control(dialog, kRatio)),
               driver::ControlText(driver::Control(dialog, kOffset)),
               driver::CheckState(driver::Control(dialog, kRelative))};
  };
  ASSERT_TRUE(OnPage(kSyncedModes, edit));
  Row reopened;
  OnPage(kSyncedModes, [&](platform::Window dialog) { reopened = read(dialog); });
  EXPECT_EQ(reopened, (Row{1, 2, 3, "2.5", "-0.75", 0}));

  host.StopPlugin();
  ui::TheConfigDialog() = ui::ConfigDialog{};
  StartPlugin();
  Row reloaded;
  OnPage(kSyncedModes, [&](platform::Window dialog) { reloaded = read(dialog); });
  EXPECT_EQ(reloaded, (Row{0, 0, 0, "1", "0", 1}));
}

// --- Pulse engine ---------------------------------------------------------

struct OutputControls {
  int mode, frequency, width;
};
constexpr OutputControls kOutputs[7] = {{1042, 1039, 1040}, {1043, 1041, 1045}, {1044, 1046, 1047},
                                        {1048, 1052, 1053}, {1049, 1054, 1055}, {1050, 1056, 1057},
                                        {1051, 1058, 1059}};
constexpr const char* kWidthWarning =
    "Warning: step width is too high for specified max frequency. Adjusted to comply.";

TEST_F(SettingsPagesTest, PulseWidthsAreRoundedToTwentyAndLimitedToTheFrequency) {
  struct Case {
    const char* typed;
    int frequencyItem;  // 100, 200, 500, 1000, 2500, 5000 kHz
    int stored;
    bool warned;
  };
  const std::vector<Case> cases = {
      {"0", 5, 0, false},       {"199", 3, 180, false},  {"1000", 3, 900, true},  {"190", 5, 180, false},
      {"130", 0, 120, false},   {"5000", 0, 5000, false}, {"5000", 1, 4500, true}, {"2000", 2, 1800, true},
      {"400", 4, 360, true},    {"100", 5, 100, false},
  };
  for (const Case& c : cases) {
    config().pulseEngine.MaxFreq.fill(100000);
    config().pulseEngine.StepW.fill(0);
    const std::size_t shownBefore = boxes.Texts().size();
    const bool ok = OnPage(kPulseEngine, [&](platform::Window dialog) {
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
  for (const char* typed : {"99", "1", "5001", "-5"}) {
    config().pulseEngine.StepW.fill(0);
    const std::size_t shownBefore = boxes.Texts().size();
    int tabAfterLeaving = -1;
    int focused = 0;
    OnPage(kPulseEngine, [&](platform::Window dialog) {
      driver::Type(driver::Control(dialog, kOutputs[0].width), "300");
      driver::Type(driver::Control(dialog, kOutputs[3].width), typed);
      driver::SelectTab(driver::Control(dialog, kTab), kGeneral);
      tabAfterLeaving = SelectedTab(dialog);
      focused = platform::ControlId(driver::FocusedWindow(dialog));
    });
    const std::vector<std::string> shown = ShownSince(shownBefore);
    EXPECT_EQ(tabAfterLeaving, kPulseEngine) << typed;
    EXPECT_EQ(focused, kOutputs[3].width) << typed;
    ASSERT_EQ(shown.size(), 1u) << typed;
    EXPECT_NE(shown[0].find("Please enter"), std::string::npos) << typed;
    // The rows before the bad one have been stored.
    EXPECT_EQ(config().pulseEngine.StepW[0], 300) << typed;
    EXPECT_EQ(config().pulseEngine.StepW[3], 0) << typed;
  }
  EXPECT_EQ(boxes.Texts()[0], "Please enter an integer between 100 and 5000.");
}

TEST_F(SettingsPagesTest, PulseEngineShowsItsSettingsAndDisablesTheQuadratureWidths) {
  auto& page = config().pulseEngine;
  page.MaxFreq = {100000, 200000, 500000, 1000000, 2500000, 5000000, 150000};
  page.StepW = {1000, 2000, 1000, 900, 360, 180, 700};
  page.PulseMode = {0, 1, 2, 0, 0, 0, 0};
  std::vector<std::string> frequencies;
  std::vector<bool> enabled;
  std::vector<std::string> widths;
  bool enabledAfterChange = true;
  bool enabledAgain = false;
  OnPage(kPulseEngine, [&](platform::Window dialog) {
    for (const OutputControls& output : kOutputs) {
      frequencies.push_back(driver::ControlText(driver::Control(dialog, output.frequency)));
      enabled.push_back(driver::IsEnabled(driver::Control(dialog, output.width)));
      widths.push_back(driver::ControlText(driver::Control(dialog, output.width)));
    }
    driver::ChooseItem(driver::Control(dialog, kOutputs[0].mode), 2);
    enabledAfterChange = driver::IsEnabled(driver::Control(dialog, kOutputs[0].width));
    driver::ChooseItem(driver::Control(dialog, kOutputs[2].mode), 1);
    enabledAgain = driver::IsEnabled(driver::Control(dialog, kOutputs[2].width));
    PressOk(dialog);
  });
  // 150 kHz is no item: its combo stays empty.
  EXPECT_EQ(frequencies, (std::vector<std::string>{"100", "200", "500", "1000", "2500", "5000", ""}));
  EXPECT_EQ(enabled, (std::vector<bool>{true, true, false, true, true, true, true}));
  EXPECT_EQ(widths, (std::vector<std::string>{"1000", "2000", "1000", "900", "360", "180", "700"}));
  EXPECT_FALSE(enabledAfterChange);
  EXPECT_TRUE(enabledAgain);
  EXPECT_EQ(page.PulseMode, (std::array<std::int32_t, 7>{2, 1, 1, 0, 0, 0, 0}));
  // The empty combo keeps the stored frequency; the Quadrature row's width
  // was still checked against its frequency.
  EXPECT_EQ(page.MaxFreq[6], 150000);
  EXPECT_EQ(page.StepW[6], 700);
  EXPECT_EQ(page.StepW[0], 1000);
  EXPECT_EQ(page.StepW[2], 1000);
}

}  // namespace
}  // namespace veltra
