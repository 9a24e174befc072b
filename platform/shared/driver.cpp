// The driver, the same on both backends: it finds windows and controls,
// hit-tests the pointer as the window manager does (the topmost visible
// child under it that does not answer "transparent"; a disabled child
// leaves the point to its parent), posts mouse and key input to the right
// window and waits until the window's thread has handled it.

#include "platform/driver.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <thread>
#include <utility>

#include "driver_backend.h"
#include "platform/controls.h"
#include "platform/window.h"

namespace platform::driver {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The driver's buttons held, for the key flags of mouse messages.
std::atomic<std::uintptr_t> buttonsHeld{0};

template <typename Predicate>
bool WaitUntil(Predicate done, std::uint32_t timeoutMs) {
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done()) return true;
    if (SteadyClock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The window that takes the mouse at a screen point inside `window`, as
// the system finds it: by the rectangles, the children under the client
// area first (in z-order; a disabled one leaves the point to its parent),
// then the window itself unless its hit test says it is transparent there,
// when the search goes on below it. A tab control is transparent away from
// its tabs, yet its pages take the mouse.
Window DeepestAt(Window window, Point screen, std::intptr_t packed, std::intptr_t& hit) {
  const Point origin = ClientToScreen(window, {0, 0});
  const Rect client = ClientRect(window).Offset(origin.x, origin.y);
  if (client.Contains(screen)) {
    for (Window child = FirstChild(window); child; child = NextSibling(child)) {
      if (!IsWindowVisible(child) || !WindowRect(child).Contains(screen)) continue;
      if (!IsWindowEnabled(child)) break;
      if (const Window found = DeepestAt(child, screen, packed, hit)) return found;
    }
  }
  const std::intptr_t answer = SendToWindow(window, kMsgNcHitTest, 0, packed);
  if (answer == kHtTransparent) return nullptr;
  hit = answer;
  return window;
}

// The window that takes the mouse at a screen point, and its hit-test answer.
Window WindowAt(Window root, Point screen, std::intptr_t& hit) {
  hit = kHtNowhere;
  const Window found = DeepestAt(root, screen, PackPoint(screen.x, screen.y), hit);
  return found ? found : root;
}

std::uint32_t NonClient(std::uint32_t message) {
  switch (message) {
    case kMsgMouseMove:
      return kMsgNcMouseMove;
    case kMsgLButtonDown:
      return kMsgNcLButtonDown;
    case kMsgLButtonUp:
      return kMsgNcLButtonUp;
    default:
      return 0;
  }
}

bool Mouse(Window target, Point point, std::uint32_t message, std::uintptr_t buttonChange, bool pressed) {
  if (!IsWindow(target)) return false;
  const Point screen = ClientToScreen(target, point);
  backend::MovePointer(screen);
  if (buttonChange) {
    if (pressed) {
      buttonsHeld |= buttonChange;
    } else {
      buttonsHeld &= ~buttonChange;
    }
  }
  // The key flags name the buttons held after the event, as Windows does.
  const std::uintptr_t keys = buttonsHeld.load();
  Window receiver = backend::ThreadCapture(target);
  std::intptr_t hit = kHtClient;
  if (!receiver) {
    const Window root = RootWindow(target);
    receiver = WindowAt(root ? root : target, screen, hit);
    if (hit == kHtNowhere) return false;
    SendToWindow(
        receiver, kMsgSetCursor, reinterpret_cast<std::uintptr_t>(receiver),
        static_cast<std::intptr_t>(MakeLong(static_cast<std::uint16_t>(hit), static_cast<std::uint16_t>(message))));
  }
  if (hit == kHtClient) {
    const Point local = ScreenToClient(receiver, screen);
    PostToWindow(receiver, message, keys, PackPoint(local.x, local.y));
  } else if (const std::uint32_t nonClient = NonClient(message)) {
    PostToWindow(receiver, nonClient, static_cast<std::uintptr_t>(hit), PackPoint(screen.x, screen.y));
  }
  return Settle(receiver);
}

Point Centre(Window window) {
  const Rect client = ClientRect(window);
  return {client.Width() / 2, client.Height() / 2};
}

// Focus as the dialog manager gives it (an edit's text selected whole).
bool FocusControl(Window control) {
  if (!IsWindowEnabled(control) || !IsWindowVisible(control)) return false;
  const Window dialog = Parent(control);
  if (!dialog) return false;
  SendToWindow(dialog, kMsgNextDialogControl, reinterpret_cast<std::uintptr_t>(control), 1);
  return true;
}

}  // namespace

bool Settle(Window window, std::uint32_t timeoutMs) {
  const Window root = RootWindow(window);
  return backend::Sync(root ? root : window, timeoutMs);
}

ScreenHold::ScreenHold() : handle_(backend::HoldScreen()) {}

ScreenHold::~ScreenHold() { backend::ReleaseScreen(handle_); }

std::vector<OpenWindow> OpenWindows() {
  std::vector<OpenWindow> open;
  for (Window window : backend::TopLevelWindows()) {
    if (!IsWindowVisible(window)) continue;
    std::string caption = backend::Caption(window);
    if (!caption.empty()) open.push_back({window, std::move(caption)});
  }
  return open;
}

Window WaitForWindow(std::string_view caption, std::uint32_t timeoutMs) {
  Window found = nullptr;
  WaitUntil(
      [&] {
        for (const OpenWindow& open : OpenWindows()) {
          if (open.caption == caption) {
            found = open.window;
            return true;
          }
        }
        return false;
      },
      timeoutMs);
  return found;
}

bool WaitUntilClosed(Window window, std::uint32_t timeoutMs) {
  return WaitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, timeoutMs);
}

