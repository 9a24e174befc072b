// The dialog manager of the Linux backend: dialogs from templates (the
// font's base units turning dialog units into pixels), the default dialog
// procedure, modal loops with the owner disabled, the keyboard handling of
// IsDialogMessage (Tab and arrows through control-parent children, Enter
// for the default button, Escape for Cancel) and the helpers of dialog.h.

#include "platform/dialog.h"

#include <algorithm>
#include <cstring>

#include "gdi_internal.h"
#include "window_system.h"

namespace platform {
namespace posix {
namespace {

// Per-dialog state, held by shared pointer both in the window's data (request.dialog) and in the
// procedure lambda, so it can outlive the window. defaultId 0 means no default button; ended and
// result are written by EndDialog and read by RunModalDialog; savedFocus is recorded on
// deactivation and restored on kMsgSetFocus.
struct DialogState {
  DialogProcedure procedure;
  Size baseUnits{6, 13};
  Font font = nullptr;
  int defaultId = 0;
  bool ended = false;
  std::intptr_t result = 0;
  Window savedFocus = nullptr;
};

// The window lock is held only for the lookup. The returned shared pointer keeps the state alive
// after the lock is released. It is null when the window is unknown or has no dialog state.
std::shared_ptr<DialogState> StateOf(Window dialog) {
  std::lock_guard lock(WindowLock());
  WindowData* data = Find(dialog);
  return data && data->dialog ? std::static_pointer_cast<DialogState>(data->dialog) : nullptr;
}

bool IsDescendant(Window ancestor, Window window) {
  // The walk climbs only while the current window has the child style, so a popup owned by the
  // dialog ends it; a window counts as its own descendant.
  for (Window walk = window; walk; walk = (Style(walk) & kWsChild) ? Parent(walk) : nullptr) {
    if (walk == ancestor) return true;
  }
  return false;
}

// As the dialog manager sees a control: its own visible and enabled
// styles (a dialog not shown yet still has its tab order).
bool Usable(Window window) {
  // Only the window's own bits count, so a control inside a hidden page still reports usable.
  const std::uint32_t style = Style(window);
  return (style & kWsVisible) && !(style & kWsDisabled);
}

std::intptr_t DialogCode(Window control) { return SendToWindow(control, kMsgGetDialogCode); }

// Every tab stop of the dialog in tab order, descending into the visible,
// enabled children that are control parents (pages inside a tab control);
// a control parent is a container, not a stop itself.
void CollectTabStops(Window parent, std::vector<Window>& stops) {
  // Depth-first in sibling order; a hidden or disabled child is skipped together with everything
  // inside it.
  for (Window child = FirstChild(parent); child; child = NextSibling(child)) {
    if (!Usable(child)) continue;
    if (ExStyle(child) & kWsExControlParent) {
      CollectTabStops(child, stops);
    } else if (Style(child) & kWsTabStop) {
      stops.push_back(child);
    }
  }
}

// The dialog's child (or a control parent's) that holds the window.
Window Owning(const std::vector<Window>& stops, Window window) {
  // Returns the window itself or its nearest child-chain ancestor that is in the list, so focus on
  // an inner part of a control maps to that control's tab stop.
  for (Window walk = window; walk; walk = (Style(walk) & kWsChild) ? Parent(walk) : nullptr) {
    if (std::find(stops.begin(), stops.end(), walk) != stops.end()) return walk;
  }
  return nullptr;
}

// The focused push button looks like the default if there is one; otherwise the button with
// defaultId does. The list holds the tab stops, nested pages included, then every direct child, so
// a direct child that is a tab stop is visited twice. kBmSetStyle is sent only when a button's
// current look differs from the wanted one.
void SetDefaultButtonLook(Window dialog, Window focus) {
  auto state = StateOf(dialog);
  if (!state) return;
  const bool focusIsPush = focus && (DialogCode(focus) & (kDlgcDefPushButton | kDlgcUndefPushButton));
  const Window chosen = focusIsPush ? focus : ChildById(dialog, state->defaultId);
  std::vector<Window> buttons;
  std::vector<Window> all;
  CollectTabStops(dialog, all);
  for (Window child = FirstChild(dialog); child; child = NextSibling(child)) all.push_back(child);
  for (Window button : all) {
    const std::intptr_t code = DialogCode(button);
    if (!(code & (kDlgcDefPushButton | kDlgcUndefPushButton))) continue;
    const bool isDefault = button == chosen;
    const bool looksDefault = (code & kDlgcDefPushButton) != 0;
    if (isDefault != looksDefault) {
      SendToWindow(button, kBmSetStyle, isDefault ? kBsDefPushButton : kBsPushButton, 1);
    }
  }
}

// Focus from the dialog manager: an edit's text is selected whole.
void DialogFocus(Window dialog, Window control) {
  // A null target does nothing; kEmSetSel with 0 and -1 selects all the text. The default-button
  // look is recomputed because the focus moved.
  if (!control) return;
  SetFocus(control);
  if (DialogCode(control) & kDlgcHasSetSel) SendToWindow(control, kEmSetSel, 0, -1);
  SetDefaultButtonLook(dialog, control);
}

Font DialogFont(const DialogTemplate& dialogTemplate) {
  FontSpec spec;
  const int pixelsPerInch = GetDeviceCaps(nullptr, kLogPixelsY);
  // Points become pixels, rounded to nearest: 8 points at 96 pixels per inch gives (768 + 36) / 72
  // = 11, so the height is -11.
  spec.height = -((dialogTemplate.pointSize * pixelsPerInch + 36) / 72);
  spec.face = dialogTemplate.font ? dialogTemplate.font : "MS Sans Serif";
  return CreateFontFrom(spec);
}

// The dialog base units of a font, as Windows computes them: the average
// width of the 52 letters, rounded, and the character height.
Size BaseUnitsOf(Font font) {
  DeviceContext dc = GetDC(nullptr);
  SelectObject(dc, font);
  const Size extent = TextExtent(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // cx / 26 is twice the average width of the 52 letters, and adding 1 before halving rounds it:
  // an extent of 315 gives 12, then (12 + 1) / 2 = 6. The screen DC is released without the
  // previous font being reselected.
  const Size units{(extent.cx / 26 + 1) / 2, TextMetricsOf(dc).height};
  ReleaseDC(nullptr, dc);
  return units;
}

// The 64-bit product cannot overflow for int inputs, and rounding is half away from zero: (5, 6,
// 4) gives (30 + 2) / 4 = 8 and (-5, 6, 4) gives -8. The denominator must be positive; here it is
// always 4 or 8.
int MulDivRounded(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  return static_cast<int>((product + (product >= 0 ? denominator / 2 : -denominator / 2)) / denominator);
}

// Horizontal dialog units are quarters of the base width and vertical ones eighths of the base
// height. The far edges are origin plus rounded size: with units 6 by 13, x 7 and width 50 give
// left 11 (42 / 4 rounded) and right 11 + 75 = 86.
Rect ToPixels(const Place& place, Size units) {
  const int x = MulDivRounded(place.x, units.cx, 4);
  const int y = MulDivRounded(place.y, units.cy, 8);
  return {x, y, x + MulDivRounded(place.width, units.cx, 4), y + MulDivRounded(place.height, units.cy, 8)};
}

// The dialog's procedure sees every message first. For the colour messages and kMsgInitDialog, a
// nonzero return is itself the answer. For every other message, nonzero means handled, and the
// answer is the value last stored by SetDialogResult. A zero return falls through to the defaults
// below.
std::intptr_t DefaultDialogProcedure(const std::shared_ptr<DialogState>& state, const Message& message) {
  const Window dialog = message.window;
  const std::intptr_t handled = state->procedure ? state->procedure(message) : 0;
  switch (message.id) {
    case kMsgCtlColorEdit:
    case kMsgCtlColorListBox:
    case kMsgCtlColorButton:
    case kMsgCtlColorDialog:
    case kMsgCtlColorStatic:
    case kMsgInitDialog:
      if (handled) return handled;
      break;
    default:
      if (handled) {
        std::lock_guard lock(WindowLock());
        WindowData* data = Find(dialog);
        return data ? data->dialogResult : 0;
      }
  }
  switch (message.id) {
    case kMsgEraseBackground:
      // wparam carries the device context to paint.
      FillRect(reinterpret_cast<DeviceContext>(message.wparam), ClientRect(dialog), SystemColourBrush(kColorBtnFace));
      return 1;
    case kMsgGetFont:
      return reinterpret_cast<std::intptr_t>(state->font);
    case kMsgSetFont:
      state->font = reinterpret_cast<Font>(message.wparam);
      return 0;
    // The id goes in the low word and kDcHasDefId in the high word. Zero means there is no
    // default, and IsDialogKeyMessage then sends kIdOk on Enter.
    case kDmGetDefId:
      return state->defaultId
                 ? static_cast<std::intptr_t>(MakeLong(static_cast<std::uint16_t>(state->defaultId), kDcHasDefId))
                 : 0;
    case kDmSetDefId:
      // The id is stored as given, without checking that such a child exists.
      state->defaultId = static_cast<int>(message.wparam);
      SetDefaultButtonLook(dialog, GetFocus());
      return 1;
    case kMsgNextDialogControl: {
      Window target = nullptr;
      // lparam nonzero means wparam is the window to focus; otherwise wparam nonzero means move to
      // the previous tab stop. A null target is ignored by DialogFocus.
      if (message.lparam) {
        target = reinterpret_cast<Window>(message.wparam);
      } else {
        target = NextTabItem(dialog, GetFocus(), message.wparam != 0);
      }
      DialogFocus(dialog, target);
      return 0;
    }
    case kMsgSetFocus: {
      // The dialog itself got the focus: pass it to its last control, or
      // its first tab stop.
      Window target = state->savedFocus && IsWindow(state->savedFocus) && IsDescendant(dialog, state->savedFocus)
                          ? state->savedFocus
                          : NextTabItem(dialog, nullptr, false);
      // savedFocus is used only while it is still a live descendant; otherwise the first tab stop
      // gets the focus.
      if (target) DialogFocus(dialog, target);
      return 0;
    }
    case kMsgActivate:
      // wparam 0 is deactivation: the focused control is remembered so that it is restored when
      // the dialog gets the focus again.
      if (message.wparam == 0) {
        const Window focus = GetFocus();
        if (focus && IsDescendant(dialog, focus)) state->savedFocus = focus;
      }
      return 0;
    case kMsgClose: {
      const Window cancel = ChildById(dialog, kIdCancel);
      // A disabled Cancel button blocks closing. Otherwise the close becomes a posted Cancel
      // click, whose lparam is null when the dialog has no Cancel button.
      if (cancel && !IsWindowEnabled(cancel)) return 0;
      PostToWindow(dialog, kMsgCommand, MakeLong(kIdCancel, kBnClicked), reinterpret_cast<std::intptr_t>(cancel));
      return 0;
    }
    case kMsgDestroy:
      // The dialog state owns this font, and the controls only borrow it. It is nulled so that a
      // later kMsgGetFont answers null.
      if (state->font) {
        DeleteObject(state->font);
        state->font = nullptr;
      }
      return 0;
    default:
      return DefaultProcedure(message);
  }
}

// Order matters: the font and base units exist before any geometry is computed; the window is
// created hidden; controls are created in template order, which becomes their sibling order and so
// their tab order; kMsgInitDialog runs before the dialog is first shown.
Window CreateDialogWindow(const DialogTemplate& dialogTemplate, Window parent, DialogProcedure procedure,
                          std::intptr_t parameter) {
  auto state = std::make_shared<DialogState>();
  state->procedure = std::move(procedure);
  state->font = DialogFont(dialogTemplate);
  state->baseUnits = BaseUnitsOf(state->font);
  // Visibility is stripped so that the window appears only after its controls exist and
  // kMsgInitDialog has run.
  std::uint32_t style = dialogTemplate.style & ~kWsVisible;
  std::uint32_t exStyle = dialogTemplate.exStyle;
  if (style & kDsModalFrame) exStyle |= kWsExDlgModalFrame | kWsExWindowEdge;
  if (style & kDsControl) {
    // A control-parent page: no caption of its own.
    style &= ~(kWsCaption | kWsSysMenu);
    exStyle |= kWsExControlParent;
  }
  const Rect client = ToPixels(dialogTemplate.place, state->baseUnits);
  CreateRequest request;
  request.className = kDialogClass;
  request.text = dialogTemplate.caption ? dialogTemplate.caption : "";
  request.style = style;
  request.exStyle = exStyle;
  request.dialog = state;
  request.procedure = [state](const Message& message) { return DefaultDialogProcedure(state, message); };
  if (style & kWsChild) {
    request.parent = parent;
    // A child dialog uses the converted rectangle as its window rectangle, relative to the
    // parent's client area.
    request.rect = {client.left, client.top, client.right, client.bottom};
  } else {
    request.owner = parent;
    // The client size is the template's; the frame goes round it.
    WindowData probe;
    probe.style = style;
    probe.exStyle = exStyle;
    const Frame frame = FrameOf(probe);
    const int width = client.Width() + frame.left + frame.right;
    const int height = client.Height() + frame.top + frame.bottom;
    Point origin{client.left, client.top};
    // An uncentred popup's template position is relative to the owner's client origin. With
    // kDsCenter the template position is ignored and the window is centred on the screen.
    if (parent && !(style & kDsCenter)) {
      const Point parentOrigin = ClientToScreen(parent, {0, 0});
      origin = {origin.x + parentOrigin.x, origin.y + parentOrigin.y};
    }
    if (style & kDsCenter) {
      origin = {(SystemMetric(kSmCxScreen) - width) / 2, (SystemMetric(kSmCyScreen) - height) / 2};
    }
    request.rect = {origin.x, origin.y, origin.x + width, origin.y + height};
  }
  const Window dialog = CreateWindowFrom(std::move(request));
  if (!dialog) {
    // No window exists, so no kMsgDestroy will free the font; it is deleted here.
    DeleteObject(state->font);
    return nullptr;
  }
  // Sent through the dialog procedure, so the dialog's own procedure also sees the font it was
  // given.
  CallWindow(dialog, kMsgSetFont, reinterpret_cast<std::uintptr_t>(state->font), 0);
  for (const ControlRow& row : dialogTemplate.controls) {
    std::uint32_t controlStyle = row.style | kWsChild;
    std::uint32_t controlEx = row.exStyle;
    // Three-dimensional dialogs give bordered controls the sunken edge.
    if ((controlStyle & kWsBorder) && (dialogTemplate.style & kDs3dLook)) {
      controlStyle &= ~kWsBorder;
      controlEx |= kWsExClientEdge;
    }
    // Only the first default push button in the template sets the default id; later ones keep
    // their look but are ignored here.
    if (row.kind == ControlClass::Button && (row.style & kBsTypeMask) == kBsDefPushButton && !state->defaultId) {
      state->defaultId = row.id;
    }
    const Window control = CreateChildWindow(ControlClassName(row.kind), row.text ? row.text : "", controlStyle,
                                             controlEx, ToPixels(row.place, state->baseUnits), dialog, row.id);
    // Each control borrows the dialog's font.
    if (control) SendToWindow(control, kMsgSetFont, reinterpret_cast<std::uintptr_t>(state->font), 0);
  }
  const Window first = NextTabItem(dialog, nullptr, false);
  const std::intptr_t focusFirst =
      CallWindow(dialog, kMsgInitDialog, reinterpret_cast<std::uintptr_t>(first), parameter);
  // The dialog's procedure may destroy the dialog while handling kMsgInitDialog; null is then
  // returned.
  if (!IsWindow(dialog)) return nullptr;
  // A page made hidden takes no focus; it gets it when shown.
  if (focusFirst && (!(style & kDsControl) || (dialogTemplate.style & kWsVisible))) {
    // The first tab stop is found again, because kMsgInitDialog may have changed the controls.
    DialogFocus(dialog, NextTabItem(dialog, nullptr, false));
  }
  if (dialogTemplate.style & kWsVisible) ShowWindow(dialog, kSwShow);
  return dialog;
}

Window RootOwner(Window owner) {
  Window root = owner ? RootWindow(owner) : nullptr;
  return root;
}

}  // namespace
}  // namespace posix

std::intptr_t RunModalDialog(const DialogTemplate& dialogTemplate, Window owner, DialogProcedure procedure,
                             std::intptr_t parameter) {
  // A modal dialog is always a top-level popup, whatever the template says.
  DialogTemplate popup = dialogTemplate;
  popup.style = (popup.style & ~kWsChild) | kWsPopup;
  const Window ownerRoot = posix::RootOwner(owner);
  // The owner's root is disabled only if it was enabled, so enabling it afterwards restores the
  // state it had before.
  const bool disableOwner = ownerRoot && IsWindowEnabled(ownerRoot);
  if (disableOwner) EnableWindow(ownerRoot, false);
  const Window dialog = posix::CreateDialogWindow(popup, ownerRoot, std::move(procedure), parameter);
  auto state = posix::StateOf(dialog);
  if (!dialog || !state) {
    if (disableOwner) EnableWindow(ownerRoot, true);
    return -1;
  }
  // A dialog ended during kMsgInitDialog is never shown.
  if (!state->ended) {
    ShowWindow(dialog, kSwShowNormal);
    ActivateWindow(dialog);
  }
  Message message;
  // The loop stops when EndDialog has run, when the dialog window is gone, or on a quit message. A
  // dialog destroyed without EndDialog gives result 0.
  while (!state->ended && IsWindow(dialog)) {
    if (!GetNextMessage(message)) {
      // The quit is posted again with its exit code, so the loop outside this one ends too.
      PostQuitMessage(static_cast<int>(message.wparam));  // for the enclosing loop
      break;
    }
    if (!IsDialogKeyMessage(dialog, message)) {
      TranslateKeyMessage(message);
      DispatchOneMessage(message);
    }
  }
  // The owner is enabled before the dialog is destroyed and then activated, so the activation goes
  // back to it.
  if (disableOwner) EnableWindow(ownerRoot, true);
  const std::intptr_t result = state->result;
  if (IsWindow(dialog)) DestroyWindow(dialog);
  if (ownerRoot && IsWindow(ownerRoot)) ActivateWindow(ownerRoot);
  return result;
}

Window CreateModelessDialog(const DialogTemplate& dialogTemplate, Window parent, DialogProcedure procedure,
                            std::intptr_t parameter) {
  return posix::CreateDialogWindow(dialogTemplate, parent, std::move(procedure), parameter);
}

// EndDialog does not destroy the dialog: it records the result and hides a popup. Waking the
// window's thread lets a blocked GetNextMessage return, so the modal loop sees the ended flag.
bool EndDialog(Window dialog, std::intptr_t result) {
  auto state = posix::StateOf(dialog);
  if (!state) return false;
  state->ended = true;
  state->result = result;
  if (!(Style(dialog) & kWsChild)) ShowWindow(dialog, kSwHide);
  posix::WakeThread(WindowThread(dialog));
  return true;
}

void SetDialogResult(Window dialog, std::intptr_t result) {
  std::lock_guard lock(posix::WindowLock());
  // This is the value DefaultDialogProcedure returns for a message the dialog's procedure reports
  // as handled.
  if (posix::WindowData* data = posix::Find(dialog)) data->dialogResult = result;
}

bool IsDialogKeyMessage(Window dialog, const Message& message) {
  // Returns false only for a message with no window, one outside the dialog, or when the dialog is
  // gone. Any other message is consumed, and keys it does not handle are translated and dispatched
  // at the end.
  if (!message.window || !IsWindow(dialog) || !posix::IsDescendant(dialog, message.window)) return false;
  if (message.id == kMsgKeyDown) {
    const std::intptr_t code =
        SendToWindow(message.window, kMsgGetDialogCode, message.wparam, reinterpret_cast<std::intptr_t>(&message));
    if (!(code & (kDlgcWantAllKeys | kDlgcWantMessage))) {
      switch (message.wparam) {
        case kVkTab:
          if (code & kDlgcWantTab) break;
          // A Tab always moves forward here, since wparam 0 asks for the next stop.
          SendToWindow(dialog, kMsgNextDialogControl, 0, 0);
          return true;
        case kVkLeft:
        case kVkUp:
        case kVkRight:
        case kVkDown: {
          if (code & kDlgcWantArrows) break;
          // Left and Up step backwards through the group; Right and Down step forwards.
          const bool previous = message.wparam == kVkLeft || message.wparam == kVkUp;
          const Window next = NextGroupItem(dialog, message.window, previous);
          // When no other control exists to move to, the arrow key is swallowed.
          if (!next) return true;
          // Only a control whose code is exactly button plus radio button takes this path. It gets
          // plain SetFocus, without text selection or a default-button update, and an unchecked
          // auto radio button is clicked.
          if (SendToWindow(next, kMsgGetDialogCode) == (kDlgcButton | kDlgcRadioButton)) {
            SetFocus(next);
            if ((Style(next) & kBsTypeMask) == kBsAutoRadioButton && SendToWindow(next, kBmGetCheck) != kBstChecked) {
              SendToWindow(next, kBmClick);
            }
          } else {
            SendToWindow(dialog, kMsgNextDialogControl, reinterpret_cast<std::uintptr_t>(next), 1);
          }
          return true;
        }
        // Escape sends Cancel even when there is no Cancel button, and unlike kMsgClose it does
        // not check whether that button is enabled.
        case kVkEscape:
          SendToWindow(dialog, kMsgCommand, MakeLong(kIdCancel, kBnClicked),
                       reinterpret_cast<std::intptr_t>(ChildById(dialog, kIdCancel)));
          return true;
        case kVkReturn: {
          const Window focus = GetFocus();
          // A focused button that looks like the default clicks itself with its own id.
          if (focus && posix::IsDescendant(dialog, focus) &&
              (SendToWindow(focus, kMsgGetDialogCode) & kDlgcDefPushButton)) {
            SendToWindow(dialog, kMsgCommand, MakeLong(static_cast<std::uint16_t>(ControlId(focus)), kBnClicked),
                         reinterpret_cast<std::intptr_t>(focus));
            return true;
          }
          const auto defaultId = static_cast<std::uint32_t>(SendToWindow(dialog, kDmGetDefId));
          if (HighWord(defaultId) == kDcHasDefId) {
            const Window button = ChildById(dialog, LowWord(defaultId));
            // A disabled default button swallows Enter. A default id with no matching child still
            // sends the command, with a null lparam.
            if (!button || IsWindowEnabled(button)) {
              SendToWindow(dialog, kMsgCommand, MakeLong(LowWord(defaultId), kBnClicked),
                           reinterpret_cast<std::intptr_t>(button));
            }
          } else {
            SendToWindow(dialog, kMsgCommand, MakeLong(kIdOk, kBnClicked),
                         reinterpret_cast<std::intptr_t>(ChildById(dialog, kIdOk)));
          }
          return true;
        }
        default:
          break;
      }
    }
  }
  // Keys not handled above are translated and dispatched here, and so are the dialog's other
  // messages.
  TranslateKeyMessage(message);
  DispatchOneMessage(message);
  return true;
}

// Runs a loop for a modeless dialog until the dialog window is gone, returning 0 then. On a quit
// message it returns the exit code without posting the quit again.
int RunDialogLoop(Window dialog) {
  Message message;
  while (IsWindow(dialog)) {
    if (!GetNextMessage(message)) return static_cast<int>(message.wparam);
    if (!IsDialogKeyMessage(dialog, message)) {
      TranslateKeyMessage(message);
      DispatchOneMessage(message);
    }
  }
  return 0;
}

// Each coordinate is scaled on its own, unlike ToPixels, which adds a rounded size to a rounded
// origin. An unknown window falls back to the same units DialogState starts with.
Rect MapDialogRect(Window dialog, const Rect& dialogUnits) {
  auto state = posix::StateOf(dialog);
  const Size units = state ? state->baseUnits : Size{6, 13};
  return {posix::MulDivRounded(dialogUnits.left, units.cx, 4), posix::MulDivRounded(dialogUnits.top, units.cy, 8),
          posix::MulDivRounded(dialogUnits.right, units.cx, 4), posix::MulDivRounded(dialogUnits.bottom, units.cy, 8)};
}

Size DialogBaseUnits(Window dialog) {
  auto state = posix::StateOf(dialog);
  // A window that is not a dialog gets a zero size, not the fallback units MapDialogRect uses.
  return state ? state->baseUnits : Size{};
}

Window NextTabItem(Window dialog, Window control, bool previous) {
  std::vector<Window> stops;
  posix::CollectTabStops(dialog, stops);
  // With no tab stops, the control is returned unchanged, and it may be null.
  if (stops.empty()) return control;
  const Window from = control ? posix::Owning(stops, control) : nullptr;
  const auto at = std::find(stops.begin(), stops.end(), from);
  // A null control, or one outside every tab stop, starts at the first stop, or at the last when
  // moving backwards.
  if (at == stops.end()) return previous ? stops.back() : stops.front();
  const auto index = static_cast<std::size_t>(at - stops.begin());
  const std::size_t count = stops.size();
  // Wraps at both ends: with 3 stops, going back from index 0 gives (0 + 3 - 1) % 3 = 2.
  return stops[previous ? (index + count - 1) % count : (index + 1) % count];
}

// A group is a run of siblings that starts at a kWsGroup sibling, or at the first child, and ends
// before the next kWsGroup sibling. Siblings A(group) B C D(group) E with control C give the group
// [A, B, C], and going forward from C wraps to A.
Window NextGroupItem(Window, Window control, bool previous) {
  const Window parent = Parent(control);
  if (!parent) return control;
  std::vector<Window> group;
  bool found = false;
  for (Window sibling = FirstChild(parent); sibling; sibling = NextSibling(sibling)) {
    if ((Style(sibling) & kWsGroup) && !group.empty()) {
      if (found) break;
      group.clear();
    }
    group.push_back(sibling);
    if (sibling == control) found = true;
  }
  if (!found) return control;
  const auto at = static_cast<std::size_t>(std::find(group.begin(), group.end(), control) - group.begin());
  const std::size_t count = group.size();
  // Unusable siblings are skipped, wrapping within the group. If no other member is usable, the
  // control itself is returned.
  for (std::size_t step = 1; step < count; ++step) {
    const Window candidate = group[previous ? (at + count - step) % count : (at + step) % count];
    if (posix::Usable(candidate)) return candidate;
  }
  return control;
}

}  // namespace platform
