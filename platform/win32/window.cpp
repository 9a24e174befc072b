// The window functions of window.h on Windows: Windows' own windows. The
// platform's procedures (custom classes, subclasses, dialogs) are ANSI
// procedures, so the messages they see carry char texts as on Linux; texts
// set and read through SetText and Text are UTF-8, converted here.

#include "platform/window.h"

#include <windows.h>
// The headers below need windows.h first.
#include <commctrl.h>

#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/controls.h"
#include "windows_common.h"

namespace platform {
namespace {

// A Window is the HWND itself, cast both ways without any lookup, so a null Window is a null HWND.
HWND Handle(Window window) { return reinterpret_cast<HWND>(window); }
Window Of(HWND hwnd) { return reinterpret_cast<Window>(hwnd); }

// Put in front of each registered class name to keep the platform's classes apart from Windows'
// own; ClassName strips it again.
constexpr const char* kClassPrefix = "Veltra.";
// Window property that holds the SubclassChain of a subclassed window.
constexpr const char* kSubclassProperty = "Veltra.Subclass";

// A custom class window's procedure, given at creation.
struct CustomCreation {
  WindowProcedure procedure;
  void* createParams = nullptr;
};

// Every message is first checked against the driver's sync message. The procedure lives in
// GWLP_USERDATA. It is moved out of the CustomCreation at WM_NCCREATE, gets each later message,
// and is deleted after WM_NCDESTROY. Messages that arrive before WM_NCCREATE go to DefWindowProcA.
LRESULT CALLBACK CustomWindowProc(HWND hwnd, UINT id, WPARAM wparam, LPARAM lparam) {
  if (win32::AnswerDriverSync(id, lparam)) return 0;
  auto* procedure = reinterpret_cast<WindowProcedure*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (id == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
    auto* creation = static_cast<CustomCreation*>(create->lpCreateParams);
    // The CustomCreation lives on CreateChildWindow's stack, which is still there while
    // CreateWindowExA sends WM_NCCREATE and WM_CREATE.
    procedure = new WindowProcedure(std::move(creation->procedure));
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(procedure));
  }
  if (!procedure) return DefWindowProcA(hwnd, id, wparam, lparam);
  if (id == WM_NCCREATE || id == WM_CREATE) {
    // The procedure sees the caller's creation parameter.
    CREATESTRUCTA copy = *reinterpret_cast<CREATESTRUCTA*>(lparam);
    // The procedure sees a copy whose lpCreateParams holds the caller's value, never the
    // CustomCreation; the copy is only valid during this call.
    copy.lpCreateParams = static_cast<CustomCreation*>(copy.lpCreateParams)->createParams;
    return (*procedure)(Message{Of(hwnd), id, wparam, reinterpret_cast<std::intptr_t>(&copy)});
  }
  if (id == WM_NCDESTROY) {
    const LRESULT result = (*procedure)(Message{Of(hwnd), id, wparam, lparam});
    // The pointer is cleared before the delete, so any later message finds none and falls to
    // DefWindowProcA.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    delete procedure;
    return result;
  }
  return (*procedure)(Message{Of(hwnd), id, wparam, lparam});
}

// Example: a class the plugin calls "Panel" is registered with Windows as the prefix followed by
// "Panel".
std::string CustomClassName(std::string_view name) { return kClassPrefix + std::string(name); }

// Guards customClasses, which CreateChildWindow reads and RegisterCustomClass writes, possibly on
// different threads; names are only ever added.
std::mutex classMutex;
std::set<std::string> customClasses;  // by their names as the plugin knows them

// The subclasses of a window, in front of its original procedure.
struct SubclassChain {
  WNDPROC original = nullptr;
  std::vector<std::shared_ptr<SubclassProcedure>> procedures;  // the last one sees messages first
};

// Level counts the subclasses still ahead of the original procedure: level n calls procedures[n-1]
// with a next that runs level n-1, and level 0 calls the original. With two subclasses,
// procedures[1] sees the message first, its next reaches procedures[0], and that one's next
// reaches the original. A subclass that does not call next stops the message there.
std::intptr_t CallChain(HWND hwnd, const SubclassChain& chain, std::size_t level, const Message& message) {
  if (level == 0) {
    return CallWindowProcA(chain.original, hwnd, message.id, message.wparam, message.lparam);
  }
  // Captures by reference, so next is only valid while this call runs.
  const WindowProcedure next = [&](const Message& passed) { return CallChain(hwnd, chain, level - 1, passed); };
  return (*chain.procedures[level - 1])(message, next);
}

LRESULT CALLBACK SubclassProc(HWND hwnd, UINT id, WPARAM wparam, LPARAM lparam) {
  auto* chain = static_cast<SubclassChain*>(GetPropA(hwnd, kSubclassProperty));
  if (!chain) return DefWindowProcA(hwnd, id, wparam, lparam);
  // WM_NCDESTROY undoes the subclassing first: the original procedure goes back and the chain is
  // freed, so only the original sees this message, never the subclasses.
  if (id == WM_NCDESTROY) {
    const WNDPROC original = chain->original;
    RemovePropA(hwnd, kSubclassProperty);
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    delete chain;
    return CallWindowProcA(original, hwnd, id, wparam, lparam);
  }
  // A copy: a procedure may add a subclass while it runs.
  const SubclassChain current = *chain;
  // If a procedure destroys the window, WM_NCDESTROY frees the chain, but the copy's shared
  // pointers and saved original keep this call valid; a subclass added meanwhile sees only later
  // messages.
  return CallChain(hwnd, current, current.procedures.size(), Message{Of(hwnd), id, wparam, lparam});
}

// UxTheme, loaded at run time where it is present.
struct Theme {
  using GetWindowThemeFunction = HANDLE(WINAPI*)(HWND);
  using EnableTextureFunction = HRESULT(WINAPI*)(HWND, DWORD);
  GetWindowThemeFunction getWindowTheme = nullptr;
  EnableTextureFunction enableTexture = nullptr;
  // The library is not freed here, so both pointers stay usable for the life of the process;
  // either one is null where the library or that export is absent.
  Theme() {
    if (HMODULE library = LoadLibraryA("UxTheme.dll")) {
      getWindowTheme =
          reinterpret_cast<GetWindowThemeFunction>(reinterpret_cast<void*>(GetProcAddress(library, "GetWindowTheme")));
      enableTexture = reinterpret_cast<EnableTextureFunction>(
          reinterpret_cast<void*>(GetProcAddress(library, "EnableThemeDialogTexture")));
    }
  }
};

// Built once on first use; initialization of the static is thread-safe.
const Theme& TheTheme() {
  static const Theme theme;
  return theme;
}

}  // namespace

