// Rewriting a file on POSIX: a temporary file beside it, renamed over it.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace platform {
namespace {

constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kPermissionBits = 07777;

// The file a symbolic link names, so that the link stays a link; the path
// as given where it names no file yet.
std::string ResolvedPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

// A file that has no write permission at all was protected by its user
// (against the superuser, too); one this user may not write is someone
// else's to change.
bool MayWrite(const std::string& path, const struct stat& info) {
  return (info.st_mode & kAnyWrite) != 0 && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Where no temporary file can take the file's place: the file itself, with
// room for the new contents reserved first, so that a full disk fails
// before the first byte is overwritten.
bool OverwriteInPlace(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat info {};
  const auto size = static_cast<off_t>(bytes.size());
  bool ok = ::fstat(fd, &info) == 0;
  if (ok && size > info.st_size) ok = ::posix_fallocate(fd, info.st_size, size - info.st_size) == 0;
  ok = ok && WriteAll(fd, bytes) && ::ftruncate(fd, size) == 0 && ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

// The new file gets the old one's owner and permissions. False when the
// owner cannot be given to it (only the superuser may give a file away).
bool TakeOwnerAndMode(int fd, const struct stat& original) {
  struct stat created {};
  if (::fstat(fd, &created) != 0) return false;
  if ((created.st_uid != original.st_uid || created.st_gid != original.st_gid) &&
      ::fchown(fd, original.st_uid, original.st_gid) != 0) {
    return false;
  }
  // After the owner: a change of owner clears the set-id bits.
  return ::fchmod(fd, original.st_mode & kPermissionBits) == 0;
}

void SyncFolder(const std::string& path) {
  const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool RefusedByPermissions(int error) { return error == EACCES || error == EPERM; }

}  // namespace

std::string TemporaryFilePath(const std::string& path) { return path + ".tmp"; }

bool ReplaceFileContents(const std::string& path, std::string_view bytes) {
  if (path.empty()) return false;
  const std::string target = ResolvedPath(path);
  struct stat original {};
  const bool exists = ::stat(target.c_str(), &original) == 0;
  if (!exists && errno != ENOENT) return false;
  if (exists && (!S_ISREG(original.st_mode) || !MayWrite(target, original))) return false;

  const std::string temporary = TemporaryFilePath(target);
  // Never through a link someone put where the temporary file goes.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return RefusedByPermissions(errno) && OverwriteInPlace(target, bytes);
  const bool ownerTaken = !exists || TakeOwnerAndMode(fd, original);
  const bool written = ownerTaken && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !written) {
    ::unlink(temporary.c_str());
    return !ownerTaken && OverwriteInPlace(target, bytes);
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    // A sticky folder lets only the file's owner replace it; writing it may
    // still be allowed.
    return RefusedByPermissions(error) && OverwriteInPlace(target, bytes);
  }
  SyncFolder(target);
  return true;
}

}  // namespace platform
