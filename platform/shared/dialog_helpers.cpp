// What dialog.h offers on top of messages, the same on every platform.
#include "platform/dialog.h"

namespace platform {

// A value outside the listed cases falls past the switch and gets the static class name.
const char* ControlClassName(ControlClass kind) {
  switch (kind) {
    case ControlClass::Button:
      return kButtonClass;
    case ControlClass::Edit:
      return kEditClass;
    case ControlClass::Static:
      return kStaticClass;
    case ControlClass::ListBox:
      return kListBoxClass;
    case ControlClass::ComboBox:
      return kComboBoxClass;
    case ControlClass::ListView:
      return kListViewClass;
    case ControlClass::Header:
      return kHeaderClass;
    case ControlClass::TabControl:
      return kTabControlClass;
    case ControlClass::Trackbar:
      return kTrackbarClass;
    case ControlClass::Progress:
      return kProgressClass;
    case ControlClass::IpAddress:
      return kIpAddressClass;
  }
  return kStaticClass;
}

// A missing control sends nothing and returns 0, so 0 can mean either no control or a real answer
// of 0.
std::intptr_t SendItemMessage(Window dialog, int id, std::uint32_t message, std::uintptr_t wparam,
                              std::intptr_t lparam) {
  const Window control = ChildById(dialog, id);
  return control ? SendToWindow(control, message, wparam, lparam) : 0;
}

// Fails without calling SetText when no child has this ID.
bool SetItemText(Window dialog, int id, std::string_view text) {
  const Window control = ChildById(dialog, id);
  return control && SetText(control, text);
}

// A missing control gives an empty string, the same as an empty one.
std::string ItemText(Window dialog, int id) {
  const Window control = ChildById(dialog, id);
  return control ? Text(control) : std::string();
}

// True means the control exists; the answer to the set-check message is ignored.
bool CheckButton(Window dialog, int id, int state) {
  const Window control = ChildById(dialog, id);
  if (!control) return false;
  SendToWindow(control, kBmSetCheck, static_cast<std::uintptr_t>(state));
  return true;
}

int IsButtonChecked(Window dialog, int id) { return static_cast<int>(SendItemMessage(dialog, id, kBmGetCheck)); }

// Every existing control from firstId through lastId is set, and only checkId is checked. The
// result tells whether any control was found, so an empty range returns false.
bool CheckRadioButton(Window dialog, int firstId, int lastId, int checkId) {
  bool any = false;
  for (int id = firstId; id <= lastId; ++id) {
    if (const Window control = ChildById(dialog, id)) {
      SendToWindow(control, kBmSetCheck, id == checkId ? kBstChecked : kBstUnchecked);
      any = true;
    }
  }
  return any;
}

}  // namespace platform
