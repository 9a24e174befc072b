// Thread queues and windows are Windows' own here. Windows the platform
// makes are hidden top-level windows (so a host can give one a menu bar);
// their procedure sees the messages the plugin uses and the rest goes to the
// default procedure.

#include "platform/messages.h"

#include <windows.h>

#include "hidden_window.h"
#include "platform/clock.h"
#include "platform/timers.h"
#include "timers_internal.h"
#include "windows_common.h"

namespace platform {
namespace {

constexpr const char* kWindowClass = "VeltraPlatformWindow";

// Only these messages, plus any private message at WM_USER or above, reach the window's procedure.
// Everything else goes straight to DefWindowProcA.
bool RoutedToProcedure(UINT id) {
  return id == WM_COMMAND || id == WM_TIMER || id == WM_CLOSE || id == WM_COPYDATA || id >= WM_USER;
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT id, WPARAM wparam, LPARAM lparam) {
  // The procedure is a heap copy that the window owns through GWLP_USERDATA. It is null for
  // messages that arrive during creation, before MakeWindow stores it, and those go to the default
  // procedure.
  auto* procedure = reinterpret_cast<WindowProcedure*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  // WM_NCDESTROY is the last message a window gets. The slot is cleared and the procedure freed
  // here, whoever destroys the window.
  if (id == WM_NCDESTROY) {
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    delete procedure;
    return DefWindowProcA(hwnd, id, wparam, lparam);
  }
  // Messages that AnswerDriverSync claims return 0 and never reach the procedure.
  if (win32::AnswerDriverSync(id, lparam)) return 0;
  if (procedure && RoutedToProcedure(id)) {
    return (*procedure)(Message{reinterpret_cast<Window>(hwnd), id, wparam, lparam});
  }
  return DefWindowProcA(hwnd, id, wparam, lparam);
}

MSG ToMsg(const Message& message) {
  MSG msg{};
  msg.hwnd = reinterpret_cast<HWND>(message.window);
  msg.message = message.id;
  msg.wParam = message.wparam;
  msg.lParam = message.lparam;
  return msg;
}

Message FromMsg(const MSG& msg) {
  return Message{reinterpret_cast<Window>(msg.hwnd), msg.message, msg.wParam, msg.lParam};
}

}  // namespace

ThreadId CurrentThreadId() { return GetCurrentThreadId(); }

Window MakeWindow(WindowProcedure procedure) {
  HWND hwnd = win32::CreateHiddenWindow(kWindowClass, WindowProc, false);
  if (!hwnd) return nullptr;
  // From here the window owns the procedure, which WindowProc deletes on WM_NCDESTROY.
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new WindowProcedure(std::move(procedure))));
  return reinterpret_cast<Window>(hwnd);
}

void DestroyWindow(Window window) { ::DestroyWindow(reinterpret_cast<HWND>(window)); }

bool IsWindow(Window window) { return window && ::IsWindow(reinterpret_cast<HWND>(window)); }

ThreadId WindowThread(Window window) {
  return IsWindow(window) ? GetWindowThreadProcessId(reinterpret_cast<HWND>(window), nullptr) : 0;
}

bool IsTopLevelWindowOfProcess(Window window) {
  const auto hwnd = reinterpret_cast<HWND>(window);
  if (!IsWindow(window)) return false;
  DWORD process = 0;
  GetWindowThreadProcessId(hwnd, &process);
  return process == GetCurrentProcessId() && GetAncestor(hwnd, GA_PARENT) == GetDesktopWindow();
}

namespace {
BOOL CALLBACK CollectTopLevelWindow(HWND hwnd, LPARAM found) {
  const auto window = reinterpret_cast<Window>(hwnd);
  if (IsTopLevelWindowOfProcess(window)) reinterpret_cast<std::vector<Window>*>(found)->push_back(window);
  return TRUE;
}
}  // namespace

std::vector<Window> ThreadTopLevelWindows() {
  std::vector<Window> windows;
  // EnumThreadWindows visits the calling thread's top-level windows. The callback keeps those that
  // IsTopLevelWindowOfProcess accepts and always continues the enumeration.
  EnumThreadWindows(GetCurrentThreadId(), CollectTopLevelWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

bool PostToWindow(Window window, std::uint32_t id, std::uintptr_t wparam, std::intptr_t lparam) {
  // An invalid or null window fails without posting. SendToWindow likewise answers 0 for such a
  // window.
  return IsWindow(window) && PostMessageA(reinterpret_cast<HWND>(window), id, wparam, lparam);
}

bool PostToThread(ThreadId thread, std::uint32_t id, std::uintptr_t wparam, std::intptr_t lparam) {
  return PostThreadMessageA(thread, id, wparam, lparam) != 0;
}

std::intptr_t SendToWindow(Window window, std::uint32_t id, std::uintptr_t wparam, std::intptr_t lparam) {
  return IsWindow(window) ? SendMessageA(reinterpret_cast<HWND>(window), id, wparam, lparam) : 0;
}

void PostQuitMessage(int exitCode) { ::PostQuitMessage(exitCode); }

// Due manual timers are handed out before any queued message. With none armed, this blocks in
// GetMessageA. A GetMessageA error (-1) is reported as WM_QUIT and returns false, like a real
// quit.
bool GetNextMessage(Message& message) {
  for (;;) {
    if (win32::TakeDueManualTimer(message)) return true;
    MSG msg;
    if (!win32::ManualTimersArmed()) {
      const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
      message = FromMsg(msg);
      if (got == -1) message.id = WM_QUIT;
      return got > 0;
    }
    // A manual clock moves without waking us: look again every millisecond.
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      message = FromMsg(msg);
      // Returns false for WM_QUIT, with the message still filled in so the caller can read it.
      return msg.message != WM_QUIT;
    }
    // Waits at most one millisecond or until input arrives, then loops back to check the timers
    // again.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
  }
}

bool PeekNextMessage(Message& message) {
  MSG msg;
  if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    message = FromMsg(msg);
    return true;
  }
  // Queued messages take priority. A due manual timer is returned only when the queue is empty.
  return win32::TakeDueManualTimer(message);
}

std::intptr_t DispatchOneMessage(const Message& message) {
  // Messages made by TakeDueManualTimer are handled by the timer code and never reach
  // DispatchMessageA.
  if (win32::DispatchManualTimer(message)) return 0;
  const MSG msg = ToMsg(message);
  return DispatchMessageA(&msg);
}

}  // namespace platform
