// Dialogs from templates, driven as a user drives them: the modal loop with
// its owner disabled, the keys the dialog manager handles, tab order through
// control-parent pages, pages switched in a tab control, a modeless dialog on
// a thread of its own. The same scenarios run on Linux and under Wine.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "dialog_user.h"
#include "platform/dialog.h"
#include "platform/driver.h"

namespace {

using namespace platform;
using veltra::testing::IsCommand;
using veltra::testing::RunWithUser;

// The Apply button's id, which the key test also expects as the result.
constexpr int kApply = 3;
constexpr int kName = 100;

// Tab order follows row order: name edit, Apply, OK, Cancel.
constexpr std::array kFormRows = {
    LeftText(-1, "Name:", {7, 9, 30, 8}),
    EditText(kName, {40, 7, 100, 14}).With(kEsAutoHScroll),
    PushButton(kApply, "Apply", {7, 40, 50, 14}),
    DefaultPushButton(kIdOk, "OK", {62, 40, 50, 14}),
    PushButton(kIdCancel, "Cancel", {117, 40, 50, 14}),
};

DialogTemplate Form(const char* caption) {
  DialogTemplate form;
  form.place = {0, 0, 175, 62};
  form.caption = caption;
  form.controls = kFormRows;
  return form;
}

TEST(Dialogs, AModalDialogRunsItsOwnLoopWithItsOwnerDisabledUntilItEnds) {
  // A plain top-level window as the owner, so the test can check that it is disabled while the
  // modal loop runs.
  const Window owner = MakeWindow([](const Message&) { return 0; });
  std::string typed;
  // Atomic because it is set inside the user callback and read after RunWithUser returns.
  std::atomic<bool> ownerWasDisabled{false};
  const std::intptr_t result = RunWithUser(
      Form("Form"),
      [&](const Message& message) -> std::intptr_t {
        // The text is read before EndDialog, while the edit still exists.
        if (IsCommand(message, kIdOk)) {
          typed = ItemText(message.window, kName);
          // The value given to EndDialog is what RunWithUser returns.
          EndDialog(message.window, kIdOk);
          return 1;
        }
        // Returning 1 from init lets the dialog manager focus the first tab-stop control, the name
        // edit.
        return message.id == kMsgInitDialog;
      },
      [&](Window dialog) {
        // Checked while the dialog is up; after it ends, the owner must be enabled again.
        ownerWasDisabled = !IsWindowEnabled(owner);
        ASSERT_TRUE(driver::Type(driver::Control(dialog, kName), "plasma cutter"));
        EXPECT_EQ(driver::ControlText(driver::Control(dialog, kName)), "plasma cutter");
        ASSERT_TRUE(driver::Click(driver::Control(dialog, kIdOk)));
        EXPECT_TRUE(driver::WaitUntilClosed(dialog));
      },
      owner);
  EXPECT_EQ(result, kIdOk);
  EXPECT_EQ(typed, "plasma cutter");
  EXPECT_TRUE(ownerWasDisabled);
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner);
}

TEST(Dialogs, EnterClicksTheDefaultButtonOrTheFocusedOneAndEscapeCancels) {
  // Each case opens a fresh dialog, presses keys starting from the name edit, and gives the
  // expected result. Three tabs walk edit, Apply, OK, Cancel, and Enter clicks the focused push
  // button.
  const struct {
    std::vector<std::uint32_t> keys;
    std::intptr_t result;
  } cases[] = {
      {{kVkReturn}, kIdOk},           // from the edit: the default button
      {{kVkEscape}, kIdCancel},       // Cancel
      {{kVkTab, kVkReturn}, kApply},  // Tab to Apply: the focused push button
      {{kVkTab, kVkTab, kVkTab, kVkReturn}, kIdCancel},
  };
  for (const auto& c : cases) {
    const std::intptr_t result = RunWithUser(
        Form("Keys"),
        [](const Message& message) -> std::intptr_t {
          // Only Apply is handled here; OK and Cancel are expected to end the dialog with their
          // own ids.
          if (IsCommand(message, kApply)) {
            EndDialog(message.window, kApply);
            return 1;
          }
          return message.id == kMsgInitDialog;
        },
        [&](Window dialog) {
          // Focus starts in the name edit, so every key sequence begins from there.
          EXPECT_EQ(ControlId(driver::FocusedWindow(dialog)), kName);
          for (std::uint32_t key : c.keys) driver::PressKey(dialog, key);
          EXPECT_TRUE(driver::WaitUntilClosed(dialog));
        });
    EXPECT_EQ(result, c.result) << "after " << c.keys.size() << " key(s)";
  }
}

