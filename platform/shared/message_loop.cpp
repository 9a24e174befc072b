// The pump, the main loop and the wait that pumps, the same on every
// platform: built on the backend's get, peek and dispatch and on the clock.
#include <algorithm>

#include "platform/clock.h"
#include "platform/messages.h"

namespace platform {
namespace {
// Short enough that a window painted after a message looks immediate.
constexpr std::uint32_t kDispatchPauseMs = 10;
}  // namespace

void DispatchWaitingMessages() {
  Message message;
  while (PeekNextMessage(message)) {
    if (message.id == kMsgQuit) {
      PostQuitMessage(static_cast<int>(message.wparam));
      return;
    }
    DispatchOneMessage(message);
  }
}

void Clock::SleepDispatching(std::uint32_t milliseconds) {
  const std::uint32_t start = TickCount();
  for (;;) {
    DispatchWaitingMessages();
    const std::uint32_t waited = TickCount() - start;
    if (waited >= milliseconds) return;
    Sleep(std::min(milliseconds - waited, kDispatchPauseMs));
  }
}

int RunMessageLoop() {
  Message message;
  while (GetNextMessage(message)) DispatchOneMessage(message);
  return static_cast<int>(message.wparam);
}

}  // namespace platform
