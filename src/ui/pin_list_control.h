// The per-pin debounce table of the input filter page: an owner-drawn report
// list of the controller's 32 inputs, with an "Enable" column toggled by
// click or space, a time column edited in place, and what the host has wired
// to each pin.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/controls.h"
#include "platform/gdi.h"
#include "platform/messages.h"
#include "ui/resource_types.h"

namespace veltra::ui {

inline constexpr int kControllerInputPins = 32;
inline constexpr int kPinEnabledIconId = 1003;
inline constexpr int kPinDisabledIconId = 1004;

// One per controller input pin; enabled and time are persisted as
// DebPin<k>_ena and DebPin<k>_time, the info text and its colour are the
// page's own.
struct PinFilterRecord {
  std::int32_t enabled = 0;
  std::int32_t time = 0;  // microseconds
  std::string info = "unused";
  platform::Colour infoColour = platform::Rgb(150, 150, 150);
};

class PinListControl {
 public:
  enum Column : int { kInputColumn = 0, kEnableColumn = 1, kTimeColumn = 2, kInfoColumn = 3 };
  static constexpr int kEditorId = 1000;
  // A divider drag may not make a column this narrow, and ends no narrower
  // than the second.
  static constexpr int kNarrowestDragged = 74;
  static constexpr int kNarrowestEnded = 40;

  // Takes over the list window (a report view with owner-drawn fixed rows)
  // for the records, which outlive it.
  void Attach(platform::Window list, std::span<PinFilterRecord, kControllerInputPins> records, int rowHeight,
              std::int32_t highestTime);
  // What the list's parent is asked for its rows.
  void Measure(platform::MeasureItem& item) const;
  void Draw(const platform::DrawItem& item);
  // Keeps what the editor holds, on leaving the page.
  void CloseEditor(bool store);

  int CursorColumn() const { return cursorColumn_; }

 private:
  // The row shown selected, where the keyboard acts; -1 for none.
  int SelectedRow() const;
  std::intptr_t ListMessage(const platform::Message& message, const platform::WindowProcedure& next);
  std::intptr_t EditorMessage(const platform::Message& message, const platform::WindowProcedure& next);
  std::intptr_t HeaderNotification(const platform::Message& message, const platform::WindowProcedure& next);
  void Click(platform::Point point);
  // The column under a point of the list's client area; -1 for none.
  int ColumnAt(platform::Point point, int* row = nullptr) const;
  void Toggle(int row);
  void OpenEditor(int row, const std::string& text);
  platform::Rect CellRect(int row, int column) const;
  void RedrawRow(int row) const;

  platform::Window list_ = nullptr;
  platform::Window editor_ = nullptr;
  int editorRow_ = -1;
  std::span<PinFilterRecord, kControllerInputPins> records_{static_cast<PinFilterRecord*>(nullptr),
                                                            kControllerInputPins};
  int rowHeight_ = 26;
  std::int32_t lowestTime_ = 0;
  std::int32_t highestTime_ = 500;
  int cursorColumn_ = kEnableColumn;
  bool tracking_ = false;
  bool trackEnded_ = false;
  platform::Icon enabledIcon_ = nullptr;
  platform::Icon disabledIcon_ = nullptr;
};

}  // namespace veltra::ui
