/*
 * Tests for how profile settings are parsed from text and saved to disk. Two free functions turn
 * text into an int or a double, and each is checked against a table of cases. The ProfileStore
 * fixture points settings::ProfilePath at its own file. Each test follows the same order: open a
 * ProfileDocument, read or write keys in the plugin or host section, then call Close. The result
 * is then checked on disk, either by reloading it with pugixml or by comparing raw bytes. Later
 * tests cover what Close does when the file is unparsable, when the temporary path is blocked, and
 * when permissions, ownership or a symbolic link are in play.
 */
#include "settings/profile_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "platform/file.h"
#include "plugin_fixture.h"
#include "unprivileged.h"

namespace veltra {
namespace {

using settings::kHostSection;
using settings::kPluginSection;
using settings::ProfileDocument;

// The cases cover the following rules: any of the six whitespace characters is skipped, at most
// one sign is read, reading stops at the first non-digit, and a value out of range saturates at
// the int32 limits.
TEST(ProfileInt, IsReadAsTheCRunTimeReadsIt) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const struct {
    std::string text;
    std::int32_t value;
  } cases[] = {
      {"42", 42},
      {"-17", -17},
      {"+8", 8},
      {" \t\n\r\v\f7", 7},
      {"12abc", 12},
      {"3.9", 3},
      {"abc", 0},
      {"- 5", 0},
      {"--5", 0},
      {"", 0},
      {"2147483647", kMax},
      {"-2147483648", kMin},
      {"2147483648", kMax},
      {"-99999999999", kMin},
      // Only the first 19 characters count.
      {std::string(18, '0') + "12", 1},
      {std::string(18, ' ') + "9", 9},
      {std::string(19, ' ') + "9", 0},
      {"9999999999999999999999", kMax},
  };
  // The 19-character window works out as follows. Eighteen zeros plus "12" keeps eighteen zeros
  // and "1", which gives 1. Eighteen spaces plus "9" is 19 characters, so the 9 is read. With
  // nineteen spaces the 9 falls at position 20 and the result is 0.
  for (const auto& c : cases) EXPECT_EQ(settings::ParseProfileInt(c.text), c.value) << '"' << c.text << '"';
}

// Only the plain decimal form is accepted. For "1.5e", the dangling exponent is not consumed and
// the result stays 1.5. Overflow gives the largest finite double of that sign, and underflow gives
// 0.
TEST(ProfileReal, IsReadInItsDecimalFormOnlyAndAlwaysFinite) {
  constexpr double kLargest = std::numeric_limits<double>::max();
  const struct {
    std::string text;
    double value;
  } cases[] = {
      {"150.", 150.0},
      {"0.5", 0.5},
      {"1.e-005", 0.00001},
      {"-2.25", -2.25},
      {" \t\n+.5e+1", 5.0},
      {"1.5e", 1.5},
      {"1.5e+", 1.5},
      {"12.5V", 12.5},
      {"", 0.0},
      {".", 0.0},
      {"-", 0.0},
      {"volts", 0.0},
      // What the C run time would also take is no number here.
      {"nan", 0.0},
      {"NAN(1)", 0.0},
      {"inf", 0.0},
      {"-infinity", 0.0},
      {"0x1p3", 0.0},
      {"0X10", 0.0},
      // Beyond a double's range: the largest of its sign, or 0.
      {"1e999", kLargest},
      {"-123456789e400", -kLargest},
      {"0.0001e-400", 0.0},
      {"1e-400", 0.0},
  };
  for (const auto& c : cases) {
    const double value = settings::ParseProfileReal(c.text);
    // Each result must be finite before its value is compared at all.
    EXPECT_TRUE(std::isfinite(value)) << '"' << c.text << '"';
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
}

class ProfileStore : public testing::PluginTest {
 protected:
  // Open reads this global path, so it is set before any test body runs. The destructor clears it
  // so a later test never inherits this file.
  ProfileStore() { settings::ProfilePath() = ProfilePath(); }
  ~ProfileStore() override { settings::ProfilePath().clear(); }

  // Reloads the saved file with pugixml, independently of ProfileDocument. If parsing fails, the
  // raw file text is printed.
  pugi::xml_document Written() const {
    pugi::xml_document document;
    EXPECT_TRUE(document.load_file(ProfilePath().c_str())) << ReadProfile();
    return document;
  }
  // Returns the names of all child nodes in document order.
  static std::vector<std::string> ChildNames(pugi::xml_node node) {
    std::vector<std::string> names;
    for (pugi::xml_node child : node.children()) names.push_back(child.name());
    return names;
  }
};

TEST_F(ProfileStore, AMissingFileBecomesAProfileRoot) {
  ProfileDocument profile = ProfileDocument::Open();
  EXPECT_EQ(profile.LoadResult(), platform::XmlLoadResult::Missing);
  EXPECT_EQ(profile.ReadInt(kPluginSection, "PWMFreq", 10000), 10000);
  EXPECT_EQ(profile.ReadString(kPluginSection, "ETH_NAME", "VELTRA-"), "VELTRA-");
  // Close succeeds even though no file existed, and it creates one.
  EXPECT_TRUE(profile.Close());
  const pugi::xml_document written = Written();
  EXPECT_EQ(ChildNames(written), std::vector<std::string>{"profile"}) << "reads create no section";
  EXPECT_TRUE(written.child("profile").children().empty());
}

TEST_F(ProfileStore, WritesCreateTheSectionOnceAndKeysInTheirOrderWithoutDuplicates) {
  WriteProfile("<profile><Preferences><Steps6>1000.</Steps6></Preferences></profile>");
  ProfileDocument profile = ProfileDocument::Open();
  // The writes go B, A, then B again. B keeps its first position and takes the last value, -2. The
  // new section is appended after the existing Preferences.
  EXPECT_TRUE(profile.WriteInt(kPluginSection, "B", 1));
  EXPECT_TRUE(profile.WriteString(kPluginSection, "A", "text"));
  EXPECT_TRUE(profile.WriteInt(kPluginSection, "B", -2));
  EXPECT_TRUE(profile.Close());

  const pugi::xml_document written = Written();
  const pugi::xml_node root = written.child("profile");
  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"Preferences", "veltra_mach_drv"}));
  EXPECT_EQ(ChildNames(root.child("veltra_mach_drv")), (std::vector<std::string>{"B", "A"}));
  EXPECT_STREQ(root.child("veltra_mach_drv").child_value("B"), "-2");

  // A later write keeps the key where it stands and replaces its text.
  profile = ProfileDocument::Open();
  EXPECT_EQ(profile.ReadInt(kPluginSection, "B", 0), -2);
  EXPECT_EQ(profile.ReadString(kPluginSection, "A", ""), "text");
  // C is new, so it goes to the end. B already exists, so it is replaced in place, which gives the
  // order B, A, C.
  profile.WriteString(kPluginSection, "C", "new");
  profile.WriteString(kPluginSection, "B", "7");
  EXPECT_TRUE(profile.Close());
  EXPECT_EQ(ChildNames(Written().child("profile").child("veltra_mach_drv")),
            (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_STREQ(Written().child("profile").child("veltra_mach_drv").child_value("B"), "7");
}

// Both the open-and-close form and the self-closing form of an empty plugin key read as the
// default and are gone after the save. Kept has text, so it survives. The empty host key Vel6 also
// reads as the default but stays in the file.
TEST_F(ProfileStore, EmptyPluginKeysYieldTheDefaultAndAreDroppedButTheHostsAreKept) {
  WriteProfile(
      "<profile><Preferences><Vel6></Vel6></Preferences>"
      "<veltra_mach_drv><PWMFreq></PWMFreq><ETH_NAME/><Kept>5</Kept></veltra_mach_drv></profile>");
  ProfileDocument profile = ProfileDocument::Open();
  EXPECT_EQ(profile.ReadInt(kPluginSection, "PWMFreq", 10000), 10000);
  EXPECT_EQ(profile.ReadString(kPluginSection, "ETH_NAME", "VELTRA-"), "VELTRA-");
  EXPECT_EQ(profile.ReadString(kHostSection, "Vel6", "1."), "1.");
  EXPECT_TRUE(profile.Close());

  const pugi::xml_document written = Written();
  const pugi::xml_node root = written.child("profile");
  EXPECT_EQ(ChildNames(root.child("veltra_mach_drv")), std::vector<std::string>{"Kept"});
  EXPECT_EQ(ChildNames(root.child("Preferences")), std::vector<std::string>{"Vel6"});
}

TEST_F(ProfileStore, AWriteTheDocumentRefusesIsReportedAndTheRestGoesOn) {
  ProfileDocument profile = ProfileDocument::Open();
  // The control character cannot be stored in XML, so this write returns false. That failure
  // produces exactly one message, and the next write still lands in the file.
  EXPECT_FALSE(profile.WriteString(kPluginSection, "ETH_NAME", "VELTRA-\x01"));
  EXPECT_TRUE(profile.WriteInt(kPluginSection, "ETH_BYIP", 0));
  EXPECT_TRUE(profile.Close());
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Error writing profile string!"});
  EXPECT_STREQ(Written().child("profile").child("veltra_mach_drv").child_value("ETH_BYIP"), "0");
}

TEST_F(ProfileStore, AProfileThatCannotBeParsedIsNeverReplaced) {
  // The plugin section is never closed, so the file does not parse.
  const std::string malformed = "<profile><Preferences><Steps6>2000</Steps6></Preferences><veltra_mach_drv>";
  WriteProfile(malformed);
  ProfileDocument profile = ProfileDocument::Open();
  EXPECT_EQ(profile.LoadResult(), platform::XmlLoadResult::Unreadable);
  // Steps6 is present in the text, yet the read still returns the default.
  EXPECT_EQ(profile.ReadString(kHostSection, "Steps6", "1000."), "1000.");
  profile.WriteInt(kPluginSection, "PWMFreq", 20000);
  // Close fails and leaves the file byte for byte as it was. Unlike a refused write, no message is
  // recorded.
  EXPECT_FALSE(profile.Close());
  EXPECT_EQ(ReadProfile(), malformed);
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(ProfileStore, TheNewFileReplacesTheOldOneOnlyOnceItIsComplete) {
  WriteProfile("<profile><veltra_mach_drv><PWMFreq>20000</PWMFreq></veltra_mach_drv></profile>");
  // Something that is not a file stands where the new one would be written.
  const std::filesystem::path temporary = platform::TemporaryFilePath(ProfilePath());
  std::filesystem::create_directory(temporary);
  std::ofstream(temporary / "unrelated") << "x";
  const std::string before = ReadProfile();

  ProfileDocument profile = ProfileDocument::Open();
  profile.WriteInt(kPluginSection, "PWMFreq", 30000);
  EXPECT_FALSE(profile.Close());
  EXPECT_EQ(ReadProfile(), before);
  EXPECT_TRUE(std::filesystem::exists(temporary / "unrelated")) << "what was in the way is left alone";
}

TEST_F(ProfileStore, TheProfilesPermissionsStand) {
  using std::filesystem::perms;
  const std::string original = "<profile><veltra_mach_drv><PWMFreq>20000</PWMFreq></veltra_mach_drv></profile>";
  WriteProfile(original);
  // The file is made readable by owner and group only, with no write permission.
  std::filesystem::permissions(ProfilePath(), perms::owner_read | perms::group_read);
  ProfileDocument profile = ProfileDocument::Open();
  EXPECT_EQ(profile.ReadInt(kPluginSection, "PWMFreq", 10000), 20000);
  profile.WriteInt(kPluginSection, "PWMFreq", 30000);
  EXPECT_FALSE(profile.Close()) << "read-only";
  EXPECT_EQ(ReadProfile(), original);

  std::filesystem::permissions(ProfilePath(), perms::owner_read | perms::owner_write);
  profile = ProfileDocument::Open();
  profile.WriteInt(kPluginSection, "PWMFreq", 30000);
  EXPECT_TRUE(profile.Close());
  // The saved file keeps the 0600 mode it had before the save.
  EXPECT_EQ(std::filesystem::status(ProfilePath()).permissions(), perms::owner_read | perms::owner_write);
}

TEST_F(ProfileStore, ASaveNeedsNoWritableFolderAndLeavesTheProfileItsOwners) {
  namespace fs = std::filesystem;
  using fs::perms;
  const fs::path folder = fs::path(ProfilePath()).parent_path();
  // Mode 0666.
  constexpr perms kEveryoneWrites = perms::owner_read | perms::owner_write | perms::group_read | perms::group_write |
                                    perms::others_read | perms::others_write;
  WriteProfile("<profile><veltra_mach_drv><PWMFreq>20000</PWMFreq></veltra_mach_drv></profile>");
  fs::permissions(ProfilePath(), kEveryoneWrites);
  const auto save = [](std::int32_t frequency) {
    ProfileDocument profile = ProfileDocument::Open();
    profile.WriteInt(kPluginSection, "PWMFreq", frequency);
    return profile.Close();
  };

  // A folder that takes no new file: the profile itself is written.
  fs::permissions(folder, perms::owner_read | perms::owner_exec | perms::group_read | perms::group_exec |
                              perms::others_read | perms::others_exec);
  {
    std::optional<testing::AsNobody> nobody;
    // The superuser bypasses permission checks, so it drops to nobody to make the read-only folder
    // actually bind.
    if (testing::Superuser()) nobody.emplace();
    EXPECT_TRUE(save(30000));
  }
  // Restored before reading the file and before any later test.
  fs::permissions(folder, perms::all);
  EXPECT_STREQ(Written().child("profile").child("veltra_mach_drv").child_value("PWMFreq"), "30000");

  if (!testing::Superuser()) GTEST_SKIP() << "only the superuser can make a profile of another user";
  // Another user's profile stays theirs, whoever saves it.
  ASSERT_EQ(::chown(ProfilePath().c_str(), testing::kNobody, testing::kNobody), 0);
  EXPECT_TRUE(save(40000));
  struct stat info {};
  ASSERT_EQ(::stat(ProfilePath().c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, testing::kNobody);
  EXPECT_EQ(info.st_gid, testing::kNobody);
  EXPECT_EQ(fs::status(ProfilePath()).permissions(), kEveryoneWrites);
  // Now the file belongs to root, and nobody saves it. Mode 0666 allows the write, and uid 0 must
  // remain afterwards.
  ASSERT_EQ(::chown(ProfilePath().c_str(), 0, 0), 0);
  {
    testing::AsNobody nobody;
    EXPECT_TRUE(save(50000));
  }
  ASSERT_EQ(::stat(ProfilePath().c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 0u);
  EXPECT_STREQ(Written().child("profile").child("veltra_mach_drv").child_value("PWMFreq"), "50000");
}

TEST_F(ProfileStore, ASymbolicLinkedProfileIsWrittenThroughTheLink) {
  const std::filesystem::path target = ProfilePath() + ".target";
  std::ofstream(target) << "<profile/>";
  std::filesystem::create_symlink(target, ProfilePath());
  ProfileDocument profile = ProfileDocument::Open();
  profile.WriteInt(kPluginSection, "PWMFreq", 30000);
  EXPECT_TRUE(profile.Close());
  // The link remains a link, and the new content reaches the target it points to.
  EXPECT_TRUE(std::filesystem::is_symlink(ProfilePath()));
  EXPECT_STREQ(Written().child("profile").child("veltra_mach_drv").child_value("PWMFreq"), "30000");
}

}  // namespace
}  // namespace veltra
