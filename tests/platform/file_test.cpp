// Rewriting a file the user keeps: complete or not at all, and still the
// user's afterwards.
#include "platform/file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "unprivileged.h"
#endif

namespace {

namespace fs = std::filesystem;

// Binary mode, so contents compare byte for byte with no line-ending translation.
std::string Read(const fs::path& path) {
  std::ostringstream contents;
  contents << std::ifstream(path, std::ios::binary).rdbuf();
  return contents.str();
}

// Opening the stream truncates the file, and the temporary stream closes it at the end of the
// statement, so the bytes are on disk before the next line runs.
void Write(const fs::path& path, std::string_view contents) { std::ofstream(path, std::ios::binary) << contents; }

class ReplaceFileContents : public ::testing::Test {
 protected:
  // Clears what an earlier run may have left. The error_code overload makes a missing folder no
  // failure.
  ReplaceFileContents() {
    std::error_code error;
    fs::remove_all(folder, error);
    fs::create_directories(folder);
  }
  // Permissions are restored first because some tests take write access away from the folder, and
  // remove_all could not then delete its entries. Errors are ignored so teardown never throws.
  ~ReplaceFileContents() override {
    std::error_code error;
    fs::permissions(folder, fs::perms::all, error);
    fs::remove_all(folder, error);
  }

  // Sorted so comparisons do not depend on directory order. The tests use it to show that no
  // temporary file is left beside the profile.
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // One folder per test, named after the suite and the test, so tests never share files.
  static std::string FolderName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("veltra-file-") + info->test_suite_name() + "-" + info->name();
  }

  // folder is declared before file, so it is initialized first; file is built from it.
  const fs::path folder = fs::temp_directory_path() / FolderName();
  const std::string file = (folder / "profile.xml").string();
};

TEST_F(ReplaceFileContents, WritesANewFileAndReplacesAnOldOneWholeLeavingNothingBeside) {
  EXPECT_TRUE(platform::ReplaceFileContents(file, "<profile>first</profile>"));
  EXPECT_EQ(Read(file), "<profile>first</profile>");
  EXPECT_TRUE(platform::ReplaceFileContents(file, "<p/>"));
  EXPECT_EQ(Read(file), "<p/>");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"profile.xml"});
  // An empty path is refused outright rather than treated as a file name.
  EXPECT_FALSE(platform::ReplaceFileContents("", "<p/>"));
}

// A directory, with a file inside, sits where the temporary file would be written. The replace
// must fail and touch neither the profile nor the directory's contents.
TEST_F(ReplaceFileContents, SomethingInTheWayOfTheTemporaryFileLeavesTheFileAlone) {
  Write(file, "<profile>old</profile>");
  fs::create_directory(platform::TemporaryFilePath(file));
  Write(fs::path(platform::TemporaryFilePath(file)) / "unrelated", "x");
  EXPECT_FALSE(platform::ReplaceFileContents(file, "<profile>new</profile>"));
  EXPECT_EQ(Read(file), "<profile>old</profile>");
  EXPECT_EQ(Read(fs::path(platform::TemporaryFilePath(file)) / "unrelated"), "x");
}

#if defined(_WIN32)

// The read-only attribute makes the replace fail. The hidden attribute must still be set on the
// file that is there after a successful replace.
TEST_F(ReplaceFileContents, AReadOnlyFileIsLeftAloneAndOtherAttributesStay) {
  Write(file, "<profile>old</profile>");
  ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(platform::ReplaceFileContents(file, "<profile>new</profile>"));
  EXPECT_EQ(Read(file), "<profile>old</profile>");

  ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_HIDDEN));
  EXPECT_TRUE(platform::ReplaceFileContents(file, "<profile>new</profile>"));
  EXPECT_EQ(Read(file), "<profile>new</profile>");
  EXPECT_NE(GetFileAttributesA(file.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"profile.xml"});
}

// The holder's share mode lacks delete sharing, so the file cannot be replaced by renaming over
// it. The replace must still succeed by writing in place, and the shorter new text shows the old
// tail was cut off.
TEST_F(ReplaceFileContents, AFileAnotherProgramHoldsOpenIsWrittenInPlace) {
  Write(file, "<profile>old and longer</profile>");
  // Open for reading and writing by others, but not for deletion: it cannot
  // be replaced.
  const HANDLE held = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(platform::ReplaceFileContents(file, "<profile>new</profile>"));
  // Closed only after the replace, so the handle is held for the whole call.
  CloseHandle(held);
  EXPECT_EQ(Read(file), "<profile>new</profile>");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"profile.xml"});
}

#else

using veltra::testing::AsNobody;
using veltra::testing::kNobody;
using veltra::testing::Superuser;

// EXPECT rather than ASSERT, so a failed stat is reported while the caller still gets a zeroed
// struct to compare.
struct stat Status(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info;
}

