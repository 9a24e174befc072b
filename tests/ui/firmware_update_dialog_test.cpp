// The firmware update dialog as the user meets it when the image it carries
// is damaged: its four controls, the update's result in the headline, and
// the dialog open, owning its owner, until the user ends it. The same
// scenario runs on Linux and under Wine (the update stops before it needs a
// controller).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "link/firmware_image.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/driver.h"
#include "platform/gdi.h"
#include "platform/module.h"
#include "platform/window.h"
#include "ui/firmware_update_dialog.h"

namespace veltra {
namespace {

using namespace platform;
namespace control = ui::firmware_update_control;

// A small image whose CRC holds.
std::vector<std::byte> SoundImage() {
  // The CRC is computed over the 100 payload bytes and appended after them.
  std::vector<std::byte> image(100, std::byte{0x5A});
  const auto crc = link::FirmwareCrcBytes(image);
  image.insert(image.end(), crc.begin(), crc.end());
  return image;
}

std::vector<std::byte> WithFlippedByte() {
  std::vector<std::byte> image = SoundImage();
  // Flips the low bit of one payload byte after the CRC was appended, so the trailing CRC no
  // longer matches the data.
  image[10] ^= std::byte{0x01};
  return image;
}

// What the user saw of the dialog, read from their own thread.
struct Seen {
  // Read by the user thread while the dialog runs, so it shows whether the owner was disabled
  // during the modal run.
  bool ownerDisabled = false;
  Rect client;
  // The 246 by 97 dialog-unit rectangle mapped to pixels, compared with the actual client
  // rectangle.
  Rect expectedClient;
  std::vector<std::string> classes;
  std::vector<std::string> texts;
  std::uint32_t okStyle = 0;
  bool okEnabled = false;
  std::uint32_t headlineStyle = 0;
  bool headlineInTheSystemFont = false;
  std::uint32_t lineStyle = 0;
  std::uint32_t barStyle = 0;
  // Starts at -1 so a range message that fills nothing fails the check against 0 and 100.
  std::int32_t barRange[2] = {-1, -1};
  std::intptr_t barPosition = -1;
  // WaitUntilClosed's result after the user ended the dialog.
  bool stayedOpenUntilEnded = false;
};

// Reads the four controls in the order OK, headline, progress line, bar; a missing control adds an
// empty class and text, so both vectors always hold four entries in that order.
Seen Look(Window dialog) {
  Seen seen;
  seen.client = ClientRect(dialog);
  seen.expectedClient = MapDialogRect(dialog, {0, 0, 246, 97});
  for (int id : {control::kOk, control::kHeadline, control::kProgressLine, control::kProgressBar}) {
    const Window item = driver::Control(dialog, id);
    seen.classes.push_back(item ? ClassName(item) : "");
    seen.texts.push_back(item ? driver::ControlText(item) : "");
  }
  const Window ok = driver::Control(dialog, control::kOk);
  const Window headline = driver::Control(dialog, control::kHeadline);
  const Window bar = driver::Control(dialog, control::kProgressBar);
  seen.okStyle = Style(ok);
  seen.okEnabled = driver::IsEnabled(ok);
  seen.headlineStyle = Style(headline);
  seen.headlineInTheSystemFont =
      SendToWindow(headline, kMsgGetFont) == reinterpret_cast<std::intptr_t>(StockObject(kSystemFont));
  seen.lineStyle = Style(driver::Control(dialog, control::kProgressLine));
  seen.barStyle = Style(bar);
  // The range message fills the low and high limits into barRange[0] and barRange[1].
  SendToWindow(bar, kPbmGetRange, 0, reinterpret_cast<std::intptr_t>(seen.barRange));
  seen.barPosition = SendToWindow(bar, kPbmGetPos);
  return seen;
}

// One damaged image: its generator, the headline it must produce, and whether the user ends the
// dialog with Escape instead of OK.
struct DamagedImageCase {
  const char* name;
  std::vector<std::byte> (*image)();
  const char* headline;
  bool closeWithEscape;
};

class DamagedImage : public ::testing::TestWithParam<DamagedImageCase> {
 protected:
  // Registers an empty span so the damaged image does not stay registered for later tests.
  ~DamagedImage() override {
    const std::span<const std::byte> none;
    RegisterModuleResource(link::kFirmwareResourceType, link::kFirmwareResourceId, none);
  }
};

// The dialog runs modally on this thread while a second thread plays the user; Run returns only
// after that user ends it.
TEST_P(DamagedImage, IsReportedInTheHeadlineUntilTheUserEndsTheDialog) {
  const DamagedImageCase& c = GetParam();
  const std::vector<std::byte> image = c.image();
  RegisterModuleResource(link::kFirmwareResourceType, link::kFirmwareResourceId, image);
  const Window owner = MakeWindow([](const Message&) { return 0; });
  const driver::ScreenHold screen;
  Seen seen;
  std::thread user([&] {
    const Window dialog = driver::WaitForWindow(ui::FirmwareUpdateDialog::kCaption);
    ASSERT_NE(dialog, nullptr);
    // OK is enabled once the update has ended, here at once.
    const Window ok = driver::Control(dialog, control::kOk);
    // Polls OK's state every millisecond, at most 5000 times, about five seconds.
    for (int look = 0; look < 5000 && !driver::IsEnabled(ok); ++look) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    seen = Look(dialog);
    seen.ownerDisabled = !IsWindowEnabled(owner);
    // The two cases split between Escape and OK so both ways of ending are covered.
    if (c.closeWithEscape) {
      driver::PressKey(dialog, kVkEscape);
    } else {
      driver::Click(ok);
    }
    seen.stayedOpenUntilEnded = driver::WaitUntilClosed(dialog);
  });
  ui::FirmwareUpdateDialog dialog;
  dialog.Run(owner);
  // Joined before the assertions so seen is fully written.
  user.join();

  EXPECT_FALSE(dialog.UpdateSucceeded);
  EXPECT_TRUE(seen.ownerDisabled);
  // The owner was disabled while the dialog ran and must be enabled again once Run returns.
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_TRUE(seen.stayedOpenUntilEnded);
  EXPECT_EQ(seen.client, seen.expectedClient);
  EXPECT_EQ(seen.classes, (std::vector<std::string>{kButtonClass, kStaticClass, kStaticClass, kProgressClass}));
  // An image error sets the headline only.
  EXPECT_EQ(seen.texts, (std::vector<std::string>{"OK", c.headline, "Updating 0%", ""}));
  EXPECT_EQ(seen.okStyle & kBsTypeMask, kBsDefPushButton);
  EXPECT_TRUE(seen.okEnabled);
  EXPECT_EQ(seen.headlineStyle & kSsTypeMask, kSsCenter);
  EXPECT_TRUE(seen.headlineInTheSystemFont);
  EXPECT_EQ(seen.lineStyle & kSsTypeMask, kSsCenter);
  EXPECT_NE(seen.barStyle & kPbsSmooth, 0u);
  EXPECT_EQ(seen.barRange[0], 0);
  EXPECT_EQ(seen.barRange[1], 100);
  EXPECT_EQ(seen.barPosition, 0);
  DestroyWindow(owner);
}

// The case's name becomes the test name: "Missing" registers an empty image, "OneFlippedByte" a
// damaged one.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedImage,
    ::testing::Values(DamagedImageCase{"Missing", [] { return std::vector<std::byte>{}; },
                                       "Error loading packed firmware file.", false},
                      DamagedImageCase{"OneFlippedByte", WithFlippedByte, "Detected error in packed firmware file.",
                                       true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltra
