#include "script.h"

#if defined(_WIN32)
#include <io.h>
// The Windows CRT names isatty with an underscore, and standard input is descriptor 0 there as on
// POSIX.
#define isatty _isatty
#define STDIN_FILENO 0
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <ostream>
#include <sstream>
#include <thread>

#include "platform/driver.h"
#include "platform/keyboard.h"

namespace veltra::hoststub {
namespace {

// The host's thread runs the jobs the script hands it.
constexpr std::uint32_t kMsgRunJob = platform::kMsgUser + 0x200;

// Accepts decimal or floating text through from_chars, and 0x-prefixed hexadecimal read as an
// unsigned 64-bit integer. The whole text must be consumed, so "12abc" fails, and "0x1F" gives 31.
bool ParseNumber(const std::string& text, double& value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    std::uint64_t bits = 0;
    auto [ptr, ec] = std::from_chars(begin + 2, end, bits, 16);
    value = static_cast<double>(bits);
    return ec == std::errc() && ptr == end;
  }
  auto [ptr, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && ptr == end;
}

// An integer is a number with no fraction, so "3.0" and "0x10" pass while "2.5" fails.
bool ParseInt(const std::string& text, std::int64_t& value) {
  double number = 0;
  if (!ParseNumber(text, number) || number != std::floor(number)) return false;
  value = static_cast<std::int64_t>(number);
  return true;
}

// Prints up to ten significant digits, so 0.1 prints as 0.1 and 12345678901 as 1.23456789e+10.
std::string FormatNumber(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// Joins the parts from index from onward with single spaces; {"get", "Engine.EStop"} from 1 gives
// "Engine.EStop". The result is empty when from is past the end.
std::string Join(const std::vector<std::string>& parts, std::size_t from) {
  std::string joined;
  for (std::size_t i = from; i < parts.size(); ++i) {
    if (i > from) joined += ' ';
    joined += parts[i];
  }
  return joined;
}

std::string AnswerName(platform::MessageBoxAnswer answer) {
  switch (answer) {
    case platform::MessageBoxAnswer::Ok:
      return "OK";
    case platform::MessageBoxAnswer::Yes:
      return "Yes";
    case platform::MessageBoxAnswer::No:
      return "No";
  }
  return "?";
}

}  // namespace

// One host command handed to the host's thread. It is shared by the poster and the message, so
// either may finish last. done is atomic because the script's thread polls it while the host's
// thread writes ok and error before setting it.
struct Script::Job {
  Handler handler;
  std::vector<std::string> args;
  std::string error;
  bool ok = false;
  std::atomic<bool> done{false};
};

Script::Script(HostStandIn& host, std::ostream& out, std::string profilePath)
    : host_(host), out_(out), profilePath_(std::move(profilePath)), hostThread_(platform::CurrentThreadId()) {
  // Every message box the plugin opens is answered by AnswerBox instead of a user.
  platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& r) { return AnswerBox(r); });
  // hostThread_ records the constructing thread, and RunOnHost treats it as the host's, so the
  // Script must be built on the host's thread.
  jobWindow_ = platform::MakeWindow([](const platform::Message& message) -> std::intptr_t {
    if (message.id != kMsgRunJob) return 0;
    // Takes ownership of the heap shared_ptr that RunOnHost allocated for the message, so it is
    // deleted after the job runs even if the poster has stopped waiting.
    const std::unique_ptr<std::shared_ptr<Job>> held(reinterpret_cast<std::shared_ptr<Job>*>(message.lparam));
    Job& job = **held;
    job.ok = job.handler(job.args, job.error);
    // Set last, after ok and error are written, so that the poller reads complete results.
    job.done = true;
    return 0;
  });

