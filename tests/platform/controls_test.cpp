// The standard and common controls the windows use, driven as a user
// drives them, with the notifications their dialog receives.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "dialog_user.h"
#include "platform/dialog.h"
#include "platform/driver.h"

namespace {

using namespace platform;
using veltra::testing::IsCommand;
using veltra::testing::RunWithUser;

// Control ids, each distinct; the three radio buttons take kRadio to kRadio + 2, so ids 204 and
// 205 are the second and third radio.
constexpr int kCombo = 200;
constexpr int kList = 201;
constexpr int kCheck = 202;
constexpr int kRadio = 203;
constexpr int kEdit = 206;
constexpr int kDisabled = 207;
constexpr int kTrackbar = 208;
constexpr int kProgress = 209;
constexpr int kIp = 210;
constexpr int kListView = 211;

// One dialog holding one of each control. The first radio starts a group that the edit, also
// marked kWsGroup, ends, so arrows and clicks move only among the three radios.
constexpr std::array kRows = {
    DropDownList(kCombo, {7, 7, 80, 60}),
    ListBoxControl(kList, {7, 25, 80, 40}),
    CheckBox(kCheck, "Enabled", {95, 7, 60, 10}),
    RadioButton(kRadio, "One", {95, 20, 40, 10}).With(kWsGroup),
    RadioButton(kRadio + 1, "Two", {95, 32, 40, 10}).Without(kWsTabStop),
    RadioButton(kRadio + 2, "Three", {95, 44, 40, 10}).Without(kWsTabStop),
    EditText(kEdit, {160, 7, 60, 14}).With(kEsAutoHScroll | kWsGroup),
    PushButton(kDisabled, "Off", {160, 25, 50, 14}).Disabled(),
    Control(kTrackbar, ControlClass::Trackbar, "", {7, 70, 100, 20}, kTbsAutoTicks | kWsTabStop),
    Control(kProgress, ControlClass::Progress, "", {115, 70, 100, 10}, kPbsSmooth),
    // Wide enough for three digits a field in Wine's IP address control too,
    // whose fields take no more than they show.
    Control(kIp, ControlClass::IpAddress, "", {115, 85, 100, 15}, kWsTabStop),
    Control(kListView, ControlClass::ListView, "", {7, 105, 220, 80},
            kLvsReport | kLvsSingleSel | kLvsOwnerDrawFixed | kLvsNoSortHeader | kWsBorder | kWsTabStop),
    DefaultPushButton(kIdOk, "OK", {120, 190, 50, 14}),
    PushButton(kIdCancel, "Cancel", {177, 190, 50, 14}),
};

// Height each list-view row takes from kMsgMeasureItem; both the list's item rect and the drawn
// rect must match it.
constexpr int kRowHeight = 26;
// Rows inserted into the list view: more than fit in its visible area, so only some are drawn.
constexpr int kRows32 = 32;

// A dialog of every control, recording what its controls tell it.
struct ControlsDialog {
  // Each entry is "id:code" for the commands the dialog keeps, such as "202:0" for a checkbox
  // click.
  std::vector<std::string> commands;
  // "selected N" when row N becomes selected, and "click row,column" for a click's hit test.
  std::vector<std::string> notifications;
  std::vector<std::uint16_t> scrolls;
  // Row ids in the order their kMsgDrawItem arrived; drawnHeight holds the last drawn rect's
  // height.
  std::vector<int> rowsDrawn;
  int drawnHeight = 0;

  static DialogTemplate Template() {
    DialogTemplate dialog;
    dialog.place = {0, 0, 234, 210};
    dialog.caption = "Controls";
    dialog.controls = kRows;
    return dialog;
  }