// A class registered through RegisterCustomClass is created by the ANSI path under its prefixed
// name, with a CustomCreation carrying procedure and createParams. Any other class is created as a
// Unicode window from the UTF-8 name and text, with createParams passed straight through and
// procedure unused. Both paths add WS_CHILD and pass id as the child id; a failed creation gives a
// null Window.
Window CreateChildWindow(std::string_view className, std::string_view text, std::uint32_t style, std::uint32_t exStyle,
                         const Rect& rect, Window parent, int id, WindowProcedure procedure, void* createParams) {
  win32::EnsureCommonControls();
  bool custom = false;
  {
    std::lock_guard lock(classMutex);
    custom = customClasses.contains(std::string(className));
  }
  if (custom) {
    CustomCreation creation{std::move(procedure), createParams};
    const std::string name = CustomClassName(className);
    return Of(CreateWindowExA(exStyle, name.c_str(), std::string(text).c_str(), style | WS_CHILD, rect.left, rect.top,
                              rect.Width(), rect.Height(), Handle(parent),
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), win32::OwnModule(), &creation));
  }
  const std::wstring wideClass = win32::Widen(className);
  const std::wstring wideText = win32::Widen(text);
  return Of(CreateWindowExW(exStyle, wideClass.c_str(), wideText.c_str(), style | WS_CHILD, rect.left, rect.top,
                            rect.Width(), rect.Height(), Handle(parent),
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), win32::OwnModule(), createParams));
}

bool RegisterCustomClass(const CustomClass& windowClass) {
  std::lock_guard lock(classMutex);
  // A name already registered here is refused. A name joins the set only after RegisterClassA
  // succeeds, so a failed registration can be tried again.
  if (customClasses.contains(windowClass.name)) return false;
  const std::string name = CustomClassName(windowClass.name);
  WNDCLASSA registration{};
  registration.style = windowClass.classStyle;
  registration.lpfnWndProc = CustomWindowProc;
  registration.hInstance = win32::OwnModule();
  registration.hCursor =
      windowClass.cursor ? reinterpret_cast<HCURSOR>(windowClass.cursor) : LoadCursor(nullptr, IDC_ARROW);
  registration.hbrBackground = reinterpret_cast<HBRUSH>(windowClass.background);
  registration.lpszClassName = name.c_str();
  if (!RegisterClassA(&registration)) return false;
  customClasses.insert(windowClass.name);
  return true;
}

