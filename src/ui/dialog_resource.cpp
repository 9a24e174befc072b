/*
 * Fills a dialog's lists after creation: each list's items are added in order to the control with
 * that id, using the list-box or combo-box add message according to the control's class. Ids
 * without a control are skipped.
 */
#include "ui/dialog_resource.h"

#include "platform/controls.h"

namespace veltra::ui {

void FillLists(platform::Window dialog, std::span<const ListItems> lists) {
  for (const ListItems& list : lists) {
    const platform::Window control = platform::ChildById(dialog, list.id);
    if (!control) continue;
    const bool listBox = platform::ClassName(control) == platform::kListBoxClass;
    for (const char* item : list.items) {
      platform::SendToWindow(control, listBox ? platform::kLbAddString : platform::kCbAddString, 0,
                             reinterpret_cast<std::intptr_t>(item));
    }
  }
}

}  // namespace veltra::ui
