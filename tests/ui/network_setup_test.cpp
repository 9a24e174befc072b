// The network setup dialog: by address or by alias, the alias's length, and
// the one refusal, an address not filled in.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dialog_user.h"
#include "platform/controls.h"
#include "platform/driver.h"
#include "platform/window.h"
#include "plugin_fixture.h"
#include "settings/process_settings.h"
#include "ui/network_setup_dialog.h"

namespace veltra {
namespace {

namespace driver = platform::driver;
using testing::PluginTest;

constexpr int kAddress = 1035;
constexpr int kByAddress = 1036;
constexpr int kByAlias = 1037;
constexpr int kAlias = 1038;
constexpr std::uint32_t kDefaultAddress = 0xC0A801DE;  // 192.168.1.222
constexpr std::uint32_t kOtherAddress = 0x0A000001;    // 10.0.0.1

class NetworkSetup : public PluginTest {
 protected:
  void SetUp() override {
    StartPlugin();
    settings::Process().network = settings::NetworkSettings{};
  }

  // Runs the dialog with a user; true when it ended with OK.
  bool Run(const std::function<void(platform::Window dialog)>& user) {
    bool ok = false;
    testing::WithUser("VELTRA network setup", [&] { ok = ui::RunNetworkSetupDialog(); }, user);
    return ok;
  }
};

std::uint32_t ShownAddress(platform::Window dialog, int* filled = nullptr) {
  std::uint32_t address = 0;
  const auto fields = platform::SendToWindow(driver::Control(dialog, kAddress), platform::kIpmGetAddress, 0,
                                             reinterpret_cast<std::intptr_t>(&address));
  if (filled) *filled = static_cast<int>(fields);
  return address;
}

TEST_F(NetworkSetup, AFreshLoadShowsTheDefaultAddressChosenAndTheAliasDisabled) {
  int filled = 0;
  std::uint32_t shown = 0;
  int byAddress = -1;
  int byAlias = -1;
  bool addressEnabled = false;
  bool aliasEnabled = true;
  std::string alias;
  const bool ok = Run([&](platform::Window dialog) {
    shown = ShownAddress(dialog, &filled);
    byAddress = driver::CheckState(driver::Control(dialog, kByAddress));
    byAlias = driver::CheckState(driver::Control(dialog, kByAlias));
    addressEnabled = driver::IsEnabled(driver::Control(dialog, kAddress));
    aliasEnabled = driver::IsEnabled(driver::Control(dialog, kAlias));
    alias = driver::ControlText(driver::Control(dialog, kAlias));
    driver::Click(driver::Control(dialog, platform::kIdCancel));
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(filled, 4);
  EXPECT_EQ(shown, kDefaultAddress);
  EXPECT_EQ(byAddress, platform::kBstChecked);
  EXPECT_EQ(byAlias, platform::kBstUnchecked);
  EXPECT_TRUE(addressEnabled);
  EXPECT_FALSE(aliasEnabled);
  EXPECT_EQ(alias, "VELTRA-");
}

TEST_F(NetworkSetup, TheRadiosEnableTheirWayAndTheAliasTakesFifteenCharacters) {
  std::vector<bool> enabled;
  const bool ok = Run([&](platform::Window dialog) {
    driver::Click(driver::Control(dialog, kByAlias));
    enabled.push_back(driver::IsEnabled(driver::Control(dialog, kAddress)));
    enabled.push_back(driver::IsEnabled(driver::Control(dialog, kAlias)));
    driver::Type(driver::Control(dialog, kAlias), "VELTRA-0A1B2C3D4E5F");
    driver::Click(driver::Control(dialog, platform::kIdOk));
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(enabled, (std::vector<bool>{false, true}));
  EXPECT_EQ(settings::Process().network.ETH_NAME, "VELTRA-0A1B2C3D");
  EXPECT_EQ(settings::Process().network.ETH_BYIP, 0);
  EXPECT_EQ(settings::Process().network.ETH_IP, kDefaultAddress);
}

// The IP address control's fields are narrow under Wine and take two digits
// a field as typed: the addresses typed here fit them.
TEST_F(NetworkSetup, AnAddressNotFilledInIsRefusedOnlyWhenItIsTheChosenWay) {
  // By alias with half an address: closed without a word, the address kept.
  bool ok = Run([](platform::Window dialog) {
    driver::Type(driver::Control(dialog, kAddress), "10.0");
    driver::Click(driver::Control(dialog, kByAlias));
    driver::Click(driver::Control(dialog, platform::kIdOk));
  });
  EXPECT_TRUE(ok);
  EXPECT_TRUE(boxes.Shown().empty());
  EXPECT_EQ(settings::Process().network.ETH_IP, kDefaultAddress);
  EXPECT_EQ(settings::Process().network.ETH_BYIP, 0);

  // By address with three fields: the message, the dialog stays; the way
  // chosen is already taken, the address is not.
  bool openAfterRefusal = false;
  ok = Run([&](platform::Window dialog) {
    driver::Click(driver::Control(dialog, kByAddress));
    driver::Type(driver::Control(dialog, kAddress), "10.0.0");
    driver::Click(driver::Control(dialog, platform::kIdOk));
    openAfterRefusal = platform::IsWindow(dialog) && driver::IsVisible(dialog);
    driver::Click(driver::Control(dialog, platform::kIdCancel));
  });
  EXPECT_FALSE(ok);
  EXPECT_TRUE(openAfterRefusal);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Please fill are fields in IP address."});
  EXPECT_EQ(settings::Process().network.ETH_IP, kDefaultAddress);
  EXPECT_EQ(settings::Process().network.ETH_BYIP, 1);

  // Filled in: taken.
  ok = Run([](platform::Window dialog) {
    driver::Type(driver::Control(dialog, kAddress), "10.0.0.1");
    driver::Click(driver::Control(dialog, platform::kIdOk));
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(settings::Process().network.ETH_IP, kOtherAddress);
  EXPECT_EQ(boxes.Shown().size(), 1u);
}

}  // namespace
}  // namespace veltra
