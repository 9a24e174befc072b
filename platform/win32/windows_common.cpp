/*
 * Holds the helpers the Windows backend shares. It finds this module from the address of its own
 * code, converts between UTF-8 and UTF-16 by sizing then filling, registers the common controls
 * once, and answers the driver's sync message by setting the event it carries.
 */
#include "windows_common.h"

#include <commctrl.h>

#include <mutex>

namespace platform::win32 {

HMODULE OwnModule() {
  HMODULE module = nullptr;
  // Asking by the address of this function gives the module this code is linked into, exe or DLL,
  // without adding a reference to release.
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&OwnModule), &module);
  return module;
}

std::wstring Widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  // Empty input returns early, because a zero length would make the sizing call fail.
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr, nullptr);
  return utf8;
}

void EnsureCommonControls() {
  static std::once_flag once;
  std::call_once(once, [] {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_TAB_CLASSES | ICC_BAR_CLASSES |
                                                       ICC_PROGRESS_CLASS | ICC_INTERNET_CLASSES};
    InitCommonControlsEx(&controls);
  });
}

UINT DriverSyncMessage() {
  // Registered on first use; the same name gives the same id in every process.
  static const UINT message = RegisterWindowMessageA("VeltraDriverSync");
  return message;
}

bool AnswerDriverSync(UINT id, LPARAM lparam) {
  if (id != DriverSyncMessage()) return false;
  SetEvent(reinterpret_cast<HANDLE>(lparam));
  return true;
}

}  // namespace platform::win32
