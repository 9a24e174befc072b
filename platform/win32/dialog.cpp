// Dialogs on Windows: the template becomes an in-memory DLGTEMPLATEEX for
// Windows' own dialog manager (DialogBoxIndirectParam, CreateDialogIndirect-
// Param); the platform's dialog procedure is an ANSI one in front of the
// caller's, which it reaches from the first message the dialog gets.

#include "platform/dialog.h"

#include <windows.h>
// The headers below need windows.h first.
#include <commctrl.h>

#include <cstring>
#include <utility>
#include <vector>

#include "windows_common.h"

namespace platform {
namespace {

// Window and HWND are the same handle, cast between the platform's type and Windows'.
HWND Handle(Window window) { return reinterpret_cast<HWND>(window); }
Window Of(HWND hwnd) { return reinterpret_cast<Window>(hwnd); }

// Allocated on the heap for each dialog. Once the dialog takes it, DialogThunk deletes it at
// WM_NCDESTROY; if the dialog never takes it, the function that created it deletes it.
struct DialogContext {
  DialogProcedure procedure;
  std::intptr_t parameter = 0;
};

// The context of the dialog being created on this thread, taken by the
// dialog's first message (controls may send theirs before kMsgInitDialog).
thread_local DialogContext* pendingContext = nullptr;

DialogContext* ContextOf(HWND dialog) {
  // DWLP_USER holds the dialog's context once it has been taken. The first message that finds the
  // slot empty claims pendingContext and clears it, so no later dialog picks it up.
  auto* context = reinterpret_cast<DialogContext*>(GetWindowLongPtrA(dialog, DWLP_USER));
  if (!context && pendingContext) {
    context = std::exchange(pendingContext, nullptr);
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(context));
  }
  return context;
}

// Some comctl32 versions (Wine's) leave the fields of an IP address control
// in the system font, too wide for a field of three digits; they get the
// dialog's font like every other control.
void GiveIpFieldsTheFont(HWND dialog) {
  // Every field gets the font the dialog itself reports; FALSE asks for no redraw.
  const auto font = static_cast<WPARAM>(SendMessageA(dialog, WM_GETFONT, 0, 0));
  for (HWND control = GetWindow(dialog, GW_CHILD); control; control = GetWindow(control, GW_HWNDNEXT)) {
    char name[32] = {};
    GetClassNameA(control, name, sizeof name);
    if (lstrcmpiA(name, kIpAddressClass) != 0) continue;
    for (HWND field = GetWindow(control, GW_CHILD); field; field = GetWindow(field, GW_HWNDNEXT)) {
      SendMessageA(field, WM_SETFONT, font, FALSE);
    }
  }
}

INT_PTR CALLBACK DialogThunk(HWND dialog, UINT id, WPARAM wparam, LPARAM lparam) {
  // The driver's sync message is answered before anything else, even before the dialog has a
  // context.
  if (win32::AnswerDriverSync(id, lparam)) return TRUE;
  DialogContext* context = ContextOf(dialog);
  // Messages that arrive with no context get the dialog manager's default handling.
  if (!context) return FALSE;
  if (id == WM_NCDESTROY) {
    // The caller's procedure sees WM_NCDESTROY first. DWLP_USER is then cleared, so later messages
    // find no context, and the context is freed.
    const INT_PTR result = context->procedure ? context->procedure(Message{Of(dialog), id, wparam, lparam}) : 0;
    SetWindowLongPtrA(dialog, DWLP_USER, 0);
    delete context;
    return result;
  }
  if (id == WM_INITDIALOG) {
    // The creation calls pass the context pointer as the dialog parameter; the caller's procedure
    // gets its own parameter in its place.
    lparam = context->parameter;
    GiveIpFieldsTheFont(dialog);
  }
  return context->procedure ? context->procedure(Message{Of(dialog), id, wparam, lparam}) : FALSE;
}

// DLGTEMPLATEEX and its DLGITEMTEMPLATEEX items, built as Windows reads them.
class TemplateWriter {
 public:
  // Values are copied in host byte order, the little-endian layout the template needs.
  void Word(std::uint16_t value) { Put(&value, sizeof value); }
  void Dword(std::uint32_t value) { Put(&value, sizeof value); }
  void Short(std::int16_t value) { Put(&value, sizeof value); }
  // Strings are written as nul-terminated UTF-16; an empty string writes only the terminating
  // word.
  void Text(std::string_view utf8) {
    const std::wstring wide = win32::Widen(utf8);
    for (wchar_t c : wide) Word(static_cast<std::uint16_t>(c));
    Word(0);
  }
  // Pads with zero bytes to a multiple of four, because each control item must start on a DWORD
  // boundary.
  void AlignToDword() {
    while (bytes_.size() % 4) bytes_.push_back(0);
  }
  // Moves the bytes out of the writer.
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  void Put(const void* data, std::size_t size) {
    const auto* first = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), first, first + size);
  }
  std::vector<std::uint8_t> bytes_;
};

