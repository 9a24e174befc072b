/*
 * Runs the firmware update dialog, built in code from a template table, as a modal dialog.
 * Initialisation disables OK, sets the headline's font and posts a private message, so the update
 * starts only inside the dialog's own loop. RunUpdate passes the dialog itself to
 * link::UpdateFirmware as its view, and the view methods write into the template's controls. While
 * UpdateBusy is set, the wait cursor shows and OK and Cancel are swallowed, until RunUpdate
 * re-enables OK.
 */
#include "ui/firmware_update_dialog.h"

#include <array>

#include "platform/controls.h"
#include "platform/gdi.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace veltra::ui {
namespace {

namespace control = firmware_update_control;

// Posted to the dialog by its initialisation: the update starts once the
// dialog's own loop runs, with the dialog on screen.
constexpr std::uint32_t kMsgStartUpdate = platform::kMsgUser + 100;

// Template 1012.
constexpr std::array kRows = {
    platform::DefaultPushButton(control::kOk, "OK", {98, 74, 50, 14}),
    platform::CenteredText(control::kHeadline, "Firmware update in progress, please wait...", {7, 10, 232, 14}),
    platform::CenteredText(control::kProgressLine, "Updating 0%", {7, 30, 232, 10}),
    platform::Control(control::kProgressBar, platform::ControlClass::Progress, "", {7, 46, 232, 12},
                      platform::kPbsSmooth),
};

// Places are in dialog units, and the dialog is centred.
platform::DialogTemplate Template() {
  platform::DialogTemplate dialog;
  dialog.place = {0, 0, 246, 97};
  dialog.style |= platform::kDsCenter;
  dialog.caption = FirmwareUpdateDialog::kCaption;
  dialog.controls = kRows;
  return dialog;
}

platform::Window OkButton(platform::Window dialog) { return platform::ChildById(dialog, control::kOk); }

}  // namespace

bool& UpdateBusy() {
  static bool busy = false;
  return busy;
}

void FirmwareUpdateDialog::Run(platform::Window owner) {
  platform::RunModalDialog(Template(), owner, [this](const platform::Message& message) { return Procedure(message); });
  // The handle is valid only while the dialog runs.
  window_ = nullptr;
}

std::intptr_t FirmwareUpdateDialog::Procedure(const platform::Message& message) {
  switch (message.id) {
    case platform::kMsgInitDialog:
      window_ = message.window;
      // OK stays disabled until RunUpdate ends.
      platform::EnableWindow(OkButton(window_), false);
      platform::SendItemMessage(window_, control::kHeadline, platform::kMsgSetFont,
                                reinterpret_cast<std::uintptr_t>(platform::StockObject(platform::kSystemFont)));
      // Posting rather than calling lets initialisation return, so the dialog appears before the
      // update blocks this thread.
      platform::PostToWindow(window_, kMsgStartUpdate);
      return 1;
    case kMsgStartUpdate:
      RunUpdate();
      return 1;
    case platform::kMsgSetCursor:
      // Returning 0 when idle leaves the cursor to the default handling.
      if (!UpdateBusy()) return 0;
      platform::SetCursor(platform::StandardCursor(platform::StandardCursorKind::Wait));
      // Reporting the message as handled keeps the default handling from replacing the wait
      // cursor.
      platform::SetDialogResult(window_, 1);
      return 1;
    case platform::kMsgCommand: {
      // OK ends the dialog once the update has ended; so do Escape and the
      // close box, which arrive as Cancel. While the update runs they would
      // hide its progress and its result, and change nothing else.
      const int id = platform::LowWord(message.wparam);
      if (id != control::kOk && id != platform::kIdCancel) return 0;
      // While the update is busy, the command is consumed but the dialog stays open.
      if (!UpdateBusy()) platform::EndDialog(window_, id);
      return 1;
    }
    default:
      return 0;
  }
}

void FirmwareUpdateDialog::RunUpdate() {
  // The window is shown and painted now because the update runs on this thread. Until it ends,
  // only the view's DispatchWaitingMessages lets messages through.
  platform::ShowWindow(window_, platform::kSwShowNormal);
  platform::UpdateWindow(window_);
  UpdateBusy() = true;
  platform::SetCursor(platform::StandardCursor(platform::StandardCursorKind::Wait));
  UpdateSucceeded = link::UpdateFirmware(*this);
  // OK is enabled before the busy flag clears, so the first click after the end already closes the
  // dialog.
  platform::EnableWindow(OkButton(window_), true);
  UpdateBusy() = false;
  platform::SetCursor(platform::StandardCursor(platform::StandardCursorKind::Arrow));
}

void FirmwareUpdateDialog::SetHeadline(std::string_view text) {
  platform::SetItemText(window_, control::kHeadline, text);
}

void FirmwareUpdateDialog::SetProgressLine(std::string_view text) {
  platform::SetItemText(window_, control::kProgressLine, text);
}

void FirmwareUpdateDialog::SetProgressRange(int lowest, int highest) {
  // Each bound is cut to 16 bits and packed with the low bound in the low word. For example,
  // 0..100 packs 0 and 100.
  platform::SendItemMessage(
      window_, control::kProgressBar, platform::kPbmSetRange, 0,
      static_cast<std::intptr_t>(platform::MakeLong(static_cast<std::uint16_t>(lowest), static_cast<std::uint16_t>(highest))));
}

void FirmwareUpdateDialog::SetProgressPosition(int position) {
  platform::SendItemMessage(window_, control::kProgressBar, platform::kPbmSetPos,
                            static_cast<std::uintptr_t>(position));
}

void FirmwareUpdateDialog::Beep(platform::BeepKind kind) { platform::PlayBeep(kind); }

void FirmwareUpdateDialog::DispatchWaitingMessages() { platform::DispatchWaitingMessages(); }

}  // namespace veltra::ui
