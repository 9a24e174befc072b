/*
 * Implements DataExchange, which moves values between dialog controls and variables. A pass loads
 * by writing each variable's text into its control, or saves by reading, parsing and
 * range-checking each control's text into its variable. Every typed method starts with Read. When
 * loading, or when saving after a failure, Read returns false and the method falls through to
 * Write, which writes only when loading, so a failed save pass does nothing further. Fail sets
 * ok_, shows the message and moves the focus. The parse and format helpers define the accepted and
 * shown text.
 */
#include "ui/data_exchange.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/message_box.h"

namespace veltra::ui {
namespace {

// The framework's standard texts.
constexpr const char* kParseInteger = "Please enter an integer.";
constexpr const char* kParseUnsigned = "Please enter a positive integer.";
constexpr const char* kParseNumber = "Please enter a number.";
// %1 and %2 are replaced by Fill with the formatted bounds.
constexpr const char* kIntegerRange = "Please enter an integer between %1 and %2.";
constexpr const char* kNumberRange = "Please enter a number between %1 and %2.";
constexpr const char* kTooLong = "Please enter no more than %1 characters.";

// Only spaces and tabs are trimmed, so a line end left in the text makes parsing fail.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// from_chars accepts no '+', so one is stripped first, and the whole trimmed text must be
// consumed: " +42 " gives 42, while "42x", an empty text and an out-of-range value all fail. For
// unsigned T, from_chars rejects a '-' sign.
template <typename T>
bool ParseWhole(std::string_view text, T& value) {
  text = Trimmed(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// The text is parsed as a double and then cast, so a float accepts "1e5" but rejects infinities,
// NaN and magnitudes above the float maximum, such as 1e39.
template <typename T>
bool ParseNumber(std::string_view text, T& value) {
  text = Trimmed(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed) ||
      std::fabs(parsed) > static_cast<double>(std::numeric_limits<T>::max())) {
    return false;
  }
  value = static_cast<T>(parsed);
  return true;
}

// Reals shown with the significant digits of their type, as the framework
// shows them (15 for 64 bits, 6 for 32).
template <typename T>
std::string FormatNumber(T value) {
  // The buffer is sized well above what general format needs at 15 significant digits.
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::general,
                                    std::numeric_limits<T>::digits10);
  return std::string(text, result.ptr);
}

template <typename T>
std::string FormatWhole(T value) {
  // Any 32- or 64-bit integer and its sign fit in 32 characters.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// Only "%1" and "%2" are substituted, and any other '%' is copied as is. For example, "between %1
// and %2" with "10" and "200000" becomes "between 10 and 200000". A missing second argument turns
// "%2" into nothing.
std::string Fill(std::string_view text, std::string_view first, std::string_view second = {}) {
  std::string filled;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
      filled += text[i + 1] == '1' ? first : second;
      ++i;
    } else {
      filled += text[i];
    }
  }
  return filled;
}

}  // namespace

// ok_ starts true, so each pass needs a fresh object.
DataExchange::DataExchange(platform::Window dialog, Direction direction) : dialog_(dialog), direction_(direction) {}

platform::Window DataExchange::Control(int id) const { return platform::ChildById(dialog_, id); }

// Returning false when loading is what sends callers to Write.
bool DataExchange::Read(int id, std::string& text) const {
  if (!ok_ || !Saving()) return false;
  text = platform::ItemText(dialog_, id);
  return true;
}

void DataExchange::Write(int id, std::string_view text) const {
  if (!Saving()) platform::SetItemText(dialog_, id, text);
}

// Only the first failure of a pass shows its message and takes the focus. An empty text fails
// silently but still focuses the control.
void DataExchange::Fail(int id, std::string_view text) {
  if (!ok_) return;
  ok_ = false;
  if (!text.empty()) platform::ShowMessageBox(text);
  // The focus goes to the control as the dialog manager gives it: an edit's
  // text all selected, ready to be typed over.
  if (const platform::Window control = Control(id)) {
    platform::SendToWindow(platform::Parent(control), platform::kMsgNextDialogControl,
                           reinterpret_cast<std::uintptr_t>(control), 1);
  }
}

// This produces the same text that Integer's own range check shows.
void DataExchange::FailRange(int id, std::int32_t min, std::int32_t max) {
  Fail(id, Fill(kIntegerRange, FormatWhole(min), FormatWhole(max)));
}

void DataExchange::Integer(int id, std::int32_t& value) {
  std::string text;
  // The variable is changed only by a successful parse. On any failure it keeps its value.
  if (!Read(id, text)) return Write(id, FormatWhole(value));
  std::int32_t parsed = 0;
  if (!ParseWhole(text, parsed)) return Fail(id, kParseInteger);
  value = parsed;
}

void DataExchange::Integer(int id, std::int32_t& value, std::int32_t min, std::int32_t max) {
  std::string text;
  if (!Read(id, text)) return Write(id, FormatWhole(value));
  std::int32_t parsed = 0;
  if (!ParseWhole(text, parsed)) return Fail(id, kParseInteger);
  // Bounds are inclusive. With 10..200000, an entry of "5" shows "Please enter an integer between
  // 10 and 200000." and fails the pass.
  if (parsed < min || parsed > max) return Fail(id, Fill(kIntegerRange, FormatWhole(min), FormatWhole(max)));
  value = parsed;
}

