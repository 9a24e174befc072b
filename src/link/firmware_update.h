// The firmware update: the controller's application firmware replaced with
// the image the plugin carries, through the controller's boot loader on the
// command channel. The procedure shows what it does through a view, which
// the firmware update dialog implements.
#pragma once

#include <string_view>

#include "platform/message_box.h"

namespace veltra::link {

class FirmwareUpdateView {
 public:
  virtual ~FirmwareUpdateView() = default;
  // The result of the whole update.
  virtual void SetHeadline(std::string_view text) = 0;
  // The step under way, or the one that failed.
  virtual void SetProgressLine(std::string_view text) = 0;
  virtual void SetProgressRange(int lowest, int highest) = 0;
  virtual void SetProgressPosition(int position) = 0;
  virtual void Beep(platform::BeepKind kind) = 0;
  // Every message waiting in the thread's queue, between two chunks: the
  // windows stay painted and the cycle's timer runs (it leaves the link
  // alone, since the caller keeps ControllerOnline false). The waits of the
  // procedure dispatch the messages themselves.
  virtual void DispatchWaitingMessages() = 0;
};

// True when the controller runs the new application and both channels are
// connected to it. A controller already in its boot loader (a failed update
// before) is taken from its erase step. A failure may leave the controller
// in its boot loader and the channels open; the caller closes them.
bool UpdateFirmware(FirmwareUpdateView& view);

}  // namespace veltra::link
