/*
 * Every message box goes to one process-wide responder that can be replaced while the program
 * runs. With no responder set, the caption and text are printed to standard error. The responder
 * is copied under the mutex and then called outside it, so a responder may replace itself or show
 * another box without deadlocking.
 */
#include "platform/message_box.h"

#include <cstdio>
#include <mutex>

#include "platform/owner_window.h"

namespace platform {
namespace {

std::mutex responderMutex;
MessageBoxResponder responder;

MessageBoxAnswer DefaultAnswer(const MessageBoxRequest& request) {
  std::fprintf(stderr, "[%s] %s\n", request.caption.c_str(), request.text.c_str());
  // With no responder, a yes/no box answers Yes and every other button set answers Ok.
  return request.buttons == MessageBoxButtons::YesNo ? MessageBoxAnswer::Yes : MessageBoxAnswer::Ok;
}

}  // namespace

MessageBoxAnswer ShowMessageBox(std::string_view text, MessageBoxButtons buttons) {
  const MessageBoxRequest request{kMessageBoxCaption, std::string(text), buttons, OwnerWindow()};
  MessageBoxResponder current;
  {
    std::lock_guard lock(responderMutex);
    current = responder;
  }
  return current ? current(request) : DefaultAnswer(request);
}

void SetMessageBoxResponder(MessageBoxResponder newResponder) {
  std::lock_guard lock(responderMutex);
  responder = std::move(newResponder);
}

// There is no speaker to beep on; the boxes and texts carry the outcome.
void PlayBeep(BeepKind) {}

}  // namespace platform
