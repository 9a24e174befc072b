// What the Windows backend's parts share: the module this code is linked
// into, text conversion between the interface's UTF-8 and Windows' UTF-16,
// the common controls, and the driver's synchronisation message, which
// every window procedure of the platform answers.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace platform::win32 {

HMODULE OwnModule();

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// Registers the common control classes once.
void EnsureCommonControls();

// The message the driver posts to learn that a window's thread has handled
// what was posted before it: lparam is an event to set.
UINT DriverSyncMessage();
// True (and the event set) when the message was that one.
bool AnswerDriverSync(UINT id, LPARAM lparam);

}  // namespace platform::win32
