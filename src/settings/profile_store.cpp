/*
 * Keeps the plugin's keys in the host's XML profile and turns their text into numbers. Open and
 * New build a ProfileDocument through Create: Open loads the file at ProfilePath and adds a
 * "profile" root when none is left, while New starts empty. Reads go through FindKey and ReadText,
 * which drops empty plugin keys. Writes go through FindOrCreateKey and then SetText. Close saves
 * at most once and releases the document, so any later read yields its default and any write
 * returns false.
 */
#include "settings/profile_store.h"

#include <charconv>
#include <limits>
#include <utility>

#include "platform/message_box.h"

namespace veltra::settings {
namespace {

// Takes the same characters as isspace in the C locale, but does not depend on the current locale.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t SkipDigits(std::string_view text, std::size_t i) {
  while (i < text.size() && IsDigit(text[i])) ++i;
  return i;
}

// Whether a decimal number beyond a double's range lies above it (else it
// is too close to 0): where its first significant digit stands.
bool BeyondLargestReal(std::string_view number) {
  const std::size_t point = number.find('.');
  const std::size_t exponentAt = number.find_first_of("eE");
  const std::string_view mantissa = number.substr(0, exponentAt);
  const std::size_t first = mantissa.find_first_of("123456789");
  // A mantissa of zeros only never exceeds the range.
  if (first == std::string_view::npos) return false;
  const std::size_t pointAt = point == std::string_view::npos || point > mantissa.size() ? mantissa.size() : point;
  std::int64_t magnitude = first < pointAt ? static_cast<std::int64_t>(pointAt - first) - 1
                                           : -static_cast<std::int64_t>(first - pointAt);
  if (exponentAt != std::string_view::npos) {
    std::size_t i = exponentAt + 1;
    // The caller keeps an 'e' only with digits after it, so this index is inside the text.
    const bool negative = number[i] == '-';
    if (number[i] == '+' || number[i] == '-') ++i;
    std::int64_t exponent = 0;
    // Accumulation stops once the exponent reaches 100000, so a very long exponent cannot
    // overflow. Its remaining digits are ignored.
    for (; i < number.size() && exponent < 100000; ++i) exponent = exponent * 10 + (number[i] - '0');
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude > 0;
}

}  // namespace

std::string& ProfilePath() {
  // Empty until the host's profile name is stored in it.
  static std::string path;
  return path;
}

std::int32_t ParseProfileInt(std::string_view text) {
  // Leading blanks count toward the limit.
  text = text.substr(0, kIntegerTextMaxLength);
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // One past the largest magnitude, so that the most negative value fits.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Once the limit is reached, further digits are skipped, so the magnitude stays within int64.
    // "99999999999" saturates to the int32 maximum, and "-2147483648" reaches exactly kLimit and
    // yields the int32 minimum.
    if (magnitude < kLimit) magnitude = magnitude * 10 + (text[i] - '0');
  }
  if (negative) return magnitude >= kLimit ? std::numeric_limits<std::int32_t>::min()
                                           : static_cast<std::int32_t>(-magnitude);
  return magnitude >= kLimit ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(magnitude);
}

double ParseProfileReal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  // from_chars takes no sign of its own, so it is read here and applied at the end.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t start = i;
  i = SkipDigits(text, i);
  std::size_t digits = i - start;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fraction = i + 1;
    i = SkipDigits(text, fraction);
    digits += i - fraction;
  }
  // Text without digits, such as "nan", "inf" or ".", yields 0.0. Hexadecimal "0x10" reads only
  // its "0".
  if (digits == 0) return 0.0;
  // An exponent counts only with its digits.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t exponent = i + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    const std::size_t end = SkipDigits(text, exponent);
    // An 'e' without digits after it is left out: "5e" and "1.5e+x" read as 5 and 1.5.
    if (end > exponent) i = end;
  }
  const std::string_view number = text.substr(start, i - start);
  double magnitude = 0.0;
  if (std::from_chars(number.data(), number.data() + number.size(), magnitude).ec == std::errc::result_out_of_range) {
    // An out-of-range value saturates: "1e400" becomes the largest double and "1e-400" becomes 0.
    magnitude = BeyondLargestReal(number) ? std::numeric_limits<double>::max() : 0.0;
  }
  return negative ? -magnitude : magnitude;
}

