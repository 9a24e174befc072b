// The host stand-in's script: one command a line, used by tests, the demo
// and veltra-host. One table holds every command with its arguments and what
// it does: it runs the lines and it makes the help (veltra-host --help).
//
// Axes are named X, Y, Z, A, B, C (or 0..5); host fields Block.Field[i][j]
// with the names of src/host/host_blocks.h. A word that begins with "#"
// begins a comment, to the end of the line.
//
// Every message box the plugin shows is printed. An unknown command, a field
// name that does not exist or a failed expectation stops the script with an
// error that names the line.
#pragma once

#include <deque>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "host_stand_in.h"
#include "platform/message_box.h"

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
  // last. Relative paths in the file (a program, a profile) are found from
  // its folder. An error names the file and its line, or the command.
  bool RunSession(const std::string& scriptPath, const std::vector<std::string>& commands, std::string& error);
  // An error names the line: "<what> <number>: ...".
  bool RunLine(const std::string& line, int lineNumber, std::string& error, std::string_view what = "line");
  bool RunLines(const std::vector<std::string>& lines, std::string& error, std::string_view what = "line");

  // Every command, one a line: its name, its arguments, what it does.
  std::string CommandsHelp() const;

  static std::vector<std::string> Tokenize(const std::string& line);

 private:
  struct Command {
    std::string name;
    std::string arguments;
    std::string help;
    Handler handler;
  };

  void AddCommand(std::string name, std::string arguments, std::string help, Handler handler);
  // A path given in the script, for the file system.
  std::string PathFromScript(const std::string& path) const;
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
  std::string profilePath_;
  std::vector<Command> commands_;
  std::string folder_;  // of the script file that runs; empty: the current folder
  std::deque<platform::MessageBoxAnswer> answers_;
};

}  // namespace veltra::hoststub
