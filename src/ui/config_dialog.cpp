/*
 * Runs the modal configuration dialog: a tab control that shows one settings page window at a
 * time, created when its tab is chosen and destroyed when another is. TheConfigDialog holds the
 * single instance, and its page objects keep their settings between openings. Run hands every
 * message to Procedure. Initialise fills the tabs and opens LastPageIndex. A tab change first
 * saves the shown page through SaveCurrentPage and only then calls SwitchTo. OK saves the shown
 * page before ending the dialog, and a page that refuses the save keeps the dialog open.
 */
#include "ui/config_dialog.h"

#include <string>

#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/owner_window.h"
#include "platform/window.h"

namespace veltra::ui {
namespace {

using platform::ControlClass;

// Matched against the notification's sender id, so selection changes from other controls are
// ignored.
constexpr int kTabControl = 1008;

constexpr std::array kRows = {
    platform::DefaultPushButton(platform::kIdOk, "OK", {115, 209, 50, 14}),
    platform::PushButton(platform::kIdCancel, "Cancel", {171, 209, 50, 14}),
    platform::Control(kTabControl, ControlClass::TabControl, "Tab1", {3, 3, 332, 202}, platform::kWsTabStop),
};

// Template 1000; the caption is set when the dialog opens.
constexpr platform::DialogTemplate kTemplate{{0, 0, 337, 227}, platform::kModalDialogStyle, 0, "", 8, "MS Sans Serif",
                                             kRows};

// Listed in the order of the indexes that Page maps, so tab index and page index are the same
// number.
constexpr std::array<const char*, ConfigDialog::kPageCount> kTabLabels = {
    "General", "Pulse engine", "Input filter", "Special functions", "THC options", "Synced modes", "About"};
constexpr const char* kWideFirstLabel = "General setup";

}  // namespace

// A function-local static, built on the first call and kept until the module unloads, so the page
// settings persist across dialog openings.
ConfigDialog& TheConfigDialog() {
  static ConfigDialog dialog;
  return dialog;
}

void EnablePageTheme(platform::Window page) {
  // ThemeActive is set in Initialise before any page is opened, so pages opened by SwitchTo see
  // the current value.
  if (TheConfigDialog().ThemeActive) platform::EnableThemeDialogTexture(page, platform::kEttEnableTab);
}

// Index 0 and any index outside 1 to 6 give the general page.
SettingsPage& ConfigDialog::Page(int index) {
  switch (index) {
    case 1:
      return pulseEngine;
    case 2:
      return inputFilter;
    case 3:
      return specialFunctions;
    case 4:
      return thcOptions;
    case 5:
      return syncedModes;
    case 6:
      return about;
    default:
      return general;
  }
}

// Blocks until EndDialog; afterwards dialog_ and currentPage_ are cleared, so SaveCurrentPage
// reports success and FocusCurrentPage does nothing while no dialog is open.
bool ConfigDialog::Run() {
  const std::intptr_t result = platform::RunModalDialog(
      kTemplate, platform::OwnerWindow(), [this](const platform::Message& message) { return Procedure(message); });
  dialog_ = nullptr;
  currentPage_ = -1;
  return result == platform::kIdOk;
}

std::intptr_t ConfigDialog::Procedure(const platform::Message& message) {
  switch (message.id) {
    case platform::kMsgInitDialog:
      Initialise(message.window);
      return 0;  // the focus is the page's (below), not the first tab stop's
    case platform::kMsgShowWindow:
      // A nonzero wparam means the dialog is being shown, not hidden.
      if (message.wparam) FocusCurrentPage();
      return 0;
    case platform::kMsgNotify: {
      // The lparam carries a pointer to the notification header; a null pointer is treated as a
      // notification that is not handled.
      const auto* header = reinterpret_cast<const platform::NotifyHeader*>(message.lparam);
      if (header && header->idFrom == kTabControl && header->code == platform::kTcnSelChange) {
        TabChanged();
        return 1;
      }
      return 0;
    }
    case platform::kMsgCommand:
      // Only button clicks are handled; the low word is the button id.
      if (platform::HighWord(message.wparam) != platform::kBnClicked) return 0;
      if (platform::LowWord(message.wparam) == platform::kIdOk) {
        // When the shown page refuses its values, the dialog stays open on that page.
        if (SaveCurrentPage()) platform::EndDialog(message.window, platform::kIdOk);
        return 1;
      }
      if (platform::LowWord(message.wparam) == platform::kIdCancel) {
        // Without any exchange: the edits of the page shown now are lost,
        // those committed by earlier tab changes stay.
        platform::EndDialog(message.window, platform::kIdCancel);
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

void ConfigDialog::Initialise(platform::Window dialog) {
  dialog_ = dialog;
  currentPage_ = -1;
  // Theme detection is read from the OK button, which is themed only when visual styles are in
  // force for the dialog.
  ThemeActive = platform::WindowHasTheme(platform::ChildById(dialog, platform::kIdOk));
  platform::SetText(dialog, "VELTRA configuration");

  const platform::DeviceContext dc = platform::GetDC(dialog);
  const int pixelsPerInch = platform::GetDeviceCaps(dc, platform::kLogPixelsX);
  platform::ReleaseDC(dialog, dc);
  const platform::Window tab = platform::ChildById(dialog, kTabControl);
  for (int index = 0; index < kPageCount; ++index) {
    // The label is copied into a local string so the tab item points at a writable buffer that
    // lives through the insert message. At 120 or more pixels per inch the first tab reads General
    // setup; below that it reads General.
    std::string label = index == 0 && pixelsPerInch >= kWideLabelPixelsPerInch ? kWideFirstLabel : kTabLabels[index];
    platform::TabItem item;
    item.mask = platform::kTcifText;
    item.text = label.data();
    platform::SendToWindow(tab, platform::kTcmInsertItem, static_cast<std::uintptr_t>(index),
                           reinterpret_cast<std::intptr_t>(&item));
  }
  // Tab, the arrows and mnemonics reach into the pages, the tab control's
  // children.
  platform::SetExStyle(tab, platform::ExStyle(tab) | platform::kWsExControlParent);

  // A stored index out of range, for example from a different page count, falls back to the first
  // tab.
  if (LastPageIndex < 0 || LastPageIndex >= kPageCount) LastPageIndex = 0;
  // The tab is selected before SwitchTo so that the highlighted tab and the shown page agree.
  platform::SendToWindow(tab, platform::kTcmSetCurSel, static_cast<std::uintptr_t>(LastPageIndex));
  SwitchTo(LastPageIndex);
}

// The previous page's window is destroyed before the new one opens, so at most one page window
// exists under the tab control.
void ConfigDialog::SwitchTo(int index) {
  if (currentPage_ >= 0) {
    const platform::Window shown = Page(currentPage_).PageWindow();
    if (shown && platform::IsWindow(shown)) platform::DestroyWindow(shown);
  }
  const platform::Window tab = platform::ChildById(dialog_, kTabControl);
  SettingsPage& page = Page(index);
  const platform::Window window = page.Open(tab);
  // Both indexes are set even when Open fails, so a later save or tab change acts on this page.
  currentPage_ = index;
  LastPageIndex = index;
  if (!window) return;
  // Only scrolling pages get the focus here, on their first child.
  if (dynamic_cast<ScrollingPage*>(&page)) {
    if (const platform::Window first = platform::FirstChild(window)) platform::SetFocus(first);
  }
  // Exactly the area inside the tabs.
  platform::Rect area = platform::MapRect(nullptr, tab, platform::WindowRect(tab));
  platform::SendToWindow(tab, platform::kTcmAdjustRect, 0, reinterpret_cast<std::intptr_t>(&area));
  platform::SetWindowPos(window, nullptr, area.left, area.top, area.Width(), area.Height(),
                         platform::kSwpNoZOrder | platform::kSwpNoCopyBits | platform::kSwpShowWindow);
}

// By the time this runs, the tab control has already moved its selection, while LastPageIndex
// still holds the tab whose page is shown.
void ConfigDialog::TabChanged() {
  const platform::Window tab = platform::ChildById(dialog_, kTabControl);
  if (!SaveCurrentPage()) {
    // The page has said what is wrong: its tab is selected again.
    platform::SendToWindow(tab, platform::kTcmSetCurSel, static_cast<std::uintptr_t>(LastPageIndex));
    return;
  }
  // The new selection is read only after the old page has saved; an out-of-range result leaves the
  // old page shown.
  const auto selected = static_cast<int>(platform::SendToWindow(tab, platform::kTcmGetCurSel));
  if (selected >= 0 && selected < kPageCount) SwitchTo(selected);
}

// With no page shown there is nothing to save, so this counts as success.
bool ConfigDialog::SaveCurrentPage() { return currentPage_ < 0 || Page(currentPage_).SaveControls(); }

void ConfigDialog::FocusCurrentPage() {
  if (currentPage_ < 0) return;
  if (const platform::Window page = Page(currentPage_).PageWindow()) {
    if (const platform::Window first = platform::FirstChild(page)) platform::SetFocus(first);
  }
}

}  // namespace veltra::ui
