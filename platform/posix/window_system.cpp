// The window tree of the Linux backend and the window functions of
// window.h: creation and destruction, geometry, visibility, enabling,
// focus and capture, invalidation and the order of painting, scroll bars,
// subclassing, custom classes and the default procedure.

#include "window_system.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "drawing.h"
#include "platform/controls.h"

namespace platform::posix {
namespace {

// These are fixed pixel sizes shared by frame layout, scroll-bar geometry and SystemMetric. The
// screen is always reported as 1280 by 1024.
constexpr int kCaptionHeight = 19;
constexpr int kScrollBarSize = 17;
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

// Class keys are lower-cased so names match without regard to case. Each char goes through
// unsigned char so that tolower never sees a negative value.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The mutex is recursive because locked code calls functions that lock again; for example,
// ScrollBarPress calls WindowRect while holding it. Window handles count up from 0x1000. inputs
// holds one entry per thread for focus, capture and the active window.
struct Registry {
  std::recursive_mutex mutex;
  std::map<std::uintptr_t, std::unique_ptr<WindowData>> windows;
  std::vector<Window> topLevels;  // in creation order
  std::uintptr_t next = 0x1000;
  std::map<std::string, std::shared_ptr<const WindowClass>> classes;  // by lower-case name
  std::map<ThreadId, ThreadInput> inputs;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // outlives every thread's exit
  return *registry;
}

// Subclasses run newest first. With A added before B, B runs and its next calls A, and A's next
// calls the window procedure, or DefaultProcedure when there is none.
std::intptr_t CallChain(const std::vector<std::shared_ptr<SubclassProcedure>>& subclasses, std::size_t level,
                        const std::shared_ptr<WindowProcedure>& procedure, const Message& message) {
  if (level == 0) return procedure ? (*procedure)(message) : DefaultProcedure(message);
  const WindowProcedure next = [&](const Message& passed) {
    return CallChain(subclasses, level - 1, procedure, passed);
  };
  return (*subclasses[level - 1])(message, next);
}

// The client size is the window rectangle minus the frame, floored at zero. For example, 100 by 50
// with a thick frame and caption gives 92 by 23.
Size ClientSize(const WindowData& data) {
  const Frame frame = FrameOf(data);
  return {std::max(0, data.rect.Width() - frame.left - frame.right),
          std::max(0, data.rect.Height() - frame.top - frame.bottom)};
}

// The walk goes upward, stopping at the first top-level window. Any window on the way without
// kWsVisible, or a child whose parent entry is gone, makes the result false.
bool VisibleLocked(const WindowData* data) {
  for (; data; data = Find(data->parent)) {
    if (!(data->style & kWsVisible)) return false;
    if (!(data->style & kWsChild)) return true;
  }
  return false;
}

// Marks the client rectangle (client coordinates) invalid, and the children
// it covers, which the parent's painting draws over.
void InvalidateLocked(WindowData& data, const Rect& area, bool erase) {
  // Both the area and child rectangles are in this window's client coordinates. For example,
  // (-10,-10,20,20) on a 100 by 50 client clips to (0,0,20,20), and a visible child overlapping
  // that area is invalidated wholly with erase.
  const Size client = ClientSize(data);
  const Rect clipped = area.Intersect({0, 0, client.cx, client.cy});
  if (clipped.Empty()) return;
  data.invalid = data.invalid.Union(clipped);
  data.erase = data.erase || erase;
  if (!(data.style & kWsClipChildren)) {
    for (Window child : data.children) {
      WindowData* childData = Find(child);
      if (!childData || !(childData->style & kWsVisible)) continue;
      if (childData->rect.Intersect(clipped).Empty()) continue;
      const Size childClient = ClientSize(*childData);
      // The frame is drawn with every paint, so a whole client invalid
      // covers it as well.
      InvalidateLocked(*childData, {0, 0, std::max(childClient.cx, 1), std::max(childClient.cy, 1)}, true);
    }
  }
  // Wakes the owning thread so its loop can find the new invalid area and paint it.
  if (data.thread) WakeThread(data.thread);
}

// The area a child covers in its parent's client area, invalid there.
void InvalidateParentArea(WindowData& data) {
  // Top-level windows cover no parent area, so this does nothing for them.
  if (!(data.style & kWsChild)) return;
  if (WindowData* parent = Find(data.parent)) InvalidateLocked(*parent, data.rect, true);
}

void InvalidateWholeLocked(WindowData& data) {
  const Size client = ClientSize(data);
  InvalidateLocked(data, {0, 0, std::max(client.cx, 1), std::max(client.cy, 1)}, true);
}

// The search is depth first and a parent comes before its children, so a parent paints before the
// children that draw over it. Plain, hidden and minimized windows hide their whole subtree from
// painting.
Window PaintCandidate(Window window) {
  WindowData* data = Find(window);
  if (!data || data->plain || !(data->style & kWsVisible) || data->minimized) return nullptr;
  if (!data->invalid.Empty()) return window;
  for (Window child : data->children) {
    if (Window found = PaintCandidate(child)) return found;
  }
  return nullptr;
}

// Collects the window and its descendants in pre-order, parents before their children.
void CollectSubtree(Window window, std::vector<Window>& into) {
  WindowData* data = Find(window);
  if (!data) return;
  into.push_back(window);
  for (Window child : data->children) CollectSubtree(child, into);
}

// The caller holds the lock. The window is unlinked from its parent or the top-level list, every
// thread's focus, capture and active window inside the subtree are cleared, and then each entry is
// erased.
void RemoveLocked(Window window) {
  Registry& registry = TheRegistry();
  WindowData* data = Find(window);
  if (!data) return;
  std::vector<Window> subtree;
  CollectSubtree(window, subtree);
  if (WindowData* parent = Find(data->parent); parent && (data->style & kWsChild)) {
    std::erase(parent->children, window);
  }
  std::erase(registry.topLevels, window);
  for (Window gone : subtree) {
    for (auto& [thread, input] : registry.inputs) {
      if (input.focus == gone) input.focus = nullptr;
      if (input.capture == gone) input.capture = nullptr;
      if (input.active == gone) input.active = nullptr;
    }
    registry.windows.erase(reinterpret_cast<std::uintptr_t>(gone));
  }
}

// For example, min 0, max 99 and page 10 give a highest position of 90. If the page exceeds the
// range, highest falls below min and the position is pinned to min.
int ClampScrollPos(const ScrollBar& bar, int pos) {
  const int highest = bar.max - std::max(static_cast<int>(bar.page) - 1, 0);
  return std::clamp(pos, bar.min, std::max(bar.min, highest));
}

// For example, range 0 to 99 with page 100 is unusable, because the page does not fit in the
// 99-unit span; page 0 means no page limit.
bool ScrollBarUsable(const ScrollBar& bar) {
  return bar.max > bar.min && (bar.page == 0 || static_cast<int>(bar.page) <= bar.max - bar.min);
}

// Thumb tracking of a window's own scroll bar, between a press on the thumb
// and the release.
struct ThumbDrag {
  // A single drag record serves all threads, so only one thumb drag can be under way at a time.
  Window window = nullptr;
  int grabOffset = 0;
};
ThumbDrag thumbDrag;  // guarded by the lock

struct ScrollBarParts {
  Rect upArrow, downArrow, track, thumb;
};

// Coordinates are relative to the window's top-left, frame included. For example, a 200-pixel
// client gives a 166-pixel track; min 0, max 99, page 10 and pos 45 give a thumb of 16 and an
// offset of 150*45/90=75. An unusable bar leaves the thumb empty.
ScrollBarParts VerticalParts(const WindowData& data) {
  const Frame frame = FrameOf(data);
  const Size client = ClientSize(data);
  ScrollBarParts parts;
  const int x = frame.left + client.cx;
  const int top = frame.top;
  const int bottom = frame.top + client.cy;
  parts.upArrow = {x, top, x + kScrollBarSize, top + kScrollBarSize};
  parts.downArrow = {x, bottom - kScrollBarSize, x + kScrollBarSize, bottom};
  parts.track = {x, parts.upArrow.bottom, x + kScrollBarSize, parts.downArrow.top};
  const ScrollBar& bar = data.vertical;
  const int span = bar.max - bar.min + 1;
  const int trackLength = parts.track.Height();
  if (span > 0 && trackLength > 0 && ScrollBarUsable(bar)) {
    int thumb = bar.page ? static_cast<int>(static_cast<long long>(trackLength) * bar.page / span) : kScrollBarSize;
    thumb = std::clamp(thumb, 8, trackLength);
    const int range = std::max(1, span - std::max(static_cast<int>(bar.page), 1));
    const int offset = static_cast<int>(static_cast<long long>(trackLength - thumb) * (bar.pos - bar.min) / range);
    parts.thumb = {x, parts.track.top + offset, x + kScrollBarSize, parts.track.top + offset + thumb};
  }
  return parts;
}

// The request goes in the low word and the position in the high word of wparam.
void SendScroll(Window window, std::uint16_t request, int pos = 0) {
  CallWindow(window, kMsgVScroll, MakeLong(request, static_cast<std::uint16_t>(pos)), 0);
}

// Geometry is read under the lock, but messages are sent after it is released so the procedure may
// call back in. A press on the thumb starts a drag and takes capture without sending anything. Any
// other press sends its request followed by kSbEndScroll.
std::intptr_t ScrollBarPress(Window window, Point screen) {
  ScrollBarParts parts;
  Point at;
  {
    std::lock_guard lock(WindowLock());
    WindowData* data = Find(window);
    if (!data) return 0;
    parts = VerticalParts(*data);
    at = {screen.x - WindowRect(window).left, screen.y - WindowRect(window).top};
    if (parts.thumb.Contains(at)) {
      thumbDrag = {window, at.y - parts.thumb.top};
      InputOf(data->thread).capture = window;
      return 0;
    }
  }
  std::uint16_t request = kSbEndScroll;
  if (parts.upArrow.Contains(at)) {
    request = kSbLineUp;
  } else if (parts.downArrow.Contains(at)) {
    request = kSbLineDown;
  } else if (parts.track.Contains(at)) {
    // A press on the track above the thumb pages up; anywhere else on the track pages down.
    request = at.y < parts.thumb.top ? kSbPageUp : kSbPageDown;
  }
  if (request != kSbEndScroll) SendScroll(window, request);
  SendScroll(window, kSbEndScroll);
  return 0;
}

// A mouse move or release while the thumb is dragged; false when no drag is
// under way for this window.
bool ThumbDragMouse(const Message& message) {
  // lparam's high word is a client y. Adding frame.top converts it to window coordinates, and
  // subtracting the grab offset keeps the thumb under the pointer. With a 150-pixel travel, a
  // thumb top 75 pixels down the track gives 0+75*90/150=45. A release also ends the drag and the
  // capture.
  int pos = 0;
  {
    std::lock_guard lock(WindowLock());
    if (thumbDrag.window != message.window) return false;
    WindowData* data = Find(message.window);
    if (!data) return false;
    const ScrollBarParts parts = VerticalParts(*data);
    const Frame frame = FrameOf(*data);
    const int y = HighSigned(message.lparam) + frame.top - thumbDrag.grabOffset;
    const int travel = std::max(1, parts.track.Height() - parts.thumb.Height());
    const ScrollBar& bar = data->vertical;
    const int highest = bar.max - std::max(static_cast<int>(bar.page) - 1, 0);
    pos = bar.min + static_cast<int>(static_cast<long long>(std::clamp(y - parts.track.top, 0, travel)) *
                                     (highest - bar.min) / travel);
    data->vertical.trackPos = pos;
    if (message.id == kMsgLButtonUp) {
      thumbDrag = {};
      InputOf(data->thread).capture = nullptr;
    }
  }
  if (message.id == kMsgMouseMove) {
    SendScroll(message.window, kSbThumbTrack, pos);
  } else {
    SendScroll(message.window, kSbThumbPosition, pos);
    SendScroll(message.window, kSbEndScroll);
  }
  return true;
}

// Edit and list-box controls get the window colours, and every other control gets the button-face
// colour. The device context's text and background colours are set to match the returned brush.
Brush BackgroundBrushFor(std::uint32_t message, DeviceContext dc) {
  const bool window = message == kMsgCtlColorEdit || message == kMsgCtlColorListBox;
  SetTextColor(dc, SystemColour(kColorWindowText));
  SetBkColor(dc, SystemColour(window ? kColorWindow : kColorBtnFace));
  return SystemColourBrush(window ? kColorWindow : kColorBtnFace);
}

}  // namespace

// --- Surfaces -------------------------------------------------------------

Surface::Surface(int w, int h, bool alpha)
    : image(
          cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, std::max(w, 1), std::max(h, 1))),
      width(std::max(w, 1)),
      height(std::max(h, 1)) {
  // The size is at least 1 by 1. Pixels are zeroed directly, then marked dirty so cairo notices
  // the write.
  std::memset(cairo_image_surface_get_data(image), 0,
              static_cast<std::size_t>(cairo_image_surface_get_stride(image)) * static_cast<std::size_t>(height));
  cairo_surface_mark_dirty(image);
}