  AddCommand("start", "[profile]",
             "the start-up order (Set*, InitControl, SetProName, PostInitControl), then updates on",
             [this](const auto& args, std::string&) {
               // An optional profile argument is resolved against the script file's folder;
               // without one, the profile given to the Script is used.
               host_.StartPlugin(args.size() > 1 ? PathFromScript(args[1]) : profilePath_);
               host_.StartUpdates();
               return true;
             });
  AddCommand("stop", "", "StopPlug", [this](const auto&, std::string&) {
    host_.StopPlugin();
    return true;
  });
  AddCommand("updates", "on|off", "call Update every 50 ms from the loop, or stop calling it",
             [this](const auto& args, std::string&) {
               if (args.size() != 2 || (args[1] != "on" && args[1] != "off")) return false;
               if (args[1] == "on") {
                 host_.StartUpdates();
               } else {
                 host_.StopUpdates();
               }
               return true;
             });
  // What the plugin shows on the status line while Reset runs is printed as
  // the host's update sees it (a firmware update shows its progress there),
  // through the locked output: should Reset open a window, the script's
  // thread goes on printing meanwhile.
  AddCommand("reset", "",
             "the host's Reset button: out of e-stop when in it, into it otherwise, then the plugin's Reset; "
             "the status line is printed as it changes meanwhile (a firmware update's progress)",
             [this](const auto&, std::string&) {
               host_.WatchStatusLine([this](const std::string& text) {
                 // Built piece by piece: GCC's 32-bit optimiser warns about a
                 // concatenation.
                 std::string line = "status: ";
                 line += text;
                 Print(line);
               });
               host_.PressReset();
               // Cleared once Reset returns, so later status changes are not printed.
               host_.WatchStatusLine(nullptr);
               return true;
             });
  AddCommand("call", "<Export> [args...]", "any of the 21 exports, with numeric (or text) arguments",
             [this](const auto& args, std::string& error) { return CallExport(args, error); });
  AddCommand("get", "<Block.Field[i]>", "print a host field", [this](const auto& args, std::string& error) {
    double value = 0;
    std::string text;
    if (!ReadValue(args, value, text, error)) return false;
    out_ << Join(args, 1) << " = " << text << "\n";
    return true;
  });
  AddCommand("set", "<Block.Field[i]> <value>", "write a host field", [this](const auto& args, std::string& error) {
    const host::FieldDescriptor* field = nullptr;
    std::uint32_t index = 0;
    std::uint32_t inner = 0;
    double value = 0;
    if (args.size() != 3) return false;
    if (!ParseField(args[1], field, index, inner, error)) return false;
    if (!ParseNumber(args[2], value)) {
      error = "not a number: " + args[2];
      return false;
    }
    if (!host_.SetField(*field, index, inner, value)) {
      error = "cannot write " + args[1];
      return false;
    }
    return true;
  });
  // Two words print the DRO and three write it. The code must be an integer and the value may be
  // any number.
  AddCommand("dro", "<code> [value]", "print or write a DRO", [this](const auto& args, std::string&) {
    std::int64_t code = 0;
    double value = 0;
    if (args.size() < 2 || args.size() > 3 || !ParseInt(args[1], code) ||
        (args.size() == 3 && !ParseNumber(args[2], value))) {
      return false;
    }
    if (args.size() == 3) {
      host_.SetDroValue(static_cast<std::int32_t>(code), value);
    } else {
      out_ << "DRO " << code << " = " << FormatNumber(host_.Dro(static_cast<std::int32_t>(code))) << "\n";
    }
    return true;
  });
  AddCommand("led", "<code> [0|1]", "print or write an LED", [this](const auto& args, std::string&) {
    std::int64_t code = 0;
    std::int64_t state = 0;
    if (args.size() < 2 || args.size() > 3 || !ParseInt(args[1], code) ||
        (args.size() == 3 && !ParseInt(args[2], state))) {
      return false;
    }
    if (args.size() == 3) {
      host_.SetLedValue(static_cast<std::int32_t>(code), state != 0);
    } else {
      out_ << "LED " << code << " = " << (host_.Led(static_cast<std::int32_t>(code)) ? 1 : 0) << "\n";
    }
    return true;
  });
  AddCommand("key", "numlock|numpad9|numpad3 0|1", "the Num Lock toggle, or a numeric-keypad key held",
             [](const auto& args, std::string&) {
               std::int64_t state = 0;
               if (args.size() != 3 || !ParseInt(args[2], state) ||
                   (args[1] != "numlock" && args[1] != "numpad9" && args[1] != "numpad3")) {
                 return false;
               }
               if (args[1] == "numlock") {
                 platform::SetNumLock(state != 0);
               } else {
                 platform::SetKeyHeld(args[1] == "numpad9" ? platform::Key::Numpad9 : platform::Key::Numpad3,
                                      state != 0);
               }
               return true;
             });
  AddCommand(
      "menu", "<id|\"text\">", "choose a menu entry, as a click would", [this](const auto& args, std::string& error) {
        if (args.size() != 2) return false;
        std::int64_t id = 0;
        // A word that is not an integer is taken as the entry's text and must match exactly.
        // Tokenize removes quotes, so text with spaces can be given.
        if (!ParseInt(args[1], id)) {
          // Find the entry by its text anywhere in the menu bar.
          id = -1;
          std::function<void(platform::Menu)> search = [&](platform::Menu menu) {
            // Searches depth-first: a submenu is searched where it appears, and id >= 0 stops
            // every level once a match is found.
            for (int position = 0; position < platform::MenuItemCount(menu) && id < 0; ++position) {
              if (platform::Menu popup = platform::MenuItemPopup(menu, position)) {
                search(popup);
                continue;
              }
              const int length = platform::MenuItemTextLength(menu, position);
              // A negative length means there is no readable text, so the entry is skipped.
              if (length < 0) continue;
              std::string text(static_cast<std::size_t>(length) + 1, '\0');
              // The buffer has room for the terminator, and the string is then cut to the count
              // MenuItemText returns.
              text.resize(static_cast<std::size_t>(platform::MenuItemText(menu, position, text.data(), length + 1)));
              if (text == args[1]) id = platform::MenuItemId(menu, position);
            }
          };
          search(host_.MenuBar());
          if (id < 0) {
            error = "no menu entry \"" + args[1] + "\"";
            return false;
          }
        }
        host_.ChooseMenuItem(static_cast<std::uint32_t>(id));
        return true;
      });
  AddCommand("menus", "", "print the menu bar", [this](const auto&, std::string&) {
    out_ << host_.DescribeMenus();
    return true;
  });
  AddCommand("answer", "ok|yes|no", "the answer to the next message box", [this](const auto& args, std::string&) {
    if (args.size() != 2 || (args[1] != "ok" && args[1] != "yes" && args[1] != "no")) return false;
    // Answers are queued in order, and each message box takes the oldest one.
    answers_.push_back(args[1] == "no"    ? platform::MessageBoxAnswer::No
                       : args[1] == "yes" ? platform::MessageBoxAnswer::Yes
                                          : platform::MessageBoxAnswer::Ok);
    return true;
  });
  AddCommand("wait", "<ms>", "run the message loop that long", [this](const auto& args, std::string&) {
    std::int64_t ms = 0;
    if (args.size() != 2 || !ParseInt(args[1], ms) || ms < 0) return false;
    // Runs on the host's thread through RunOnHost, so the script waits that long too.
    host_.RunFor(static_cast<std::uint32_t>(ms));
    return true;
  });
  AddCommand("waitfor", "<Block.Field[i]> <value> [ms]", "run the loop until the field has the value (default 5000 ms)",
             [this](const auto& args, std::string& error) {
               double expected = 0;
               std::int64_t timeout = 5000;
               if (args.size() < 3 || args.size() > 4 || !ParseNumber(args[2], expected) ||
                   (args.size() == 4 && !ParseInt(args[3], timeout))) {
                 return false;
               }
               const host::FieldDescriptor* field = nullptr;
               std::uint32_t index = 0;
               std::uint32_t inner = 0;
               if (!ParseField(args[1], field, index, inner, error)) return false;
               const bool reached = host_.RunUntil(
                   [&] {
                     double value = 0;
                     // Compares for exact equality, and a field that cannot be read never matches.
                     return host_.GetField(*field, index, inner, value) && value == expected;
                   },
                   static_cast<std::uint32_t>(timeout));
               if (!reached)
                 error = args[1] + " did not become " + args[2] + " within " + std::to_string(timeout) + " ms";
               return reached;
             });
  AddCommand("expect", "<field|dro N|led N|status> <value>",
             "fail unless a field, \"dro N\", \"led N\" or \"status\" has the value",
             [this](const auto& args, std::string& error) {
               if (args.size() < 3) return false;
               // All words but the last name the value to read. For example, "expect dro 5 1"
               // reads dro 5 and compares it with 1.
               const std::vector<std::string> what(args.begin(), args.end() - 1);
               double value = 0;
               std::string text;
               if (!ReadValue(what, value, text, error)) return false;
               const std::string& expected = args.back();
               double expectedNumber = 0;
               // The status line compares as text and everything else as a number, so a
               // non-numeric expected value fails.
               const bool matches = (what[1] == "status")
                                        ? text == expected
                                        : ParseNumber(expected, expectedNumber) && value == expectedNumber;
               if (!matches) error = "expected " + Join(what, 1) + " to be " + expected + ", it is " + text;
               return matches;
             });
  AddCommand("status", "", "print the status line", [this](const auto&, std::string&) {
    out_ << "status: " << host_.StatusLine() << "\n";
    return true;
  });
  AddCommand("buttons", "", "print the buttons pressed so far", [this](const auto&, std::string&) {
    out_ << "buttons:";
    for (std::int32_t code : host_.ButtonPresses()) out_ << " " << code;
    out_ << "\n";
    return true;
  });
  // Motion and window commands are registered after these. FindCommand prefers a command whose
  // takes accepts the words, and otherwise uses the first registered command of that name without
  // takes.
  AddMotionCommands();
  AddWindowCommands();
}

