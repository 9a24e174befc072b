// The script's window commands: the user in front of the plugin's windows,
// played through the driver from the script's own thread.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/driver.h"
#include "platform/window.h"
#include "script.h"

namespace veltra::hoststub {
namespace {

namespace driver = platform::driver;

// Only whole decimal text: unlike ParseReal, a '+' fails; "-3" gives -3, while "", "12a" and a
// number beyond int fail.
bool ParseWhole(const std::string& text, int& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return !text.empty() && ec == std::errc() && ptr == end;
}

bool KeyCode(const std::string& name, std::uint32_t& key) {
  // Names must be lower case as written here: "Enter" is neither a name nor one character, so it
  // fails.
  static const std::map<std::string, std::uint32_t> kKeys = {
      {"enter", platform::kVkReturn},  {"escape", platform::kVkEscape},  {"tab", platform::kVkTab},
      {"space", platform::kVkSpace},   {"left", platform::kVkLeft},      {"right", platform::kVkRight},
      {"up", platform::kVkUp},         {"down", platform::kVkDown},      {"home", platform::kVkHome},
      {"end", platform::kVkEnd},       {"pageup", platform::kVkPrior},   {"pagedown", platform::kVkNext},
      {"delete", platform::kVkDelete}, {"backspace", platform::kVkBack},
  };
  if (auto found = kKeys.find(name); found != kKeys.end()) {
    key = found->second;
    return true;
  }
  // A single letter or digit gives its upper-case character as the key: "a" gives 'A'.
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
    key = static_cast<std::uint32_t>(std::toupper(static_cast<unsigned char>(name[0])));
    return true;
  }
  return false;
}

// What `expect` and `waitfor` read of a control.
bool IsControlValue(const std::string& kind) {
  // The five kinds that mark a line as the window's form of expect or waitfor; with any other
  // word, the host's form takes the line.
  return kind == "text" || kind == "checked" || kind == "enabled" || kind == "visible" || kind == "position";
}

std::string ControlValue(const std::string& kind, platform::Window control) {
  // Checked state is printed as a number, enabled and visible as "1" or "0"; any other kind reads
  // the position.
  if (kind == "text") return driver::ControlText(control);
  if (kind == "checked") return std::to_string(driver::CheckState(control));
  if (kind == "enabled") return driver::IsEnabled(control) ? "1" : "0";
  if (kind == "visible") return driver::IsVisible(control) ? "1" : "0";
  return std::to_string(driver::Position(control));
}

}  // namespace

bool Script::FindControl(const std::string& id, platform::Window& control, std::string& error) const {
  // The window that `window` found must still exist; once it closes, every control command fails
  // here until a new `window` runs.
  if (!current_ || !platform::IsWindow(current_)) {
    error = "no window: wait for one with window \"<caption>\" first";
    return false;
  }
  int number = 0;
  if (!ParseWhole(id, number)) {
    error = "not a control id: " + id;
    return false;
  }
  // Id 0 is the window itself; any other number is looked up as a control of it.
  control = number == 0 ? current_ : driver::Control(current_, number);
  if (!control) error = "no control " + id + " in \"" + currentCaption_ + "\"";
  return control != nullptr;
}