void DataExchange::Unsigned(int id, std::uint32_t& value) {
  std::string text;
  if (!Read(id, text)) return Write(id, FormatWhole(value));
  std::uint32_t parsed = 0;
  if (!ParseWhole(text, parsed)) return Fail(id, kParseUnsigned);
  value = parsed;
}

void DataExchange::Unsigned(int id, std::uint32_t& value, std::uint32_t min, std::uint32_t max) {
  std::string text;
  if (!Read(id, text)) return Write(id, FormatWhole(value));
  std::uint32_t parsed = 0;
  if (!ParseWhole(text, parsed)) return Fail(id, kParseUnsigned);
  // Unsigned bounds use the integer range text as well.
  if (parsed < min || parsed > max) return Fail(id, Fill(kIntegerRange, FormatWhole(min), FormatWhole(max)));
  value = parsed;
}

void DataExchange::Float(int id, double& value) {
  std::string text;
  if (!Read(id, text)) return Write(id, FormatNumber(value));
  double parsed = 0;
  if (!ParseNumber(text, parsed)) return Fail(id, kParseNumber);
  value = parsed;
}

void DataExchange::Float(int id, double& value, double min, double max) {
  std::string text;
  if (!Read(id, text)) return Write(id, FormatNumber(value));
  double parsed = 0;
  if (!ParseNumber(text, parsed)) return Fail(id, kParseNumber);
  // NaN cannot reach this check, because ParseNumber rejects it.
  if (parsed < min || parsed > max) return Fail(id, Fill(kNumberRange, FormatNumber(min), FormatNumber(max)));
  value = parsed;
}

void DataExchange::Float(int id, float& value) {
  std::string text;
  if (!Read(id, text)) return Write(id, FormatNumber(value));
  float parsed = 0;
  if (!ParseNumber(text, parsed)) return Fail(id, kParseNumber);
  value = parsed;
}

void DataExchange::Float(int id, float& value, float min, float max) {
  std::string text;
  if (!Read(id, text)) return Write(id, FormatNumber(value));
  float parsed = 0;
  if (!ParseNumber(text, parsed)) return Fail(id, kParseNumber);
  // Float bounds are formatted with 6 significant digits, so a maximum of 1000000000.0f is shown
  // as "1e+09".
  if (parsed < min || parsed > max) return Fail(id, Fill(kNumberRange, FormatNumber(min), FormatNumber(max)));
  value = parsed;
}

void DataExchange::Text(int id, std::string& value, std::size_t maxChars) {
  if (!Saving()) {
    // A zero maxChars means no limit, and then no limit is set on the edit.
    if (maxChars) platform::SendItemMessage(dialog_, id, platform::kEmLimitText, maxChars);
    return Write(id, value);
  }
  std::string text;
  if (!Read(id, text)) return;
  // The limit counts std::string characters, which are bytes. With maxChars 10, an 11-byte text
  // fails with "Please enter no more than 10 characters."
  if (maxChars && text.size() > maxChars) return Fail(id, Fill(kTooLong, FormatWhole(maxChars)));
  value = std::move(text);
}

void DataExchange::Check(int id, int& value) {
  if (!Saving()) {
    platform::CheckButton(dialog_, id, value);
    return;
  }
  // After a failure the variable is left as it was.
  if (ok_) value = platform::IsButtonChecked(dialog_, id);
}

void DataExchange::Radio(int firstId, int& index) {
  // The group: the first button and the radio buttons after it, up to the
  // next control that starts a group.
  const platform::Window first = Control(firstId);
  // With no first control, or when saving after a failure, the index is left untouched.
  if (!first || (Saving() && !ok_)) return;
  int position = 0;
  int checked = -1;
  for (platform::Window button = first; button; button = platform::NextSibling(button), ++position) {
    // The first button's own group bit is ignored, because it normally starts the group.
    if (button != first && (platform::Style(button) & platform::kWsGroup)) break;
    const std::uint32_t type = platform::Style(button) & platform::kBsTypeMask;
    if (platform::ClassName(button) != platform::kButtonClass ||
        (type != platform::kBsRadioButton && type != platform::kBsAutoRadioButton)) {
      break;
    }
    if (Saving()) {
      if (platform::SendToWindow(button, platform::kBmGetCheck) == platform::kBstChecked) checked = position;
    } else {
      // An index that matches no position, such as -1, unchecks every button of the group.
      platform::SendToWindow(button, platform::kBmSetCheck,
                             position == index ? platform::kBstChecked : platform::kBstUnchecked);
    }
  }
  // If no button in the group is checked, the index becomes -1.
  if (Saving()) index = checked;
}

void DataExchange::Selection(int id, int& index) {
  const platform::Window control = Control(id);
  // A missing control is skipped without failing the exchange.
  if (!control) return;
  // List boxes and combo boxes use different selection messages, so the class picks the message.
  const bool list = platform::ClassName(control) == platform::kListBoxClass;
  if (!Saving()) {
    platform::SendToWindow(control, list ? platform::kLbSetCurSel : platform::kCbSetCurSel,
                           static_cast<std::uintptr_t>(index));
    return;
  }
  if (ok_)
    index = static_cast<int>(platform::SendToWindow(control, list ? platform::kLbGetCurSel : platform::kCbGetCurSel));
}

}  // namespace veltra::ui
