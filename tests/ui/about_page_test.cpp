// The About page: the versions, the links and the logo.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dialog_user.h"
#include "link/controller_socket.h"
#include "platform/driver.h"
#include "platform/gdi.h"
#include "platform/module.h"
#include "platform/picture.h"
#include "platform/shell.h"
#include "platform/window.h"
#include "plugin/plugin_state.h"
#include "plugin_fixture.h"
#include "ui/config_dialog.h"

namespace veltra {
namespace resources {
// The logo file, made into an array at build time.
extern const unsigned char kTestLogo[];
extern const std::size_t kTestLogoSize;
}  // namespace resources

namespace {

namespace driver = platform::driver;
using testing::PluginTest;

// SetUp stores this in the dialog's LastPageIndex before each run.
constexpr int kAboutTab = 6;
constexpr int kLogoFrame = 1023;
constexpr int kMail = 1024;
constexpr int kWebSite = 1025;
constexpr int kSecondWebSite = 1026;
constexpr int kFirmwareLine = 1027;
constexpr int kPluginLine = 1028;

class AboutPage : public PluginTest {
 protected:
  void SetUp() override {
    // Registered before StartPlugin; these parts give the plugin line "v01.14" that the first test
    // expects.
    platform::RegisterModuleVersion(platform::ProductVersion{0, 1, 1, 4});
    // The logo bytes become the module's resource, which the About page draws.
    platform::RegisterModuleResource(ui::kLogoResourceType, ui::kLogoResourceId,
                                     std::as_bytes(std::span(resources::kTestLogo, resources::kTestLogoSize)));
    StartPlugin();
    ui::TheConfigDialog().LastPageIndex = kAboutTab;
    // Links are recorded instead of opened, and each call reports success.
    platform::SetShellOpenResponder([this](std::string_view target) {
      opened.emplace_back(target);
      // On the dialog's thread, whose cursor it is.
      cursors.push_back(platform::CurrentCursor());
      return true;
    });
  }
  void TearDown() override {
    platform::SetShellOpenResponder(nullptr);
    // Link() is not owned by the fixture, so the online state and address a test sets are cleared
    // here for the next test.
    link::Link().ControllerOnline = false;
    link::Link().PeerAddress.clear();
  }

  // The page's lines as the user reads them, after clicking each link.
  std::vector<std::string> Open() {
    std::vector<std::string> lines;
    testing::WithUser(
        "VELTRA configuration", [] { ui::TheConfigDialog().Run(); },
        [&](platform::Window dialog) {
          // Read in the order the tests compare: plugin, firmware, mail, web site.
          lines.push_back(driver::ControlText(driver::Control(dialog, kPluginLine)));
          lines.push_back(driver::ControlText(driver::Control(dialog, kFirmwareLine)));
          lines.push_back(driver::ControlText(driver::Control(dialog, kMail)));
          lines.push_back(driver::ControlText(driver::Control(dialog, kWebSite)));
          // Read before any click; the first test expects this link to be hidden.
          secondLinkVisible = driver::IsVisible(driver::Control(dialog, kSecondWebSite));
          driver::Click(driver::Control(dialog, kMail));
          driver::Click(driver::Control(dialog, kWebSite));
          // Cancel ends Run on the test's thread so Open can return the lines.
          driver::Click(driver::Control(dialog, platform::kIdCancel));
        });
    return lines;
  }