std::intptr_t DefaultProcedure(const Message& message) {
  return DefWindowProcA(Handle(message.window), message.id, message.wparam, message.lparam);
}

// The first call installs SubclassProc in front of the window's procedure and keeps the old one in
// a new chain; later calls only append, and the newest procedure runs first. The chain is stored
// before the swap so that SubclassProc finds it from its first message. Setting it with
// SetWindowLongPtrA makes SubclassProc an ANSI procedure, and CallWindowProcA converts messages
// back for the original as needed.
bool SubclassWindow(Window window, SubclassProcedure procedure) {
  const HWND hwnd = Handle(window);
  if (!::IsWindow(hwnd) || !procedure) return false;
  auto* chain = static_cast<SubclassChain*>(GetPropA(hwnd, kSubclassProperty));
  if (!chain) {
    chain = new SubclassChain;
    SetPropA(hwnd, kSubclassProperty, chain);
    chain->original =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
  }
  chain->procedures.push_back(std::make_shared<SubclassProcedure>(std::move(procedure)));
  return true;
}

Window Parent(Window window) { return Of(GetParent(Handle(window))); }

Window RootWindow(Window window) { return Of(GetAncestor(Handle(window), GA_ROOT)); }

Window FirstChild(Window window) { return Of(GetWindow(Handle(window), GW_CHILD)); }

Window NextSibling(Window window) { return Of(GetWindow(Handle(window), GW_HWNDNEXT)); }

int ControlId(Window window) { return GetDlgCtrlID(Handle(window)); }

Window ChildById(Window parent, int id) { return Of(GetDlgItem(Handle(parent), id)); }

// Reads at most 255 characters. The prefix is removed so custom classes come back by the name they
// were registered with, and Windows' classes come back unchanged.
std::string ClassName(Window window) {
  char name[256] = {};
  GetClassNameA(Handle(window), name, sizeof name);
  std::string text = name;
  if (text.starts_with(kClassPrefix)) text.erase(0, std::string_view(kClassPrefix).size());
  return text;
}

// The Unicode setter keeps any UTF-8 text whole, whatever the window procedure's type.
bool SetText(Window window, std::string_view text) {
  return SetWindowTextW(Handle(window), win32::Widen(text).c_str()) != 0;
}

std::string Text(Window window) {
  // The length can be more than what gets copied, so the string is cut to GetWindowTextW's result.
  // A length of 5 gives a 6-unit buffer, which is then cut to the copied count. Zero or a failure
  // gives an empty string.
  const int length = GetWindowTextLengthW(Handle(window));
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(Handle(window), text.data(), length + 1)));
  return win32::Narrow(text);
}

std::uint32_t Style(Window window) { return static_cast<std::uint32_t>(GetWindowLongA(Handle(window), GWL_STYLE)); }

void SetStyle(Window window, std::uint32_t style) {
  SetWindowLongA(Handle(window), GWL_STYLE, static_cast<LONG>(style));
}

std::uint32_t ExStyle(Window window) { return static_cast<std::uint32_t>(GetWindowLongA(Handle(window), GWL_EXSTYLE)); }

void SetExStyle(Window window, std::uint32_t exStyle) {
  SetWindowLongA(Handle(window), GWL_EXSTYLE, static_cast<LONG>(exStyle));
}

bool ShowWindow(Window window, int command) { return ::ShowWindow(Handle(window), command) != 0; }

bool IsWindowVisible(Window window) { return ::IsWindowVisible(Handle(window)) != 0; }

bool IsIconic(Window window) { return ::IsIconic(Handle(window)) != 0; }

bool EnableWindow(Window window, bool enable) { return ::EnableWindow(Handle(window), enable) != 0; }

bool IsWindowEnabled(Window window) { return ::IsWindowEnabled(Handle(window)) != 0; }

// Succeeds when SetActiveWindow returns the previously active window, or when it returns null
// because there was none but this window is now active; SetForegroundWindow's result is not used.
bool ActivateWindow(Window window) {
  SetForegroundWindow(Handle(window));
  return SetActiveWindow(Handle(window)) != nullptr || GetActiveWindow() == Handle(window);
}

