// The configuration dialog: a tab frame with one settings page a tab. The
// dialog and its pages are one long-lived object: the pages hold the
// settings they edit, so the rest of the plugin reads them here, from
// plugin load to unload; only their windows come and go.
#pragma once

#include <array>
#include <cstdint>

#include "platform/messages.h"
#include "ui/about_page.h"
#include "ui/general_page.h"
#include "ui/input_filter_page.h"
#include "ui/pulse_engine_page.h"
#include "ui/special_functions_page.h"
#include "ui/synced_modes_page.h"
#include "ui/thc_options_page.h"

namespace veltra::ui {

class ConfigDialog {
 public:
  static constexpr int kPageCount = 7;
  // A display of at least this many pixels per inch has room for the first
  // tab's longer label.
  static constexpr int kWideLabelPixelsPerInch = 120;

  // Runs the dialog modally, owned by the host's main window; true when it
  // ended with OK.
  bool Run();

  // The pages in tab order.
  SettingsPage& Page(int index);

  GeneralPage general;
  PulseEnginePage pulseEngine;
  InputFilterPage inputFilter;
  SpecialFunctionsPage specialFunctions;
  ThcOptionsPage thcOptions;
  SyncedModesPage syncedModes;
  AboutPage about;
  // The tab shown last, shown first at the next opening; 0 at load.
  int LastPageIndex = 0;
  // Visual themes are in force for the dialog.
  bool ThemeActive = false;

 private:
  std::intptr_t Procedure(const platform::Message& message);
  void Initialise(platform::Window dialog);
  void SwitchTo(int index);
  void TabChanged();
  bool SaveCurrentPage();
  void FocusCurrentPage();

  platform::Window dialog_ = nullptr;
  int currentPage_ = -1;  // whose window is shown; -1 for none
};

ConfigDialog& TheConfigDialog();

// The themed page background: each page calls it on its own window first
// thing in its initialisation.
void EnablePageTheme(platform::Window page);

}  // namespace veltra::ui
