// The pages against a substitute controller: what they set reaches the
// controller at the next reset and the profile when the plugin stops.
#include <gtest/gtest.h>

#include "config/config_record.h"
#include "controller_fixture.h"
#include "dialog_user.h"
#include "loopback.h"
#include "ops/reset.h"
#include "settings_pages.h"
#include "ui/config_dialog.h"

namespace veltra {
namespace {

using namespace testing::pages;

class PagesToControllerTest : public testing::OnlinePluginTest {};

TEST_F(PagesToControllerTest, EditsReachTheConfigurationAtResetAndTheProfileAtStop) {
  StartPlugin();
  emu::EmulatorOptions options;
  options.faults.stopStatus = true;
  StartController(std::move(options));
  // Opens the dialog on the pulse-engine page, where output 1's controls are.
  ui::TheConfigDialog().LastPageIndex = kPulseEngine;
  bool ok = false;
  testing::WithUser(
      "VELTRA configuration", [&] { ok = ui::TheConfigDialog().Run(); },
      [&](platform::Window dialog) {
        driver::ChooseItem(driver::Control(dialog, kOutputs[1].frequency), 3);  // 1000 kHz
        // Typed 310, expected back as 300 in the profile and as 300 / 20 = 15 in the controller's
        // record.
        driver::Type(driver::Control(dialog, kOutputs[1].width), "310");
        driver::ChooseItem(driver::Control(dialog, kOutputs[1].mode), 1);
        driver::SelectTab(driver::Control(dialog, kTab), kSyncedModes);
        driver::Type(driver::Control(dialog, kCountsPerRevolution), "4096");
        // The 2.5 typed here is what the record's GearRatio must hold.
        driver::Type(driver::Control(dialog, 1060), "2.5");
        driver::SelectTab(driver::Control(dialog, kTab), kInputFilter);
        // The pin list may sit below the visible part of the page, so it is scrolled into view
        // before row 6's enable cell is clicked.
        const platform::Window list = Reach(driver::Control(dialog, kPinList));
        ClickCell(list, 6, ui::PinListControl::kEnableColumn);
        PressOk(dialog);
      });
  ASSERT_TRUE(ok);
  // The configuration reaches the controller only at reset; pumping waits until it has arrived.
  ops::Reset();
  testing::PumpUntil([&] { return controller->Configuration().has_value(); }, 2000);
  ASSERT_TRUE(controller->Configuration().has_value());
  const config::ConfigRecord record = *controller->Configuration();
  EXPECT_EQ(record.Get(config::ConfigField::StepWidth, 1), 300 / 20);
  EXPECT_EQ(record.Get(config::ConfigField::PulseMode, 1), 1);
  EXPECT_EQ(record.Get(config::ConfigField::EncoderCpr), 4096);
  EXPECT_EQ(record.Get(config::ConfigField::GearRatio), 2.5);

  // Stopping the plugin writes the profile; replacing the dialog with a default one before
  // restarting ensures the reloaded values come from the profile, not from state left in memory.
  host.StopPlugin();
  ui::TheConfigDialog() = ui::ConfigDialog{};
  StartPlugin();
  const ui::ConfigDialog& reloaded = ui::TheConfigDialog();
  EXPECT_EQ(reloaded.pulseEngine.StepW[1], 300);
  EXPECT_EQ(reloaded.pulseEngine.MaxFreq[1], 1000000);
  EXPECT_EQ(reloaded.pulseEngine.PulseMode[1], 1);
  EXPECT_EQ(reloaded.syncedModes.Enc0cpr, 4096);
  EXPECT_EQ(reloaded.inputFilter.DebPin[6].enabled, 1);
  // The gearing is not stored.
  EXPECT_EQ(reloaded.syncedModes.gearRatio, 1.0);
}

}  // namespace
}  // namespace veltra
