/*
 * Holds one process-wide owner window and returns it only while it is still a window.
 */
#include "platform/owner_window.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<Window> owner{nullptr};
}

void SetOwnerWindow(Window window) { owner = window; }

Window OwnerWindow() {
  Window window = owner.load();
  return IsWindow(window) ? window : nullptr;
}

}  // namespace platform
