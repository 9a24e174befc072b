// The shell's "open" verb: a web address in the browser, a mailto: address
// in the mail program.
#pragma once

#include <functional>
#include <string_view>

namespace platform {

// True when the shell took the target.
bool ShellOpen(std::string_view target);

using ShellOpenResponder = std::function<bool(std::string_view target)>;
// An empty responder restores the platform's own: the shell on Windows; on
// Linux a line on standard error.
void SetShellOpenResponder(ShellOpenResponder responder);

}  // namespace platform
