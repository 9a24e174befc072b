// Windows with Windows semantics: a tree of parents and children with
// rectangles, styles, text, enabled and visible state, focus, capture,
// z-order and a class; custom window classes and subclassed controls;
// invalidation and painting; scroll bars; cursors. A window belongs to the
// thread that creates it and its procedures run on that thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/messages.h"
#include "platform/window_messages.h"
#include "platform/window_styles.h"

namespace platform {

// A child window of a standard class (controls.h) or of a class the caller
// registered, placed in the parent's client coordinates. A custom class's
// window runs `procedure` (kMsgCreate first, with a CreateStruct whose
// createParams is `createParams`) and hands what it does not handle to
// DefaultProcedure; a standard class takes no procedure.
Window CreateChildWindow(std::string_view className, std::string_view text, std::uint32_t style, std::uint32_t exStyle,
                         const Rect& rect, Window parent, int id, WindowProcedure procedure = {},
                         void* createParams = nullptr);

struct CustomClass {
  std::string name;
  std::uint32_t classStyle = 0;
  Cursor cursor = nullptr;     // null: the arrow
  Brush background = nullptr;  // null: the window erases nothing itself
};
// Registering a name twice keeps the first registration.
bool RegisterCustomClass(const CustomClass& windowClass);

// The default handling of a message (DefWindowProc).
std::intptr_t DefaultProcedure(const Message& message);

// Puts a procedure in front of a window's own: it sees every message first
// and calls `next` for what it passes on.
using SubclassProcedure = std::function<std::intptr_t(const Message& message, const WindowProcedure& next)>;
bool SubclassWindow(Window window, SubclassProcedure procedure);

// The tree.
Window Parent(Window window);
Window RootWindow(Window window);
// The topmost child, then the next one down the z-order (which is the
// creation order of a dialog's controls, and so its tab order).
Window FirstChild(Window window);
Window NextSibling(Window window);
int ControlId(Window window);
// The child with this id (a dialog's GetDlgItem); null when there is none.
Window ChildById(Window parent, int id);
std::string ClassName(Window window);

bool SetText(Window window, std::string_view text);
std::string Text(Window window);

std::uint32_t Style(Window window);
void SetStyle(Window window, std::uint32_t style);
std::uint32_t ExStyle(Window window);
void SetExStyle(Window window, std::uint32_t exStyle);

// ShowWindow commands.
inline constexpr int kSwHide = 0;
inline constexpr int kSwShowNormal = 1;
inline constexpr int kSwMinimize = 6;
inline constexpr int kSwShowNa = 8;
inline constexpr int kSwShow = 5;
inline constexpr int kSwRestore = 9;
bool ShowWindow(Window window, int command);
// Visible: the window and all its ancestors have the visible style.
bool IsWindowVisible(Window window);
bool IsIconic(Window window);
bool EnableWindow(Window window, bool enable);
bool IsWindowEnabled(Window window);
// Brings a top-level window forward and makes it the active window.
bool ActivateWindow(Window window);

// Geometry: the window rectangle in screen coordinates, the client
// rectangle from (0, 0).
Rect WindowRect(Window window);
Rect ClientRect(Window window);
Point ClientToScreen(Window window, Point point);
Point ScreenToClient(Window window, Point point);
// From the client coordinates of one window to another's; null is the screen.
Rect MapRect(Window from, Window to, const Rect& rect);
inline constexpr std::uint32_t kSwpNoSize = 0x0001;
inline constexpr std::uint32_t kSwpNoMove = 0x0002;
inline constexpr std::uint32_t kSwpNoZOrder = 0x0004;
inline constexpr std::uint32_t kSwpNoRedraw = 0x0008;
inline constexpr std::uint32_t kSwpNoActivate = 0x0010;
inline constexpr std::uint32_t kSwpFrameChanged = 0x0020;
inline constexpr std::uint32_t kSwpShowWindow = 0x0040;
inline constexpr std::uint32_t kSwpHideWindow = 0x0080;
inline constexpr std::uint32_t kSwpNoCopyBits = 0x0100;
// For SetWindowPos' insertAfter.
inline const Window kHwndTop = nullptr;
inline const Window kHwndBottom = reinterpret_cast<Window>(1);
bool SetWindowPos(Window window, Window insertAfter, int x, int y, int width, int height, std::uint32_t flags);
bool MoveWindow(Window window, int x, int y, int width, int height, bool repaint);

// Focus and capture belong to the calling thread.
Window SetFocus(Window window);
Window GetFocus();
Window SetCapture(Window window);
bool ReleaseCapture();
Window GetCapture();

// Where the mouse pointer is, in screen coordinates (GetCursorPos).
Point CursorPosition();
bool SetCursorPosition(Point point);

// Painting: invalid areas are painted with kMsgPaint when the thread's
// queue has nothing else waiting, or at once by UpdateWindow.
bool InvalidateRect(Window window, const Rect* rect, bool erase);
bool UpdateWindow(Window window);

// Scroll bars of a window (kSbVert, kSbHorz); the layout is SCROLLINFO's.
inline constexpr std::uint32_t kSifRange = 0x0001;
inline constexpr std::uint32_t kSifPage = 0x0002;
inline constexpr std::uint32_t kSifPos = 0x0004;
inline constexpr std::uint32_t kSifTrackPos = 0x0010;
inline constexpr std::uint32_t kSifAll = 0x0017;
struct ScrollInfo {
  std::uint32_t size = sizeof(ScrollInfo);
  std::uint32_t mask = 0;
  std::int32_t min = 0;
  std::int32_t max = 0;
  std::uint32_t page = 0;
  std::int32_t pos = 0;
  std::int32_t trackPos = 0;
};
int SetScrollInfo(Window window, int bar, const ScrollInfo& info, bool redraw);
bool GetScrollInfo(Window window, int bar, ScrollInfo& info);
int SetScrollPos(Window window, int bar, int pos, bool redraw);
int GetScrollPos(Window window, int bar);
bool SetScrollRange(Window window, int bar, int min, int max, bool redraw);
// Moves the client area's content and the child windows by (dx, dy) and
// invalidates what is uncovered.
bool ScrollWindow(Window window, int dx, int dy);

// System metrics (GetSystemMetrics indices).
inline constexpr int kSmCxScreen = 0;
inline constexpr int kSmCyScreen = 1;
inline constexpr int kSmCxVScroll = 2;
inline constexpr int kSmCyHScroll = 3;
inline constexpr int kSmCyCaption = 4;
inline constexpr int kSmCxBorder = 5;
inline constexpr int kSmCyBorder = 6;
inline constexpr int kSmCxDlgFrame = 7;
inline constexpr int kSmCyDlgFrame = 8;
inline constexpr int kSmCxEdge = 45;
inline constexpr int kSmCyEdge = 46;
int SystemMetric(int index);

// The themed page background of visual styles, where the theme library is
// present and a theme is in force (never on Linux).
inline constexpr std::uint32_t kEttEnableTab = 0x0006;
bool WindowHasTheme(Window window);
bool EnableThemeDialogTexture(Window window, std::uint32_t flags);

}  // namespace platform
