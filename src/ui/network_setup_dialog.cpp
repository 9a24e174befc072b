/*
 * Runs the network setup dialog from an in-memory template against the process-wide network
 * settings. Initialise copies the alias, address and chosen way into the controls and enables only
 * the field of that way; each radio click repeats the enabling. OK calls Save, which writes back
 * into the same settings and ends the dialog only on success. Cancel ends it with no further save.
 */
#include "ui/network_setup_dialog.h"

#include <array>
#include <cstdint>

#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/owner_window.h"
#include "settings/process_settings.h"
#include "ui/data_exchange.h"

namespace veltra::ui {
namespace {

using namespace platform;

enum : int {
  kAddress = 1035,
  kByAddress = 1036,
  kByAlias = 1037,
  kAlias = 1038,
};

// Template 1014.
constexpr auto kRows = std::to_array<ControlRow>({
    LeftText(-1, "Select a way to access VELTRA controller:", {15, 13, 148, 8}),
    RadioButton(kByAddress, "By IP address", {15, 39, 66, 10}).With(kWsGroup),
    Control(kAddress, ControlClass::IpAddress, "", {83, 37, 80, 15}, kWsTabStop),
    RadioButton(kByAlias, "By alias name:", {15, 62, 64, 10}),
    EditText(kAlias, {83, 60, 80, 14}).With(kEsAutoHScroll),
    LeftText(-1, "(Alias name should be in form VELTRA-xxxxxx)", {83, 80, 85, 20}),
    DefaultPushButton(kIdOk, "OK", {41, 113, 50, 14}),
    PushButton(kIdCancel, "Cancel", {93, 113, 50, 14}),
});

constexpr DialogTemplate kTemplate{
    {0, 0, 187, 139}, kModalDialogStyle, 0, "VELTRA network setup", 8, "MS Sans Serif", kRows};

constexpr int kAddressFields = 4;

// The address or the alias, whichever way is chosen.
void EnableTheChosenWay(Window dialog) {
  // Anything other than checked, including neither button being checked, counts as the alias way.
  const bool byAddress = IsButtonChecked(dialog, kByAddress) == kBstChecked;
  EnableWindow(ChildById(dialog, kAddress), byAddress);
  EnableWindow(ChildById(dialog, kAlias), !byAddress);
}

void Initialise(Window dialog) {
  settings::NetworkSettings& network = settings::Process().network;
  DataExchange load(dialog, DataExchange::Direction::Load);
  load.Text(kAlias, network.ETH_NAME, settings::kEthNameMaxLength);
  SendItemMessage(dialog, kAddress, kIpmSetAddress, 0, static_cast<std::intptr_t>(network.ETH_IP));
  // Only ETH_BYIP equal to 1 selects the address button; any other value selects the alias button.
  CheckRadioButton(dialog, kByAddress, kByAlias, network.ETH_BYIP == 1 ? kByAddress : kByAlias);
  EnableTheChosenWay(dialog);
}

// The alias and the way are taken before the address is checked: they stay
// when an incomplete address keeps the dialog open.
bool Save(Window dialog) {
  settings::NetworkSettings& network = settings::Process().network;
  DataExchange save(dialog, DataExchange::Direction::Save);
  save.Text(kAlias, network.ETH_NAME, settings::kEthNameMaxLength);
  // A failed alias exchange keeps the dialog open and leaves the way and the address as they were.
  if (!save.Ok()) return false;
  network.ETH_BYIP = IsButtonChecked(dialog, kByAddress) == kBstChecked ? 1 : 0;
  // The alias way needs no address, so the stored ETH_IP stays as it was.
  if (network.ETH_BYIP != 1) return true;
  std::uint32_t address = 0;
  // The control reports how many of its four fields are filled. The address is stored only when
  // all four are.
  const auto filled = SendItemMessage(dialog, kAddress, kIpmGetAddress, 0, reinterpret_cast<std::intptr_t>(&address));
  if (filled < kAddressFields) {
    ShowMessageBox("Please fill are fields in IP address.");
    return false;
  }
  network.ETH_IP = address;
  return true;
}

std::intptr_t Procedure(const Message& message) {
  switch (message.id) {
    case kMsgInitDialog:
      Initialise(message.window);
      return 1;
    case kMsgCommand: {
      // Only button clicks are handled. Other notifications, such as edits in the alias field,
      // return 0 for the default handling.
      if (HighWord(message.wparam) != kBnClicked) return 0;
      switch (LowWord(message.wparam)) {
        case kByAddress:
        case kByAlias:
          EnableTheChosenWay(message.window);
          return 1;
        case kIdOk:
          if (Save(message.window)) EndDialog(message.window, kIdOk);
          return 1;
        case kIdCancel:
          EndDialog(message.window, kIdCancel);
          return 1;
        default:
          return 0;
      }
    }
    default:
      return 0;
  }
}

}  // namespace

// Any ending other than OK, including a dialog that could not run, gives false.
bool RunNetworkSetupDialog() { return RunModalDialog(kTemplate, OwnerWindow(), Procedure) == kIdOk; }

}  // namespace veltra::ui