Surface::~Surface() { cairo_surface_destroy(image); }

std::uint32_t* Surface::Pixels() const { return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(image)); }

// The stride is counted in 32-bit pixels, since both formats cairo is given here use four bytes
// per pixel.
int Surface::Stride() const { return cairo_image_surface_get_stride(image) / 4; }

// --- The registry ---------------------------------------------------------

std::recursive_mutex& WindowLock() { return TheRegistry().mutex; }

// Find does not lock. Every caller here holds WindowLock, and the pointer stays valid only until
// the window's entry is erased.
WindowData* Find(Window window) {
  if (!window) return nullptr;
  auto& windows = TheRegistry().windows;
  auto found = windows.find(reinterpret_cast<std::uintptr_t>(window));
  return found == windows.end() ? nullptr : found->second.get();
}

bool IsOwnThread(Window window) {
  std::lock_guard lock(WindowLock());
  WindowData* data = Find(window);
  return data && data->thread == CurrentThreadId();
}

// operator[] creates an empty ThreadInput the first time a thread is seen. The caller holds the
// lock.
ThreadInput& InputOf(ThreadId thread) { return TheRegistry().inputs[thread]; }

// The procedure and subclass list are copied under the lock and called without it, so a handler
// may create, destroy or subclass windows. A subclass added during the call affects only later
// calls.
std::intptr_t CallWindow(Window window, std::uint32_t id, std::uintptr_t wparam, std::intptr_t lparam) {
  std::shared_ptr<WindowProcedure> procedure;
  std::vector<std::shared_ptr<SubclassProcedure>> subclasses;
  bool plain = false;
  {
    std::lock_guard lock(WindowLock());
    WindowData* data = Find(window);
    if (!data) return 0;
    procedure = data->procedure;
    subclasses = data->subclasses;
    plain = data->plain;
  }
  const Message message{window, id, wparam, lparam};
  // Plain windows bypass subclasses and DefaultProcedure; without a procedure they answer 0.
  if (plain) return procedure ? (*procedure)(message) : 0;
  return CallChain(subclasses, subclasses.size(), procedure, message);
}

