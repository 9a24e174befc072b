// What the tests of the settings pages share: the frame's tab control, the
// pages' indices and controls, and the ways a user reaches them.
#pragma once

#include <algorithm>

#include "platform/controls.h"
#include "platform/driver.h"
#include "platform/window.h"

namespace veltra::testing::pages {

namespace driver = platform::driver;

constexpr int kTab = 1008;

enum PageIndex : int { kGeneral = 0, kPulseEngine = 1, kInputFilter = 2, kSpecialFunctions = 3, kSyncedModes = 5 };

constexpr int kCountsPerRevolution = 1063;
constexpr int kPinList = 1014;

struct OutputControls {
  int mode, frequency, width;
};
constexpr OutputControls kOutputs[7] = {{1042, 1039, 1040}, {1043, 1041, 1045}, {1044, 1046, 1047},
                                        {1048, 1052, 1053}, {1049, 1054, 1055}, {1050, 1056, 1057},
                                        {1051, 1058, 1059}};

inline int SelectedTab(platform::Window dialog) {
  return static_cast<int>(platform::SendToWindow(driver::Control(dialog, kTab), platform::kTcmGetCurSel));
}

// Scrolls a tall page as a user does until the control shows, and returns it.
inline platform::Window Reach(platform::Window control) {
  const platform::Window page = platform::Parent(control);
  const platform::Rect shown = platform::WindowRect(page);
  const platform::Rect rect = platform::WindowRect(control);
  if (rect.top >= shown.top && rect.bottom <= shown.bottom) return control;
  const int position = std::max(platform::GetScrollPos(page, platform::kSbVert) + rect.top - shown.top - 10, 0);
  platform::SendToWindow(page, platform::kMsgVScroll,
                         platform::kSbThumbPosition | (static_cast<std::uintptr_t>(position) << 16));
  return control;
}

inline void PressOk(platform::Window dialog) { driver::Click(driver::Control(dialog, platform::kIdOk)); }

// The middle of a pin's cell in the list's client area.
inline platform::Point CellCentre(platform::Window list, int row, int column) {
  platform::Rect rect;
  rect.left = platform::kLvirBounds;
  platform::SendToWindow(list, platform::kLvmGetItemRect, static_cast<std::uintptr_t>(row),
                         reinterpret_cast<std::intptr_t>(&rect));
  int left = rect.left;
  for (int c = 0; c < column; ++c) left += static_cast<int>(platform::SendToWindow(list, platform::kLvmGetColumnWidth, c));
  const int width = static_cast<int>(platform::SendToWindow(list, platform::kLvmGetColumnWidth, column));
  return {left + width / 2, (rect.top + rect.bottom) / 2};
}

inline void ClickCell(platform::Window list, int row, int column) {
  const platform::Point at = CellCentre(list, row, column);
  driver::MouseDown(list, at);
  driver::MouseUp(list, at);
}

}  // namespace veltra::testing::pages
