// The host stand-in's script: one command a line, used by tests, the demo
// and veltra-host. One table holds every command with its arguments and what
// it does: it runs the lines and it makes the help (veltra-host --help).
//
// Axes are named X, Y, Z, A, B, C (or 0..5); host fields Block.Field[i][j]
// with the names of src/plugin/host_blocks.h. A word that begins with "#"
// begins a comment, to the end of the line.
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
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host_stand_in.h"
#include "platform/message_box.h"
#include "window_watch.h"

namespace veltra::hoststub {

class Script {
 public:
  // False with the error; false without one when the arguments do not fit
  // the command (the error is then its usage).
  using Handler = std::function<bool(const std::vector<std::string>& args, std::string& error)>;

  Script(HostStandIn& host, std::ostream& out, std::string profilePath);
  ~Script();

  // A session as veltra-host runs one: the lines of the script file (none
  // without a path), then the commands, each one line. Unless one of them is
  // "start", the plugin is started before the first and stopped after the
  // last. Relative paths in the file (a program, a profile, a picture) are
  // found from its folder. An error names the file and its line, or the
  // command.
  bool RunSession(const std::string& scriptPath, const std::vector<std::string>& commands, std::string& error);
  // An error names the line: "<what> <number>: ...".
  bool RunLine(const std::string& line, int lineNumber, std::string& error, std::string_view what = "line");
  bool RunLines(const std::vector<std::string>& lines, std::string& error, std::string_view what = "line");

  // Every command, one a line: its name, its arguments, what it does; the
  // host's commands first, then the user's in front of the windows.
  std::string CommandsHelp() const;

  static std::vector<std::string> Tokenize(const std::string& line);

  // Where `save` keeps a picture named by a relative path; none: the folder
  // of the script file (or the current folder), as for every other path.
  void KeepPicturesIn(std::string folder) { pictureFolder_ = std::move(folder); }

 private:
  // Where a command runs: the host's on the host's thread, the user's in
  // front of the windows where the script runs.
  enum class Runs { OnHost, AsUser };
  struct Command {
    std::string name;
    std::string arguments;
    std::string help;
    Handler handler;
    Runs runs = Runs::OnHost;
    // For a second form of a command's name: the lines it takes (the other
    // form takes the rest). None: every line with the name.
    std::function<bool(const std::vector<std::string>& args)> takes;
  };
  struct Job;

  // Adds a command of the host, run on the host's thread.
  void AddCommand(std::string name, std::string arguments, std::string help, Handler handler);
  // Adds a command of the user in front of the windows, run where the
  // script runs; with `takes`, a form of its own of a host command's name.
  void AddWindowCommand(std::string name, std::string arguments, std::string help, Handler handler,
                        std::function<bool(const std::vector<std::string>& args)> takes = nullptr);
  // The command a line names, in the form that takes its arguments; none
  // for an unknown name.
  const Command* FindCommand(const std::vector<std::string>& tokens) const;
  // A path given in the script, for the file system.
  std::string PathFromScript(const std::string& path) const;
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
  // False without an error when what names nothing that has a value.
  bool ReadValue(const std::vector<std::string>& what, double& value, std::string& text, std::string& error);
  bool CallExport(const std::vector<std::string>& args, std::string& error);
  // run, jog, home and probe (script_motion.cpp).
  void AddMotionCommands();
  bool RunProgram(const std::string& path, bool progress, std::string& error);
  // Runs the loop until done holds; false with the error on e-stop or
  // time-out. A plugin that is not online makes no progress: after
  // kOfflineWaitMs it is said so.
  bool WaitForMotion(const std::function<bool()>& done, std::uint32_t timeoutMilliseconds, const std::string& what,
                     std::string& error);

  HostStandIn& host_;
  std::ostream& out_;
  std::mutex outMutex_;
  std::string profilePath_;
  std::vector<Command> commands_;
  std::string folder_;  // of the script file that runs; empty: the current folder
  std::string pictureFolder_;
  std::deque<platform::MessageBoxAnswer> answers_;
  platform::ThreadId hostThread_ = 0;
  platform::Window jobWindow_ = nullptr;
  WindowWatch watch_;
  // The window the window commands act on (the one `window` waited for).
  platform::Window current_ = nullptr;
  std::string currentCaption_;
};

}  // namespace veltra::hoststub
