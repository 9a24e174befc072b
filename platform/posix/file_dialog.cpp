// File dialogs and the shell's "open" on Linux: there is no screen to show
// a dialog on, so a responder answers; without one the request is written
// to standard error and answered as the user's Cancel.

#include "platform/file_dialog.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/shell.h"

namespace platform {
namespace {

std::mutex responderMutex;
FileDialogResponder fileResponder;
ShellOpenResponder shellResponder;

}  // namespace

std::optional<std::string> ShowFileDialog(const FileDialogRequest& request) {
  FileDialogResponder current;
  {
    std::lock_guard lock(responderMutex);
    current = fileResponder;
  }
  if (current) return current(request);
  std::fprintf(stderr, "[%s file] %s (cancelled: no file dialogs here)\n",
               request.kind == FileDialogKind::Open ? "open" : "save", request.initialPath.c_str());
  return std::nullopt;
}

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
  std::fprintf(stderr, "[open] %.*s\n", static_cast<int>(target.size()), target.data());
  return true;
}

void SetShellOpenResponder(ShellOpenResponder responder) {
  std::lock_guard lock(responderMutex);
  shellResponder = std::move(responder);
}

}  // namespace platform
