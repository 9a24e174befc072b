// The THC options page as a user meets it: what its choices enable, the
// live torch voltage and the counters the cycle's messages show, and the
// PID dialog's Apply, OK and Cancel.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cycle/thc.h"
#include "dialog_user.h"
#include "platform/driver.h"
#include "platform/window.h"
#include "plugin_fixture.h"
#include "settings/process_settings.h"
#include "ui/config_dialog.h"
#include "ui/window_handles.h"

namespace veltra {
namespace {

namespace driver = platform::driver;
using testing::PluginTest;

constexpr int kThcTab = 4;

class ThcOptionsPageTest : public PluginTest {
 protected:
  void SetUp() override {
    StartPlugin();
    ui::TheConfigDialog().LastPageIndex = kThcTab;
    page().THCtype = 1;
    page().THCtorchv = 250;
    page().THCanalogv = 5000;
  }
  static ui::ThcOptionsPage& page() { return ui::TheConfigDialog().thcOptions; }

  // Opens the configuration dialog on the THC page and lets the user work
  // in it; returns whether it ended with OK.
  bool Run(const std::function<void(platform::Window dialog)>& user) {
    bool ok = false;
    testing::WithUser("VELTRA configuration", [&] { ok = ui::TheConfigDialog().Run(); }, user);
    return ok;
  }
  // What the cycle posts the page with every status frame.
  static void Feed(platform::Window dialog, std::uint32_t raw) {
    const platform::Window thcPage = ui::Windows().thcOptionsPage;
    platform::PostToWindow(thcPage, ui::kMsgNewData, raw, 0);
    driver::Settle(dialog);
  }
  // The tall page scrolled to its top or its bottom, as the user drags its
  // scroll bar, so that a control there can be clicked.
  static void ScrollPage(platform::Window dialog, bool bottom) {
    platform::SendToWindow(ui::Windows().thcOptionsPage, platform::kMsgVScroll,
                           bottom ? platform::kSbBottom : platform::kSbTop);
    driver::Settle(dialog);
  }
  static std::string Text(platform::Window dialog, int id) { return driver::ControlText(driver::Control(dialog, id)); }
  static bool Enabled(platform::Window dialog, int id) { return driver::IsEnabled(driver::Control(dialog, id)); }
};

TEST_F(ThcOptionsPageTest, TheTypeAndTheChecksEnableWhatTheyGovern) {
  page().THCtype = 0;
  Run([](platform::Window dialog) {
    const struct {
      int click;  // 0: as the page opens
      bool atTheBottom;
      std::vector<int> enabled, disabled;
    } steps[] = {
        {0, false, {1035, 1015}, {1001, 1066, 1036, 1070, 1002, 1067, 1006, 1089}},
        {1023, false, {1001, 1066, 1007, 1008, 1057, 1037, 1036, 1010, 1047, 1070, 1079, 1011, 1048, 1062, 1002},
         {1067, 1006, 1009, 1003, 1059, 1063, 1064, 1060, 1061, 1089}},
        {1024, false, {1067}, {1002}},
        {1037, false, {1006, 1009}, {}},
        {1079, false, {1003}, {}},
        {1011, false, {1059}, {}},
        {1048, false, {1060, 1061}, {}},
        {1062, true, {1063, 1064}, {}},
        {1015, true, {1089}, {}},
        {1022, false, {1089, 1035}, {1001, 1006, 1003, 1059, 1060, 1063, 1067}},
    };
    for (const auto& step : steps) {
      ScrollPage(dialog, step.atTheBottom);
      if (step.click != 0) driver::Click(driver::Control(dialog, step.click));
      for (int id : step.enabled) EXPECT_TRUE(Enabled(dialog, id)) << step.click << ": " << id;
      for (int id : step.disabled) EXPECT_FALSE(Enabled(dialog, id)) << step.click << ": " << id;
    }
  });
}

TEST_F(ThcOptionsPageTest, TheReadoutFollowsTheTypedCalibrationAndTheCountersEveryMessage) {
  settings::Process().consumables = {7, 3725000};
  Run([](platform::Window dialog) {
    Feed(dialog, 32768);  // 2.5 V at the input
    EXPECT_EQ(Text(dialog, 1036), "125.0");
    EXPECT_EQ(Text(dialog, 1085), "7");
    EXPECT_EQ(Text(dialog, 1086), "01:02:05");

    // The calibration as typed counts before any exchange.
    driver::Type(driver::Control(dialog, 1007), "2500");
    Feed(dialog, 32768);
    EXPECT_EQ(Text(dialog, 1036), "250.0");
    // No analog side: no scale, and no division by zero.
    driver::Type(driver::Control(dialog, 1007), "0");
    Feed(dialog, 32768);
    EXPECT_EQ(Text(dialog, 1036), "  0.0");

    // "Get" takes the last reading in millivolts.
    driver::Click(driver::Control(dialog, 1057));
    EXPECT_EQ(Text(dialog, 1007), "2500");

    // An external THC: the readout keeps its text, the counters go on.
    driver::Click(driver::Control(dialog, 1022));
    settings::Process().consumables.THCIgnitionCnt = 8;
    Feed(dialog, 65535);
    EXPECT_EQ(Text(dialog, 1036), "  0.0");
    EXPECT_EQ(Text(dialog, 1085), "8");

    // A cut time below zero (a profile edited by hand) shows as none.
    settings::Process().consumables.THCCutTime = -5000;
    Feed(dialog, 0);
    EXPECT_EQ(Text(dialog, 1086), "00:00:00");
  });
}

TEST_F(ThcOptionsPageTest, ResetZeroesTheCountersAndTheArcTheyCountFrom) {
  settings::Process().consumables = {12, 59000};
  cycle::Thc().ArcWasOn = true;
  Run([](platform::Window dialog) {
    Feed(dialog, 0);
    EXPECT_EQ(Text(dialog, 1086), "00:00:59");
    ScrollPage(dialog, true);
    driver::Click(driver::Control(dialog, 1084));
    Feed(dialog, 0);
    EXPECT_EQ(Text(dialog, 1085), "0");
    EXPECT_EQ(Text(dialog, 1086), "00:00:00");
  });
  EXPECT_EQ(settings::Process().consumables.THCIgnitionCnt, 0);
  EXPECT_EQ(settings::Process().consumables.THCCutTime, 0);
  EXPECT_FALSE(cycle::Thc().ArcWasOn);
}

TEST_F(ThcOptionsPageTest, PickingAnAnalogInputMovesTheReadoutAtOnceAndTheSettingOnOk) {
  page().THCAnsel = 0;
  settings::Process().LiveAnalogIndex = 0;
  int liveAfterPick = -1;
  int storedAfterPick = -1;
  const bool ok = Run([&](platform::Window dialog) {
    driver::ChooseItem(driver::Control(dialog, 1066), 2);
    liveAfterPick = settings::Process().LiveAnalogIndex;
    storedAfterPick = page().THCAnsel;
    driver::Click(driver::Control(dialog, platform::kIdOk));
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(liveAfterPick, 2);
  EXPECT_EQ(storedAfterPick, 0);
  EXPECT_EQ(page().THCAnsel, 2);
}

// --- The PID dialog ---

TEST_F(ThcOptionsPageTest, ApplyMarksTheConstantsEvenWhenOneIsRefusedAndOkKeepsThem) {
  page().THCtype = 2;
  page().thcPidPreset = 3;
  cycle::Thc().PidConstantsPending = false;
  int sliderAtOpen = -1;
  bool openAfterApply = false;
  bool pendingAfterApply = false;
  Run([&](platform::Window dialog) {
    ScrollPage(dialog, true);
    driver::Click(driver::Control(dialog, 1067));
    const platform::Window pid = driver::WaitForWindow("PID settings");
    ASSERT_NE(pid, nullptr);
    sliderAtOpen = driver::Position(driver::Control(pid, 1078));
    driver::Type(driver::Control(pid, 1001), "fast");
    driver::Click(driver::Control(pid, 1068));
    openAfterApply = platform::IsWindow(pid) && driver::IsVisible(pid);
    pendingAfterApply = cycle::Thc().PidConstantsPending;
    cycle::Thc().PidConstantsPending = false;

    driver::Type(driver::Control(pid, 1001), "0.25");
    driver::Click(driver::Control(pid, 1077));
    driver::Focus(driver::Control(pid, 1078));
    driver::PressKey(driver::Control(pid, 1078), platform::kVkHome);
    driver::Click(driver::Control(pid, platform::kIdOk));
    EXPECT_TRUE(driver::WaitUntilClosed(pid));
  });
  EXPECT_EQ(sliderAtOpen, 3);
  EXPECT_TRUE(openAfterApply);
  EXPECT_TRUE(pendingAfterApply);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Please enter a number."});
  EXPECT_TRUE(cycle::Thc().PidConstantsPending) << "OK marks them too";
  EXPECT_FLOAT_EQ(page().thcP, 0.25f);
  EXPECT_EQ(page().thcIsCustom, 1);
  EXPECT_EQ(page().thcPidPreset, 0);
}

TEST_F(ThcOptionsPageTest, CancelOfThePidDialogKeepsTheConstantsAndMarksNothing) {
  page().THCtype = 2;
  page().thcP = 0.1f;
  cycle::Thc().PidConstantsPending = false;
  Run([](platform::Window dialog) {
    ScrollPage(dialog, true);
    driver::Click(driver::Control(dialog, 1067));
    const platform::Window pid = driver::WaitForWindow("PID settings");
    ASSERT_NE(pid, nullptr);
    driver::Type(driver::Control(pid, 1001), "9");
    driver::Click(driver::Control(pid, platform::kIdCancel));
    EXPECT_TRUE(driver::WaitUntilClosed(pid));
  });
  EXPECT_FLOAT_EQ(page().thcP, 0.1f);
  EXPECT_FALSE(cycle::Thc().PidConstantsPending);
}

}  // namespace
}  // namespace veltra
