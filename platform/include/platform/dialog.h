// Dialogs from templates, with Windows semantics: a template is data (size
// in dialog units, font, caption, styles, one row per control), a dialog
// procedure answers messages in Windows terms and returns nonzero for what
// it handled, and the dialog manager does the rest (default and cancel
// buttons, Tab and arrow keys through control-parent pages, focus).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/controls.h"
#include "platform/window.h"

namespace platform {

enum class ControlClass : std::uint8_t {
  Button,
  Edit,
  Static,
  ListBox,
  ComboBox,
  ListView,
  Header,
  TabControl,
  Trackbar,
  Progress,
  IpAddress,
};
const char* ControlClassName(ControlClass kind);

// Position and size in dialog units.
struct Place {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int16_t width = 0;
  std::int16_t height = 0;
};

// One control of a template; `style` is the whole window style.
struct ControlRow {
  std::int32_t id = -1;
  ControlClass kind = ControlClass::Static;
  const char* text = "";
  Place place;
  std::uint32_t style = 0;
  std::uint32_t exStyle = 0;

  constexpr ControlRow With(std::uint32_t more, std::uint32_t moreEx = 0) const {
    ControlRow row = *this;
    row.style |= more;
    row.exStyle |= moreEx;
    return row;
  }
  constexpr ControlRow Without(std::uint32_t less) const {
    ControlRow row = *this;
    row.style &= ~less;
    return row;
  }
  constexpr ControlRow Hidden() const { return Without(kWsVisible); }
  constexpr ControlRow Disabled() const { return With(kWsDisabled); }
};

// The resource compiler's control statements with their default styles.
inline constexpr std::uint32_t kControlDefault = kWsChild | kWsVisible;
constexpr ControlRow Control(int id, ControlClass kind, const char* text, Place place, std::uint32_t style,
                             std::uint32_t exStyle = 0) {
  return {id, kind, text, place, kControlDefault | style, exStyle};
}
constexpr ControlRow LeftText(int id, const char* text, Place place) {
  return Control(id, ControlClass::Static, text, place, kSsLeft | kWsGroup);
}
constexpr ControlRow CenteredText(int id, const char* text, Place place) {
  return Control(id, ControlClass::Static, text, place, kSsCenter | kWsGroup);
}
constexpr ControlRow RightText(int id, const char* text, Place place) {
  return Control(id, ControlClass::Static, text, place, kSsRight | kWsGroup);
}
constexpr ControlRow PushButton(int id, const char* text, Place place) {
  return Control(id, ControlClass::Button, text, place, kBsPushButton | kWsTabStop);
}
constexpr ControlRow DefaultPushButton(int id, const char* text, Place place) {
  return Control(id, ControlClass::Button, text, place, kBsDefPushButton | kWsTabStop);
}
constexpr ControlRow CheckBox(int id, const char* text, Place place) {
  return Control(id, ControlClass::Button, text, place, kBsAutoCheckBox | kWsTabStop);
}
constexpr ControlRow RadioButton(int id, const char* text, Place place) {
  return Control(id, ControlClass::Button, text, place, kBsAutoRadioButton | kWsTabStop);
}
constexpr ControlRow GroupBox(int id, const char* text, Place place) {
  return Control(id, ControlClass::Button, text, place, kBsGroupBox);
}
constexpr ControlRow EditText(int id, Place place) {
  return Control(id, ControlClass::Edit, "", place, kEsLeft | kWsBorder | kWsTabStop);
}
constexpr ControlRow DropDownList(int id, Place place) {
  return Control(id, ControlClass::ComboBox, "", place, kCbsDropDownList | kWsVScroll | kWsTabStop);
}
constexpr ControlRow ListBoxControl(int id, Place place) {
  return Control(id, ControlClass::ListBox, "", place, kLbsNotify | kWsBorder | kWsVScroll | kWsTabStop);
}
constexpr ControlRow IconControl(int id, Place place) { return Control(id, ControlClass::Static, "", place, kSsIcon); }

// Dialog styles of the two kinds the plugin uses.
inline constexpr std::uint32_t kModalDialogStyle =
    kDsModalFrame | kDs3dLook | kDsSetFont | kWsPopup | kWsCaption | kWsSysMenu;
inline constexpr std::uint32_t kChildPageStyle = kDsControl | kDs3dLook | kDsSetFont | kWsChild;

struct DialogTemplate {
  Place place;  // x and y place a popup dialog; width and height size its client area
  std::uint32_t style = kModalDialogStyle;
  std::uint32_t exStyle = 0;
  const char* caption = "";
  std::int16_t pointSize = 8;
  const char* font = "MS Sans Serif";
  std::span<const ControlRow> controls;
};

// A dialog procedure receives kMsgInitDialog (lparam: the creation
// parameter; nonzero answer: focus to the first tab stop), then the rest;
// zero leaves a message to the dialog manager.
using DialogProcedure = WindowProcedure;

// Runs the dialog modally on the calling thread with its owner disabled,
// until EndDialog; returns EndDialog's result, or -1 when the dialog could
// not be created. A quit message ends it and stays in the queue.
std::intptr_t RunModalDialog(const DialogTemplate& dialogTemplate, Window owner, DialogProcedure procedure,
                             std::intptr_t parameter = 0);
// A modeless dialog (a popup owned by `parent`, or a child page inside it
// when the template has kWsChild); it lives until DestroyWindow.
Window CreateModelessDialog(const DialogTemplate& dialogTemplate, Window parent, DialogProcedure procedure,
                            std::intptr_t parameter = 0);
bool EndDialog(Window dialog, std::intptr_t result);
// A dialog's answer to a notification that wants one (DWLP_MSGRESULT),
// such as kTcnSelChanging; the procedure then returns nonzero.
void SetDialogResult(Window dialog, std::intptr_t result);

// The keyboard handling of a dialog (IsDialogMessage): true when the
// message was the dialog's and has been handled.
bool IsDialogKeyMessage(Window dialog, const Message& message);
// Makes the character messages of a key press (TranslateMessage).
void TranslateKeyMessage(const Message& message);
// The loop of a modeless dialog on its own thread: runs until the dialog is
// gone or a quit message arrives (which it returns, like RunMessageLoop).
int RunDialogLoop(Window dialog);

// Dialog units to pixels, from the dialog font's base units.
Rect MapDialogRect(Window dialog, const Rect& dialogUnits);
Size DialogBaseUnits(Window dialog);

// Controls of a dialog by id.
std::intptr_t SendItemMessage(Window dialog, int id, std::uint32_t message, std::uintptr_t wparam = 0,
                              std::intptr_t lparam = 0);
bool SetItemText(Window dialog, int id, std::string_view text);
std::string ItemText(Window dialog, int id);
bool CheckButton(Window dialog, int id, int state);
int IsButtonChecked(Window dialog, int id);
bool CheckRadioButton(Window dialog, int firstId, int lastId, int checkId);
// The next (or previous) control that takes Tab, or the next in its group,
// searching through control-parent children as the dialog manager does.
Window NextTabItem(Window dialog, Window control, bool previous);
Window NextGroupItem(Window dialog, Window control, bool previous);

}  // namespace platform