void Script::AddWindowCommands() {
  AddWindowCommand("window", "\"<caption>\" [ms]",
                   "wait until the window is open (default 5000 ms); the commands below act on it",
                   [this](const auto& args, std::string& error) {
                     // With no time given, the driver's default; the usage text gives 5000 ms.
                     int timeout = static_cast<int>(driver::kDefaultTimeoutMs);
                     if (args.size() < 2 || args.size() > 3 || (args.size() == 3 && !ParseWhole(args[2], timeout))) {
                       return false;
                     }
                     // Set even when nothing opened, so later commands then fail with "no window"
                     // instead of acting on an older window.
                     current_ = driver::WaitForWindow(args[1], static_cast<std::uint32_t>(timeout));
                     currentCaption_ = args[1];
                     if (!current_) {
                       error = "no window \"" + args[1] + "\" opened within " + std::to_string(timeout) + " ms";
                     }
                     // Runs whether or not the window came, so every window that opened or closed
                     // meanwhile is printed before the result.
                     ReportWindows();
                     return current_ != nullptr;
                   });
  AddWindowCommand("windows", "", "print the open windows", [this](const auto&, std::string&) {
    // Lists the windows the driver reports, one line each.
    for (const driver::OpenWindow& open : driver::OpenWindows()) Print("window: " + open.caption);
    return true;
  });
  AddWindowCommand("closed", "[ms]", "wait until that window has closed", [this](const auto& args, std::string& error) {
    int timeout = static_cast<int>(driver::kDefaultTimeoutMs);
    // Acts on the window that `window` waited for; at most one word, a time in ms.
    if (args.size() > 2 || (args.size() == 2 && !ParseWhole(args[1], timeout))) return false;
    const bool closed = driver::WaitUntilClosed(current_, static_cast<std::uint32_t>(timeout));
    if (!closed) error = "\"" + currentCaption_ + "\" still open after " + std::to_string(timeout) + " ms";
    ReportWindows();
    return closed;
  });
  AddWindowCommand("click", "<id>", "a left click at the middle of a control",
                   [this](const auto& args, std::string& error) {
                     platform::Window control = nullptr;
                     if (args.size() != 2) return false;
                     if (!FindControl(args[1], control, error)) return false;
                     if (!driver::Click(control)) error = "cannot click " + args[1];
                     // Success is read from error staying empty, so a failed click gives a named
                     // error rather than the usage.
                     return error.empty();
                   });
  AddWindowCommand("type", "<id> \"<text>\"",
                   "focus an edit (or an IP address control) and type the text over what it holds",
                   [this](const auto& args, std::string& error) {
                     platform::Window control = nullptr;
                     if (args.size() != 3) return false;
                     if (!FindControl(args[1], control, error)) return false;
                     // A failed Type is given its own error, so it does not read as a usage
                     // mistake.
                     if (!driver::Type(control, args[2])) error = "cannot type into " + args[1] + " (disabled or hidden?)";
                     return error.empty();
                   });
  AddWindowCommand("choose", "<id> <index>", "pick an item of a drop-down list, list box or list view",
                   [this](const auto& args, std::string& error) {
                     platform::Window control = nullptr;
                     int index = 0;
                     // The index is checked before the control, so a bad index shows the usage
                     // even when no window is open.
                     if (args.size() != 3 || !ParseWhole(args[2], index)) return false;
                     if (!FindControl(args[1], control, error)) return false;
                     if (!driver::ChooseItem(control, index)) error = "cannot choose item " + args[2] + " of " + args[1];
                     return error.empty();
                   });
  AddWindowCommand("tab", "<id> <index>", "click a tab of a tab control", [this](const auto& args, std::string& error) {
    platform::Window control = nullptr;
    int index = 0;
    if (args.size() != 3 || !ParseWhole(args[2], index)) return false;
    if (!FindControl(args[1], control, error)) return false;
    // A failed SelectTab names the index and the control, not the usage.
    if (!driver::SelectTab(control, index)) error = "no tab " + args[2] + " in " + args[1];
    return error.empty();
  });
  AddWindowCommand("mouse", "move|down|up|rdown|rup|double <id> <x> <y>", "the mouse at a pixel of a control",
                   [this](const auto& args, std::string& error) {
                     platform::Window control = nullptr;
                     platform::Point at;
                     // The action and both pixel coordinates are checked before the control is
                     // looked up; anything else shows the usage.
                     static const std::vector<std::string> kActions = {"move", "down", "up", "rdown", "rup", "double"};
                     if (args.size() != 5 || std::find(kActions.begin(), kActions.end(), args[1]) == kActions.end() ||
                         !ParseWhole(args[3], at.x) || !ParseWhole(args[4], at.y)) {
                       return false;
                     }
                     if (!FindControl(args[2], control, error)) return false;
                     const std::string& action = args[1];
                     bool done = false;
                     // "down" and "up" use the left button, "rdown" and "rup" the right one, and
                     // "double" is the only action left for the last branch.
                     if (action == "move") {
                       done = driver::MouseMove(control, at);
                     } else if (action == "down" || action == "rdown") {
                       done = driver::MouseDown(control, at,
                                                action == "down" ? driver::Button::Left : driver::Button::Right);
                     } else if (action == "up" || action == "rup") {
                       done = driver::MouseUp(control, at, action == "up" ? driver::Button::Left : driver::Button::Right);
                     } else {
                       done = driver::DoubleClickAt(control, at);
                     }
                     if (!done) error = "the mouse did not reach " + args[2];
                     return done;
                   });
  AddWindowCommand("wheel", "<id> <delta>", "turn the wheel (120 a notch) over a control",
                   [this](const auto& args, std::string& error) {
                     platform::Window control = nullptr;
                     int delta = 0;
                     if (args.size() != 3 || !ParseWhole(args[2], delta)) return false;
                     if (!FindControl(args[1], control, error)) return false;
                     // Its own error: a false without one would read as a
                     // usage mistake.
                     if (!driver::MouseWheel(control, delta)) error = "the wheel did not reach " + args[1];
                     return error.empty();
                   });
  AddWindowCommand("press", "<key>",
                   "a key to the focused control: enter, escape, tab, space, left, right, up, down, home, end, "
                   "pageup, pagedown, delete, backspace, or a letter or digit",
                   [this](const auto& args, std::string& error) {
                     std::uint32_t key = 0;
                     // An unknown key name shows the usage; the key goes to the current window,
                     // whose focused control receives it.
                     if (args.size() != 2 || !KeyCode(args[1], key)) return false;
                     platform::Window window = nullptr;
                     if (!FindControl("0", window, error)) return false;
                     driver::PressKey(window, key);
                     // A key such as enter or escape can open or close a window, and this prints
                     // it right away.
                     ReportWindows();
                     return true;
                   });
  AddWindowCommand("text", "<id>", "print a control's text", [this](const auto& args, std::string& error) {
    platform::Window control = nullptr;
    if (args.size() != 2) return false;
    if (!FindControl(args[1], control, error)) return false;
    // Prints, for example, "text 1001 = Ready".
    Print("text " + args[1] + " = " + driver::ControlText(control));
    return true;
  });
  // The window's forms of `expect` and `waitfor`; the host's take every
  // other line.
  AddWindowCommand(
      "expect", "text|checked|enabled|visible|position <id> <value>", "fail unless the control shows the value",
      [this](const auto& args, std::string& error) {
        platform::Window control = nullptr;
        // The takes test below admits only four words whose second is a value kind, so args[2] and
        // args[3] are always there.
        if (!FindControl(args[2], control, error)) return false;
        const std::string seen = ControlValue(args[1], control);
        // Values are compared as text: expecting checked "01" fails against "1".
        if (seen != args[3]) error = "expected " + args[1] + " of " + args[2] + " to be " + args[3] + ", it is " + seen;
        return seen == args[3];
      },
      [](const std::vector<std::string>& args) { return args.size() == 4 && IsControlValue(args[1]); });
  AddWindowCommand(
      "waitfor", "text|checked|enabled|visible|position <id> <value> [ms]",
      "wait until the control shows the value, or a position has reached it (default 5000 ms)",
      [this](const auto& args, std::string& error) {
        int timeout = static_cast<int>(driver::kDefaultTimeoutMs);
        // An optional fifth word is the time in ms; a word that is not a whole number shows the
        // usage.
        if (args.size() == 5 && !ParseWhole(args[4], timeout)) return false;
        int wanted = 0;
        // A position's target must be a whole number; it is checked before the control and
        // reported with its own error.
        if (args[1] == "position" && !ParseWhole(args[3], wanted)) {
          error = "not a position: " + args[3];
          return false;
        }
        platform::Window control = nullptr;
        if (!FindControl(args[2], control, error)) return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
        for (;;) {
          const std::string seen = ControlValue(args[1], control);
          int position = 0;
          // A position passes once it reaches or exceeds the target (wanted 50, seen 73 passes);
          // every other kind needs the exact text.
          if (args[1] == "position" ? ParseWhole(seen, position) && position >= wanted : seen == args[3]) return true;
          // Checked after a read, so even a time of 0 looks at the control once.
          if (std::chrono::steady_clock::now() >= deadline) {
            error = args[1] + " of " + args[2] + " did not become " + args[3] + " within " + std::to_string(timeout) +
                    " ms, it is " + seen;
            return false;
          }
          // Polls every 2 ms until the value is shown or the deadline passes.
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
      },
      [](const std::vector<std::string>& args) {
        return (args.size() == 4 || args.size() == 5) && IsControlValue(args[1]);
      });
  AddWindowCommand("save", "<file.png> [id]", "save the window (or a control) as a PNG picture",
                   [this](const auto& args, std::string& error) {
                     platform::Window control = nullptr;
                     if (args.size() < 2 || args.size() > 3) return false;
                     // With no id, the picture is of the whole window (id 0).
                     if (!FindControl(args.size() == 3 ? args[2] : "0", control, error)) return false;
                     // An absolute path, or no picture folder, goes through PathFromScript;
                     // otherwise a relative name is put in the picture folder: "a.png" with folder
                     // "out" gives "out/a.png".
                     const std::string path = pictureFolder_.empty() || std::filesystem::path(args[1]).is_absolute()
                                                  ? PathFromScript(args[1])
                                                  : (std::filesystem::path(pictureFolder_) / args[1]).string();
                     if (!driver::SavePng(control, path)) error = "cannot save " + path;
                     return error.empty();
                   });
}

}  // namespace veltra::hoststub
