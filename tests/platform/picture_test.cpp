// A window saved as a PNG picture: the frame and the controls as the
// screen shows them, in a file a reader can open.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "dialog_user.h"
#include "platform/dialog.h"
#include "platform/driver.h"

namespace {

using namespace platform;
using veltra::testing::RunWithUser;

// The dialog rows hold a group box, radio buttons, an IP field, an edit, a check box, a drop-down
// list, a progress bar and two push buttons, so the capture holds many colours.
constexpr std::array kRows = {
    GroupBox(-1, "Network", {7, 4, 170, 60}),
    RadioButton(1036, "By IP address", {15, 17, 66, 10}).With(kWsGroup),
    Control(1035, ControlClass::IpAddress, "", {83, 15, 80, 15}, kWsTabStop),
    RadioButton(1037, "By alias name:", {15, 40, 64, 10}).Without(kWsTabStop),
    EditText(1038, {83, 38, 80, 14}).With(kEsAutoHScroll),
    CheckBox(1040, "Log to file", {15, 72, 70, 10}),
    DropDownList(1041, {90, 70, 70, 60}),
    Control(1042, ControlClass::Progress, "", {15, 88, 160, 10}, kPbsSmooth),
    DefaultPushButton(kIdOk, "OK", {41, 106, 50, 14}),
    PushButton(kIdCancel, "Cancel", {97, 106, 50, 14}),
};

// Where the pictures go: VELTRA_PICTURES when set (to look at them), else
// the test's temporary folder.
std::filesystem::path PictureFolder() {
  const char* chosen = std::getenv("VELTRA_PICTURES");
  std::filesystem::path folder = chosen ? chosen : ::testing::TempDir();
  // The folder is created first, so saving cannot fail because a chosen folder does not exist yet.
  std::filesystem::create_directories(folder);
  return folder;
}

TEST(Pictures, AWindowIsSavedAsAPngWithItsFrameAndControls) {
  DialogTemplate dialog;
  dialog.place = {0, 0, 185, 127};
  dialog.caption = "Picture";
  dialog.controls = kRows;
  const std::filesystem::path path = PictureFolder() / "picture-test.png";
  std::optional<driver::Picture> picture;
  Rect windowRect;
  RunWithUser(
      dialog,
      [](const Message& message) -> std::intptr_t {
        // Only the init message sets up the controls; every other message returns 0.
        if (message.id != kMsgInitDialog) return 0;
        // Fills each control so the picture shows several states: the first radio checked, an
        // address, a disabled edit with text, one list entry selected and the bar at 40.
        CheckButton(message.window, 1036, kBstChecked);
        SendItemMessage(message.window, 1035, kIpmSetAddress, 0,
                        static_cast<std::intptr_t>(MakeIpAddress(192, 168, 1, 222)));
        SetItemText(message.window, 1038, "VELTRA-");
        EnableWindow(ChildById(message.window, 1038), false);
        SendItemMessage(message.window, 1041, kCbAddString, 0, reinterpret_cast<std::intptr_t>("Analog1"));
        SendItemMessage(message.window, 1041, kCbSetCurSel, 0);
        SendItemMessage(message.window, 1042, kPbmSetPos, 40);
        return 1;
      },
      [&](Window shown) {
        // The rect and the capture are taken inside the callback, while the dialog is still shown.
        windowRect = WindowRect(shown);
        picture = driver::Capture(shown);
        EXPECT_TRUE(driver::SavePng(shown, path.string()));
      });
  ASSERT_TRUE(picture.has_value());
  // The picture matches the whole window rect, frame included, not only the client area.
  EXPECT_EQ(picture->width, windowRect.Width());
  EXPECT_EQ(picture->height, windowRect.Height());
  // Not blank: the caption bar, the face, white fields, black text and
  // more.
  const std::set<std::uint32_t> colours(picture->pixels.begin(), picture->pixels.end());
  EXPECT_GT(colours.size(), 8u);
  std::ifstream file(path, std::ios::binary);
  std::array<char, 8> signature{};
  file.read(signature.data(), signature.size());
  // The file must start with the eight-byte PNG signature and hold more than 1000 bytes.
  EXPECT_EQ(std::string(signature.data(), 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_GT(std::filesystem::file_size(path), 1000u);
}

}  // namespace