// emplace keeps the first class registered under a lower-cased name, and later ones are ignored.
void RegisterBuiltInClass(WindowClass windowClass) {
  std::lock_guard lock(WindowLock());
  const std::string key = Lower(windowClass.name);
  TheRegistry().classes.emplace(key, std::make_shared<const WindowClass>(std::move(windowClass)));
}

// The entry is registered under the lock, and the procedure is built outside it because
// makeProcedure gets the live handle. Then kMsgCreate is sent, where -1 destroys the window and
// yields nullptr. kMsgSize follows, and a visible window is invalidated.
Window CreateWindowFrom(CreateRequest request) {
  Registry& registry = TheRegistry();
  RegisterBuiltInControls();
  Window handle = nullptr;
  std::shared_ptr<const WindowClass> windowClass;
  Size client;
  {
    std::lock_guard lock(WindowLock());
    if (!request.plain) {
      auto found = registry.classes.find(Lower(request.className));
      if (found == registry.classes.end()) return nullptr;
      windowClass = found->second;
    }
    WindowData* parent = Find(request.parent);
    // A child needs a parent that exists; a top-level window keeps request.owner instead.
    if ((request.style & kWsChild) && !parent) return nullptr;
    auto data = std::make_unique<WindowData>();
    handle = reinterpret_cast<Window>(registry.next++);
    data->handle = handle;
    data->thread = CurrentThreadId();
    data->windowClass = windowClass;
    data->plain = request.plain;
    data->style = request.style;
    data->exStyle = request.exStyle;
    data->text = request.text;
    data->id = request.id;
    data->rect = request.rect;
    data->dialog = request.dialog;
    if (request.style & kWsChild) {
      data->parent = request.parent;
      parent->children.push_back(handle);
    } else {
      data->owner = request.owner;
      registry.topLevels.push_back(handle);
    }
    client = ClientSize(*data);
    registry.windows[reinterpret_cast<std::uintptr_t>(handle)] = std::move(data);
  }
  std::shared_ptr<WindowProcedure> procedure;
  if (request.procedure) {
    procedure = std::make_shared<WindowProcedure>(std::move(request.procedure));
  } else if (windowClass && windowClass->makeProcedure) {
    procedure = std::make_shared<WindowProcedure>(windowClass->makeProcedure(handle));
  }
  {
    std::lock_guard lock(WindowLock());
    if (WindowData* data = Find(handle)) data->procedure = procedure;
  }
  // Plain windows get no create or size message.
  if (request.plain) return handle;
  // className must outlive the kMsgCreate call, because create.className points into it.
  const std::string className = windowClass ? windowClass->name : request.className;
  CreateStruct create;
  create.createParams = request.createParams;
  create.parent = request.parent;
  create.x = request.rect.left;
  create.y = request.rect.top;
  create.cx = request.rect.Width();
  create.cy = request.rect.Height();
  create.style = static_cast<std::int32_t>(request.style);
  create.exStyle = request.exStyle;
  create.name = request.text.c_str();
  create.className = className.c_str();
  if (CallWindow(handle, kMsgCreate, 0, reinterpret_cast<std::intptr_t>(&create)) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  // The create handler may have destroyed the window without returning -1.
  if (!IsWindow(handle)) return nullptr;
  {
    std::lock_guard lock(WindowLock());
    // The client size is read again because the create handler may have changed the style or
    // rectangle.
    if (WindowData* data = Find(handle)) client = ClientSize(*data);
  }
  CallWindow(handle, kMsgSize, 0,
             static_cast<std::intptr_t>(
                 MakeLong(static_cast<std::uint16_t>(client.cx), static_cast<std::uint16_t>(client.cy))));
  std::lock_guard lock(WindowLock());
  if (WindowData* data = Find(handle); data && (data->style & kWsVisible)) InvalidateWholeLocked(*data);
  return handle;
}

// --- Geometry ---------------------------------------------------------------

Frame FrameOf(const WindowData& data) {
  // The base border comes from the strongest frame style: thick 4, dialog 3, border 1. The edges
  // add to it, and frame.border keeps only the base for caption hit testing. For example, a thick
  // frame with client edge, caption and kWsVScroll gives 6 left, 25 top, 23 right and 6 bottom.
  Frame frame;
  int border = 0;
  if (data.style & kWsThickFrame) {
    border = 4;
  } else if ((data.style & kWsDlgFrame) || (data.exStyle & kWsExDlgModalFrame)) {
    border = 3;
  } else if (data.style & kWsBorder) {
    border = 1;
  }
  frame.border = border;
  if (data.exStyle & kWsExClientEdge) border += 2;
  if (data.exStyle & kWsExStaticEdge) border += 1;
  frame.left = frame.right = frame.top = frame.bottom = border;
  // Both bits of kWsCaption are needed, not just one of them.
  if ((data.style & kWsCaption) == kWsCaption) {
    frame.caption = kCaptionHeight;
    frame.top += kCaptionHeight;
  }
  // Classes that set ownsScrollStyles keep the full client, so no scroll-bar space is reserved for
  // them.
  if (!data.windowClass || !data.windowClass->ownsScrollStyles) {
    if (data.style & kWsVScroll) frame.right += kScrollBarSize;
    if (data.style & kWsHScroll) frame.bottom += kScrollBarSize;
  }
  return frame;
}

// A child's rect is in its parent's client coordinates, so ancestors' client origins add up to a
// screen position. A missing parent leaves the rect treated as if on screen.
Point ClientOrigin(const WindowData& data) {
  const Frame frame = FrameOf(data);
  Point origin{data.rect.left + frame.left, data.rect.top + frame.top};
  if (data.style & kWsChild) {
    if (const WindowData* parent = Find(data.parent)) {
      const Point parentOrigin = ClientOrigin(*parent);
      origin.x += parentOrigin.x;
      origin.y += parentOrigin.y;
    }
  }
  return origin;
}

// Walks up to the root, intersecting each ancestor's client area in screen terms; the huge start
// rectangle means unbounded. A missing parent fails. For example, a root at (100,100) and a child
// client at (120,140) sized 50 by 20 give clientOrigin (20,40) and visible (20,40,70,60) before
// clipping.
bool PlacementOf(const WindowData& data, Placement& placement) {
  const WindowData* root = &data;
  Rect visible{-1000000, -1000000, 1000000, 1000000};
  const WindowData* walk = &data;
  while (walk->style & kWsChild) {
    const WindowData* parent = Find(walk->parent);
    if (!parent) return false;
    const Point origin = ClientOrigin(*parent);
    const Size size = ClientSize(*parent);
    visible = visible.Intersect({origin.x, origin.y, origin.x + size.cx, origin.y + size.cy});
    walk = parent;
  }
  root = walk;
  // The surface is cached on the root, so it is written through const data while the caller holds
  // the lock. A size change replaces it with a new zeroed surface.
  auto* mutableRoot = const_cast<WindowData*>(root);
  if (!mutableRoot->surface || mutableRoot->surface->width != root->rect.Width() ||
      mutableRoot->surface->height != root->rect.Height()) {
    mutableRoot->surface = std::make_shared<Surface>(root->rect.Width(), root->rect.Height(), false);
  }
  placement.surface = mutableRoot->surface;
  const Point rootOrigin{root->rect.left, root->rect.top};
  const Point origin = ClientOrigin(data);
  const Size size = ClientSize(data);
  placement.clientOrigin = {origin.x - rootOrigin.x, origin.y - rootOrigin.y};
  const Rect surfaceBounds{0, 0, placement.surface->width, placement.surface->height};
  visible = visible.Offset(-rootOrigin.x, -rootOrigin.y).Intersect(surfaceBounds);
  placement.visible = Rect{placement.clientOrigin.x, placement.clientOrigin.y, placement.clientOrigin.x + size.cx,
                           placement.clientOrigin.y + size.cy}
                          .Intersect(visible);
  // A child's window rectangle is rebuilt in screen terms from its client origin minus the frame's
  // left and top.
  const Rect screenRect = (data.style & kWsChild) ? data.rect.Offset(origin.x - data.rect.left - FrameOf(data).left,
                                                                     origin.y - data.rect.top - FrameOf(data).top)
                                                  : data.rect;
  placement.windowArea = screenRect.Offset(-rootOrigin.x, -rootOrigin.y).Intersect(visible);
  return true;
}

// --- Painting order ---------------------------------------------------------

Window NextWindowToPaint(ThreadId thread) {
  // Top-level windows are scanned in creation order, and only those owned by the given thread
  // count.
  std::lock_guard lock(WindowLock());
  for (Window top : TheRegistry().topLevels) {
    WindowData* data = Find(top);
    if (!data || data->thread != thread) continue;
    if (Window found = PaintCandidate(top)) return found;
  }
  return nullptr;
}

void PaintNow(Window window) {
  // Each paint validates its window, so this ends; the bound is a guard
  // against a procedure that never validates.
  for (int guard = 0; guard < 10000; ++guard) {
    // The lock is released before each paint so the procedure can lock and draw.
    Window next = nullptr;
    {
      std::lock_guard lock(WindowLock());
      next = PaintCandidate(window);
    }
    if (!next) return;
    CallWindow(next, kMsgPaint);
  }
}

std::vector<Window> TopLevelWindows() {
  std::lock_guard lock(WindowLock());
  return TheRegistry().topLevels;
}

// Collects the roots of the thread's subtrees: its windows that are not children of another window
// on the same thread. Removing these sends no kMsgDestroy. A root already removed inside another
// subtree is skipped by RemoveLocked's lookup.
void ForgetThreadWindows(ThreadId thread) {
  std::lock_guard lock(WindowLock());
  std::vector<Window> owned;
  for (const auto& [handle, data] : TheRegistry().windows) {
    if (data->thread == thread &&
        !((data->style & kWsChild) && Find(data->parent) && Find(data->parent)->thread == thread)) {
      owned.push_back(data->handle);
    }
  }
  for (Window window : owned) RemoveLocked(window);
  TheRegistry().inputs.erase(thread);
}

}  // namespace platform::posix