// The predefined classes have atoms in a template.
std::uint16_t ClassAtom(ControlClass kind) {
  // A returned 0 means no atom, and Build then writes the class name as text instead.
  switch (kind) {
    case ControlClass::Button:
      return 0x0080;
    case ControlClass::Edit:
      return 0x0081;
    case ControlClass::Static:
      return 0x0082;
    case ControlClass::ListBox:
      return 0x0083;
    case ControlClass::ComboBox:
      return 0x0085;
    default:
      return 0;
  }
}

// The header fields are written in the order DLGTEMPLATEEX lays them out, followed by one item per
// control. The control count is kept in 16 bits.
std::vector<std::uint8_t> Build(const DialogTemplate& dialogTemplate, std::uint32_t style) {
  TemplateWriter writer;
  writer.Word(1);       // dlgVer
  writer.Word(0xFFFF);  // signature: DLGTEMPLATEEX
  writer.Dword(0);      // helpID
  writer.Dword(dialogTemplate.exStyle);
  // DS_SETFONT is always added because the point size, weight, italic, charset and typeface fields
  // follow the caption, and Windows reads them only under that style.
  writer.Dword(style | DS_SETFONT);
  writer.Word(static_cast<std::uint16_t>(dialogTemplate.controls.size()));
  writer.Short(dialogTemplate.place.x);
  writer.Short(dialogTemplate.place.y);
  writer.Short(dialogTemplate.place.width);
  writer.Short(dialogTemplate.place.height);
  writer.Word(0);  // no menu
  // Zero for both menu and class means no menu and the default dialog class.
  writer.Word(0);  // the dialog class
  writer.Text(dialogTemplate.caption ? dialogTemplate.caption : "");
  writer.Word(static_cast<std::uint16_t>(dialogTemplate.pointSize));
  writer.Word(FW_NORMAL);
  // The low byte is italic (0) and the high byte is the charset.
  writer.Word(DEFAULT_CHARSET << 8);  // italic 0, charset
  writer.Text(dialogTemplate.font ? dialogTemplate.font : "MS Sans Serif");
  for (const ControlRow& row : dialogTemplate.controls) {
    writer.AlignToDword();
    writer.Dword(0);  // helpID
    writer.Dword(row.exStyle);
    // Each control is forced to be a child of the dialog.
    writer.Dword(row.style | WS_CHILD);
    writer.Short(row.place.x);
    writer.Short(row.place.y);
    writer.Short(row.place.width);
    writer.Short(row.place.height);
    writer.Dword(static_cast<std::uint32_t>(row.id));
    // Predefined classes are written as 0xFFFF followed by their atom; other classes are written
    // by name.
    if (const std::uint16_t atom = ClassAtom(row.kind)) {
      writer.Word(0xFFFF);
      writer.Word(atom);
    } else {
      writer.Text(ControlClassName(row.kind));
    }
    writer.Text(row.text ? row.text : "");
    writer.Word(0);  // no creation data
  }
  return writer.Take();
}

// The template in memory that Windows reads, DWORD-aligned.
struct TemplateMemory {
  // uint32_t storage starts the template on a DWORD boundary. The size rounds up, so 10 bytes take
  // 3 words, and the padding is zero from the vector's initialisation.
  explicit TemplateMemory(const std::vector<std::uint8_t>& bytes) : words((bytes.size() + 3) / 4) {
    std::memcpy(words.data(), bytes.data(), bytes.size());
  }
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words.data()); }
  std::vector<std::uint32_t> words;
};

}  // namespace

