// Linux only: the state of every window (the tree, rectangles, styles, text,
// update areas, scroll bars, the pixels of top-level windows) and of each
// thread's input (focus, capture, cursor), shared by the message queues,
// the dialog manager, the controls, GDI and the driver. One lock guards it;
// no procedure is ever called while it is held.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/window.h"

namespace platform::posix {

// The pixels a top-level window shows, or a bitmap's.
struct Surface {
  cairo_surface_t* image = nullptr;  // CAIRO_FORMAT_RGB24 or ARGB32
  int width = 0;
  int height = 0;
  Surface(int width, int height, bool alpha);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  std::uint32_t* Pixels() const;
  int Stride() const;  // in pixels
};

struct ScrollBar {
  int min = 0;
  int max = 0;
  unsigned page = 0;
  int pos = 0;
  int trackPos = 0;
};

// What a window's class brings: for the built-in classes a procedure made
// for each window (with that window's own state), for a custom class only
// the cursor and the background.
struct WindowClass {
  std::string name;
  std::uint32_t classStyle = 0;
  Cursor cursor = nullptr;
  Brush background = nullptr;
  std::function<WindowProcedure(Window)> makeProcedure;
  // The scroll styles are the control's own business (a combo box's list),
  // not scroll bars in its frame.
  bool ownsScrollStyles = false;
};

struct WindowData {
  Window handle = nullptr;
  ThreadId thread = 0;
  std::shared_ptr<const WindowClass> windowClass;
  std::shared_ptr<WindowProcedure> procedure;
  std::vector<std::shared_ptr<SubclassProcedure>> subclasses;  // the last one sees messages first
  // A window of MakeWindow: its procedure answers everything, there is no
  // default handling and it is never shown.
  bool plain = false;
  Window parent = nullptr;
  Window owner = nullptr;
  std::vector<Window> children;  // topmost first
  Rect rect;                     // in the parent's client coordinates; screen coordinates at the top
  std::uint32_t style = 0;
  std::uint32_t exStyle = 0;
  int id = 0;
  std::string text;
  Rect invalid;  // client coordinates
  bool erase = false;
  ScrollBar vertical;
  ScrollBar horizontal;
  bool minimized = false;
  bool destroying = false;
  std::intptr_t dialogResult = 0;    // DWLP_MSGRESULT
  std::shared_ptr<void> dialog;      // the dialog manager's state of a dialog
  std::shared_ptr<Surface> surface;  // top-level windows
};

std::recursive_mutex& WindowLock();
// Null when the window does not exist; the caller holds the lock.
WindowData* Find(Window window);
// A copy of the window's procedure chain, to be called without the lock.
bool IsOwnThread(Window window);

// Runs the window's procedures (subclasses first) on the calling thread,
// which must own the window; 0 for a window that does not exist.
std::intptr_t CallWindow(Window window, std::uint32_t id, std::uintptr_t wparam = 0, std::intptr_t lparam = 0);

// Creates a window; `procedure` overrides the class's (dialogs, custom and
// plain windows). Sends kMsgCreate and kMsgSize; null when creation fails.
struct CreateRequest {
  std::string className;
  std::string text;
  std::uint32_t style = 0;
  std::uint32_t exStyle = 0;
  Rect rect;
  Window parent = nullptr;
  Window owner = nullptr;
  int id = 0;
  WindowProcedure procedure;
  void* createParams = nullptr;
  std::shared_ptr<void> dialog;
  bool plain = false;
};
Window CreateWindowFrom(CreateRequest request);

void RegisterBuiltInClass(WindowClass windowClass);
void RegisterBuiltInControls();  // every standard and common control

// The non-client parts, in pixels from the window rectangle's edges.
struct Frame {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int caption = 0;  // height of the caption bar, inside `top`
  int border = 0;   // width of the outer border, inside each side
};
Frame FrameOf(const WindowData& data);
// Client origin in screen coordinates; the caller holds the lock.
Point ClientOrigin(const WindowData& data);
// The root's surface and where the window's client area lies in it, and the
// part of it that is visible through its ancestors; the caller holds the lock.
struct Placement {
  std::shared_ptr<Surface> surface;
  Point clientOrigin;  // in surface coordinates
  Rect visible;        // in surface coordinates
  Rect windowArea;     // the whole window (frame included) in surface coordinates
};
bool PlacementOf(const WindowData& data, Placement& placement);

// Per-thread input state.
struct ThreadInput {
  Window focus = nullptr;
  Window capture = nullptr;
  Window active = nullptr;
  Cursor cursor = nullptr;
};
// The caller holds the lock.
ThreadInput& InputOf(ThreadId thread);

// Every top-level window, in creation order.
std::vector<Window> TopLevelWindows();

// A thread that ends takes its windows with it.
void ForgetThreadWindows(ThreadId thread);

// Paints everything invalid in the window and its children now.
void PaintNow(Window window);
// The next window of the calling thread that needs painting; null if none.
Window NextWindowToPaint(ThreadId thread);
// Wakes the thread's loop so it notices new work (paint, a finished dialog).
void WakeThread(ThreadId thread);

// Draws the frame of a window (borders, caption, scroll bars) into its
// root's surface; called by painting.
void DrawFrame(Window window);

// Messages the driver posts or sends to any window; handled before the
// window's procedures.
inline constexpr std::uint32_t kMsgDriverSync = 0x7FF1;
inline constexpr std::uint32_t kMsgDriverCapture = 0x7FF2;
bool HandleDriverMessage(const Message& message);

}  // namespace platform::posix
