// Rewriting a file the user keeps (the host's profile is the user's whole
// machine configuration): never truncated by a crash or a full disk, and
// still the user's afterwards.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Replaces the contents of the file at path with bytes, creating the file
// where there is none; true once every byte is on the disk.
//
// The bytes go to a temporary file beside it (TemporaryFilePath), which then
// takes the file's place with the file's owner, permissions and, on Windows,
// attributes. Where the folder takes no temporary file, or the owner cannot
// be given to one, the file itself is overwritten, after room for the bytes
// has been reserved. A symbolic link is followed: the file it names is
// replaced. A file the user may not write is left alone (false).
bool ReplaceFileContents(const std::string& path, std::string_view bytes);

// Where ReplaceFileContents writes before the new file takes the old one's
// place.
std::string TemporaryFilePath(const std::string& path);

}  // namespace platform
