#include "ui/firmware_update.h"

#include <string>
#include <string_view>

#include "host/host_objects.h"
#include "link/firmware_update.h"
#include "platform/message_box.h"
#include "platform/messages.h"

namespace veltra::ui {
namespace {

// The dialog's texts before the procedure changes them.
constexpr std::string_view kInitialHeadline = "Firmware update in progress, please wait...";

// The update without a window, on the host's status line.
class StatusLineView final : public link::FirmwareUpdateView {
 public:
  StatusLineView() { host::ShowStatus(kInitialHeadline); }

  void SetHeadline(std::string_view text) override { headline_ = text; }
  // The status line holds one line: a line end of a progress text is not shown.
  void SetProgressLine(std::string_view text) override {
    progressLine_ = text;
    const std::size_t end = text.find_last_not_of("\r\n");
    host::ShowStatus(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
  }
  // The progress lines carry the percent already.
  void SetProgressRange(int, int) override {}
  void SetProgressPosition(int) override {}
  void Beep(platform::BeepKind kind) override { platform::PlayBeep(kind); }
  void DispatchWaitingMessages() override { platform::DispatchWaitingMessages(); }

  // What the dialog shows once the update ended, until the user's OK.
  void ShowResult() const {
    std::string text = headline_;
    if (!progressLine_.empty()) text += "\n" + progressLine_;
    platform::ShowMessageBox(text);
  }

 private:
  std::string headline_{kInitialHeadline};
  std::string progressLine_;
};

}  // namespace

bool& UpdateBusy() {
  static bool busy = false;
  return busy;
}

bool RunFirmwareUpdate() {
  StatusLineView view;
  UpdateBusy() = true;
  const bool updateSucceeded = link::UpdateFirmware(view);
  UpdateBusy() = false;
  view.ShowResult();
  return updateSucceeded;
}

}  // namespace veltra::ui
