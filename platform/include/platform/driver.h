// A driver for tests and the host stand-in's script: it plays the user of
// the windows from another thread, as someone in front of the screen would,
// while the thread that opened a window is busy in that window's loop (a
// modal dialog blocks the host's main thread). Input is posted to the
// windows like real input, and every call returns once the window's thread
// has handled it (or the window is gone). It works alike on both backends;
// it is linked into the tests and the host stand-in, never into the plugin.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"
#include "platform/messages.h"

namespace platform::driver {

inline constexpr std::uint32_t kDefaultTimeoutMs = 5000;

// The keyboard focus of a real screen is one for every program on it: a
// scenario that drives windows holds the screen, so that the programs of
// tests run in parallel take turns (on Linux each process has a screen of
// its own and the hold costs nothing).
class ScreenHold {
 public:
  ScreenHold();
  ~ScreenHold();
  ScreenHold(const ScreenHold&) = delete;
  ScreenHold& operator=(const ScreenHold&) = delete;

 private:
  void* handle_ = nullptr;
};

// The visible top-level windows of this process with a caption.
struct OpenWindow {
  Window window = nullptr;
  std::string caption;
};
std::vector<OpenWindow> OpenWindows();
// The open window with this caption, waited for; null after the time-out.
Window WaitForWindow(std::string_view caption, std::uint32_t timeoutMs = kDefaultTimeoutMs);
// True once the window is gone (or hidden), false after the time-out.
bool WaitUntilClosed(Window window, std::uint32_t timeoutMs = kDefaultTimeoutMs);

// True once the window's thread has handled everything posted to the
// window before the call (or the window is gone): what a program posted to
// it has been shown.
bool Settle(Window window, std::uint32_t timeoutMs = kDefaultTimeoutMs);

// A control by id: the window's own first, then those of its pages (breadth
// first, visible ones before hidden ones); null when there is none.
Window Control(Window window, int id);

// The mouse, at a pixel of a window's client area (where a user would point).
enum class Button { Left, Right };
bool MouseMove(Window target, Point point);
bool MouseDown(Window target, Point point, Button button = Button::Left);
bool MouseUp(Window target, Point point, Button button = Button::Left);
bool DoubleClickAt(Window target, Point point);
// One wheel turn of `delta` units (120 a notch) over the window; the
// focused window of its thread gets it, as on Windows XP.
bool MouseWheel(Window target, int delta);
// A left click at the centre of a control.
bool Click(Window control);

// Gives a control the focus as the dialog manager does when the user tabs
// to it (an edit's text selected whole).
bool Focus(Window control);

// Keys go to the focused window of the target's thread.
bool PressKey(Window target, std::uint32_t virtualKey);
bool TypeCharacters(Window target, std::string_view text);
// Focuses the control the way the dialog manager does (an edit's text all
// selected) and types the text, replacing what was there; an IP address
// control is cleared first and takes "a.b.c.d" field by field.
bool Type(Window control, std::string_view text);
// Picks an item of a drop-down list or list box (notifying the dialog of
// the selection change, as a pick from the list does) or selects a row of a
// list view.
bool ChooseItem(Window control, int index);
// Clicks a tab of a tab control.
bool SelectTab(Window tabControl, int index);

// What a user reads.
std::string ControlText(Window control);
int CheckState(Window control);
// The position of a progress bar or trackbar (0 for another control).
int Position(Window control);
bool IsEnabled(Window control);
bool IsVisible(Window control);
// The window that has the keyboard focus on the target's thread.
Window FocusedWindow(Window target);

// The window as the screen shows it, frame included: 0xAARRGGBB pixels,
// top row first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};
std::optional<Picture> Capture(Window window);
bool SavePng(Window window, const std::string& path);
// A PNG file of a picture (8-bit RGB); false when the file cannot be written.
bool WritePng(const Picture& picture, const std::string& path);

}  // namespace platform::driver
