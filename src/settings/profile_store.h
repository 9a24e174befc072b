// The plugin's settings inside the host's XML profile: a root element, one
// element per section, one element per key holding the value as its text.
// One ProfileDocument lives for one load or one save of the settings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/xml.h"

namespace veltra::settings {

inline constexpr std::string_view kPluginSection = "veltra_mach_drv";
// The host's own section; the plugin only reads it.
inline constexpr std::string_view kHostSection = "Preferences";

// The profile file: the text the host passes to SetProName, used unchanged.
std::string& ProfilePath();

class ProfileDocument {
 public:
  // Loads the file at ProfilePath; a missing or unusable file leaves an
  // empty document with a new "profile" root.
  static ProfileDocument Open();
  // An empty document with a "profile" root, to be written to path.
  static ProfileDocument New(std::string path);

  // Writes the document back and ends its use; true when it was written. A
  // file that was there but could not be loaded is left as it is: writing
  // would replace the user's whole machine configuration with the plugin's
  // keys alone; so is a file the user may not write. The file is written as
  // platform::ReplaceFileContents writes: never truncated, still the user's.
  bool Close();

  platform::XmlLoadResult LoadResult() const { return loadResult_; }

  // An absent key, or one with empty text, yields the default; an empty key
  // of the plugin's section is also removed, so the next write of the file
  // drops it.
  std::int32_t ReadInt(std::string_view section, std::string_view key, std::int32_t defaultValue);
  std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue);
  // Creates the section and the key where missing. A write the document
  // refuses is reported in a message box; false then.
  bool WriteInt(std::string_view section, std::string_view key, std::int32_t value);
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);

 private:
  static ProfileDocument Create(std::string path);
  void AddRoot();
  platform::XmlElement FindKey(std::string_view section, std::string_view key);
  platform::XmlElement FindOrCreateKey(std::string_view section, std::string_view key);
  // The key's text; empty when absent or empty (and then dropped as above).
  std::string ReadText(std::string_view section, std::string_view key);

  std::unique_ptr<platform::XmlDocument> document_;
  std::string path_;
  platform::XmlLoadResult loadResult_ = platform::XmlLoadResult::Missing;
};

// The C run time's reading of a decimal integer, as the profile's integers
// have always been read: leading blanks and a sign, then digits up to the
// first other character; no digits give 0. Only the first
// kIntegerTextMaxLength characters count; values beyond 32 bits saturate.
inline constexpr std::size_t kIntegerTextMaxLength = 19;
std::int32_t ParseProfileInt(std::string_view text);
// Real numbers in their decimal form only: leading blanks, a sign, digits
// with a decimal point, an exponent; no number gives 0. What the C run time
// also takes ("nan", "inf", hexadecimal) is no number here, and a value
// beyond a double's range becomes the largest one of its sign: a setting read
// from the profile is always finite.
double ParseProfileReal(std::string_view text);

}  // namespace veltra::settings