  std::vector<std::string> opened;
  std::vector<platform::Cursor> cursors;
  bool secondLinkVisible = true;
};

TEST_F(AboutPage, OfflineAndOnlineFirmwareLinesAndTheLinksTargets) {
  // First run offline: the firmware line says unknown, and both link clicks reach the shell
  // responder.
  EXPECT_EQ(Open(), (std::vector<std::string>{"VELTRA Mach3 plugin: v01.14", "Firmware: unknown (controller is offline)",
                                              "info@example.com", "www.example.com"}));
  EXPECT_FALSE(secondLinkVisible);
  EXPECT_EQ(opened, (std::vector<std::string>{"mailto:info@example.com", "www.example.com"}));
  // The hand over the links (the standard one where the module has none).
  const platform::Cursor hand = platform::LoadCursorResource(ui::kLinkCursorId);
  const platform::Cursor expected = hand ? hand : platform::StandardCursor(platform::StandardCursorKind::Hand);
  EXPECT_EQ(cursors, (std::vector<platform::Cursor>{expected, expected}));

  // The text before the terminating zero appears after "v", and the peer address appears after
  // "IP=".
  link::Link().FirmwareVersion = {'0', '1', '.', '0', '9', '\0'};
  link::Link().PeerAddress = "192.168.1.222";
  link::Link().ControllerOnline = true;
  // Index 1 is the firmware line.
  EXPECT_EQ(Open()[1], "Firmware: v01.09, IP=192.168.1.222");
}

// The colours a user sees inside the logo's frame.
std::set<std::uint32_t> ColoursInLogoFrame() {
  std::set<std::uint32_t> colours;
  testing::WithUser(
      "VELTRA configuration", [] { ui::TheConfigDialog().Run(); },
      [&](platform::Window dialog) {
        const std::optional<driver::Picture> picture = driver::Capture(dialog);
        const platform::Rect window = platform::WindowRect(dialog);
        const platform::Rect frame = platform::WindowRect(driver::Control(dialog, kLogoFrame));
        // A failed capture leaves the set empty, which fails the colour count below.
        if (picture) {
          // Subtracting the window's origin gives the frame's place inside the captured window;
          // pixels are read row by row as y * width + x.
          for (int y = frame.top - window.top; y < frame.bottom - window.top; ++y) {
            for (int x = frame.left - window.left; x < frame.right - window.left; ++x) {
              // The mask drops the top byte, so only the low 24 colour bits are compared.
              colours.insert(picture->pixels[static_cast<std::size_t>(y * picture->width + x)] & 0xFFFFFF);
            }
          }
        }
        driver::Click(driver::Control(dialog, platform::kIdCancel));
      });
  return colours;
}

TEST_F(AboutPage, TheLogoIsMadeOnceAtItsOwnSizeAndDrawnIntoItsFrame) {
  // A picture, not a blank or a plain frame.
  EXPECT_GT(ColoursInLogoFrame().size(), 50u);
  const platform::Bitmap logo = ui::TheConfigDialog().about.AboutLogo;
  ASSERT_NE(logo, nullptr);
  // 525 x 140 pixels at the tests' 96 pixels per inch.
  EXPECT_EQ(platform::BitmapSize(logo).cx, 525);
  EXPECT_EQ(platform::BitmapSize(logo).cy, 140);
  // A second run of the dialog must keep the same bitmap, which shows that the logo is made only
  // once.
  Open();
  EXPECT_EQ(ui::TheConfigDialog().about.AboutLogo, logo);
}

// The picture loader reads the logo and refuses what is no picture, without
// harm to the process.
TEST(Pictures, TheLogoIsReadAtItsSizeAndWhatIsNoPictureIsRefused) {
  const auto logo = std::as_bytes(std::span(resources::kTestLogo, resources::kTestLogoSize));
  const platform::PictureObject picture = platform::LoadPictureFromStream(logo);
  ASSERT_NE(picture, nullptr);
  // 525 x 140 pixels at 96 pixels per inch, in 0.01 mm.
  const platform::Size size = platform::PictureHimetricSize(picture);
  // 525 * 2540 / 96 = 13890 and 140 * 2540 / 96 = 3704 in integer division; the tolerance of 2
  // allows for rounding.
  EXPECT_NEAR(size.cx, 525 * 2540 / 96, 2);
  EXPECT_NEAR(size.cy, 140 * 2540 / 96, 2);
  platform::ReleasePicture(picture);

  // Starts like a picture signature but carries no picture after it.
  const std::string notAPicture = "GIF89a, or any text at all";
  struct Case {
    const char* what;
    std::span<const std::byte> bytes;
  };
  for (const Case& bad : {Case{"nothing", {}}, Case{"text", std::as_bytes(std::span(notAPicture))},
                          Case{"a JPEG's first bytes only", logo.first(20)}}) {
    EXPECT_EQ(platform::LoadPictureFromStream(bad.bytes), nullptr) << bad.what;
  }
}

}  // namespace
}  // namespace veltra
