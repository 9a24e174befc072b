// The firmware update dialog while it uploads the shipped image to a
// substitute controller: what the user sees mid-upload (kept as a picture),
// the wait cursor, a close that cannot end the dialog before the update
// has, and the result once OK is enabled.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "controller_fixture.h"
#include "firmware_dialog_user.h"
#include "link/controller_socket.h"
#include "loopback.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/driver.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "ui/firmware_update_dialog.h"

namespace veltra {
namespace {

using namespace platform;
namespace control = ui::firmware_update_control;

constexpr const char* kPicture = "firmware-update-mid-upload.png";

class FirmwareUpdateDialogUpload : public testing::ControllerTest {
 protected:
  FirmwareUpdateDialogUpload() { testing::CarryShippedFirmwareImage(); }
  ~FirmwareUpdateDialogUpload() override { DestroyWindow(helper_); }

  void SetUp() override {
    emu::EmulatorOptions options;
    options.firmwareVersion = "01.05";
    options.bootLoaderRestartMs = 0;
    options.applicationRestartMs = 0;
    ASSERT_NO_FATAL_FAILURE(ConnectToController(options));
  }

  // Runs on the dialog's thread: sets or reads the thread's cursor.
  static constexpr std::uint32_t kShowArrow = kMsgUser + 1;
  static constexpr std::uint32_t kIsWaitCursor = kMsgUser + 2;
  bool ThreadShowsWaitCursor() { return SendToWindow(helper_, kIsWaitCursor) != 0; }
  void ShowArrowOnThread() { SendToWindow(helper_, kShowArrow); }

  testing::QuickClock clock{testing::CatchUpWith(controller)};

 private:
  Window helper_ = MakeWindow([](const Message& message) -> std::intptr_t {
    if (message.id == kShowArrow) SetCursor(StandardCursor(StandardCursorKind::Arrow));
    if (message.id == kIsWaitCursor) return CurrentCursor() == StandardCursor(StandardCursorKind::Wait);
    return 0;
  });
};

// A set-cursor message as the mouse over the dialog sends it; nonzero when
// the dialog chose the cursor itself.
std::intptr_t MouseOver(Window dialog) {
  return SendToWindow(dialog, kMsgSetCursor, reinterpret_cast<std::uintptr_t>(dialog),
                      static_cast<std::intptr_t>(MakeLong(static_cast<std::uint16_t>(kHtClient), kMsgMouseMove)));
}

// The share of the bar's middle row in the highlight colour, in a picture
// of the whole dialog.
double FilledShare(const driver::Picture& picture, Window dialog, Window bar) {
  const Rect frame = WindowRect(dialog);
  const Rect area = WindowRect(bar).Offset(-frame.left, -frame.top).Inflate(-1, -1);
  const Colour highlight = SystemColour(kColorHighlight);
  const std::uint32_t filled = 0xFF000000u | (RedOf(highlight) << 16) | (GreenOf(highlight) << 8) | BlueOf(highlight);
  const int row = (area.top + area.bottom) / 2;
  int count = 0;
  for (int x = area.left; x < area.right; ++x) {
    if (picture.pixels[static_cast<std::size_t>(row * picture.width + x)] == filled) ++count;
  }
  return static_cast<double>(count) / area.Width();
}

TEST_F(FirmwareUpdateDialogUpload, ShowsTheUploadWithOkDisabledAndTheWaitCursorThenTheResult) {
  std::remove(kPicture);
  std::string headlineMidUpload;
  std::optional<driver::Picture> midUpload;
  double filledMidUpload = -1;
  std::intptr_t cursorChosenMidUpload = 0;
  bool waitCursorMidUpload = false;
  bool openAfterClose = false;
  testing::FirmwareDialogUser user(
      [&](Window dialog) {
        headlineMidUpload = driver::ControlText(driver::Control(dialog, control::kHeadline));
        midUpload = driver::Capture(dialog);
        ASSERT_TRUE(midUpload);
        EXPECT_TRUE(driver::WritePng(*midUpload, kPicture));
        filledMidUpload = FilledShare(*midUpload, dialog, driver::Control(dialog, control::kProgressBar));
        ShowArrowOnThread();
        cursorChosenMidUpload = MouseOver(dialog);
        waitCursorMidUpload = ThreadShowsWaitCursor();
        // The close box, which the dialog turns into Cancel.
        PostToWindow(dialog, kMsgClose);
        PostToWindow(dialog, kMsgCommand, MakeLong(static_cast<std::uint16_t>(kIdCancel), kBnClicked));
        openAfterClose = driver::WaitUntilClosed(dialog, 200) == false;
      },
      40);
  ui::FirmwareUpdateDialog dialog;
  dialog.Run(nullptr);
  const testing::FirmwareDialogUser::Seen& seen = user.Result();

  EXPECT_TRUE(dialog.UpdateSucceeded);
  EXPECT_EQ(headlineMidUpload, "Firmware update in progress, please wait...");
  EXPECT_GT(filledMidUpload, 0.3);
  EXPECT_LT(filledMidUpload, 1.0);
  EXPECT_NE(cursorChosenMidUpload, 0);
  EXPECT_TRUE(waitCursorMidUpload);
  EXPECT_TRUE(openAfterClose);
  RecordProperty("picture", kPicture);
  EXPECT_TRUE(seen.okDisabledWhileUploading);
  // The percent lines read went up, each a whole percent in its one form
  // (the user misses those shown only between two looks).
  int lastPercent = -1;
  for (const std::string& line : seen.progressLines) {
    int percent = -1;
    if (std::sscanf(line.c_str(), "Uploading %d %%\r\n", &percent) != 1) continue;
    EXPECT_EQ(line, "Uploading " + std::to_string(percent) + " %\r\n");
    EXPECT_GT(percent, lastPercent);
    lastPercent = percent;
  }
  EXPECT_GE(lastPercent, 40);
  EXPECT_EQ(seen.headline, "Update completed successfully.");
  EXPECT_EQ(seen.progressLine, "Done.");
  EXPECT_EQ(seen.barPosition, 100);
  EXPECT_EQ(link::FirmwareVersionText(), "01.09");
  EXPECT_FALSE(ui::UpdateBusy());
}

}  // namespace
}  // namespace veltra
