// The driver's Windows primitives: the process's top-level windows, another
// thread's focus and capture through its GUI thread information, the
// synchronisation message every platform window procedure answers, and a
// window's pixels copied from its device context.

#include <windows.h>

#include <chrono>
#include <thread>

#include "driver_backend.h"
#include "windows_common.h"

namespace platform::driver::backend {
namespace {

HWND Handle(Window window) { return reinterpret_cast<HWND>(window); }

BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM lparam) {
  DWORD process = 0;
  GetWindowThreadProcessId(hwnd, &process);
  if (process == GetCurrentProcessId())
    reinterpret_cast<std::vector<Window>*>(lparam)->push_back(reinterpret_cast<Window>(hwnd));
  return TRUE;
}

GUITHREADINFO ThreadInfo(Window window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(GetWindowThreadProcessId(Handle(window), nullptr), &info);
  return info;
}

}  // namespace

// A mutex of the session (named, so every program of the tests shares it);
// one left by a program that ended is taken over.
void* HoldScreen() {
  HANDLE screen = CreateMutexA(nullptr, FALSE, "Local\\VeltraDriverScreen");
  if (screen) WaitForSingleObject(screen, 120000);
  return screen;
}

void ReleaseScreen(void* handle) {
  if (!handle) return;
  ReleaseMutex(handle);
  CloseHandle(handle);
}

std::vector<Window> TopLevelWindows() {
  std::vector<Window> windows;
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

std::string Caption(Window window) {
  wchar_t text[512] = {};
  // Read without sending the window a message, whatever its thread is doing.
  const int length = InternalGetWindowText(Handle(window), text, 512);
  return win32::Narrow(std::wstring_view(text, static_cast<std::size_t>(length)));
}

Window ThreadFocus(Window window) { return reinterpret_cast<Window>(ThreadInfo(window).hwndFocus); }

Window ThreadCapture(Window window) { return reinterpret_cast<Window>(ThreadInfo(window).hwndCapture); }

bool Sync(Window window, std::uint32_t timeoutMs) {
  HANDLE reached = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!PostMessageA(Handle(window), win32::DriverSyncMessage(), 0, reinterpret_cast<LPARAM>(reached))) {
    CloseHandle(reached);
    return true;  // the window is gone
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (WaitForSingleObject(reached, 2) == WAIT_OBJECT_0) {
      CloseHandle(reached);
      return true;
    }
    // A window destroyed with the message still queued never answers; the
    // event stays open, as a late answer may still set it.
    if (!IsWindow(Handle(window))) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

namespace {

BOOL CALLBACK HasNothingToPaint(HWND child, LPARAM pending) {
  if (IsWindowVisible(child) && GetUpdateRect(child, nullptr, FALSE)) {
    *reinterpret_cast<bool*>(pending) = true;
    return FALSE;
  }
  return TRUE;
}

// A window of another thread paints when its thread comes to it: waits,
// for a bounded time, until nothing in the window's tree is left to paint.
void WaitUntilPainted(HWND hwnd) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (;;) {
    bool pending = GetUpdateRect(hwnd, nullptr, FALSE) != FALSE;
    if (!pending) EnumChildWindows(hwnd, HasNothingToPaint, reinterpret_cast<LPARAM>(&pending));
    if (!pending || std::chrono::steady_clock::now() >= deadline) return;
    Sleep(2);
  }
}

}  // namespace

std::optional<Picture> Capture(Window window) {
  const HWND hwnd = Handle(window);
  RECT rect{};
  if (!GetWindowRect(hwnd, &rect)) return std::nullopt;
  Picture picture;
  picture.width = rect.right - rect.left;
  picture.height = rect.bottom - rect.top;
  if (picture.width <= 0 || picture.height <= 0) return std::nullopt;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return std::nullopt;
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  // What the window shows, frame included, from its own pixels (another
  // window over it on the screen does not matter).
  // The frame too, drawn again at once by the window's thread (a window no
  // window manager decorates draws its own).
  SendMessageA(hwnd, WM_NCPAINT, 1, 0);
  RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  WaitUntilPainted(hwnd);
  HDC source = GetWindowDC(hwnd);
  ::BitBlt(memory, 0, 0, picture.width, picture.height, source, 0, 0, SRCCOPY);
  ReleaseDC(hwnd, source);
  GdiFlush();
  const auto* pixels = static_cast<const std::uint32_t*>(bits);
  picture.pixels.assign(pixels, pixels + static_cast<std::size_t>(picture.width) * picture.height);
  for (std::uint32_t& pixel : picture.pixels) pixel |= 0xFF000000u;
  SelectObject(memory, previous);
  DeleteDC(memory);
  DeleteObject(bitmap);
  return picture;
}

std::uint32_t ClassStyle(Window window) {
  return static_cast<std::uint32_t>(GetClassLongPtrA(Handle(window), GCL_STYLE));
}

// The real pointer stays where it is: the input goes to the windows as
// messages, and a moving pointer would add input of its own.
void MovePointer(Point) {}

std::intptr_t KeyParameter(std::uint32_t virtualKey, bool release) {
  const UINT scan = MapVirtualKeyA(virtualKey, 0 /* MAPVK_VK_TO_VSC */);
  std::uint32_t parameter = 1u | (scan << 16);
  if (release) parameter |= 0xC0000000u;
  return static_cast<std::intptr_t>(parameter);
}

}  // namespace platform::driver::backend
