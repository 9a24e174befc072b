// Rewriting a file on Windows: a temporary file beside it, which ReplaceFile
// puts in its place with its attributes, owner and permissions.
#include "platform/file.h"

#include <windows.h>

namespace platform {
namespace {

constexpr DWORD kLargestWrite = 1u << 20;
// What ReplaceFile may set on its own account.
constexpr DWORD kKeptAttributes = ~static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL);

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() < kLargestWrite ? static_cast<DWORD>(bytes.size()) : kLargestWrite;
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

bool MoveTo(HANDLE file, std::size_t position) {
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(position);
  return SetFilePointerEx(file, distance, nullptr, FILE_BEGIN) != 0;
}

// Where no temporary file can take the file's place: the file itself, with
// room for the new contents reserved first, so that a full disk fails
// before the first byte is overwritten. Others may hold it open meanwhile.
bool OverwriteInPlace(const std::string& path, std::string_view bytes) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  bool ok = GetFileSizeEx(file, &size) != 0;
  if (ok && static_cast<ULONGLONG>(size.QuadPart) < bytes.size()) ok = MoveTo(file, bytes.size()) && SetEndOfFile(file);
  ok = ok && MoveTo(file, 0) && WriteAll(file, bytes) && SetEndOfFile(file) && FlushFileBuffers(file);
  return CloseHandle(file) && ok;
}

// False when the file could not be made (error says why) or not written
// whole (and then it is gone again).
// Another program holding the file open without letting it be deleted
// keeps it from being replaced, not from being written.
bool HeldOpenAgainstReplacing(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

bool WriteNewFile(const std::string& path, std::string_view bytes, DWORD& error) {
  const HANDLE file =
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return false;
  }
  const bool ok = WriteAll(file, bytes) && FlushFileBuffers(file);
  error = ERROR_SUCCESS;
  if (CloseHandle(file) && ok) return true;
  DeleteFileA(path.c_str());
  return false;
}

}  // namespace

std::string TemporaryFilePath(const std::string& path) { return path + ".tmp"; }

bool ReplaceFileContents(const std::string& path, std::string_view bytes) {
  if (path.empty()) return false;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND) return false;
  // A read-only file was protected by its user.
  if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) return false;

  if (exists && HeldOpenAgainstReplacing(path)) return OverwriteInPlace(path, bytes);

  const std::string temporary = TemporaryFilePath(path);
  DWORD error = ERROR_SUCCESS;
  if (!WriteNewFile(temporary, bytes, error)) {
    // A folder the user may not write: the file itself still may be. (A
    // folder standing where the temporary file goes is refused alike, and is
    // in the way.)
    const DWORD inTheWay = GetFileAttributesA(temporary.c_str());
    return error == ERROR_ACCESS_DENIED && inTheWay == INVALID_FILE_ATTRIBUTES && OverwriteInPlace(path, bytes);
  }
  if (!exists) {
    if (MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    DeleteFileA(temporary.c_str());
    return false;
  }
  if (ReplaceFileA(path.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
    if ((GetFileAttributesA(path.c_str()) & kKeptAttributes) != (attributes & kKeptAttributes)) {
      SetFileAttributesA(path.c_str(), attributes);
    }
    return true;
  }
  DeleteFileA(temporary.c_str());
  // Opened by another program meanwhile, or a file system that cannot
  // replace: it can still be written.
  return OverwriteInPlace(path, bytes);
}

}  // namespace platform