  std::intptr_t Procedure(const Message& message) {
    const Window dialog = message.window;
    switch (message.id) {
      case kMsgInitDialog: {
        // The same three strings in both lists, so an index picks the same text in either.
        for (const char* item : {"Step/Dir", "CW/CCW", "Quadrature"}) {
          SendItemMessage(dialog, kCombo, kCbAddString, 0, reinterpret_cast<std::intptr_t>(item));
          SendItemMessage(dialog, kList, kLbAddString, 0, reinterpret_cast<std::intptr_t>(item));
        }
        // Range 0 to 4 with the thumb starting at 2; the keyboard test starts from there.
        SendItemMessage(dialog, kTrackbar, kTbmSetRange, 0, MakeLong(0, 4));
        SendItemMessage(dialog, kTrackbar, kTbmSetPos, 1, 2);
        const Window list = ChildById(dialog, kListView);
        const Rect client = ClientRect(list);
        const char* titles[] = {"Input No", "Enable", "Debounce time [us]", "Pin info"};
        for (int column = 0; column < 4; ++column) {
          std::string title = titles[column];
          ListViewColumn info;
          info.mask = kLvcfText | kLvcfWidth;
          info.text = title.data();
          // The first three columns each take a fifth of the client width and the fourth the rest;
          // a width of 400 gives 80, 80, 80 and 160.
          info.width = column == 3 ? client.Width() - 3 * client.Width() / 5 : client.Width() / 5;
          // The title string lives until the end of this iteration, so info.text stays valid for
          // the whole call.
          SendToWindow(list, kLvmInsertColumn, static_cast<std::uintptr_t>(column),
                       reinterpret_cast<std::intptr_t>(&info));
        }
        for (int row = 0; row < kRows32; ++row) {
          ListViewItem item;
          item.item = row;
          SendToWindow(list, kLvmInsertItem, 0, reinterpret_cast<std::intptr_t>(&item));
        }
        // The row height is asked again when the window's frame changes.
        SetWindowPos(list, nullptr, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpNoZOrder | kSwpFrameChanged);
        // Returning 1 lets the dialog set the default focus.
        return 1;
      }
      case kMsgCommand: {
        const int id = LowWord(message.wparam);
        const std::uint16_t code = HighWord(message.wparam);
        // Keeps only selection changes of the combo and list and clicks from the checkbox, the
        // radios and the disabled button, so focus and other notifications do not crowd the
        // records.
        if ((id == kCombo && code == kCbnSelChange) || (id == kList && code == kLbnSelChange) ||
            (id >= kCheck && id <= kRadio + 2 && code == kBnClicked) || (id == kDisabled && code == kBnClicked)) {
          commands.push_back(std::to_string(id) + ":" + std::to_string(code));
        }
        return 0;
      }
      // Trackbar scroll codes only; lparam holds the sending control's window.
      case kMsgHScroll:
        if (ControlId(reinterpret_cast<Window>(message.lparam)) == kTrackbar)
          scrolls.push_back(LowWord(message.wparam));
        return 0;
      // Only list-view items are measured, each kRowHeight tall; returning 0 leaves other
      // owner-drawn controls to their defaults.
      case kMsgMeasureItem: {
        auto* measure = reinterpret_cast<MeasureItem*>(message.lparam);
        if (measure->controlType != kOdtListView) return 0;
        measure->itemHeight = kRowHeight;
        return 1;
      }
      case kMsgDrawItem: {
        const auto* draw = reinterpret_cast<const DrawItem*>(message.lparam);
        if (draw->controlType != kOdtListView) return 0;
        rowsDrawn.push_back(static_cast<int>(draw->itemId));
        drawnHeight = draw->rect.Height();
        // Selected rows are filled gray and others white, so a selection shows in a capture.
        FillRect(draw->dc, draw->rect, StockObject((draw->itemState & kOdsSelected) ? kGrayBrush : kWhiteBrush));
        return 1;
      }
      case kMsgNotify: {
        const auto* header = reinterpret_cast<const NotifyHeader*>(message.lparam);
        if (header->idFrom != kListView) return 0;
        // An item change counts only on a move from not selected to selected, so a deselection or
        // a repeated change is not recorded.
        if (header->code == kLvnItemChanged) {
          const auto* change = reinterpret_cast<const ListViewNotify*>(message.lparam);
          if ((change->newState & kLvisSelected) && !(change->oldState & kLvisSelected)) {
            notifications.push_back("selected " + std::to_string(change->item));
          }
        } else if (header->code == kNmClick) {
          // The click point is hit-tested against the list to find the row and column under it.
          const auto* click = reinterpret_cast<const ItemActivateNotify*>(message.lparam);
          ListViewHitTest test;
          test.point = click->action;
          SendToWindow(header->from, kLvmSubItemHitTest, 0, reinterpret_cast<std::intptr_t>(&test));
          notifications.push_back("click " + std::to_string(test.item) + "," + std::to_string(test.subItem));
        }
        return 0;
      }
      default:
        return 0;
    }
  }
};

// The combo is chosen at index 2 and then moved up by key, giving two selection-change commands.
// The list is clicked on its second row and then moved down, giving two more, the last landing on
// row 2. The string lookups sent as messages add no commands.
TEST(Controls, ListsAndDropDownListsPickItemsAndNotifyTheirDialog) {
  ControlsDialog controls;
  std::vector<std::string> seen;
  RunWithUser(
      ControlsDialog::Template(), [&](const Message& message) { return controls.Procedure(message); },
      [&](Window dialog) {
        const Window combo = driver::Control(dialog, kCombo);
        ASSERT_TRUE(driver::ChooseItem(combo, 2));
        seen.push_back(driver::ControlText(combo));
        driver::PressKey(dialog, kVkUp);  // the focused drop-down list moves up one
        seen.push_back(driver::ControlText(combo));
        // A prefix search from before the first item finds "Quadrature" at 2.
        EXPECT_EQ(SendToWindow(combo, kCbSelectString, static_cast<std::uintptr_t>(-1),
                               reinterpret_cast<std::intptr_t>("quad")),
                  2);
        // Searching after index 1 finds no "step" below it and wraps round to index 0.
        EXPECT_EQ(SendToWindow(combo, kCbFindString, 1, reinterpret_cast<std::intptr_t>("step")),
                  0);  // round to the start
        EXPECT_EQ(
            SendToWindow(combo, kCbFindString, static_cast<std::uintptr_t>(-1), reinterpret_cast<std::intptr_t>("x")),
            kCbErr);
        const Window list = driver::Control(dialog, kList);
        Rect second;
        SendToWindow(list, kLbGetItemRect, 1, reinterpret_cast<std::intptr_t>(&second));
        ASSERT_TRUE(driver::MouseDown(list, {second.left + 5, second.top + 3}));
        ASSERT_TRUE(driver::MouseUp(list, {second.left + 5, second.top + 3}));
        driver::PressKey(dialog, kVkDown);
        EXPECT_EQ(SendToWindow(list, kLbGetCurSel), 2);
      });
  EXPECT_EQ(seen, (std::vector<std::string>{"Quadrature", "CW/CCW"}));
  EXPECT_EQ(controls.commands, (std::vector<std::string>{"200:1", "200:1", "201:1", "201:1"}));
}

// After clicking "One" and then "Three", only "Three" stays checked within the group. The disabled
// button's click reaches no one, so three commands come back, not four.
TEST(Controls, ChecksRadioGroupsAndDisabledButtons) {
  ControlsDialog controls;
  std::vector<int> states;
  RunWithUser(
      ControlsDialog::Template(), [&](const Message& message) { return controls.Procedure(message); },
      [&](Window dialog) {
        driver::Click(driver::Control(dialog, kCheck));
        driver::Click(driver::Control(dialog, kRadio));
        driver::Click(driver::Control(dialog, kRadio + 2));
        driver::Click(driver::Control(dialog, kDisabled));
        for (int id : {kCheck, kRadio, kRadio + 1, kRadio + 2})
          states.push_back(driver::CheckState(driver::Control(dialog, id)));
        EXPECT_FALSE(driver::IsEnabled(driver::Control(dialog, kDisabled)));
      });
  EXPECT_EQ(states, (std::vector<int>{kBstChecked, kBstUnchecked, kBstUnchecked, kBstChecked}));
  EXPECT_EQ(controls.commands, (std::vector<std::string>{"202:0", "203:0", "205:0"}));
}

TEST(Controls, AnEditTakesNoMoreThanItsLimit) {
  ControlsDialog controls;
  RunWithUser(
      ControlsDialog::Template(),
      [&](const Message& message) -> std::intptr_t {
        // Sent before the shared procedure runs, so the limit of 15 is in place before the user
        // types.
        if (message.id == kMsgInitDialog) SendItemMessage(message.window, kEdit, kEmLimitText, 15);
        return controls.Procedure(message);
      },
      [&](Window dialog) {
        const Window edit = driver::Control(dialog, kEdit);
        // Of 23 typed characters only the first 15 are kept, and Backspace then removes the last
        // one.
        ASSERT_TRUE(driver::Type(edit, "VELTRA-0123456789ABCDEF"));
        EXPECT_EQ(driver::ControlText(edit), "VELTRA-01234567");
        driver::PressKey(dialog, kVkBack);
        EXPECT_EQ(driver::ControlText(edit), "VELTRA-0123456");
        // Setting the text is not typing: the limit does not apply.
        SetText(edit, "VELTRA-0123456789");
        EXPECT_EQ(driver::ControlText(edit), "VELTRA-0123456789");
      });
}

// From its start at 2, Right moves one up to 3, End to the maximum 4 and Home to the minimum 0.
// Each move sends its own scroll code, followed by at least one end-scroll.
TEST(Controls, ATrackbarMovesByKeysAndTellsItsDialog) {
  ControlsDialog controls;
  std::vector<std::intptr_t> positions;
  RunWithUser(
      ControlsDialog::Template(), [&](const Message& message) { return controls.Procedure(message); },
      [&](Window dialog) {
        const Window trackbar = driver::Control(dialog, kTrackbar);
        ASSERT_TRUE(driver::Focus(trackbar));
        positions.push_back(SendToWindow(trackbar, kTbmGetPos));
        driver::PressKey(dialog, kVkRight);
        positions.push_back(SendToWindow(trackbar, kTbmGetPos));
        driver::PressKey(dialog, kVkEnd);
        positions.push_back(SendToWindow(trackbar, kTbmGetPos));
        driver::PressKey(dialog, kVkHome);
        positions.push_back(SendToWindow(trackbar, kTbmGetPos));
      });
  EXPECT_EQ(positions, (std::vector<std::intptr_t>{2, 3, 4, 0}));
  const std::vector<std::uint16_t> moves(controls.scrolls.begin(), controls.scrolls.end());
  EXPECT_EQ(std::count(moves.begin(), moves.end(), kSbLineDown), 1);
  EXPECT_EQ(std::count(moves.begin(), moves.end(), kSbBottom), 1);
  EXPECT_EQ(std::count(moves.begin(), moves.end(), kSbTop), 1);
  EXPECT_GE(std::count(moves.begin(), moves.end(), kSbEndScroll), 3);
}

TEST(Controls, AProgressBarKeepsItsPositionWithinItsRange) {
  ControlsDialog controls;
  RunWithUser(
      ControlsDialog::Template(), [&](const Message& message) { return controls.Procedure(message); },
      [&](Window dialog) {
        const Window progress = driver::Control(dialog, kProgress);
        // Each call returns the previous value: the old range 0 to 100, packed as MakeLong does,
        // then old positions 0 and 30.
        EXPECT_EQ(SendToWindow(progress, kPbmSetRange, 0, MakeLong(0, 50)), MakeLong(0, 100));
        EXPECT_EQ(SendToWindow(progress, kPbmSetPos, 30), 0);
        // 80 lies outside the new range 0 to 50, so the position is kept at 50.
        EXPECT_EQ(SendToWindow(progress, kPbmSetPos, 80), 30);
        EXPECT_EQ(SendToWindow(progress, kPbmGetPos), 50);
        // -20 cast to the unsigned parameter is read back as a negative delta, taking 50 down to
        // 30.
        EXPECT_EQ(SendToWindow(progress, kPbmDeltaPos, static_cast<std::uintptr_t>(-20)), 50);
        EXPECT_EQ(SendToWindow(progress, kPbmGetPos), 30);
      });
}

TEST(Controls, AnIpAddressIsTypedFieldByFieldAndCountsItsFilledFields) {
  const struct {
    const char* typed;
    std::intptr_t filled;
    std::uint32_t address;
  } cases[] = {
      {"192.168.1.222", 4, MakeIpAddress(192, 168, 1, 222)},
      {"10.0.0.1", 4, MakeIpAddress(10, 0, 0, 1)},
      {"192.168", 2, MakeIpAddress(192, 168, 0, 0)},
      {"1921681", 3, MakeIpAddress(192, 168, 1, 0)},  // three digits move on by themselves
      {"", 0, 0},
  };
  // Each case runs its own dialog, so fields filled by one typing do not carry into the next.
  for (const auto& c : cases) {
    ControlsDialog controls;
    std::intptr_t filled = -1;
    // Starting values that kIpmGetAddress must overwrite, so a call that returned without writing
    // would fail the checks.
    std::uint32_t address = 0xFFFFFFFF;
    RunWithUser(
        ControlsDialog::Template(),
        [&](const Message& message) -> std::intptr_t {
          if (message.id == kMsgInitDialog) {
            SendItemMessage(message.window, kIp, kIpmSetAddress, 0,
                            static_cast<std::intptr_t>(MakeIpAddress(1, 2, 3, 4)));
          }
          return controls.Procedure(message);
        },
        [&](Window dialog) {
          const Window ip = driver::Control(dialog, kIp);
          EXPECT_EQ(driver::ControlText(ip), "1.2.3.4");
          ASSERT_TRUE(driver::Type(ip, c.typed));
          // Returns how many fields were filled; fields left empty read as 0 in the address.
          filled = SendToWindow(ip, kIpmGetAddress, 0, reinterpret_cast<std::intptr_t>(&address));
        });
    EXPECT_EQ(filled, c.filled) << c.typed;
    EXPECT_EQ(address, c.address) << c.typed;
  }
}

// The list takes its row height from the dialog's measure reply. Clicking in the middle of the
// second row's third column selects row 1 and reports that cell. Choosing row 5 selects it, and
// the capture draws only rows in view.
TEST(Controls, AnOwnerDrawnListViewTakesTheRowHeightItsDialogGivesAndDrawsItsVisibleRows) {
  ControlsDialog controls;
  Rect firstRow;
  int countPerPage = 0;
  std::intptr_t selected = -1;
  RunWithUser(
      ControlsDialog::Template(), [&](const Message& message) { return controls.Procedure(message); },
      [&](Window dialog) {
        const Window list = driver::Control(dialog, kListView);
        SendToWindow(list, kLvmGetItemRect, 0, reinterpret_cast<std::intptr_t>(&firstRow));
        countPerPage = static_cast<int>(SendToWindow(list, kLvmGetCountPerPage));
        Rect cell;
        // For kLvmGetSubItemRect, top carries the column index (2, the third) and left the part of
        // the cell to measure; wparam 1 is the row.
        cell.top = 2;  // the third column of the second row
        cell.left = kLvirBounds;
        SendToWindow(list, kLvmGetSubItemRect, 1, reinterpret_cast<std::intptr_t>(&cell));
        const Point at{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
        ASSERT_TRUE(driver::MouseDown(list, at));
        ASSERT_TRUE(driver::MouseUp(list, at));
        // Searching from -1 returns the first selected row.
        selected = SendToWindow(list, kLvmGetNextItem, static_cast<std::uintptr_t>(-1), kLvniSelected);
        ASSERT_TRUE(driver::ChooseItem(list, 5));
        driver::Capture(dialog);  // paints what is pending
      });
  EXPECT_EQ(firstRow.Height(), kRowHeight);
  EXPECT_EQ(controls.drawnHeight, kRowHeight);
  EXPECT_GE(countPerPage, 2);
  EXPECT_LT(countPerPage, kRows32);
  ASSERT_FALSE(controls.rowsDrawn.empty());
  // Only the rows in sight are drawn: at most up to row 5, chosen last, and
  // the part of the row below it.
  EXPECT_LE(*std::max_element(controls.rowsDrawn.begin(), controls.rowsDrawn.end()), 6);
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(controls.notifications, (std::vector<std::string>{"selected 1", "click 1,2", "selected 5"}));
}

}  // namespace