ProfileDocument ProfileDocument::Open() {
  ProfileDocument profile = Create(ProfilePath());
  // When Create fails there is no document: reads give defaults and Close returns false.
  if (!profile.document_) return profile;
  profile.loadResult_ = profile.document_->Load(profile.path_);
  // This also happens for an unreadable file, but Close still refuses to save over it.
  if (!profile.document_->DocumentElement()) profile.AddRoot();
  return profile;
}

ProfileDocument ProfileDocument::New(std::string path) {
  ProfileDocument profile = Create(std::move(path));
  if (profile.document_) profile.AddRoot();
  return profile;
}

// Private: the document owns its XmlDocument through a unique_ptr, so the value is only moved out.
ProfileDocument ProfileDocument::Create(std::string path) {
  ProfileDocument profile;
  profile.document_ = platform::XmlDocument::Create();
  if (!profile.document_) {
    // Reads then yield their defaults and nothing is written.
    platform::ShowMessageBox("Error creating XMLDoc instance!");
    return profile;
  }
  profile.path_ = std::move(path);
  return profile;
}

void ProfileDocument::AddRoot() { document_->AppendDocumentElement(document_->CreateElement("profile")); }

bool ProfileDocument::Close() {
  // Moving the document out first releases it on every return path and makes the document unusable
  // afterwards.
  const std::unique_ptr<platform::XmlDocument> document = std::move(document_);
  if (!document || path_.empty() || loadResult_ == platform::XmlLoadResult::Unreadable) return false;
  return document->Save(path_);
}

platform::XmlElement ProfileDocument::FindKey(std::string_view section, std::string_view key) {
  if (!document_) return {};
  const platform::XmlElement sectionElement = document_->FirstChildElement(document_->DocumentElement(), section);
  // Only the first element of a given name counts, so of duplicate keys the first one wins.
  return document_->FirstChildElement(sectionElement, key);
}

platform::XmlElement ProfileDocument::FindOrCreateKey(std::string_view section, std::string_view key) {
  if (!document_) return {};
  const platform::XmlElement root = document_->DocumentElement();
  platform::XmlElement sectionElement = document_->FirstChildElement(root, section);
  if (!sectionElement) sectionElement = document_->AppendChild(root, document_->CreateElement(section));
  const platform::XmlElement keyElement = document_->FirstChildElement(sectionElement, key);
  if (keyElement) return keyElement;
  // New sections and keys are appended after the existing ones.
  return document_->AppendChild(sectionElement, document_->CreateElement(key));
}

std::string ProfileDocument::ReadText(std::string_view section, std::string_view key) {
  const platform::XmlElement element = FindKey(section, key);
  if (!element) return {};
  std::string text = document_->Text(element);
  // Only the plugin's own keys are tidied away; the host's sections are
  // read, never changed.
  if (text.empty() && section == kPluginSection) document_->RemoveChild(document_->Parent(element), element);
  return text;
}

std::int32_t ProfileDocument::ReadInt(std::string_view section, std::string_view key, std::int32_t defaultValue) {
  const std::string text = ReadText(section, key);
  // Non-numeric text such as "abc" yields 0, not the default: only empty or absent text yields the
  // default.
  return text.empty() ? defaultValue : ParseProfileInt(text);
}

std::string ProfileDocument::ReadString(std::string_view section, std::string_view key,
                                        std::string_view defaultValue) {
  std::string text = ReadText(section, key);
  // The text is returned as stored, blanks included.
  return text.empty() ? std::string(defaultValue) : text;
}

bool ProfileDocument::WriteInt(std::string_view section, std::string_view key, std::int32_t value) {
  // A released or never-created document fails silently; only refused writes show a message.
  if (!document_) return false;
  const platform::XmlElement element = FindOrCreateKey(section, key);
  // to_string writes plain decimals, such as "-5", which ParseProfileInt reads back unchanged.
  if (element && document_->SetText(element, std::to_string(value))) return true;
  platform::ShowMessageBox("Error writing profile int!");
  return false;
}

bool ProfileDocument::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  if (!document_) return false;
  const platform::XmlElement element = FindOrCreateKey(section, key);
  if (element && document_->SetText(element, value)) return true;
  platform::ShowMessageBox("Error writing profile string!");
  return false;
}

}  // namespace veltra::settings
