// The common file dialogs and the shell's "open" on Windows; a responder
// installed in this module answers instead (tests).

#include "platform/file_dialog.h"

#include <windows.h>
// The headers below need windows.h first.
#include <commdlg.h>
#include <shellapi.h>

#include <mutex>

#include "platform/shell.h"
#include "windows_common.h"

namespace platform {
namespace {

// Guards both responders. Each call copies its responder under the lock and calls it after the
// lock is released, so a responder may itself install another.
std::mutex responderMutex;
FileDialogResponder fileResponder;
ShellOpenResponder shellResponder;

// "a|b|c|d||" becomes the pairs Windows reads: "a\0b\0c\0d\0\0".
std::wstring Filter(const std::string& filter) {
  std::wstring pairs = win32::Widen(filter);
  for (wchar_t& c : pairs) {
    if (c == L'|') c = L'\0';
  }
  // The extra nul ends the list even when the filter text does not end in "||": "Text|*.txt" gives
  // L"Text\0*.txt\0".
  pairs.push_back(L'\0');
  return pairs;
}

}  // namespace

std::optional<std::string> ShowFileDialog(const FileDialogRequest& request) {
  FileDialogResponder current;
  {
    std::lock_guard lock(responderMutex);
    current = fileResponder;
  }
  if (current) return current(request);
  // A zero-filled buffer of MAX_PATH*4 wide characters. The initial path is copied at most one
  // character short of the buffer's end, so it stays nul-terminated.
  std::wstring path(MAX_PATH * 4, L'\0');
  const std::wstring initial = win32::Widen(request.initialPath);
  initial.copy(path.data(), std::min(initial.size(), path.size() - 1));
  const std::wstring filter = Filter(request.filter);
  const std::wstring extension = win32::Widen(request.defaultExtension);
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = reinterpret_cast<HWND>(request.owner);
  dialog.lpstrFilter = filter.c_str();
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = static_cast<DWORD>(path.size());
  dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
  dialog.Flags = OFN_EXPLORER | (request.hideReadOnly ? OFN_HIDEREADONLY : 0) |
                 (request.overwritePrompt ? OFN_OVERWRITEPROMPT : 0) |
                 (request.kind == FileDialogKind::Open ? OFN_FILEMUSTEXIST : 0);
  const BOOL chosen = request.kind == FileDialogKind::Open ? GetOpenFileNameW(&dialog) : GetSaveFileNameW(&dialog);
  // Cancelling, or a dialog that fails, gives no path.
  if (!chosen) return std::nullopt;
  // Reads up to the first nul, so the unused rest of the buffer adds nothing.
  return win32::Narrow(path.c_str());
}

// An empty responder brings back the real dialog.
void SetFileDialogResponder(FileDialogResponder responder) {
  std::lock_guard lock(responderMutex);
  fileResponder = std::move(responder);
}

bool ShellOpen(std::string_view target) {
  ShellOpenResponder current;
  {
    std::lock_guard lock(responderMutex);
    current = shellResponder;
  }
  if (current) return current(target);
  const std::wstring wide = win32::Widen(target);
  // ShellExecuteW reports success with a value above 32.
  return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) > 32;
}

void SetShellOpenResponder(ShellOpenResponder responder) {
  std::lock_guard lock(responderMutex);
  shellResponder = std::move(responder);
}

}  // namespace platform