// A frame with a tab control whose pages are child dialogs; a page is
// created when its tab is chosen and destroyed when another is.
constexpr int kTab = 1008;
// Page control ids; the three radios take kPageRadio to kPageRadio+2.
constexpr int kPageEdit = 300;
constexpr int kPageRadio = 310;

constexpr std::array kFrameRows = {
    EditText(kName, {7, 7, 80, 14}),
    Control(kTab, ControlClass::TabControl, "", {7, 26, 200, 100}, kWsTabStop),
    DefaultPushButton(kIdOk, "OK", {100, 130, 50, 14}),
    PushButton(kIdCancel, "Cancel", {157, 130, 50, 14}),
};

// Only Slow starts a group and keeps its tab stop, so Tab enters the group at one button and the
// arrows move within it.
constexpr std::array kPageRows = {
    EditText(kPageEdit, {7, 7, 60, 14}),
    EditText(kPageEdit + 1, {7, 25, 60, 14}),
    RadioButton(kPageRadio, "Slow", {80, 7, 50, 10}).With(kWsGroup),
    RadioButton(kPageRadio + 1, "Medium", {80, 20, 50, 10}).Without(kWsTabStop),
    RadioButton(kPageRadio + 2, "Fast", {80, 33, 50, 10}).Without(kWsTabStop),
};

// Fills the tab control with three tabs and shows page 0 at init. On each selection change it
// replaces the page with a newly created child dialog, and it can veto leaving page 1.
class TabFrame {
 public:
  explicit TabFrame(bool refuseFromSecondPage = false) : refuseFromSecondPage_(refuseFromSecondPage) {}

  std::intptr_t Procedure(const Message& message) {
    if (message.id == kMsgInitDialog) {
      const Window tab = ChildById(message.window, kTab);
      // Marking the tab control as a control parent lets the dialog manager's tab walk reach the
      // page created inside it.
      SetExStyle(tab, ExStyle(tab) | kWsExControlParent);
      for (const char* label : {"First", "Second", "Third"}) {
        std::string text = label;
        TabItem item;
        item.mask = kTcifText;
        item.text = text.data();
        // Inserting at the current count appends, keeping the order First, Second, Third; text
        // lives until this message returns.
        SendToWindow(tab, kTcmInsertItem, static_cast<std::uintptr_t>(SendToWindow(tab, kTcmGetItemCount)),
                     reinterpret_cast<std::intptr_t>(&item));
      }
      // Page 0 is created at init, so a page shows before any tab is chosen.
      Show(message.window, 0);
      return 1;
    }
    if (message.id == kMsgNotify) {
      const auto* header = reinterpret_cast<const NotifyHeader*>(message.lparam);
      if (header->idFrom != kTab) return 0;
      const Window tab = ChildById(message.window, kTab);
      // The veto travels as the dialog result of the changing notification; the return of 1 marks
      // the message handled.
      if (header->code == kTcnSelChanging && refuseFromSecondPage_ && shownIndex_ == 1) {
        SetDialogResult(message.window, 1);  // stay on this page
        return 1;
      }
      // After the change, the new index is read back from the tab control.
      if (header->code == kTcnSelChange) Show(message.window, static_cast<int>(SendToWindow(tab, kTcmGetCurSel)));
    }
    return 0;
  }

