// The configuration dialog as a user meets it: its tabs, the page it opens
// on, what Cancel keeps, a page that refuses to be left, and the tall pages
// that scroll.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialog_user.h"
#include "platform/controls.h"
#include "platform/driver.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "plugin_fixture.h"
#include "ui/config_dialog.h"

namespace veltra {
namespace {

namespace driver = platform::driver;
using testing::PluginTest;

// The tab control; Run looks it up once per opening and hands it to each user callback beside the
// dialog window.
constexpr int kTab = 1008;
// A control that only one page has, to tell which page is shown.
constexpr int kGeneralPwmFrequency = 1001;  // also THC's nominal voltage
// On the General page; typing here and checking whether it is visible show whether General's edits
// were committed and whether General is still the shown page.
constexpr int kGeneralIndexPulses = 1013;
constexpr int kSpecialFunctionsList = 1014;  // also the input filter's pin list
constexpr int kSpecialFunctionCombo = 1021;
// On the Synced modes page, the tab at index 5; it edits syncedModes.Enc0cpr.
constexpr int kSyncedCountsPerRevolution = 1063;
// On the Input filter page; its parent window is the page that scrolls, so the scroll test finds
// the page through it.
constexpr int kInputFilterByPin = 1010;

class ConfigDialogTest : public PluginTest {
 protected:
  // TheConfigDialog() hands out one dialog object that outlives each opening, so the starting page
  // is set back to the first tab here; a test that wants another tab sets LastPageIndex after this
  // has run.
  void SetUp() override {
    StartPlugin();
    ui::TheConfigDialog().LastPageIndex = 0;
  }
  // Undoes any pixels-per-inch override, so the densities forced by the tab label test do not
  // reach later tests.
  void TearDown() override { platform::OverridePixelsPerInch(0); }