Script::~Script() {
  // Unhooked before the window goes, so that no later message box calls into this destroyed
  // Script.
  platform::SetMessageBoxResponder(nullptr);
  platform::DestroyWindow(jobWindow_);
}

// Host commands have no takes test and run through RunOnHost.
void Script::AddCommand(std::string name, std::string arguments, std::string help, Handler handler) {
  commands_.push_back(
      {std::move(name), std::move(arguments), std::move(help), std::move(handler), Runs::OnHost, nullptr});
}

// Window commands run on the script's thread. When takes is given, it chooses among several
// commands of one name by their words.
void Script::AddWindowCommand(std::string name, std::string arguments, std::string help, Handler handler,
                              std::function<bool(const std::vector<std::string>& args)> takes) {
  commands_.push_back({std::move(name), std::move(arguments), std::move(help), std::move(handler), Runs::AsUser,
                       std::move(takes)});
}

// Returns at once a command whose takes accepts the tokens; otherwise returns the first command of
// that name without takes. tokens must not be empty.
const Script::Command* Script::FindCommand(const std::vector<std::string>& tokens) const {
  const Command* found = nullptr;
  for (const Command& command : commands_) {
    if (command.name != tokens[0]) continue;
    if (command.takes) {
      if (command.takes(tokens)) return &command;
    } else if (!found) {
      found = &command;
    }
  }
  return found;
}

// Produces two groups, host commands first and then window commands. Each line is the name and
// arguments padded to column 40, or alone on its own line when they reach 40. The help words
// follow, wrapped at 100 characters, with continuation lines indented to column 40.
std::string Script::CommandsHelp() const {
  constexpr std::size_t kHelpColumn = 40;
  constexpr std::size_t kLineWidth = 100;
  std::string text;
  for (const Runs runs : {Runs::OnHost, Runs::AsUser}) {
    if (runs == Runs::AsUser) text += "\nthe user in front of the windows (controls by id; 0 is the window itself):\n";
    for (const Command& command : commands_) {
      if (command.runs != runs) continue;
      std::string line = "  " + command.name + (command.arguments.empty() ? "" : " " + command.arguments);
      if (line.size() >= kHelpColumn) {
        text += line + "\n";
        line.clear();
      }
      line.resize(kHelpColumn, ' ');
      std::istringstream words(command.help);
      bool first = true;
      for (std::string word; words >> word; first = false) {
        if (!first && line.size() + 1 + word.size() > kLineWidth) {
          text += line + "\n";
          line = std::string(kHelpColumn, ' ');
        } else if (!first) {
          line += ' ';
        }
        line += word;
      }
      text += line + "\n";
    }
  }
  return text;
}

std::string Script::PathFromScript(const std::string& path) const {
  // folder_ is set only while a script file runs, so command-line commands and absolute paths are
  // used as given.
  if (folder_.empty() || std::filesystem::path(path).is_absolute()) return path;
  return (std::filesystem::path(folder_) / path).string();
}

// Writes under the output mutex, which the message-box prompt also takes, so each line comes out
// whole.
void Script::Print(const std::string& line) {
  std::lock_guard lock(outMutex_);
  out_ << line << "\n" << std::flush;
}

// Prints what the window watcher reports as changed since it was last asked.
void Script::ReportWindows() {
  for (const std::string& line : watch_.Changes()) Print(line);
}

bool Script::RunOnHost(const Handler& handler, const std::vector<std::string>& args, std::string& error) {
  // When already on the host's thread, the handler runs directly, because posting and then polling
  // from this thread would never see the job run.
  if (platform::CurrentThreadId() == hostThread_) return handler(args, error);
  auto job = std::make_shared<Job>();
  job->handler = handler;
  job->args = args;
  std::vector<platform::Window> before;
  // Notes the windows already open before the job, so that a window the job opens can be told
  // apart from them.
  for (const platform::driver::OpenWindow& open : platform::driver::OpenWindows()) before.push_back(open.window);
  if (!platform::PostToWindow(jobWindow_, kMsgRunJob, 0,
                              reinterpret_cast<std::intptr_t>(new std::shared_ptr<Job>(job)))) {
    error = "the host's thread is gone";
    return false;
  }
  // Done, or busy in a window it opened, whose loop now runs the host's
  // thread (and the host commands that follow, in their turn).
  for (;;) {
    if (job->done) {
      error = job->error;
      return job->ok;
    }
    for (const platform::driver::OpenWindow& open : platform::driver::OpenWindows()) {
      // A new window means the handler is inside that window's loop. The command is taken as
      // succeeded and its result is not awaited.
      if (std::find(before.begin(), before.end(), open.window) == before.end()) return true;
    }
    // Polls every 2 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Splits on spaces, tabs and carriage returns. Double quotes group text with spaces and are
// dropped, and can join text within one word: a"b c"d gives "ab cd". # begins a comment only at
// the start of a word, and "" gives an empty word.
std::vector<std::string> Script::Tokenize(const std::string& line) {
  std::vector<std::string> tokens;
  std::string token;
  bool quoted = false;
  bool inToken = false;
  for (char c : line) {
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else {
        token += c;
      }
    } else if (c == '"') {
      quoted = true;
      inToken = true;
    } else if (c == '#' && !inToken) {
      break;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      if (inToken) tokens.push_back(token);
      token.clear();
      inToken = false;
    } else {
      token += c;
      inToken = true;
    }
  }
  if (inToken) tokens.push_back(token);
  return tokens;
}

bool Script::RunLine(const std::string& line, int lineNumber, std::string& error, std::string_view what) {
  const std::vector<std::string> tokens = Tokenize(line);
  if (tokens.empty()) return true;
  // Window changes are reported before and after each command, so windows left from earlier are
  // printed apart from those the command caused.
  ReportWindows();
  const Command* command = FindCommand(tokens);
  std::string problem;
  if (!command) {
    problem = "unknown command '" + tokens[0] + "' (veltra-host --help lists the commands)";
  } else {
    // Window commands run on this, the script's, thread; all other commands are handed to the
    // host's thread.
    const bool ok = command->runs == Runs::AsUser ? command->handler(tokens, problem)
                                                  : RunOnHost(command->handler, tokens, problem);
    // A handler that fails without saying why gets its usage line as the error.
    if (!ok && problem.empty()) {
      problem = "usage: " + command->name + (command->arguments.empty() ? "" : " " + command->arguments);
    }
  }
  ReportWindows();
  // The error says where it came from; with what "command", the first command-line command fails
  // as "command 1: ...". The start and stop that RunSession adds are numbered 0.
  if (!problem.empty()) error = std::string(what) + " " + std::to_string(lineNumber) + ": " + problem;
  return problem.empty();
}

bool Script::RunLines(const std::vector<std::string>& lines, std::string& error, std::string_view what) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Stops at the first failing line. Lines are numbered from 1.
    if (!RunLine(lines[i], static_cast<int>(i) + 1, error, what)) return false;
  }
  return true;
}