  Window page() const { return page_; }
  int shownIndex() const { return shownIndex_; }
  int pagesCreated() const { return pagesCreated_; }

 private:
  // Destroys the shown page first so that at most one page exists, then creates the new page as a
  // child of the tab control, counts it, and fits it to the tab's display area.
  void Show(Window dialog, int index) {
    const Window tab = ChildById(dialog, kTab);
    if (page_) DestroyWindow(page_);
    DialogTemplate pageTemplate;
    pageTemplate.place = {0, 0, 190, 70};
    pageTemplate.style = kChildPageStyle;
    pageTemplate.controls = kPageRows;
    page_ = CreateModelessDialog(pageTemplate, tab, [](const Message& message) -> std::intptr_t {
      if (message.id == kMsgInitDialog) {
        // Slow is checked on every creation, so a re-created page forgets earlier choices.
        CheckButton(message.window, kPageRadio, kBstChecked);
        return 1;
      }
      return 0;
    });
    ++pagesCreated_;
    Rect area = ClientRect(tab);
    // Adjusting with wparam 0 turns the tab control's client rectangle into the area below the
    // tabs.
    SendToWindow(tab, kTcmAdjustRect, 0, reinterpret_cast<std::intptr_t>(&area));
    SetWindowPos(page_, nullptr, area.left, area.top, area.Width(), area.Height(), kSwpNoZOrder | kSwpShowWindow);
    shownIndex_ = index;
  }

  bool refuseFromSecondPage_;
  Window page_ = nullptr;
  // -1 until the first Show at init.
  int shownIndex_ = -1;
  int pagesCreated_ = 0;
};

DialogTemplate FrameTemplate(const char* caption) {
  DialogTemplate frame;
  frame.place = {0, 0, 214, 150};
  frame.caption = caption;
  frame.controls = kFrameRows;
  return frame;
}

TEST(Dialogs, TabAndArrowsFollowTheTabOrderIntoControlParentPages) {
  TabFrame frame;
  std::vector<int> visited;
  std::vector<int> checkedAfterArrow;
  RunWithUser(
      FrameTemplate("Tab order"), [&](const Message& message) { return frame.Procedure(message); },
      [&](Window dialog) {
        // Each step records focus before pressing Tab, so the seventh entry shows the walk wrapped
        // back to the name edit.
        for (int step = 0; step < 6; ++step) {
          visited.push_back(ControlId(driver::FocusedWindow(dialog)));
          driver::PressKey(dialog, kVkTab);
        }
        visited.push_back(ControlId(driver::FocusedWindow(dialog)));
        // Into the page's radio group, then down the group.
        for (int step = 0; step < 3; ++step) driver::PressKey(dialog, kVkTab);
        // Down within the group moves focus to Medium and checks it, unchecking Slow.
        driver::PressKey(dialog, kVkDown);
        for (int id = kPageRadio; id < kPageRadio + 3; ++id) {
          checkedAfterArrow.push_back(driver::CheckState(driver::Control(dialog, id)));
        }
        checkedAfterArrow.push_back(ControlId(driver::FocusedWindow(dialog)));
      });
  EXPECT_EQ(visited, (std::vector<int>{kName, kPageEdit, kPageEdit + 1, kPageRadio, kIdOk, kIdCancel, kName}));
  EXPECT_EQ(checkedAfterArrow, (std::vector<int>{kBstUnchecked, kBstChecked, kBstUnchecked, kPageRadio + 1}));
}

