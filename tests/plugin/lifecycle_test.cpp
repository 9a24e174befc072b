/*
 * Drives the plugin's life cycle against the host fixture and checks what reaches the host. Menu
 * entries must go only to the first drop-down whose text is exactly "PlugIn Control". Their
 * reserved ids must reach the right commands, and confirmed dialogs force e-stop. Start-up must
 * write the step-rate limits, fixed values and version into the host's blocks, and the
 * configuration dialog must carry the THC page values both ways. StopPlug must disarm the cycle
 * timer. Profile text and bar layout must be set up before StartPlugin, since start-up is when
 * they are read and the entries are added.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dialog_user.h"
#include "host/host_blocks.h"
#include "link/host_address.h"
#include "platform/clock.h"
#include "platform/driver.h"
#include "platform/menu.h"
#include "platform/module.h"
#include "platform/timers.h"
#include "plugin/lifecycle.h"
#include "plugin/plugin_state.h"
#include "plugin_fixture.h"
#include "cycle/cycle.h"
#include "host/host_callbacks.h"
#include "settings/process_settings.h"
#include "ui/config_dialog.h"

namespace veltra {
namespace {

using testing::PluginTest;
namespace driver = platform::driver;

// Reads every item's text in menu order into a zeroed 128-byte buffer, so a test can compare a
// whole drop-down, the host's own "x" included.
std::vector<std::string> ItemTexts(platform::Menu menu) {
  std::vector<std::string> texts;
  for (int i = 0; i < platform::MenuItemCount(menu); ++i) {
    char text[128] = {};
    platform::MenuItemText(menu, i, text, sizeof text);
    texts.push_back(text);
  }
  return texts;
}

// These are the plugin's entries in the order expected after any existing item. In a drop-down
// that held one item they sit at positions 1 to 3, which the id test below relies on.
const std::vector<std::string> kPluginEntries{"VELTRA config...", "VELTRA status...", "VELTRA network setup..."};

// A menu bar of top-level drop-downs with the given texts, each holding one
// item "x"; installed as the host main window's bar.
std::vector<platform::Menu> InstallBar(hoststub::HostStandIn& host, const std::vector<std::string>& tops) {
  platform::Menu bar = platform::CreateMenuBar();
  std::vector<platform::Menu> dropDowns;
  for (const std::string& top : tops) {
    platform::Menu dropDown = platform::CreatePopupMenu();
    platform::AppendMenuString(dropDown, 900, "x");
    platform::AppendMenuPopup(bar, dropDown, top);
    dropDowns.push_back(dropDown);
  }
  // The bar has to be installed before StartPlugin, because start-up is when the plugin looks for
  // the drop-down that receives its entries.
  platform::SetWindowMenu(host.MainWindow(), bar);
  return dropDowns;
}

struct MenuCase {
  const char* description;
  std::vector<std::string> tops;
  int receiver;  // index of the drop-down that gets the entries, -1 none
};

class MenuInsertion : public PluginTest, public ::testing::WithParamInterface<MenuCase> {};

// Each drop-down must hold exactly its "x", plus the three entries only at c.receiver. For
// example, in the third case only index 3 receives them, because "Plugin Control", a longer text
// and a shorter prefix are all rejected.
TEST_P(MenuInsertion, OnlyTheFirstExactMatchGetsTheEntries) {
  const MenuCase& c = GetParam();
  const std::vector<platform::Menu> dropDowns = InstallBar(host, c.tops);
  StartPlugin();
  for (std::size_t i = 0; i < dropDowns.size(); ++i) {
    std::vector<std::string> expected{"x"};
    if (static_cast<int>(i) == c.receiver) expected.insert(expected.end(), kPluginEntries.begin(), kPluginEntries.end());
    EXPECT_EQ(ItemTexts(dropDowns[i]), expected) << c.description << ", drop-down " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MenuInsertion,
    ::testing::Values(MenuCase{"plain", {"File", "PlugIn Control", "Help"}, 1},
                      MenuCase{"second exact match", {"PlugIn Control", "PlugIn Control"}, 0},
                      MenuCase{"letter case and prefix do not match",
                               {"Plugin Control", "PlugIn Control Extra", "PlugIn", "PlugIn Control"}, 3},
                      MenuCase{"no match", {"File", "PLUGIN CONTROL", " PlugIn Control"}, -1}));

// The plugin must take its menu ids from the base the host hands it. Its entries at positions 1 to
// 3 carry base, base + 1 and base + 2. Choosing base opens the configuration dialog and base + 2
// opens network setup.
TEST_F(PluginTest, TheEntriesCarryTheReservedIdsAndReachTheirCommands) {
  StartPlugin();
  const std::int32_t base = host.MenuBase();
  ASSERT_EQ(base, hoststub::kFirstMenuId);
  EXPECT_EQ(host::StartUp().MenuBase, base);
  EXPECT_EQ(platform::MenuItemId(host.PluginMenu(), 1), static_cast<std::uint32_t>(base));
  EXPECT_EQ(platform::MenuItemId(host.PluginMenu(), 2), static_cast<std::uint32_t>(base + 1));
  EXPECT_EQ(platform::MenuItemId(host.PluginMenu(), 3), static_cast<std::uint32_t>(base + 2));

  // CancelledWindows cancels each dialog the chosen commands open and returns their titles, so
  // both ChooseMenuItem calls return and their order is checked.
  const std::vector<std::string> dialogs = testing::CancelledWindows([&] {
    host.ChooseMenuItem(static_cast<std::uint32_t>(base));
    host.ChooseMenuItem(static_cast<std::uint32_t>(base + 2));
  });
  EXPECT_EQ(dialogs, (std::vector<std::string>{"VELTRA configuration", "VELTRA network setup"}));
  // Both cancelled: no forced e-stop.
  EXPECT_EQ(EngineBlock::EStop.Get(), 0);

  // The host's own general configuration now arrives as base + 3 and is
  // handed back to the host as command 27837.
  platform::MenuItemInfo item;
  ASSERT_TRUE(platform::FindMenuItemById(host.MenuBar(), static_cast<std::uint32_t>(base + 3), &item));
  EXPECT_EQ(item.text, "General Config...");
  // The host's original id must no longer be on the bar, so the host's item can only be reached
  // through base + 3.
  EXPECT_FALSE(platform::FindMenuItemById(host.MenuBar(), plugin::kGeneralConfigCommand, &item));
  host.ChooseMenuItem(static_cast<std::uint32_t>(base + 3));
  EXPECT_EQ(host.GeneralConfigRuns(), 1);
  // The host's configuration runs exactly once, and the plugin forces e-stop with cause 8, the
  // same cause that confirmed network setup and confirmed configuration give.
  EXPECT_EQ(EngineBlock::EStop.Get(), 1);
  EXPECT_EQ(EngineBlock::EStopCause.Get(), 8);
}

TEST_F(PluginTest, NetworkSetupConfirmedForcesEStopAndRechoosesTheAddress) {
  StartPlugin();
  // A scripted user switches to the alias option, types an alias and confirms. The plugin must
  // then take the typed text as the host address and force e-stop.
  testing::WithUser(
      "VELTRA network setup", [&] { host.ChooseMenuItem(static_cast<std::uint32_t>(host.MenuBase() + 2)); },
      [](platform::Window dialog) {
        driver::Click(driver::Control(dialog, 1037));  // "By alias name:"
        driver::Type(driver::Control(dialog, 1038), "VELTRA-0A1B2C");
        driver::Click(driver::Control(dialog, platform::kIdOk));
      });
  EXPECT_EQ(link::HostAddress(), "VELTRA-0A1B2C");
  EXPECT_EQ(EngineBlock::EStop.Get(), 1);
  EXPECT_EQ(EngineBlock::EStopCause.Get(), 8);
}

TEST_F(PluginTest, GeneralConfigWithADifferentTextIsNotTakenOverButItsIdStillWorks) {
  // Only the text differs from what the plugin looks for ("General Config" without the dots), so
  // the item must keep its host id, as the check after start-up shows.
  platform::Menu bar = platform::CreateMenuBar();
  platform::Menu config = platform::CreatePopupMenu();
  platform::AppendMenuString(config, plugin::kGeneralConfigCommand, "General Config");
  platform::AppendMenuPopup(bar, config, "Config");
  platform::SetWindowMenu(host.MainWindow(), bar);
  StartPlugin();
  EXPECT_EQ(platform::MenuItemId(config, 0), plugin::kGeneralConfigCommand);
  // The command arrives anyway (from a host button, say): the host still
  // runs its own configuration, and the plugin forces e-stop.
  host.Plugin().Notify(host.MenuBase() + 3);
  EXPECT_EQ(host.GeneralConfigRuns(), 1);
  EXPECT_EQ(EngineBlock::EStop.Get(), 1);
}

// Codes just outside base to base + 3 must neither run the host's configuration nor force e-stop.
TEST_F(PluginTest, OtherNotifyCodesAreNotMenuCommands) {
  StartPlugin();
  host.Plugin().Notify(host.MenuBase() + 4);
  host.Plugin().Notify(host.MenuBase() - 1);
  EXPECT_EQ(host.GeneralConfigRuns(), 0);
  EXPECT_EQ(EngineBlock::EStop.Get(), 0);
}

// The rate is frequency × 20 / 19, truncated and capped at 5000000. For example, 100000 gives
// 105263.15, so 105263, and 4749999 gives 4999998.9, so 4999998. 4750000 gives exactly 5000000.
// The table expects the cap for -5 and for INT_MAX, and 0 for 0.
TEST(MaxPulseRate, IsTwentyNineteenthsTruncatedAndCappedUnsigned) {
  const struct {
    std::int32_t frequency;
    double rate;
  } cases[] = {{100000, 105263},       {200000, 210526},  {4749999, 4999998},  {4750000, 5000000},
               {5000000, 5000000},     {0, 0},            {-5, 5000000},       {2147483647, 5000000}};
  // The comparison is exact on a double, so the truncation must leave exactly these whole numbers.
  for (const auto& c : cases) EXPECT_EQ(plugin::MaxPulseRateFor(c.frequency), c.rate) << c.frequency;
}

TEST_F(PluginTest, PostInitWritesTheFixedValuesAndTheStepRateLimits) {
  // Both come from the profile, which SetProName loads before PostInitControl.
  WriteProfile(
      "<profile><veltra_mach_drv><HwFeedhold>1</HwFeedhold><MaxFreq0>100000</MaxFreq0><MaxFreq1>200000</MaxFreq1>"
      "<MaxFreq2>500000</MaxFreq2><MaxFreq3>1000000</MaxFreq3><MaxFreq4>2500000</MaxFreq4><MaxFreq5>5000000</MaxFreq5>"
      "<MaxFreq6>100000</MaxFreq6></veltra_mach_drv></profile>");
  // Each slot is preset to 7 so that start-up's clearing to 0 can be seen.
  for (int i = 0; i < 6; ++i) EngineBlock::PostInitCleared.Set(i, 7);
  // InitControl clears this flag; the host may have left anything in it.
  ViewBlock::InitClearedFlag.Set(1);
  StartPlugin();
  EXPECT_EQ(ViewBlock::InitClearedFlag.Get(), 0);
  // Each is MaxFreqN × 20 / 19 truncated. For example, 500000 gives 526315 and 2500000 gives
  // 2631578. MaxFreq5 at 5000000 would give 5263157 and is capped at 5000000, and MaxFreq6 matches
  // MaxFreq0.
  const double expected[] = {105263, 210526, 526315, 1052631, 2631578, 5000000, 105263};
  for (int n = 0; n < 7; ++n) EXPECT_EQ(PlannerBlock::MaxPulseRate.Get(n), expected[n]) << n;
  EXPECT_EQ(PlannerBlock::PostInitWordOne.Get(), 1);
  EXPECT_EQ(PlannerBlock::PostInitRealMilli.Get(), 0.001);
  EXPECT_EQ(PlannerBlock::PostInitCount350.Get(), 350);
  EXPECT_EQ(PlannerBlock::PostInitByteZero.Get(), 0);
  EXPECT_EQ(PlannerBlock::PostInitByteOne.Get(), 1);
  EXPECT_EQ(PlannerBlock::PostInitPercent.Get(), 100.0);
  EXPECT_EQ(PlannerBlock::HardwareFeedhold.Get(), 1);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(EngineBlock::PostInitCleared.Get(i), 0);
  EXPECT_TRUE(host::StartUp().PostInitDone);
  EXPECT_EQ(host.StatusLine(), "Ethernet controller plugin initialized.");
}

// The four parts are joined as two pairs of digits: {0, 1, 1, 4} gives "0" "1" "." "1" "4", so
// "01.14". A missing version record gives an empty string.
TEST(PluginVersion, IsTheFourVersionPartsAsTwoPairs) {
  EXPECT_EQ(plugin::FormatPluginVersion(platform::ProductVersion{0, 1, 1, 4}), "01.14");
  EXPECT_EQ(plugin::FormatPluginVersion(platform::ProductVersion{1, 2, 3, 4}), "12.34");
  EXPECT_EQ(plugin::FormatPluginVersion(std::nullopt), "");
}

TEST_F(PluginTest, PostInitTakesTheVersionFromTheModule) {
  // The registered version is what the module reports to PostInit, and the host's start-up record
  // must show it formatted.
  platform::RegisterModuleVersion(platform::ProductVersion{0, 1, 1, 4});
  StartPlugin();
  EXPECT_EQ(host::StartUp().PluginVersion, "01.14");
}

TEST_F(PluginTest, PostInitWithoutAVersionRecordLeavesTheVersionEmpty) {
  platform::RegisterModuleVersion(std::nullopt);
  StartPlugin();
  EXPECT_EQ(host::StartUp().PluginVersion, "");
}

// The configuration dialog's THC page shows the pierce delay (1035) and the
// nominal voltage (1001).
constexpr int kThcTab = 4;
constexpr int kPierceDelay = 1035;
constexpr int kNominalVoltage = 1001;

// Every test starts with the plugin running and DRO 177 at 1.5, which the THC page shows as a
// pierce delay of 1500. The nominal voltage is 150, and THC type 1 makes the page ask for a
// voltage.
class ConfigCommand : public PluginTest {
 protected:
  void SetUp() override {
    StartPlugin();
    host.SetDroValue(177, 1.5);
    settings::Process().THCnomvoltage = 150.0;
    // Internal THC, for which the page takes a nominal voltage.
    ui::TheConfigDialog().thcOptions.THCtype = 1;
  }

  // The configuration command with a user who edits the THC page, or
  // only confirms, and ends with OK or Cancel.
  void RunConfig(int end, const std::string& pierceDelay = {}, const std::string& voltage = {}) {
    // With an empty pierceDelay the user only presses the end button, and the page is never
    // visited. Otherwise the user switches tab control 1008 to the THC tab, records what the page
    // shows, and types the new values before pressing end.
    testing::WithUser(
        "VELTRA configuration", [&] { host.Plugin().Config(); },
        [&](platform::Window dialog) {
          if (!pierceDelay.empty()) {
            driver::SelectTab(driver::Control(dialog, 1008), kThcTab);
            shownPierceDelay = std::atoi(driver::ControlText(driver::Control(dialog, kPierceDelay)).c_str());
            shownVoltage = std::strtof(driver::ControlText(driver::Control(dialog, kNominalVoltage)).c_str(), nullptr);
            driver::Type(driver::Control(dialog, kPierceDelay), pierceDelay);
            driver::Type(driver::Control(dialog, kNominalVoltage), voltage);
          }
          driver::Click(driver::Control(dialog, end));
        });
  }

  // These stay at -1 until the page is read, so a test can tell whether the user opened it.
  int shownPierceDelay = -1;
  float shownVoltage = -1;
};

// Worked example: DRO 177 at 1.5 is shown as 1500, and the typed 250 comes back as 0.25. The
// voltage 120 must reach the process settings, DRO 1501 and the planner's SpindleSpeed, and OK
// forces e-stop with cause 8 without any message box.
TEST_F(ConfigCommand, OkTakesThePageValuesBackAndForcesEStop) {
  ui::ThcOptionsPage& page = ui::TheConfigDialog().thcOptions;
  page.THCSWord = 1;
  RunConfig(platform::kIdOk, "250", "120");
  EXPECT_EQ(shownPierceDelay, 1500);
  EXPECT_EQ(shownVoltage, 150.0f);
  EXPECT_DOUBLE_EQ(host.Dro(177), 0.25);
  EXPECT_EQ(settings::Process().THCnomvoltage, 120.0);
  EXPECT_EQ(host.Dro(1501), 120.0);
  EXPECT_EQ(PlannerBlock::SpindleSpeed.Get(), 120.0);
  EXPECT_EQ(EngineBlock::EStop.Get(), 1);
  EXPECT_EQ(EngineBlock::EStopCause.Get(), 8);
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(ConfigCommand, CancelLeavesEverythingAsItWas) {
  RunConfig(platform::kIdCancel, "250", "120");
  EXPECT_EQ(host.Dro(177), 1.5);
  EXPECT_EQ(settings::Process().THCnomvoltage, 150.0);
  // DRO 1501 was never set by the fixture, so it still reads 0.0 when Cancel writes nothing.
  EXPECT_EQ(host.Dro(1501), 0.0);
  EXPECT_EQ(EngineBlock::EStop.Get(), 0);
}

// The warning needs both the gray-level option and a nonzero A offset. The first run, with the
// offset at zero, must show no box, and slot 3 is the A axis, as the warning text shows.
TEST_F(ConfigCommand, WarnsAboutGrayLevelEngravingWithAnAOffset) {
  ui::TheConfigDialog().general.LaserGL = 1;
  RunConfig(platform::kIdOk);
  EXPECT_TRUE(boxes.Shown().empty());
  SetupBlock::AxisWorkOffset.Set(3, 2.0);
  RunConfig(platform::kIdOk);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"WARNING: gray level laser engraving option is selected but current "
                                                    "working offset for A axis is not zero."});
}

TEST_F(PluginTest, StopPlugDisarmsTheCycleTimerBeforeTheHostUnloadsUs) {
  // On the manual clock, time moves only through Advance. 100 ms is four periods of the 25 ms
  // timer, so a timer left armed by StopPlug would tick while waiting messages are dispatched.
  // SetClock(nullptr) at the end keeps later tests off this clock.
  platform::ManualClock clock;
  platform::SetClock(&clock);
  StartPlugin();
  int ticks = 0;
  cycle::Cycle().cycleTimer = platform::StartThreadTimer(25, [&](platform::TimerId) { ++ticks; });
  cycle::Cycle().TimerRunning = true;
  host.Plugin().StopPlug();
  EXPECT_FALSE(cycle::Cycle().TimerRunning);
  clock.Advance(100);
  platform::DispatchWaitingMessages();
  EXPECT_EQ(ticks, 0);
  platform::SetClock(nullptr);
}

}  // namespace
}  // namespace veltra