bool Script::RunSession(const std::string& scriptPath, const std::vector<std::string>& commands,
                        std::string& error) {
  std::vector<std::string> lines;
  if (!scriptPath.empty()) {
    std::ifstream file(scriptPath);
    if (!file) {
      error = "cannot open the script " + scriptPath;
      return false;
    }
    for (std::string line; std::getline(file, line);) lines.push_back(line);
  }
  const auto startsThePlugin = [](const std::vector<std::string>& some) {
    return std::any_of(some.begin(), some.end(), [](const std::string& line) {
      const std::vector<std::string> tokens = Tokenize(line);
      return !tokens.empty() && tokens.front() == "start";
    });
  };
  // If any line of the file or any command begins with start, the session neither starts nor stops
  // the plugin, leaving both to the script.
  const bool startsItself = startsThePlugin(lines) || startsThePlugin(commands);
  if (!startsItself && !RunLine("start", 0, error)) return false;
  // Set while the file's lines run so that relative paths in them resolve from its folder, and
  // cleared before the command-line commands, which use paths as given.
  folder_ = std::filesystem::path(scriptPath).parent_path().string();
  const bool ranTheFile = RunLines(lines, error);
  folder_.clear();
  if (!ranTheFile) {
    // Errors from the file are prefixed with the script's path.
    error = scriptPath + ", " + error;
    return false;
  }
  // The closing stop runs only when every command succeeded.
  return RunLines(commands, error, "command") && (startsItself || RunLine("stop", 0, error));
}

// Prints the box, then chooses the answer. A queued answer comes first. Otherwise a terminal on
// standard input is asked, and a reply starting with n or N means No for a yes/no box. With
// neither, Yes or OK is assumed.
platform::MessageBoxAnswer Script::AnswerBox(const platform::MessageBoxRequest& request) {
  const bool yesNo = request.buttons == platform::MessageBoxButtons::YesNo;
  // Built piece by piece: GCC's 32-bit optimiser warns about a concatenation.
  std::string shown = "message box [";
  shown += request.caption;
  shown += yesNo ? "] (Yes/No): " : "]: ";
  shown += request.text;
  Print(shown);
  platform::MessageBoxAnswer answer = yesNo ? platform::MessageBoxAnswer::Yes : platform::MessageBoxAnswer::Ok;
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  } else if (isatty(STDIN_FILENO)) {
    {
      std::lock_guard lock(outMutex_);
      out_ << (yesNo ? "answer (y/n): " : "press Enter: ") << std::flush;
    }
    std::string reply;
    std::getline(std::cin, reply);
    if (yesNo && !reply.empty() && (reply[0] == 'n' || reply[0] == 'N')) answer = platform::MessageBoxAnswer::No;
  }
  std::string answered = "answered ";
  answered += AnswerName(answer);
  Print(answered);
  return answer;
}

bool Script::ParseField(const std::string& qualified, const host::FieldDescriptor*& field, std::uint32_t& index,
                        std::uint32_t& inner, std::string& error) const {
  std::string name = qualified;
  std::vector<std::int64_t> indices;
  // Indices follow the name as [i] or [i][j], each an integer, and anything after the last ] is an
  // error. For example, "Block.Field[2]" gives index 2 and inner 0.
  const std::size_t bracket = qualified.find('[');
  if (bracket != std::string::npos) {
    name = qualified.substr(0, bracket);
    std::size_t at = bracket;
    while (at < qualified.size() && qualified[at] == '[') {
      const std::size_t close = qualified.find(']', at);
      std::int64_t value = 0;
      if (close == std::string::npos || !ParseInt(qualified.substr(at + 1, close - at - 1), value)) {
        error = "bad index in " + qualified;
        return false;
      }
      indices.push_back(value);
      at = close + 1;
    }
    if (at != qualified.size()) {
      error = "bad index in " + qualified;
      return false;
    }
  }
  field = host_.FindField(name);
  if (!field) {
    error = "unknown field '" + name + "'";
    return false;
  }
  const std::int64_t i = indices.size() > 0 ? indices[0] : 0;
  const std::int64_t j = indices.size() > 1 ? indices[1] : 0;
  // Missing indices are 0. More than two indices, or one outside the field's count or inner size,
  // is refused.
  if (indices.size() > 2 || i < 0 || i >= field->count || j < 0 || j >= field->inner) {
    error = "index out of range in " + qualified;
    return false;
  }
  index = static_cast<std::uint32_t>(i);
  inner = static_cast<std::uint32_t>(j);
  return true;
}