Window Control(Window window, int id) {
  Window hidden = nullptr;
  std::deque<Window> pending{window};
  while (!pending.empty()) {
    const Window parent = pending.front();
    pending.pop_front();
    for (Window child = FirstChild(parent); child; child = NextSibling(child)) {
      if (ControlId(child) == id) {
        if (IsWindowVisible(child)) return child;
        if (!hidden) hidden = child;
      }
      pending.push_back(child);
    }
  }
  return hidden;
}

bool MouseMove(Window target, Point point) { return Mouse(target, point, kMsgMouseMove, 0, false); }

bool MouseDown(Window target, Point point, Button button) {
  return button == Button::Left ? Mouse(target, point, kMsgLButtonDown, kMkLButton, true)
                                : Mouse(target, point, kMsgRButtonDown, kMkRButton, true);
}

bool MouseUp(Window target, Point point, Button button) {
  return button == Button::Left ? Mouse(target, point, kMsgLButtonUp, kMkLButton, false)
                                : Mouse(target, point, kMsgRButtonUp, kMkRButton, false);
}

bool DoubleClickAt(Window target, Point point) {
  const bool doubles = (backend::ClassStyle(target) & kCsDoubleClicks) != 0;
  return MouseDown(target, point) && MouseUp(target, point) &&
         Mouse(target, point, doubles ? kMsgLButtonDoubleClick : kMsgLButtonDown, kMkLButton, true) &&
         MouseUp(target, point);
}

bool MouseWheel(Window target, int delta) {
  if (!IsWindow(target)) return false;
  const Point screen = ClientToScreen(target, Centre(target));
  backend::MovePointer(screen);
  const Window focus = backend::ThreadFocus(target);
  const Window receiver = focus ? focus : target;
  const std::uintptr_t wparam =
      MakeLong(static_cast<std::uint16_t>(buttonsHeld.load()), static_cast<std::uint16_t>(delta));
  PostToWindow(receiver, kMsgMouseWheel, wparam, PackPoint(screen.x, screen.y));
  return Settle(receiver);
}

bool Click(Window control) {
  const Point centre = Centre(control);
  return MouseMove(control, centre) && MouseDown(control, centre) && MouseUp(control, centre);
}

bool Focus(Window control) { return FocusControl(control) && Settle(control); }