Rect WindowRect(Window window) {
  RECT rect{};
  GetWindowRect(Handle(window), &rect);
  return {rect.left, rect.top, rect.right, rect.bottom};
}

Rect ClientRect(Window window) {
  RECT rect{};
  GetClientRect(Handle(window), &rect);
  return {rect.left, rect.top, rect.right, rect.bottom};
}

Point ClientToScreen(Window window, Point point) {
  POINT p{point.x, point.y};
  ::ClientToScreen(Handle(window), &p);
  return {p.x, p.y};
}

Point ScreenToClient(Window window, Point point) {
  POINT p{point.x, point.y};
  ::ScreenToClient(Handle(window), &p);
  return {p.x, p.y};
}

Rect MapRect(Window from, Window to, const Rect& rect) {
  RECT mapped{rect.left, rect.top, rect.right, rect.bottom};
  // The RECT is mapped as two POINTs, its top-left and bottom-right corners, which its field order
  // allows; a null window stands for the screen.
  MapWindowPoints(Handle(from), Handle(to), reinterpret_cast<POINT*>(&mapped), 2);
  return {mapped.left, mapped.top, mapped.right, mapped.bottom};
}

bool SetWindowPos(Window window, Window insertAfter, int x, int y, int width, int height, std::uint32_t flags) {
  return ::SetWindowPos(Handle(window), Handle(insertAfter), x, y, width, height, flags) != 0;
}

bool MoveWindow(Window window, int x, int y, int width, int height, bool repaint) {
  return ::MoveWindow(Handle(window), x, y, width, height, repaint) != 0;
}

Window SetFocus(Window window) { return Of(::SetFocus(Handle(window))); }
Window GetFocus() { return Of(::GetFocus()); }
Window SetCapture(Window window) { return Of(::SetCapture(Handle(window))); }
bool ReleaseCapture() { return ::ReleaseCapture() != 0; }
Window GetCapture() { return Of(::GetCapture()); }

Point CursorPosition() {
  POINT point{};
  GetCursorPos(&point);
  return {point.x, point.y};
}

bool SetCursorPosition(Point point) { return SetCursorPos(point.x, point.y) != 0; }

bool InvalidateRect(Window window, const Rect* rect, bool erase) {
  if (!rect) return ::InvalidateRect(Handle(window), nullptr, erase) != 0;
  const RECT area{rect->left, rect->top, rect->right, rect->bottom};
  return ::InvalidateRect(Handle(window), &area, erase) != 0;
}

bool UpdateWindow(Window window) { return ::UpdateWindow(Handle(window)) != 0; }

int SetScrollInfo(Window window, int bar, const ScrollInfo& info, bool redraw) {
  // ScrollInfo is handed over as SCROLLINFO byte for byte, so its layout has to match that
  // structure.
  return ::SetScrollInfo(Handle(window), bar, reinterpret_cast<const SCROLLINFO*>(&info), redraw);
}

bool GetScrollInfo(Window window, int bar, ScrollInfo& info) {
  return ::GetScrollInfo(Handle(window), bar, reinterpret_cast<SCROLLINFO*>(&info)) != 0;
}

int SetScrollPos(Window window, int bar, int pos, bool redraw) {
  return ::SetScrollPos(Handle(window), bar, pos, redraw);
}

int GetScrollPos(Window window, int bar) { return ::GetScrollPos(Handle(window), bar); }

bool SetScrollRange(Window window, int bar, int min, int max, bool redraw) {
  return ::SetScrollRange(Handle(window), bar, min, max, redraw) != 0;
}

bool ScrollWindow(Window window, int dx, int dy) {
  // Child windows move with the contents, and the uncovered area is invalidated and erased; only
  // ERROR counts as failure.
  return ScrollWindowEx(Handle(window), dx, dy, nullptr, nullptr, nullptr, nullptr,
                        SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE) != ERROR;
}

int SystemMetric(int index) { return GetSystemMetrics(index); }

bool WindowHasTheme(Window window) {
  const Theme& theme = TheTheme();
  // False when UxTheme or its export is missing, as well as for an unthemed window.
  return theme.getWindowTheme && theme.getWindowTheme(Handle(window)) != nullptr;
}

bool EnableThemeDialogTexture(Window window, std::uint32_t flags) {
  const Theme& theme = TheTheme();
  return theme.enableTexture && SUCCEEDED(theme.enableTexture(Handle(window), flags));
}

}  // namespace platform