// Reads the status line as text, dro N, led N (an LED as 1 or 0), or a field. what[0] is the
// command word and is ignored.
bool Script::ReadValue(const std::vector<std::string>& what, double& value, std::string& text, std::string& error) {
  if (what.size() == 2 && what[1] == "status") {
    text = host_.StatusLine();
    return true;
  }
  std::int64_t code = 0;
  if (what.size() == 3 && (what[1] == "dro" || what[1] == "led")) {
    if (!ParseInt(what[2], code)) {
      error = "not a code: " + what[2];
      return false;
    }
    value = what[1] == "dro" ? host_.Dro(static_cast<std::int32_t>(code))
                             : (host_.Led(static_cast<std::int32_t>(code)) ? 1.0 : 0.0);
    text = FormatNumber(value);
    return true;
  }
  if (what.size() != 2) return false;
  const host::FieldDescriptor* field = nullptr;
  std::uint32_t index = 0;
  std::uint32_t inner = 0;
  if (!ParseField(what[1], field, index, inner, error)) return false;
  host_.GetField(*field, index, inner, value);
  text = FormatNumber(value);
  return true;
}

// Calls one export directly, with the words after its name as arguments. SetProName takes its
// words as text joined by spaces; every other export takes numbers only, checked against the count
// it needs.
bool Script::CallExport(const std::vector<std::string>& args, std::string& error) {
  if (args.size() < 2) return false;
  const PluginExports& plugin = host_.Plugin();
  const std::string& name = args[1];
  std::vector<double> numbers;
  for (std::size_t i = 2; i < args.size(); ++i) {
    double number = 0;
    if (name != "SetProName" && !ParseNumber(args[i], number)) {
      error = "not a number: " + args[i];
      return false;
    }
    numbers.push_back(number);
  }
  auto needs = [&](std::size_t count) {
    if (numbers.size() == count) return true;
    error = name + " takes " + std::to_string(count) + " argument(s)";
    return false;
  };
  // Converts an argument to the 16-bit integer the export takes, dropping any fraction.
  auto i16 = [&](std::size_t i) { return static_cast<std::int16_t>(numbers[i]); };
  // A table without Update is taken to mean that no plugin is loaded.
  if (!plugin.Update) {
    error = "no plugin is loaded";
    return false;
  }
  if (name == "Config") return needs(0) && (plugin.Config(), true);
  if (name == "DoDwell") return needs(1) && (plugin.DoDwell(numbers[0]), true);
  if (name == "Home") return needs(1) && (plugin.Home(i16(0)), true);
  if (name == "JogOff") return needs(1) && (plugin.JogOff(i16(0)), true);
  if (name == "JogOn") return needs(3) && (plugin.JogOn(i16(0), i16(1), numbers[2]), true);
  if (name == "Notify") return needs(1) && (plugin.Notify(static_cast<std::int32_t>(numbers[0])), true);
  if (name == "PostInitControl") return needs(0) && (plugin.PostInitControl(), true);
  if (name == "Probe") return needs(0) && (plugin.Probe(), true);
  if (name == "Purge") return needs(1) && (plugin.Purge(i16(0)), true);
  // Reset goes through the host instead of the plugin's pointer.
  if (name == "Reset") return needs(0) && (host_.CallReset(), true);
  if (name == "StopPlug") return needs(0) && (plugin.StopPlug(), true);
  if (name == "Update") return needs(0) && (plugin.Update(), true);
  if (name == "InitControl") {
    if (!needs(0)) return false;
    plugin.InitControl(host_.Block(host::Block::Engine), host_.Block(host::Block::Setup),
                       host_.Block(host::Block::Planner), host_.Block(host::Block::View));
    return true;
  }
  if (name == "SetProName") {
    const std::string profile = Join(args, 2);
    out_ << "SetProName: " << plugin.SetProName(profile.c_str()) << "\n";
    return true;
  }
  // The Set* exports are not callable here.
  error = "no export '" + name + "' to call (the Set* exports are called by start)";
  return false;
}

}  // namespace veltra::hoststub
