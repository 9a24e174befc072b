// The driver's Linux primitives: the window registry read directly, a
// posted message that marks the moment a thread has handled what came
// before it, and a sent one that paints a window and copies its pixels on
// the window's own thread.

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "driver_backend.h"
#include "gdi_internal.h"
#include "window_system.h"

namespace platform {
namespace posix {
namespace {

// Each issued sync token maps to whether its message has been handled yet. next starts at 1, so 0
// is never issued, and the mutex guards both fields.
struct SyncTokens {
  std::mutex mutex;
  std::map<std::uintptr_t, bool> reached;
  std::uintptr_t next = 1;
};

// The tokens are allocated once and never deleted, so they stay usable even while static objects
// are being destroyed.
SyncTokens& Tokens() {
  static SyncTokens* tokens = new SyncTokens;
  return *tokens;
}

struct CaptureRequest {
  Window window = nullptr;
  std::optional<driver::Picture> picture;
};

// Paints the root window before it takes the lock and reads the placement. It then copies the
// window's area of the surface into picture, row by row and left to right. An unknown window, a
// missing placement or an empty area leaves picture empty.
void CaptureOnOwnThread(CaptureRequest& request) {
  const Window root = RootWindow(request.window);
  PaintNow(root);
  std::lock_guard lock(WindowLock());
  WindowData* data = Find(request.window);
  Placement placement;
  if (!data || !PlacementOf(*data, placement) || placement.windowArea.Empty()) return;
  const Rect area = placement.windowArea;
  cairo_surface_flush(placement.surface->image);
  driver::Picture picture;
  picture.width = area.Width();
  picture.height = area.Height();
  picture.pixels.reserve(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
  const std::uint32_t* pixels = placement.surface->Pixels();
  const int stride = placement.surface->Stride();
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) picture.pixels.push_back(0xFF000000u | pixels[y * stride + x]);
  }
  request.picture = std::move(picture);
}

}  // namespace

// Returns true for the two driver messages and false for any other id. A sync whose token a
// timed-out Sync has already erased finds nothing and changes nothing, because find is used rather
// than operator[].
bool HandleDriverMessage(const Message& message) {
  if (message.id == kMsgDriverSync) {
    std::lock_guard lock(Tokens().mutex);
    if (auto found = Tokens().reached.find(message.wparam); found != Tokens().reached.end()) found->second = true;
    return true;
  }
  if (message.id == kMsgDriverCapture) {
    // lparam carries the address of the CaptureRequest that Capture keeps in its own stack frame.
    CaptureOnOwnThread(*reinterpret_cast<CaptureRequest*>(message.lparam));
    return true;
  }
  return false;
}

}  // namespace posix

namespace driver::backend {

std::vector<Window> TopLevelWindows() { return posix::TopLevelWindows(); }

void* HoldScreen() { return nullptr; }
void ReleaseScreen(void*) {}

std::string Caption(Window window) {
  std::lock_guard lock(posix::WindowLock());
  const posix::WindowData* data = posix::Find(window);
  return data ? data->text : std::string();
}

// Returns the focus recorded for the thread that owns window, which need not be window itself.
// Returns null when window is unknown.
Window ThreadFocus(Window window) {
  std::lock_guard lock(posix::WindowLock());
  const posix::WindowData* data = posix::Find(window);
  return data ? posix::InputOf(data->thread).focus : nullptr;
}

Window ThreadCapture(Window window) {
  std::lock_guard lock(posix::WindowLock());
  const posix::WindowData* data = posix::Find(window);
  return data ? posix::InputOf(data->thread).capture : nullptr;
}

// Waits for the window's thread to handle the posted token, checking every millisecond. A window
// that is gone counts as reached; running out of time returns false. With timeoutMs 0 the deadline
// has already passed after the first check. The token is erased on every path.
bool Sync(Window window, std::uint32_t timeoutMs) {
  posix::SyncTokens& tokens = posix::Tokens();
  std::uintptr_t token = 0;
  {
    std::lock_guard lock(tokens.mutex);
    token = tokens.next++;
    tokens.reached[token] = false;
  }
  // A post that fails counts as reached, so the wait is skipped and true is returned.
  bool reached = !PostToWindow(window, posix::kMsgDriverSync, token);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!reached) {
    {
      std::lock_guard lock(tokens.mutex);
      reached = tokens.reached[token];
    }
    if (reached || !IsWindow(window)) {
      reached = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::lock_guard lock(tokens.mutex);
  tokens.reached.erase(token);
  return reached;
}

// request's address travels in lparam, so it is valid only while this call runs. The picture is
// read back after SendToWindow returns and stays empty if nothing was copied.
std::optional<Picture> Capture(Window window) {
  posix::CaptureRequest request;
  request.window = window;
  const Window root = RootWindow(window);
  if (!root) return std::nullopt;
  SendToWindow(root, posix::kMsgDriverCapture, 0, reinterpret_cast<std::intptr_t>(&request));
  return std::move(request.picture);
}

std::uint32_t ClassStyle(Window window) {
  std::lock_guard lock(posix::WindowLock());
  const posix::WindowData* data = posix::Find(window);
  return data && data->windowClass ? data->windowClass->classStyle : 0;
}

void MovePointer(Point screen) { SetCursorPosition(screen); }

// The key code is ignored; only release chooses the value.
std::intptr_t KeyParameter(std::uint32_t, bool release) {
  return release ? static_cast<std::intptr_t>(0xC0000001u) : 1;
}

}  // namespace driver::backend
}  // namespace platform