  // Opens the dialog as the host's configuration entry does, lets the
  // user work in it and returns whether it ended with OK.
  bool Run(const std::function<void(platform::Window dialog, platform::Window tab)>& user) {
    // Set from the dialog's Run inside WithUser; each callback in this file closes the dialog with
    // OK or Cancel, so ok holds how it ended.
    bool ok = false;
    testing::WithUser(
        "VELTRA configuration", [&] { ok = ui::TheConfigDialog().Run(); },
        [&](platform::Window dialog) { user(dialog, driver::Control(dialog, kTab)); });
    return ok;
  }
};

// Asks the tab control for one item's text through the get-item message, with only the text flag
// in the mask, into a zeroed 64-byte buffer; if nothing is written the label comes back empty.
std::string TabLabel(platform::Window tab, int index) {
  char text[64] = {};
  platform::TabItem item;
  item.mask = platform::kTcifText;
  item.text = text;
  item.textMax = sizeof text;
  platform::SendToWindow(tab, platform::kTcmGetItem, static_cast<std::uintptr_t>(index),
                         reinterpret_cast<std::intptr_t>(&item));
  return text;
}

int SelectedTab(platform::Window tab) { return static_cast<int>(platform::SendToWindow(tab, platform::kTcmGetCurSel)); }

// The first tab's label switches between 119 and 120 pixels per inch: below 120 it is "General",
// from 120 up "General setup"; the other six labels are the same at every density.
TEST_F(ConfigDialogTest, TheTabsInOrderWithTheFirstLabelByThePixelsPerInch) {
  struct Case {
    int pixelsPerInch;
    const char* first;
  };
  for (const Case& display : {Case{96, "General"}, Case{119, "General"}, Case{120, "General setup"},
                              Case{144, "General setup"}}) {
    platform::OverridePixelsPerInch(display.pixelsPerInch);
    std::vector<std::string> labels;
    Run([&](platform::Window dialog, platform::Window tab) {
      // The expected list has seven labels, so the comparison passes only while kPageCount is
      // seven.
      for (int index = 0; index < ui::ConfigDialog::kPageCount; ++index) labels.push_back(TabLabel(tab, index));
      driver::Click(driver::Control(dialog, platform::kIdCancel));
    });
    EXPECT_EQ(labels, (std::vector<std::string>{display.first, "Pulse engine", "Input filter", "Special functions",
                                                "THC options", "Synced modes", "About"}))
        << display.pixelsPerInch << " pixels per inch";
  }
}

// The last shown tab survives Cancel and a second opening, and only a newly made dialog object
// starts again on tab 0.
TEST_F(ConfigDialogTest, ItReopensOnTheLastTabUntilThePluginIsLoadedAgain) {
  bool leftOnSpecialFunctions = Run([](platform::Window dialog, platform::Window tab) {
    // Index 3 is "Special functions" in the label order checked above.
    driver::SelectTab(tab, 3);
    driver::Click(driver::Control(dialog, platform::kIdCancel));
  });
  EXPECT_FALSE(leftOnSpecialFunctions);
  // Kept even though the dialog ended with Cancel.
  EXPECT_EQ(ui::TheConfigDialog().LastPageIndex, 3);

  int selected = -1;
  bool specialFunctionsShown = false;
  bool focusOnPage = false;
  Run([&](platform::Window dialog, platform::Window tab) {
    selected = SelectedTab(tab);
    specialFunctionsShown = driver::IsVisible(driver::Control(dialog, kSpecialFunctionCombo));
    // A scrolling page takes the focus to its first control.
    const platform::Window focused = driver::FocusedWindow(dialog);
    // The focused window's parent is the Special functions page window, so the focus sits on a
    // control of that page and not on the tab control or a button.
    focusOnPage = focused && platform::Parent(focused) == ui::TheConfigDialog().specialFunctions.PageWindow();
    driver::Click(driver::Control(dialog, platform::kIdCancel));
  });
  EXPECT_EQ(selected, 3);
  EXPECT_TRUE(specialFunctionsShown);
  EXPECT_TRUE(focusOnPage);

  // Loaded again: the dialog object is made anew.
  ui::TheConfigDialog() = ui::ConfigDialog{};
  // SetUp's reset ran before this test began, so the 0 expected below can only come from the new
  // object.
  StartPlugin();
  Run([&](platform::Window dialog, platform::Window tab) {
    selected = SelectedTab(tab);
    driver::Click(driver::Control(dialog, platform::kIdCancel));
  });
  EXPECT_EQ(selected, 0);
}

// Text typed on the General page is committed when the user moves to another tab and survives
// Cancel; the Synced modes edit, still on the shown page at Cancel, is dropped.
TEST_F(ConfigDialogTest, CancelKeepsWhatATabChangeCommittedAndDropsTheShownPagesEdits) {
  ui::ConfigDialog& config = ui::TheConfigDialog();
  // Start values differ from the typed 360 and 4000, so a commit shows as a change and a dropped
  // edit as the old value.
  config.general.IndexCnt = 1;
  config.syncedModes.Enc0cpr = 2000;
  const bool ok = Run([](platform::Window dialog, platform::Window tab) {
    driver::Type(driver::Control(dialog, kGeneralIndexPulses), "360");
    driver::SelectTab(tab, 5);
    driver::Type(driver::Control(dialog, kSyncedCountsPerRevolution), "4000");
    driver::Click(driver::Control(dialog, platform::kIdCancel));
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(config.general.IndexCnt, 360);
  EXPECT_EQ(config.syncedModes.Enc0cpr, 2000);
}

// 5 is below the allowed 10 to 200000: the tab change is refused with a message, General stays
// shown and the focus goes back to the frequency field; OK is refused the same way, and then 20000
// is accepted.
TEST_F(ConfigDialogTest, APageThatFailsItsCheckKeepsTheUserOnItsTab) {
  ui::ConfigDialog& config = ui::TheConfigDialog();
  config.general.PWMFreq = 10000;
  int selectedAfterTabChange = -1;
  bool generalStillShown = false;
  int focusedAfterTabChange = 0;
  bool openAfterOk = false;
  const bool ok = Run([&](platform::Window dialog, platform::Window tab) {
    const platform::Window frequency = driver::Control(dialog, kGeneralPwmFrequency);
    driver::Type(frequency, "5");
    driver::SelectTab(tab, 2);
    selectedAfterTabChange = SelectedTab(tab);
    generalStillShown = driver::IsVisible(driver::Control(dialog, kGeneralIndexPulses));
    focusedAfterTabChange = platform::ControlId(driver::FocusedWindow(dialog));
    driver::Click(driver::Control(dialog, platform::kIdOk));
    // Still a window and still visible after OK, so the first OK did not end the dialog.
    openAfterOk = platform::IsWindow(dialog) && driver::IsVisible(dialog);
    driver::Type(frequency, "20000");
    driver::Click(driver::Control(dialog, platform::kIdOk));
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(selectedAfterTabChange, 0);
  EXPECT_TRUE(generalStillShown);
  EXPECT_EQ(focusedAfterTabChange, kGeneralPwmFrequency);
  EXPECT_TRUE(openAfterOk);
  // One message from the refused tab change and one from the refused OK; none from the accepted
  // 20000.
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"Please enter an integer between 10 and 200000.",
                                                     "Please enter an integer between 10 and 200000."}));
  EXPECT_EQ(config.general.PWMFreq, 20000);
  // The dialog ended on General, since the user never got off it.
  EXPECT_EQ(config.LastPageIndex, 0);
}

// Where the scrolling page is and how far a control on it has moved up.
struct ScrollState {
  // -1 until a state has been read, so an entry never filled in cannot match any expected
  // position.
  int position = -1;
  int movedUp = 0;
};

// One line is 10 pixels and each wheel message moves 15 whatever its size: -1 moves as far as -120
// would, and +360 moves back only 15, from 40 to 25. Page requests leave the position alone and
// line up stops at 0. movedUp equals position at every step, so one scroll unit is one pixel.
TEST_F(ConfigDialogTest, ATallPageScrollsTenPixelsALineFifteenANotchAndNotByPages) {
  // Set after SetUp's reset, so the dialog opens straight on the page with the tall content.
  ui::TheConfigDialog().LastPageIndex = 2;  // "Input filter"
  struct Step {
    const char* what;
    std::function<void(platform::Window page, platform::Window control)> act;
    ScrollState expected;
  };
  // Builds a step that sends one vertical scroll request to the page; the control argument goes
  // unused.
  const auto scroll = [](int request) {
    return [request](platform::Window page, platform::Window) {
      platform::SendToWindow(page, platform::kMsgVScroll, static_cast<std::uintptr_t>(request));
    };
  };
  const auto wheel = [](int delta) {
    return [delta](platform::Window page, platform::Window control) {
      driver::Focus(control);
      driver::MouseWheel(page, delta);
    };
  };
  const std::vector<Step> steps = {
      {"line down", scroll(platform::kSbLineDown), {10, 10}},
      {"page down", scroll(platform::kSbPageDown), {10, 10}},
      {"a notch down", wheel(-120), {25, 25}},
      {"a small turn down", wheel(-1), {40, 40}},
      {"a big turn up", wheel(360), {25, 25}},
      {"page up", scroll(platform::kSbPageUp), {25, 25}},
      {"line up", scroll(platform::kSbLineUp), {15, 15}},
      {"top", scroll(platform::kSbTop), {0, 0}},
      {"line up at the top", scroll(platform::kSbLineUp), {0, 0}},
  };
  std::vector<ScrollState> seen;
  int largest = 0;
  ScrollState atBottom;
  Run([&](platform::Window dialog, platform::Window) {
    const platform::Window control = driver::Control(dialog, kInputFilterByPin);
    const platform::Window page = platform::Parent(control);
    // Taken before any step, so movedUp measures each later position against the unscrolled page.
    const int top = platform::WindowRect(control).top;
    const auto state = [&] { return ScrollState{platform::GetScrollPos(page, platform::kSbVert),
                                                top - platform::WindowRect(control).top}; };
    for (const Step& step : steps) {
      step.act(page, control);
      seen.push_back(state());
    }
    platform::ScrollInfo range;
    range.mask = platform::kSifRange;
    // Only the range is asked for; its maximum is the largest position the page can take.
    platform::GetScrollInfo(page, platform::kSbVert, range);
    largest = range.max;
    // A jump to the bottom: the position reaches the range maximum and the control moves up by
    // that many pixels, again one pixel per unit.
    platform::SendToWindow(page, platform::kMsgVScroll, platform::kSbBottom);
    atBottom = state();
    driver::Click(driver::Control(dialog, platform::kIdCancel));
  });
  ASSERT_EQ(seen.size(), steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(seen[i].position, steps[i].expected.position) << steps[i].what;
    EXPECT_EQ(seen[i].movedUp, steps[i].expected.movedUp) << steps[i].what;
  }
  // The part of the 306-unit page that the 202-unit tab area cannot show.
  EXPECT_GT(largest, 100);
  EXPECT_EQ(atBottom.position, largest);
  EXPECT_EQ(atBottom.movedUp, largest);
}

}  // namespace
}  // namespace veltra