// --- The public window functions ----------------------------------------------

namespace platform {

using posix::CallWindow;
using posix::Find;
using posix::WindowData;
using posix::WindowLock;

Window CreateChildWindow(std::string_view className, std::string_view text, std::uint32_t style, std::uint32_t exStyle,
                         const Rect& rect, Window parent, int id, WindowProcedure procedure, void* createParams) {
  posix::CreateRequest request;
  request.className = std::string(className);
  request.text = std::string(text);
  // kWsChild is always added, so the window joins its parent's child list.
  request.style = style | kWsChild;
  request.exStyle = exStyle;
  request.rect = rect;
  request.parent = parent;
  request.id = id;
  request.procedure = std::move(procedure);
  request.createParams = createParams;
  return posix::CreateWindowFrom(std::move(request));
}

// Fails when the lower-cased name is already taken, built-in controls included, since they are
// registered first. The class gets no makeProcedure, so its windows rely on the procedure passed
// at creation or on DefaultProcedure.
bool RegisterCustomClass(const CustomClass& windowClass) {
  posix::RegisterBuiltInControls();
  std::lock_guard lock(WindowLock());
  auto& classes = posix::TheRegistry().classes;
  const std::string key = posix::Lower(windowClass.name);
  if (classes.contains(key)) return false;
  posix::WindowClass registered;
  registered.name = windowClass.name;
  registered.classStyle = windowClass.classStyle;
  registered.cursor = windowClass.cursor;
  registered.background = windowClass.background;
  classes.emplace(key, std::make_shared<const posix::WindowClass>(std::move(registered)));
  return true;
}

bool SubclassWindow(Window window, SubclassProcedure procedure) {
  std::lock_guard lock(WindowLock());
  WindowData* data = Find(window);
  // Fails for an unknown window or an empty procedure. A successful call puts the new procedure
  // ahead of all earlier ones.
  if (!data || !procedure) return false;
  data->subclasses.push_back(std::make_shared<SubclassProcedure>(std::move(procedure)));
  return true;
}

// The whole subtree is marked destroying first, so a nested DestroyWindow, for example from a
// kMsgDestroy handler, returns at once. Plain windows are removed without messages.
void DestroyWindow(Window window) {
  std::vector<Window> subtree;
  {
    std::lock_guard lock(WindowLock());
    WindowData* data = Find(window);
    if (!data || data->destroying) return;
    posix::CollectSubtree(window, subtree);
    // Each handle was collected under this same lock, so Find cannot return null here.
    for (Window each : subtree) Find(each)->destroying = true;
    if (data->style & kWsVisible) posix::InvalidateParentArea(*data);
    if (data->plain) {
      posix::RemoveLocked(window);
      return;
    }
  }
  // The window hears of its end before its children do.
  for (Window each : subtree) CallWindow(each, kMsgDestroy);
  std::lock_guard lock(WindowLock());
  posix::RemoveLocked(window);
}

Window Parent(Window window) {
  std::lock_guard lock(WindowLock());
  WindowData* data = Find(window);
  if (!data) return nullptr;
  // A top-level window reports its owner instead of a parent.
  return (data->style & kWsChild) ? data->parent : data->owner;
}

Window RootWindow(Window window) {
  std::lock_guard lock(WindowLock());
  WindowData* data = Find(window);
  while (data && (data->style & kWsChild)) {
    WindowData* parent = Find(data->parent);
    if (!parent) break;
    data = parent;
  }
  return data ? data->handle : nullptr;
}

Window FirstChild(Window window) {
  std::lock_guard lock(WindowLock());
  WindowData* data = Find(window);
  return data && !data->children.empty() ? data->children.front() : nullptr;
}

// Siblings follow the parent's child list, whose order SetWindowPos changes.
Window NextSibling(Window window) {
  std::lock_guard lock(WindowLock());
  WindowData* data = Find(window);
  if (!data || !(data->style & kWsChild)) return nullptr;
  WindowData* parent = Find(data->parent);
  if (!parent) return nullptr;
  auto at = std::find(parent->children.begin(), parent->children.end(), window);
  if (at == parent->children.end() || ++at == parent->children.end()) return nullptr;
  return *at;
}

int ControlId(Window window) {
  std::lock_guard lock(WindowLock());
  WindowData* data = Find(window);
  // Top-level windows always report 0.
  return data && (data->style & kWsChild) ? data->id : 0;
}

// Only direct children are searched, and the first one in list order with the id wins.
Window ChildById(Window parent, int id) {
  std::lock_guard lock(WindowLock());
  WindowData* data = Find(parent);
  if (!data) return nullptr;
  for (Window child : data->children) {
    if (WindowData* childData = Find(child); childData && childData->id == id) return child;
  }
  return nullptr;
}

std::string ClassName(Window window) {
  std::lock_guard lock(WindowLock());
  WindowData* data = Find(window);
  return data && data->windowClass ? data->windowClass->name : std::string();
}

bool SetText(Window window, std::string_view text) {
  // The copy gives the message a null-terminated string that lives through the call. The result is
  // whether the procedure returned nonzero.
  const std::string copy(text);
  return SendToWindow(window, kMsgSetText, 0, reinterpret_cast<std::intptr_t>(copy.c_str())) != 0;
}

std::string Text(Window window) {
  const auto length = SendToWindow(window, kMsgGetTextLength);
  if (length <= 0) return {};
  // One extra byte holds the terminator. The result is clamped to 0 up to the length, so if the
  // procedure copies 3 of 5 characters, the text is 3 long.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const auto copied = SendToWindow(window, kMsgGetText, text.size(), reinterpret_cast<std::intptr_t>(text.data()));
  text.resize(static_cast<std::size_t>(std::clamp<std::intptr_t>(copied, 0, length)));
  return text;
}

std::uint32_t Style(Window window) {
  std::lock_guard lock(WindowLock());
  WindowData* data = Find(window);
  return data ? data->style : 0;
}

// SetStyle and SetExStyle only store bits; nothing is invalidated and no message is sent.
void SetStyle(Window window, std::uint32_t style) {
  std::lock_guard lock(WindowLock());
  if (WindowData* data = Find(window)) data->style = style;
}

std::uint32_t ExStyle(Window window) {
  std::lock_guard lock(WindowLock());
  WindowData* data = Find(window);
  return data ? data->exStyle : 0;
}

void SetExStyle(Window window, std::uint32_t exStyle) {
  std::lock_guard lock(WindowLock());
  if (WindowData* data = Find(window)) data->exStyle = exStyle;
}

// Returns the previous visibility. Minimize and restore only set the flag, and a minimized window
// is skipped by painting.
bool ShowWindow(Window window, int command) {
  bool wasVisible = false;
  bool show = false;
  {
    std::lock_guard lock(WindowLock());
    WindowData* data = Find(window);
    if (!data || data->plain) return false;
    wasVisible = (data->style & kWsVisible) != 0;
    show = command != kSwHide;
    if (command == kSwMinimize) {
      data->minimized = true;
    } else if (command == kSwRestore || command == kSwShowNormal) {
      data->minimized = false;
    }
    // Nothing changed, so no message is sent; showing an already visible window still repaints it.
    if (show == wasVisible) {
      if (show) posix::InvalidateWholeLocked(*data);
      return wasVisible;
    }
    if (show) {
      data->style |= kWsVisible;
      posix::InvalidateWholeLocked(*data);
    } else {
      // The area the window covered is marked invalid in its parent, so the parent repaints over
      // it.
      posix::InvalidateParentArea(*data);
      data->style &= ~kWsVisible;
    }
  }
  CallWindow(window, kMsgShowWindow, show ? 1 : 0);
  return wasVisible;
}

bool IsWindowVisible(Window window) {
  std::lock_guard lock(WindowLock());
  return posix::VisibleLocked(Find(window));
}

bool IsIconic(Window window) {
  std::lock_guard lock(WindowLock());
  WindowData* data = Find(window);
  return data && data->minimized;
}

// Returns the previous disabled state. A real change invalidates a visible window and sends
// kMsgEnable, and disabling also drops capture held by this window.
bool EnableWindow(Window window, bool enable) {
  bool wasDisabled = false;
  {
    std::lock_guard lock(WindowLock());
    WindowData* data = Find(window);
    if (!data) return false;
    wasDisabled = (data->style & kWsDisabled) != 0;
    if (wasDisabled == !enable) return wasDisabled;
    data->style = enable ? (data->style & ~kWsDisabled) : (data->style | kWsDisabled);
    if (!enable) {
      posix::ThreadInput& input = posix::InputOf(data->thread);
      if (input.capture == window) input.capture = nullptr;
    }
    if (data->style & kWsVisible) posix::InvalidateWholeLocked(*data);
  }
  CallWindow(window, kMsgEnable, enable ? 1 : 0);
  return wasDisabled;
}

bool IsWindowEnabled(Window window) {
  std::lock_guard lock(WindowLock());
  WindowData* data = Find(window);
  return data && !(data->style & kWsDisabled);
}

// Only top-level windows can be active, tracked per owning thread. The old window gets activate 0
// with the new one in lparam, then the new window gets 1 with the old; activating the same window
// again sends nothing.
bool ActivateWindow(Window window) {
  Window previous = nullptr;
  {
    std::lock_guard lock(WindowLock());
    WindowData* data = Find(window);
    if (!data || (data->style & kWsChild)) return false;
    posix::ThreadInput& input = posix::InputOf(data->thread);
    previous = input.active;
    input.active = window;
  }
  if (previous == window) return true;
  if (previous) CallWindow(previous, kMsgActivate, 0, reinterpret_cast<std::intptr_t>(window));
  CallWindow(window, kMsgActivate, 1, reinterpret_cast<std::intptr_t>(previous));
  return true;
}

Rect WindowRect(Window window) {
  std::lock_guard lock(WindowLock());
  WindowData* data = Find(window);
  if (!data) return {};
  // A top-level rect is already in screen coordinates; a child's is rebuilt from its client origin
  // minus the frame.
  if (!(data->style & kWsChild)) return data->rect;
  const posix::Frame frame = posix::FrameOf(*data);
  const Point origin = posix::ClientOrigin(*data);
  const Point topLeft{origin.x - frame.left, origin.y - frame.top};
  return {topLeft.x, topLeft.y, topLeft.x + data->rect.Width(), topLeft.y + data->rect.Height()};
}

Rect ClientRect(Window window) {
  std::lock_guard lock(WindowLock());
  WindowData* data = Find(window);
  if (!data) return {};
  const Size size = posix::ClientSize(*data);
  return {0, 0, size.cx, size.cy};
}

Point ClientToScreen(Window window, Point point) {
  std::lock_guard lock(WindowLock());
  WindowData* data = Find(window);
  if (!data) return point;
  const Point origin = posix::ClientOrigin(*data);
  return {point.x + origin.x, point.y + origin.y};
}

Point ScreenToClient(Window window, Point point) {
  std::lock_guard lock(WindowLock());
  WindowData* data = Find(window);
  if (!data) return point;
  const Point origin = posix::ClientOrigin(*data);
  return {point.x - origin.x, point.y - origin.y};
}

// A null window on either side means screen coordinates. The width and height are kept unchanged.
Rect MapRect(Window from, Window to, const Rect& rect) {
  const Point a = from ? ClientToScreen(from, {rect.left, rect.top}) : Point{rect.left, rect.top};
  const Point b = to ? ScreenToClient(to, a) : a;
  return {b.x, b.y, b.x + rect.Width(), b.y + rect.Height()};
}

bool SetWindowPos(Window window, Window insertAfter, int x, int y, int width, int height, std::uint32_t flags) {
  WindowPos position;
  bool moved = false;
  bool sized = false;
  Size client;
  {
    std::lock_guard lock(WindowLock());
    WindowData* data = Find(window);
    if (!data || data->plain) return false;
    Rect rect = data->rect;
    // kSwpNoMove keeps the old top-left, and kSwpNoSize keeps the old size; negative sizes become
    // zero.
    if (!(flags & kSwpNoMove)) rect = rect.Offset(x - rect.left, y - rect.top);
    if (!(flags & kSwpNoSize))
      rect = {rect.left, rect.top, rect.left + std::max(width, 0), rect.top + std::max(height, 0)};
    moved = rect.left != data->rect.left || rect.top != data->rect.top;
    sized = rect.Width() != data->rect.Width() || rect.Height() != data->rect.Height();
    const bool visible = (data->style & kWsVisible) != 0;
    // The old area is invalidated in the parent before the rect changes, and the new area after.
    if ((moved || sized) && visible && !(flags & kSwpNoRedraw)) posix::InvalidateParentArea(*data);
    data->rect = rect;
    if (!(flags & kSwpNoZOrder) && (data->style & kWsChild)) {
      if (WindowData* parent = Find(data->parent)) {
        auto& siblings = parent->children;
        std::erase(siblings, window);
        // kHwndTop puts the window first in the parent's child list and kHwndBottom last.
        // Otherwise it goes right after insertAfter, or at the end if insertAfter is not a
        // sibling.
        if (insertAfter == kHwndTop) {
          siblings.insert(siblings.begin(), window);
        } else if (insertAfter == kHwndBottom) {
          siblings.push_back(window);
        } else {
          auto at = std::find(siblings.begin(), siblings.end(), insertAfter);
          siblings.insert(at == siblings.end() ? at : at + 1, window);
        }
      }
    }
    if (flags & kSwpShowWindow) data->style |= kWsVisible;
    if (flags & kSwpHideWindow) {
      posix::InvalidateParentArea(*data);
      data->style &= ~kWsVisible;
    }
    if ((data->style & kWsVisible) && !(flags & kSwpNoRedraw) &&
        (moved || sized || (flags & (kSwpFrameChanged | kSwpShowWindow)))) {
      posix::InvalidateWholeLocked(*data);
      posix::InvalidateParentArea(*data);
    }
    client = posix::ClientSize(*data);
    position = {window, insertAfter, rect.left, rect.top, rect.Width(), rect.Height(), flags};
    // Only real changes are reported. For example, a MoveWindow to the same spot with a new width
    // adds kSwpNoMove, so DefaultProcedure sends kMsgSize but not kMsgMove.
    if (!moved) position.flags |= kSwpNoMove;
    if (!sized) position.flags |= kSwpNoSize;
  }
  CallWindow(window, kMsgWindowPosChanged, 0, reinterpret_cast<std::intptr_t>(&position));
  (void)client;
  return true;
}

// MoveWindow never changes the sibling order.
bool MoveWindow(Window window, int x, int y, int width, int height, bool repaint) {
  return SetWindowPos(window, nullptr, x, y, width, height,
                      kSwpNoZOrder | kSwpNoActivate | (repaint ? 0 : kSwpNoRedraw));
}

// Focus is kept per calling thread, and only windows of that thread can take it; null clears it.
// The old window hears kMsgKillFocus first, and the new one gets kMsgSetFocus only if it still
// exists afterwards.
Window SetFocus(Window window) {
  Window previous = nullptr;
  {
    std::lock_guard lock(WindowLock());
    posix::ThreadInput& input = posix::InputOf(CurrentThreadId());
    WindowData* data = Find(window);
    if (window && (!data || data->thread != CurrentThreadId())) return nullptr;
    previous = input.focus;
    if (previous == window) return previous;
    input.focus = window;
  }
  if (previous) CallWindow(previous, kMsgKillFocus, reinterpret_cast<std::uintptr_t>(window));
  if (window && IsWindow(window)) CallWindow(window, kMsgSetFocus, reinterpret_cast<std::uintptr_t>(previous));
  return previous;
}

Window GetFocus() {
  std::lock_guard lock(WindowLock());
  return posix::InputOf(CurrentThreadId()).focus;
}

// Only the owning thread can capture a window. The previous holder, if different, gets
// kMsgCaptureChanged.
Window SetCapture(Window window) {
  Window previous = nullptr;
  {
    std::lock_guard lock(WindowLock());
    WindowData* data = Find(window);
    if (!data || data->thread != CurrentThreadId()) return nullptr;
    posix::ThreadInput& input = posix::InputOf(data->thread);
    previous = input.capture;
    input.capture = window;
  }
  if (previous && previous != window) {
    CallWindow(previous, kMsgCaptureChanged, 0, reinterpret_cast<std::intptr_t>(window));
  }
  return previous;
}

bool ReleaseCapture() {
  Window previous = nullptr;
  {
    std::lock_guard lock(WindowLock());
    posix::ThreadInput& input = posix::InputOf(CurrentThreadId());
    previous = input.capture;
    input.capture = nullptr;
    // Releasing capture also ends a thumb drag that held it, so later mouse moves stop scrolling.
    // It always returns true.
    if (posix::thumbDrag.window == previous) posix::thumbDrag = {};
  }
  if (previous) CallWindow(previous, kMsgCaptureChanged, 0, 0);
  return true;
}

Window GetCapture() {
  std::lock_guard lock(WindowLock());
  return posix::InputOf(CurrentThreadId()).capture;
}

namespace {
// The pointer position is shared by all threads under its own mutex, apart from WindowLock.
// SetCursorPosition only records it.
std::mutex pointerMutex;
Point pointer;
}  // namespace

Point CursorPosition() {
  std::lock_guard lock(pointerMutex);
  return pointer;
}

bool SetCursorPosition(Point point) {
  std::lock_guard lock(pointerMutex);
  pointer = point;
  return true;
}

bool InvalidateRect(Window window, const Rect* rect, bool erase) {
  std::lock_guard lock(WindowLock());
  WindowData* data = Find(window);
  if (!data) return false;
  // A null rect means the whole client area.
  if (rect) {
    posix::InvalidateLocked(*data, *rect, erase);
  } else {
    const Size client = posix::ClientSize(*data);
    posix::InvalidateLocked(*data, {0, 0, std::max(client.cx, 1), std::max(client.cy, 1)}, erase);
  }
  return true;
}

bool UpdateWindow(Window window) {
  if (!IsWindow(window)) return false;
  // Paints at once on the calling thread, parent before children, until no invalid area is left in
  // the subtree.
  posix::PaintNow(window);
  return true;
}

// Returns the clamped position. For example, range 0 to 99 with page 10 and pos 95 gives 90. Only
// a range or page change can show or hide the bar, which changes the client size, so kMsgSize is
// then sent outside the lock.
int SetScrollInfo(Window window, int bar, const ScrollInfo& info, bool redraw) {
  bool layoutChanged = false;
  int pos = 0;
  Size client;
  {
    std::lock_guard lock(WindowLock());
    WindowData* data = Find(window);
    if (!data || (bar != kSbVert && bar != kSbHorz)) return 0;
    posix::ScrollBar& scroll = bar == kSbVert ? data->vertical : data->horizontal;
    if (info.mask & kSifRange) {
      scroll.min = info.min;
      scroll.max = info.max;
    }
    if (info.mask & kSifPage) scroll.page = info.page;
    if (info.mask & kSifPos) scroll.pos = info.pos;
    scroll.pos = posix::ClampScrollPos(scroll, scroll.pos);
    pos = scroll.pos;
    // A range with nothing to scroll hides the bar, and a usable one shows
    // it, which changes the client area.
    const std::uint32_t bit = bar == kSbVert ? kWsVScroll : kWsHScroll;
    const bool shown = (data->style & bit) != 0;
    if (info.mask & (kSifRange | kSifPage)) {
      const bool wanted = posix::ScrollBarUsable(scroll);
      if (wanted != shown) {
        data->style = wanted ? (data->style | bit) : (data->style & ~bit);
        layoutChanged = true;
      }
    }
    if ((redraw || layoutChanged) && (data->style & kWsVisible)) posix::InvalidateWholeLocked(*data);
    client = posix::ClientSize(*data);
  }
  if (layoutChanged) {
    CallWindow(window, kMsgSize, 0,
               static_cast<std::intptr_t>(
                   MakeLong(static_cast<std::uint16_t>(client.cx), static_cast<std::uint16_t>(client.cy))));
  }
  return pos;
}

bool GetScrollInfo(Window window, int bar, ScrollInfo& info) {
  std::lock_guard lock(WindowLock());
  WindowData* data = Find(window);
  if (!data || (bar != kSbVert && bar != kSbHorz)) return false;
  const posix::ScrollBar& scroll = bar == kSbVert ? data->vertical : data->horizontal;
  // Only fields selected by the mask are written. trackPos is the last value set by a thumb drag.
  if (info.mask & kSifRange) {
    info.min = scroll.min;
    info.max = scroll.max;
  }
  if (info.mask & kSifPage) info.page = scroll.page;
  if (info.mask & kSifPos) info.pos = scroll.pos;
  if (info.mask & kSifTrackPos) info.trackPos = scroll.trackPos;
  return true;
}

int SetScrollPos(Window window, int bar, int pos, bool redraw) {
  // The read and the write take the lock separately. The position before the change is returned.
  const int previous = GetScrollPos(window, bar);
  ScrollInfo info;
  info.mask = kSifPos;
  info.pos = pos;
  SetScrollInfo(window, bar, info, redraw);
  return previous;
}

int GetScrollPos(Window window, int bar) {
  ScrollInfo info;
  info.mask = kSifPos;
  return GetScrollInfo(window, bar, info) ? info.pos : 0;
}

bool SetScrollRange(Window window, int bar, int min, int max, bool redraw) {
  ScrollInfo info;
  info.mask = kSifRange;
  info.min = min;
  info.max = max;
  SetScrollInfo(window, bar, info, redraw);
  return true;
}

// Children are only shifted by dx and dy and the whole client is repainted; no pixels are copied.
bool ScrollWindow(Window window, int dx, int dy) {
  std::vector<Window> children;
  {
    std::lock_guard lock(WindowLock());
    WindowData* data = Find(window);
    if (!data) return false;
    for (Window child : data->children) {
      if (WindowData* childData = Find(child)) childData->rect = childData->rect.Offset(dx, dy);
    }
    posix::InvalidateWholeLocked(*data);
  }
  return true;
}

int SystemMetric(int index) {
  switch (index) {
    case kSmCxScreen:
      return posix::kScreenWidth;
    case kSmCyScreen:
      return posix::kScreenHeight;
    case kSmCxVScroll:
    case kSmCyHScroll:
      return posix::kScrollBarSize;
    case kSmCyCaption:
      return posix::kCaptionHeight;
    case kSmCxBorder:
    case kSmCyBorder:
      return 1;
    case kSmCxDlgFrame:
    case kSmCyDlgFrame:
      return 3;
    case kSmCxEdge:
    case kSmCyEdge:
      return 2;
    default:
      // An unknown index returns 0.
      return 0;
  }
}

bool WindowHasTheme(Window) { return false; }
bool EnableThemeDialogTexture(Window, std::uint32_t) { return false; }

std::intptr_t DefaultProcedure(const Message& message) {
  const Window window = message.window;
  switch (message.id) {
    case kMsgPaint: {
      // An empty BeginPaint and EndPaint pair, so a paint passed down here still runs through
      // BeginPaint.
      PaintInfo paint;
      BeginPaint(window, paint);
      EndPaint(window, paint);
      return 0;
    }
    case kMsgEraseBackground: {
      Brush background = nullptr;
      {
        std::lock_guard lock(WindowLock());
        WindowData* data = Find(window);
        if (data && data->windowClass) background = data->windowClass->background;
      }
      // Without a class brush nothing is erased and 0 is returned; otherwise the client is filled
      // and 1 returned.
      if (!background) return 0;
      FillRect(reinterpret_cast<DeviceContext>(message.wparam), ClientRect(window), background);
      return 1;
    }
    case kMsgSetText: {
      std::lock_guard lock(WindowLock());
      WindowData* data = Find(window);
      if (!data) return 0;
      // A null lparam sets empty text. A window with a caption repaints so the new text shows.
      data->text = message.lparam ? reinterpret_cast<const char*>(message.lparam) : "";
      if ((data->style & kWsCaption) == kWsCaption) posix::InvalidateWholeLocked(*data);
      return 1;
    }
    case kMsgGetText: {
      std::lock_guard lock(WindowLock());
      WindowData* data = Find(window);
      auto* buffer = reinterpret_cast<char*>(message.lparam);
      if (!data || !buffer || message.wparam == 0) return 0;
      // At most wparam-1 characters are copied, plus the terminator. For example, "hello" into a
      // 4-byte buffer gives "hel" and returns 3.
      const std::size_t count = std::min<std::size_t>(data->text.size(), message.wparam - 1);
      std::memcpy(buffer, data->text.data(), count);
      buffer[count] = '\0';
      return static_cast<std::intptr_t>(count);
    }
    case kMsgGetTextLength: {
      std::lock_guard lock(WindowLock());
      WindowData* data = Find(window);
      return data ? static_cast<std::intptr_t>(data->text.size()) : 0;
    }
    case kMsgNcHitTest: {
      const Rect rect = WindowRect(window);
      // lparam holds screen coordinates, converted here to window coordinates. The tests run in
      // order: client, vertical-bar column, horizontal-bar row, caption band inside the outer
      // border, then border. With a thick frame and caption, y 2 is border and y 10 is caption.
      const Point at{LowSigned(message.lparam) - rect.left, HighSigned(message.lparam) - rect.top};
      std::lock_guard lock(WindowLock());
      WindowData* data = Find(window);
      if (!data || !Rect{0, 0, rect.Width(), rect.Height()}.Contains(at)) return kHtNowhere;
      const posix::Frame frame = posix::FrameOf(*data);
      const Size client = posix::ClientSize(*data);
      const Rect clientArea{frame.left, frame.top, frame.left + client.cx, frame.top + client.cy};
      if (clientArea.Contains(at)) return kHtClient;
      if ((data->style & kWsVScroll) && at.x >= clientArea.right && at.y >= clientArea.top &&
          at.y < clientArea.bottom) {
        return kHtVScroll;
      }
      if ((data->style & kWsHScroll) && at.y >= clientArea.bottom) return kHtHScroll;
      if (frame.caption && at.y < frame.top && at.y >= frame.border) return kHtCaption;
      return kHtBorder;
    }
    case kMsgNcLButtonDown:
      // Only presses on the vertical bar are handled; every other non-client press returns 0.
      if (message.wparam == static_cast<std::uintptr_t>(kHtVScroll)) {
        return posix::ScrollBarPress(window, {LowSigned(message.lparam), HighSigned(message.lparam)});
      }
      return 0;
    case kMsgMouseMove:
    case kMsgLButtonUp:
      // ThumbDragMouse ignores the message unless this window owns the current drag.
      posix::ThumbDragMouse(message);
      return 0;
    case kMsgSetCursor: {
      // The parent decides first, as on Windows; then the class cursor.
      const Window parent = (Style(window) & kWsChild) ? Parent(window) : nullptr;
      if (parent && SendToWindow(parent, kMsgSetCursor, message.wparam, message.lparam)) return 1;
      // Outside the client area the arrow is always used.
      if (LowWord(static_cast<std::uintptr_t>(message.lparam)) != kHtClient) {
        SetCursor(StandardCursor(StandardCursorKind::Arrow));
        return 0;
      }
      Cursor cursor = nullptr;
      {
        std::lock_guard lock(WindowLock());
        WindowData* data = Find(window);
        if (data && data->windowClass) cursor = data->windowClass->cursor;
      }
      SetCursor(cursor ? cursor : StandardCursor(StandardCursorKind::Arrow));
      return 0;
    }
    case kMsgMouseWheel: {
      // The wheel bubbles up through the parents' procedures until a top-level window answers 0.
      const Window parent = (Style(window) & kWsChild) ? Parent(window) : nullptr;
      return parent ? SendToWindow(parent, message.id, message.wparam, message.lparam) : 0;
    }
    case kMsgWindowPosChanged: {
      // Turns the change into kMsgMove and kMsgSize, but only for the parts not flagged as
      // unchanged.
      const auto* position = reinterpret_cast<const WindowPos*>(message.lparam);
      if (!position) return 0;
      if (!(position->flags & kSwpNoMove)) {
        CallWindow(window, kMsgMove, 0, PackPoint(position->x, position->y));
      }
      if (!(position->flags & kSwpNoSize)) {
        const Rect client = ClientRect(window);
        CallWindow(window, kMsgSize, 0,
                   static_cast<std::intptr_t>(MakeLong(static_cast<std::uint16_t>(client.Width()),
                                                       static_cast<std::uint16_t>(client.Height()))));
      }
      return 0;
    }
    case kMsgCtlColorEdit:
    case kMsgCtlColorListBox:
    case kMsgCtlColorButton:
    case kMsgCtlColorDialog:
    case kMsgCtlColorStatic:
      return reinterpret_cast<std::intptr_t>(
          posix::BackgroundBrushFor(message.id, reinterpret_cast<DeviceContext>(message.wparam)));
    case kMsgSysCommand:
      // The low four bits of wparam are ignored when matching kScClose.
      if ((message.wparam & 0xFFF0) == kScClose) CallWindow(window, kMsgClose);
      return 0;
    case kMsgClose:
      // By default, closing a window destroys it.
      DestroyWindow(window);
      return 0;
    default:
      return 0;
  }
}

}  // namespace platform
