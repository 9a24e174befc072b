// A dialog as the plugin declares it: the template, transcribed from its
// table, and the items its lists start with (what a dialog resource's
// initialisation data holds for its combo boxes).
#pragma once

#include <span>

#include "platform/dialog.h"

namespace veltra::ui {

struct ListItems {
  int id = 0;
  std::span<const char* const> items;
};

struct DialogResource {
  platform::DialogTemplate dialog;
  std::span<const ListItems> lists;
};

// Puts the items into their drop-down lists and list boxes, as the dialog's
// standard initialisation does.
void FillLists(platform::Window dialog, std::span<const ListItems> lists);

}  // namespace veltra::ui
