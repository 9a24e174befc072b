// The data exchange of every page and dialog: control values into
// variables (saving) or variables into controls (loading), with the
// framework's validation. A value that does not parse, or lies outside its
// range, shows the framework's standard text ("Please enter an integer
// between %1 and %2." and its siblings), puts the focus on its control with
// the text selected and fails the exchange; the variable keeps its value,
// and the exchanges after it in the same pass do nothing, so a page stops
// at its first bad value and the user stays on it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/messages.h"

namespace veltra::ui {

class DataExchange {
 public:
  enum class Direction { Load, Save };

  DataExchange(platform::Window dialog, Direction direction);

  bool Saving() const { return direction_ == Direction::Save; }
  // False once an exchange has failed.
  bool Ok() const { return ok_; }

  void Integer(int id, std::int32_t& value);
  void Integer(int id, std::int32_t& value, std::int32_t min, std::int32_t max);
  void Unsigned(int id, std::uint32_t& value);
  void Unsigned(int id, std::uint32_t& value, std::uint32_t min, std::uint32_t max);
  void Float(int id, double& value);
  void Float(int id, double& value, double min, double max);
  void Float(int id, float& value);
  void Float(int id, float& value, float min, float max);
  // An edit's text; a limit also limits what the user can type.
  void Text(int id, std::string& value, std::size_t maxChars = 0);
  // A check box: 0, 1 (or 2, indeterminate).
  void Check(int id, int& value);
  // A group of radio buttons starting with firstId: the index of the
  // checked one, -1 for none.
  void Radio(int firstId, int& index);
  // A drop-down list or list box: the index of the selected item.
  void Selection(int id, int& index);

  // A page's own check that failed: its text (if any) is shown, the focus
  // goes to the control and the exchange fails.
  void Fail(int id, std::string_view text = {});
  // A page's own range rule that failed: the framework's range message.
  void FailRange(int id, std::int32_t min, std::int32_t max);

 private:
  platform::Window Control(int id) const;
  // The control's text when saving and nothing has failed yet.
  bool Read(int id, std::string& text) const;
  void Write(int id, std::string_view text) const;

  platform::Window dialog_;
  Direction direction_;
  bool ok_ = true;
};

}  // namespace veltra::ui
