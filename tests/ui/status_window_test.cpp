// The status menu command: one window on a thread of its own, raised when
// chosen again, ended at shutdown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/driver.h"
#include "platform/window.h"
#include "plugin_fixture.h"
#include "ui/window_handles.h"

namespace veltra {
namespace {

namespace driver = platform::driver;
using testing::PluginTest;

std::vector<platform::Window> StatusWindows() {
  std::vector<platform::Window> windows;
  for (const driver::OpenWindow& open : driver::OpenWindows()) {
    if (open.caption == "VELTRA status") windows.push_back(open.window);
  }
  return windows;
}

TEST_F(PluginTest, TheStatusCommandOpensOneWindowRaisesItAgainAndShutdownEndsIt) {
  const driver::ScreenHold screen;
  StartPlugin();
  const auto status = static_cast<std::uint32_t>(host.MenuBase() + 1);
  host.ChooseMenuItem(status);
  const platform::Window window = driver::WaitForWindow("VELTRA status");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(ui::Windows().statusWindow.load(), window);
  // Its own thread: the host's thread is not blocked by it.
  EXPECT_NE(platform::WindowThread(window), platform::CurrentThreadId());

  host.ChooseMenuItem(status);
  host.ChooseMenuItem(status);
  EXPECT_EQ(StatusWindows(), std::vector<platform::Window>{window});

  host.StopPlugin();
  EXPECT_FALSE(platform::IsWindow(window));
  EXPECT_EQ(ui::Windows().statusWindow.load(), nullptr);
  EXPECT_TRUE(StatusWindows().empty());
}

TEST_F(PluginTest, AStatusWindowClosedByTheUserIsMadeAnewByTheNextCommand) {
  const driver::ScreenHold screen;
  StartPlugin();
  const auto status = static_cast<std::uint32_t>(host.MenuBase() + 1);
  host.ChooseMenuItem(status);
  const platform::Window first = driver::WaitForWindow("VELTRA status");
  ASSERT_NE(first, nullptr);
  driver::PressKey(first, platform::kVkEscape);
  ASSERT_TRUE(driver::WaitUntilClosed(first));
  EXPECT_EQ(ui::Windows().statusWindow.load(), nullptr);

  host.ChooseMenuItem(status);
  const platform::Window second = driver::WaitForWindow("VELTRA status");
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(StatusWindows().size(), 1u);
  host.StopPlugin();
  EXPECT_FALSE(platform::IsWindow(second));
}

}  // namespace
}  // namespace veltra