// Mode 0440: the replace refuses even when the process could override the mode, so the refusal
// comes from the file's own write bits.
TEST_F(ReplaceFileContents, AFileWithoutWritePermissionIsLeftAlone) {
  Write(file, "<profile>old</profile>");
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
  EXPECT_FALSE(platform::ReplaceFileContents(file, "<profile>new</profile>")) << "even for the superuser";
  EXPECT_EQ(Read(file), "<profile>old</profile>");

  // Writable by its owner only, and this user is not the owner.
  if (!Superuser()) GTEST_SKIP() << "only the superuser can make a file of another user";
  // The folder is opened to everyone so nobody could create a temporary file there; what remains
  // to refuse the write is the file's 0604 mode, writable by its owner only.
  fs::permissions(folder, fs::perms::all);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  // Runs as nobody for the rest of the test, as long as this object lives.
  AsNobody nobody;
  EXPECT_FALSE(platform::ReplaceFileContents(file, "<profile>new</profile>"));
  EXPECT_EQ(Read(file), "<profile>old</profile>");
}

// The replaced file keeps mode 0640. Replacing through a symbolic link writes the target and
// leaves the link a link, with no extra entry in the folder.
TEST_F(ReplaceFileContents, TheFileKeepsItsPermissionsAndALinkStaysALink) {
  Write(file, "<profile>old</profile>");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_TRUE(platform::ReplaceFileContents(file, "<profile>new</profile>"));
  EXPECT_EQ(Status(file).st_mode & 07777, 0640u);

  const std::string link = (folder / "link.xml").string();
  fs::create_symlink(file, link);
  EXPECT_TRUE(platform::ReplaceFileContents(link, "<profile>through the link</profile>"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(file), "<profile>through the link</profile>");
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"link.xml", "profile.xml"}));
}

// A folder that takes no new file, with a profile in it that the user may
// write: as "nobody" for the superuser, as this user otherwise.
class UnwritableFolder : public ReplaceFileContents {
 protected:
  // The file is 0666 but the folder 0555, so no new entry can be created beside it and only
  // writing in place can succeed. The superuser ignores those folder bits, so it switches to
  // nobody.
  void SetUp() override {
    Write(file, "<profile>old</profile>");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    if (Superuser()) nobody.emplace();
  }
  // Switching back happens in TearDown, before the fixture's destructor, which must restore the
  // folder's permissions and delete it with the original rights.
  void TearDown() override { nobody.reset(); }

  std::optional<AsNobody> nobody;
};

// An unchanged inode proves the file was written in place. Growing and then shrinking it shows
// both extension and truncation work there.
TEST_F(UnwritableFolder, TheFileIsWrittenInPlace) {
  const ino_t before = Status(file).st_ino;
  EXPECT_TRUE(platform::ReplaceFileContents(file, "<profile>new, and longer than before</profile>"));
  EXPECT_EQ(Read(file), "<profile>new, and longer than before</profile>");
  EXPECT_TRUE(platform::ReplaceFileContents(file, "<p/>"));
  EXPECT_EQ(Read(file), "<p/>");
  EXPECT_EQ(Status(file).st_ino, before);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"profile.xml"});
}

// With RLIMIT_FSIZE at 16 bytes, neither the 22-byte old text nor the longer new one fits. SIGXFSZ
// is ignored so an oversized write fails with an error instead of ending the process, and the old
// contents must survive intact.
TEST_F(UnwritableFolder, AFullDiskFailsBeforeTheFileIsTouched) {
  // A full disk, as far as this process can tell: no file grows beyond 16 bytes.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit original{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
  rlimit small = original;
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = platform::ReplaceFileContents(file, "<profile>new, and longer than before</profile>");
  // The limit is restored before checking, so it never outlives the call under test.
  setrlimit(RLIMIT_FSIZE, &original);
  EXPECT_FALSE(written);
  EXPECT_EQ(Read(file), "<profile>old</profile>");
}

TEST_F(ReplaceFileContents, AnotherUsersFileKeepsItsOwner) {
  if (!Superuser()) GTEST_SKIP() << "only the superuser can make a file of another user";
  // The folder is opened so nobody could create a temporary file there. Writing in place later is
  // then chosen because of ownership, not folder permissions.
  fs::permissions(folder, fs::perms::all);
  Write(file, "<profile>old</profile>");

  // The superuser saves nobody's file: the new one is given to nobody.
  ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
  fs::permissions(file,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write);
  // The superuser writes nobody's 0660 file; owner, group and mode must all come through
  // unchanged.
  EXPECT_TRUE(platform::ReplaceFileContents(file, "<profile>by the superuser</profile>"));
  EXPECT_EQ(Status(file).st_uid, kNobody);
  EXPECT_EQ(Status(file).st_gid, kNobody);
  EXPECT_EQ(Status(file).st_mode & 07777, 0660u);

  // Nobody saves the superuser's file that everyone may write: a new file
  // would be nobody's, so the file is written where it stands.
  ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
  {
    // Scoped, so the original identity returns before the checks.
    AsNobody nobody;
    EXPECT_TRUE(platform::ReplaceFileContents(file, "<profile>by nobody</profile>"));
  }
  EXPECT_EQ(Read(file), "<profile>by nobody</profile>");
  EXPECT_EQ(Status(file).st_uid, 0u);
  EXPECT_EQ(Status(file).st_mode & 07777, 0666u);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"profile.xml"});
}

#endif

}  // namespace
