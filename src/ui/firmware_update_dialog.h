// The firmware update dialog: the reset sequence runs it modally once the
// user agreed to update the controller. As soon as it shows, it runs the
// update procedure (link/firmware_update.h) and shows its steps, its
// progress and its result; it stays open until the user's OK, which it
// enables only once the update has ended.
#pragma once

#include <cstdint>
#include <string_view>

#include "link/firmware_update.h"
#include "platform/dialog.h"

namespace veltra::ui {

// Process-wide: set while an update runs (the wait cursor shows meanwhile).
bool& UpdateBusy();

// The controls of the dialog's template.
namespace firmware_update_control {
inline constexpr int kOk = platform::kIdOk;
inline constexpr int kHeadline = 1034;
inline constexpr int kProgressLine = 1033;
inline constexpr int kProgressBar = 1032;
}  // namespace firmware_update_control

class FirmwareUpdateDialog final : public link::FirmwareUpdateView {
 public:
  static constexpr const char* kCaption = "Firmware update";

  // Runs the dialog modally on the calling thread, owned by `owner`, until
  // the user's OK.
  void Run(platform::Window owner);

  // The outcome, read once the dialog has closed: true when the controller
  // runs the new application and both channels are connected to it.
  bool UpdateSucceeded = false;

 private:
  std::intptr_t Procedure(const platform::Message& message);
  void RunUpdate();

  void SetHeadline(std::string_view text) override;
  void SetProgressLine(std::string_view text) override;
  void SetProgressRange(int lowest, int highest) override;
  void SetProgressPosition(int position) override;
  void Beep(platform::BeepKind kind) override;
  void DispatchWaitingMessages() override;

  platform::Window window_ = nullptr;
};

}  // namespace veltra::ui
