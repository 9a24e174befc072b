// The common file open and save dialogs. Where there is no screen to show
// them on (Linux), a responder answers, as message boxes are answered.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/messages.h"

namespace platform {

enum class FileDialogKind { Open, Save };

struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::Open;
  Window owner = nullptr;
  std::string defaultExtension;  // without the dot, as "crv"
  // Pairs of description and pattern, "|"-separated, ending with "||":
  // "*.crv|*.crv|All files(*.*)|*.*||".
  std::string filter;
  std::string initialPath;
  bool hideReadOnly = false;
  bool overwritePrompt = false;
};

// The chosen path, or nothing when the user cancelled.
std::optional<std::string> ShowFileDialog(const FileDialogRequest& request);

using FileDialogResponder = std::function<std::optional<std::string>(const FileDialogRequest&)>;
// An empty responder restores the platform's own: the real dialogs on
// Windows; on Linux a line on standard error, answered with a cancel.
void SetFileDialogResponder(FileDialogResponder responder);

}  // namespace platform