std::intptr_t RunModalDialog(const DialogTemplate& dialogTemplate, Window owner, DialogProcedure procedure,
                             std::intptr_t parameter) {
  win32::EnsureCommonControls();
  // Modal dialogs are made popups whatever style the template asks for. The template memory lives
  // until this function returns, which is after the dialog's whole run.
  const TemplateMemory memory(Build(dialogTemplate, (dialogTemplate.style & ~WS_CHILD) | WS_POPUP));
  auto* context = new DialogContext{std::move(procedure), parameter};
  // Set just before creation, so the new dialog's first message on this thread takes this context.
  pendingContext = context;
  const INT_PTR result = DialogBoxIndirectParamA(win32::OwnModule(), memory.Get(), Handle(owner), DialogThunk,
                                                 reinterpret_cast<LPARAM>(context));
  // A dialog that was never created never took its context.
  if (pendingContext == context) {
    pendingContext = nullptr;
    delete context;
  }
  return result;
}

Window CreateModelessDialog(const DialogTemplate& dialogTemplate, Window parent, DialogProcedure procedure,
                            std::intptr_t parameter) {
  win32::EnsureCommonControls();
  const TemplateMemory memory(Build(dialogTemplate, dialogTemplate.style));
  auto* context = new DialogContext{std::move(procedure), parameter};
  pendingContext = context;
  const HWND dialog = CreateDialogIndirectParamA(win32::OwnModule(), memory.Get(), Handle(parent), DialogThunk,
                                                 reinterpret_cast<LPARAM>(context));
  // If creation failed before any message reached the thunk, the context is still pending and is
  // freed here, and a null dialog is returned.
  if (pendingContext == context) {
    pendingContext = nullptr;
    delete context;
  }
  return Of(dialog);
}

bool EndDialog(Window dialog, std::intptr_t result) { return ::EndDialog(Handle(dialog), result) != 0; }

// The value Windows takes as the message's result when the dialog procedure returns TRUE.
void SetDialogResult(Window dialog, std::intptr_t result) { SetWindowLongPtrA(Handle(dialog), DWLP_MSGRESULT, result); }

bool IsDialogKeyMessage(Window dialog, const Message& message) {
  // Rebuilds a MSG from the platform message, with the time and cursor position of the message
  // last taken from the queue.
  MSG msg{};
  msg.hwnd = Handle(message.window);
  msg.message = message.id;
  msg.wParam = message.wparam;
  msg.lParam = message.lparam;
  msg.time = GetMessageTime();
  const DWORD position = GetMessagePos();
  // The coordinates pass through short, so positions left of or above the primary screen stay
  // negative.
  msg.pt = {static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
  return IsDialogMessageA(Handle(dialog), &msg) != 0;
}

// Only the four message fields are filled, and TranslateMessage needs no more to make character
// messages from key ones.
void TranslateKeyMessage(const Message& message) {
  MSG msg{};
  msg.hwnd = Handle(message.window);
  msg.message = message.id;
  msg.wParam = message.wparam;
  msg.lParam = message.lparam;
  TranslateMessage(&msg);
}

// Runs until the dialog window is gone, then returns 0, or until GetNextMessage reports the end,
// then returns that message's wparam. Keys the dialog handles itself are not translated or
// dispatched again.
int RunDialogLoop(Window dialog) {
  Message message;
  while (::IsWindow(Handle(dialog))) {
    if (!GetNextMessage(message)) return static_cast<int>(message.wparam);
    if (!IsDialogKeyMessage(dialog, message)) {
      TranslateKeyMessage(message);
      DispatchOneMessage(message);
    }
  }
  return 0;
}

Rect MapDialogRect(Window dialog, const Rect& dialogUnits) {
  RECT rect{dialogUnits.left, dialogUnits.top, dialogUnits.right, dialogUnits.bottom};
  ::MapDialogRect(Handle(dialog), &rect);
  return {rect.left, rect.top, rect.right, rect.bottom};
}

Size DialogBaseUnits(Window dialog) {
  // A dialog base unit is four horizontal and eight vertical dialog units, so mapping a 4×8
  // rectangle gives both base units in pixels.
  RECT rect{0, 0, 4, 8};
  ::MapDialogRect(Handle(dialog), &rect);
  return {rect.right, rect.bottom};
}

// With previous true, the search runs backward.
Window NextTabItem(Window dialog, Window control, bool previous) {
  return Of(GetNextDlgTabItem(Handle(dialog), Handle(control), previous));
}

Window NextGroupItem(Window dialog, Window control, bool previous) {
  return Of(GetNextDlgGroupItem(Handle(dialog), Handle(control), previous));
}

}  // namespace platform