bool PressKey(Window target, std::uint32_t virtualKey) {
  if (!IsWindow(target)) return false;
  const Window down = backend::ThreadFocus(target);
  const Window downTarget = down ? down : RootWindow(target);
  PostToWindow(downTarget, kMsgKeyDown, virtualKey, backend::KeyParameter(virtualKey, false));
  if (!Settle(downTarget)) return false;
  // The release goes where the focus is now (the key may have moved it).
  if (!IsWindow(target)) return true;
  const Window up = backend::ThreadFocus(target);
  const Window upTarget = up ? up : RootWindow(target);
  if (!upTarget) return true;
  PostToWindow(upTarget, kMsgKeyUp, virtualKey, backend::KeyParameter(virtualKey, true));
  return Settle(upTarget);
}

bool TypeCharacters(Window target, std::string_view text) {
  for (char c : text) {
    if (!IsWindow(target)) return false;
    const Window focus = backend::ThreadFocus(target);
    const Window receiver = focus ? focus : RootWindow(target);
    PostToWindow(receiver, kMsgChar, static_cast<unsigned char>(c), 1);
    if (!Settle(receiver)) return false;
  }
  return true;
}

bool Type(Window control, std::string_view text) {
  if (!FocusControl(control)) return false;
  if (ClassName(control) == kIpAddressClass) {
    SendToWindow(control, kIpmClearAddress);
    SendToWindow(control, kIpmSetFocus, 0);
  }
  return Settle(control) && TypeCharacters(control, text);
}

bool ChooseItem(Window control, int index) {
  if (!FocusControl(control)) return false;
  const std::string className = ClassName(control);
  const auto id = static_cast<std::uint16_t>(ControlId(control));
  const Window parent = Parent(control);
  if (className == kComboBoxClass) {
    if (SendToWindow(control, kCbSetCurSel, static_cast<std::uintptr_t>(index)) != index) return false;
    SendToWindow(parent, kMsgCommand, MakeLong(id, kCbnSelChange), reinterpret_cast<std::intptr_t>(control));
  } else if (className == kListBoxClass) {
    if (SendToWindow(control, kLbSetCurSel, static_cast<std::uintptr_t>(index)) != index) return false;
    if (Style(control) & kLbsNotify) {
      SendToWindow(parent, kMsgCommand, MakeLong(id, kLbnSelChange), reinterpret_cast<std::intptr_t>(control));
    }
  } else if (className == kListViewClass) {
    ListViewItem item;
    item.state = kLvisSelected | kLvisFocused;
    item.stateMask = kLvisSelected | kLvisFocused;
    if (!SendToWindow(control, kLvmSetItemState, static_cast<std::uintptr_t>(index),
                      reinterpret_cast<std::intptr_t>(&item))) {
      return false;
    }
    SendToWindow(control, kLvmEnsureVisible, static_cast<std::uintptr_t>(index));
  } else {
    return false;
  }
  return Settle(control);
}

bool SelectTab(Window tabControl, int index) {
  Rect rect;
  if (!SendToWindow(tabControl, kTcmGetItemRect, static_cast<std::uintptr_t>(index),
                    reinterpret_cast<std::intptr_t>(&rect))) {
    return false;
  }
  const Point centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  return MouseMove(tabControl, centre) && MouseDown(tabControl, centre) && MouseUp(tabControl, centre);
}

// The window's thread may change the text between the reads of its length
// and of its characters, leaving a text cut short: two reads that agree
// hold no such cut.
std::string ControlText(Window control) {
  std::string text = Text(control);
  for (std::string again = Text(control); again != text; again = Text(control)) text = std::move(again);
  return text;
}

int CheckState(Window control) { return static_cast<int>(SendToWindow(control, kBmGetCheck)); }

int Position(Window control) {
  const std::string className = ClassName(control);
  if (className == kProgressClass) return static_cast<int>(SendToWindow(control, kPbmGetPos));
  if (className == kTrackbarClass) return static_cast<int>(SendToWindow(control, kTbmGetPos));
  return 0;
}

bool IsEnabled(Window control) { return IsWindowEnabled(control); }

bool IsVisible(Window control) { return IsWindowVisible(control); }

Window FocusedWindow(Window target) { return backend::ThreadFocus(target); }

std::optional<Picture> Capture(Window window) { return backend::Capture(window); }

bool SavePng(Window window, const std::string& path) {
  const auto picture = Capture(window);
  return picture && WritePng(*picture, path);
}

}  // namespace platform::driver
