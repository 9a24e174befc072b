// The host stand-in's script: one command a line, used by tests and the demo.
// Script::Help() lists the commands (veltra-host --help prints it).
//
// The host's commands run on the host's thread (the one that made the
// script); run from another thread, as veltra-host runs its script, each is
// handed to the host's thread, which keeps its message loop going between
// them, and the script goes on when the command is done or when it has
// opened a window, whose loop then holds the host's thread as a modal
// dialog would. The window commands play the user from the script's own
// thread, through the driver, so they work while a modal dialog blocks the
// host's thread. Whenever a window opens or closes, the script prints
// "window opened: <caption>" or "window closed: <caption>".
//
// Every message box the plugin shows is printed. An unknown command, a field
// name that does not exist or a failed expectation stops the script with an
// error that names the line.
#pragma once

#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host_stand_in.h"
#include "platform/message_box.h"
#include "window_watch.h"

namespace veltra::hoststub {

class Script {
 public:
  using Handler = std::function<bool(const std::vector<std::string>& args, std::string& error)>;

  Script(HostStandIn& host, std::ostream& out, std::string profilePath);
  ~Script();

  // Adds a command of the host, run on the host's thread.
  void AddCommand(const std::string& name, Handler handler);
  // Adds a command of the user in front of the windows, run where the
  // script runs.
  void AddWindowCommand(const std::string& name, Handler handler);

  bool RunLine(const std::string& line, int lineNumber, std::string& error);
  bool RunLines(const std::vector<std::string>& lines, std::string& error);

  static std::vector<std::string> Tokenize(const std::string& line);
  static const char* Help();

 private:
  struct Job;
  // Runs a host command on the host's thread (directly when already there).
  bool RunOnHost(const Handler& handler, const std::vector<std::string>& args, std::string& error);
  // Prints the windows opened and closed since the last look.
  void ReportWindows();
  void Print(const std::string& line);
  // The window commands (script_windows.cpp).
  void AddWindowCommands();
  bool FindControl(const std::string& id, platform::Window& control, std::string& error) const;
  platform::MessageBoxAnswer AnswerBox(const platform::MessageBoxRequest& request);
  bool ParseField(const std::string& qualified, const host::FieldDescriptor*& field, std::uint32_t& index,
                  std::uint32_t& inner, std::string& error) const;
  bool ReadValue(const std::vector<std::string>& what, double& value, std::string& text, std::string& error);
  bool CallExport(const std::vector<std::string>& args, std::string& error);
  // run, jog, home and probe (script_motion.cpp).
  void AddMotionCommands();
  bool RunProgram(const std::string& path, bool progress, std::string& error);
  // Runs the loop until done holds; false with the error on e-stop or time-out.
  bool WaitForMotion(const std::function<bool()>& done, std::uint32_t timeoutMilliseconds, const std::string& what,
                     std::string& error);

  HostStandIn& host_;
  std::ostream& out_;
  std::mutex outMutex_;
  std::string profilePath_;
  std::map<std::string, Handler> commands_;
  std::map<std::string, Handler> windowCommands_;
  std::deque<platform::MessageBoxAnswer> answers_;
  platform::ThreadId hostThread_ = 0;
  platform::Window jobWindow_ = nullptr;
  WindowWatch watch_;
  // The window the window commands act on (the one `window` waited for).
  platform::Window current_ = nullptr;
  std::string currentCaption_;
};

}  // namespace veltra::hoststub