TEST(Dialogs, ATabChoosesItsPageAndARefusedChangeKeepsTheTabSelected) {
  TabFrame frame(/*refuseFromSecondPage=*/true);
  int selectedAfterRefusal = -1;
  bool firstPageGone = false;
  RunWithUser(
      FrameTemplate("Pages"), [&](const Message& message) { return frame.Procedure(message); },
      [&](Window dialog) {
        const Window tab = driver::Control(dialog, kTab);
        const Window firstPage = frame.page();
        // Choosing tab 1 destroys page 0 and creates page 1.
        ASSERT_TRUE(driver::SelectTab(tab, 1));
        firstPageGone = !IsWindow(firstPage);
        EXPECT_TRUE(driver::IsVisible(driver::Control(dialog, kPageEdit)));
        // With page 1 shown, the change to tab 2 is vetoed, so neither the selection nor the page
        // changes.
        ASSERT_TRUE(driver::SelectTab(tab, 2));
        selectedAfterRefusal = static_cast<int>(SendToWindow(tab, kTcmGetCurSel));
      });
  EXPECT_TRUE(firstPageGone);
  EXPECT_EQ(frame.shownIndex(), 1);
  EXPECT_EQ(selectedAfterRefusal, 1);
  // Two pages: one at init and one for tab 1; the vetoed change created none.
  EXPECT_EQ(frame.pagesCreated(), 2);
}

TEST(Dialogs, ControlsArePlacedInDialogUnitsOfTheFontsBaseUnits) {
  RunWithUser(
      Form("Units"), [](const Message& message) -> std::intptr_t { return message.id == kMsgInitDialog; },
      [](Window dialog) {
        const Size units = DialogBaseUnits(dialog);
        RecordProperty("base units", std::to_string(units.cx) + "x" + std::to_string(units.cy));
        EXPECT_GT(units.cx, 3);
        EXPECT_GT(units.cy, 8);
        // The edit's template rectangle {40,7,100,14} as x, y, width, height becomes {40,7,140,21}
        // as left, top, right, bottom before mapping to pixels.
        const Rect expected = MapDialogRect(dialog, {40, 7, 140, 21});
        const Rect edit = WindowRect(driver::Control(dialog, kName));
        // WindowRect is in screen coordinates; subtracting the client origin compares in client
        // coordinates.
        const Point origin = ClientToScreen(dialog, {0, 0});
        EXPECT_EQ(edit.Offset(-origin.x, -origin.y), expected);
        // The client area is the template's 175x62 units mapped the same way.
        EXPECT_EQ(ClientRect(dialog), MapDialogRect(dialog, {0, 0, 175, 62}));
      });
}

TEST(Dialogs, AModelessDialogRunsOnAThreadOfItsOwnUntilClosedOrQuit) {
  const driver::ScreenHold screen;
  // Runs twice: once closed by Escape, once ended by a quit posted to the dialog's thread.
  for (const bool byQuit : {false, true}) {
    std::atomic<Window> dialog{nullptr};
    std::atomic<ThreadId> thread{0};
    std::atomic<int> newData{0};
    std::thread owner([&] {
      DialogTemplate form = Form("Modeless");
      form.style |= kWsVisible;
      // Set before the dialog exists, so it is already known when the main thread finds the window
      // and may post the quit.
      thread = CurrentThreadId();
      dialog = CreateModelessDialog(form, nullptr, [&](const Message& message) -> std::intptr_t {
        if (message.id == kMsgUser + 100) ++newData;
        if (message.id == kMsgCommand && LowWord(message.wparam) == kIdCancel) {
          // Cancel, which Escape produces, destroys the dialog; the test expects the loop then to
          // return so the thread can be joined.
          DestroyWindow(message.window);
          return 1;
        }
        return message.id == kMsgInitDialog;
      });
      // The dialog was created on this thread, so its messages are pumped here.
      RunDialogLoop(dialog);
    });
    const Window shown = driver::WaitForWindow("Modeless");
    ASSERT_NE(shown, nullptr);
    // Both posts are queued before the close, and both are expected to be counted.
    PostToWindow(shown, kMsgUser + 100);
    PostToWindow(shown, kMsgUser + 100);
    if (byQuit) {
      PostToThread(thread, kMsgQuit);
    } else {
      driver::PressKey(shown, kVkEscape);
    }
    owner.join();
    EXPECT_EQ(newData, 2);
    // After the join, the dialog window no longer exists in either run.
    EXPECT_FALSE(IsWindow(dialog));
  }
}

}  // namespace
