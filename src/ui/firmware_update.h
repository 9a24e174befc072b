// The firmware update as the user sees it. The update procedure reports to
// a view (link/firmware_update.h), and the firmware update dialog is meant
// to be that view. Until the dialog exists the update runs without a
// window: the dialog's headline and then each progress line appear on the
// host's status line as they change, and at the end a message box holds
// what the dialog would show until its OK: the headline and the last
// progress line.
#pragma once

namespace veltra::ui {

// Process-wide: set while an update runs (the wait cursor shows meanwhile).
bool& UpdateBusy();

// The update the reset sequence runs once the user agreed; the result is
// the dialog's UpdateSucceeded: true when the controller runs the new
// application and both channels are connected to it.
bool RunFirmwareUpdate();

}  // namespace veltra::ui
