// veltra-host: the host stand-in as a program. veltra-host --help lists its
// options and the script's commands.
//
// The script runs on a thread of its own, as a user in front of the host
// would, while the main thread is the host's: it runs its message loop and
// the plugin's windows.

#include <algorithm>
#include <atomic>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host_stand_in.h"
#include "platform/messages.h"
#include "script.h"

namespace {

// One command-line option: its name, the placeholder shown for its value in the usage text, its
// help line, and the string the value is stored in.
struct Option {
  std::string_view name;
  std::string_view value;  // empty for a switch
  std::string_view help;
  std::string* target;  // where the value goes; none for --help
};

// Builds the --help text from three parts. It starts with a fixed introduction, then gives one
// line per option with the name and value padded to column 24, and ends with the command help the
// caller passes in.
std::string Usage(const std::vector<Option>& options, const std::string& commands) {
  std::string text =
      "veltra-host: the host stand-in. It loads the plugin, drives it in the host's calling order and runs a\n"
      "script: the lines of the script file, then the commands given, each one script line (for example\n"
      "\"status\" or \"get Engine.EStop\"). Unless one of them is \"start\", the plugin is started before the\n"
      "first line and stopped after the last.\n\n"
      "usage: veltra-host --plugin <library> [--profile <file.xml>] [--script <file>] [command ...]\n\n"
      "options:\n";
  for (const Option& option : options) {
    // Appended piece by piece: GCC's 32-bit optimiser warns falsely about
    // "  " + std::string.
    std::string left = "  ";
    left.append(option.name);
    if (!option.value.empty()) left.append(" ").append(option.value);
    // Pads to 24 characters, or to one space past the end when the name and value are longer, so
    // the help never touches them. For example, "  --plugin <library>" is 20 characters and
    // becomes 24.
    left.resize(std::max<std::size_t>(left.size() + 1, 24), ' ');
    text += left + std::string(option.help) + "\n";
  }
  text +=
      "\ncommands (one a line; a word that begins with # begins a comment; axes are X, Y, Z, A, B, C or 0..5;\n"
      "host fields are Block.Field[i][j] as src/plugin/host_blocks.h names them; relative paths in a script\n"
      "file are found from its folder):\n";
  return text + commands;
}

// Reports a usage problem on stderr and returns exit code 2, which keeps it apart from the 1 used
// for load and script failures.
int Fail(const std::string& problem) {
  std::cerr << "veltra-host: " << problem << " (see veltra-host --help)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string pluginPath;
  std::string profilePath = "veltra-profile.xml";
  std::string scriptPath;
  std::string picturesPath;
  const std::vector<Option> options = {
      {"--plugin", "<library>", "the plugin to load (libveltra_drv.so, veltra_drv.dll)", &pluginPath},
      {"--profile", "<file.xml>", "the host profile the plugin reads and writes (default veltra-profile.xml)",
       &profilePath},
      {"--script", "<file>", "a file of script lines, run before the commands given", &scriptPath},
      {"--pictures", "<folder>", "where save keeps pictures given by a relative path (default: the script's folder)",
       &picturesPath},
      {"--help", "", "show this text", nullptr},
  };
  std::vector<std::string> commands;
  // Arguments that do not start with '-' are script commands, kept in order. Each option except
  // --help takes the next argument as its value, and a repeated option overwrites the earlier
  // value.
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (!argument.starts_with("-")) {
      commands.push_back(argument);
      continue;
    }
    const auto option =
        std::find_if(options.begin(), options.end(), [&](const Option& known) { return known.name == argument; });
    if (option == options.end()) return Fail("unknown option " + argument);
    // --help has no target. It prints the usage, with the command help taken from a Script built
    // on a fresh host with no plugin loaded, and exits before any plugin is loaded or any later
    // argument is read.
    if (!option->target) {
      veltra::hoststub::HostStandIn host;
      std::cout << Usage(options, veltra::hoststub::Script(host, std::cout, profilePath).CommandsHelp());
      return 0;
    }
    // An option that is the last argument has no value after it and is refused.
    if (++i == argc) return Fail(argument + " needs a value, " + std::string(option->value));
    *option->target = argv[i];
  }
  if (pluginPath.empty()) return Fail("no plugin given (--plugin <library>)");

  veltra::hoststub::HostStandIn host;
  std::string error;
  if (!host.LoadPlugin(pluginPath, error)) {
    std::cerr << "veltra-host: " << error << "\n";
    return 1;
  }
  veltra::hoststub::Script script(host, std::cout, profilePath);
  script.KeepPicturesIn(picturesPath);
  // The user thread writes this and main reads it after join.
  std::atomic<bool> ran{false};
  const platform::ThreadId hostThread = platform::CurrentThreadId();
  // The script runs on its own thread while this thread, the host's, runs the message loop. When
  // the session ends, the script thread posts quit so that RunMessageLoop returns and join can
  // proceed.
  std::thread user([&] {
    ran = script.RunSession(scriptPath, commands, error);
    platform::PostToThread(hostThread, platform::kMsgQuit);
  });
  platform::RunMessageLoop();
  user.join();
  // A session that fails part way never reaches its closing stop, so the plugin is stopped here.
  if (!ran) {
    std::cerr << "veltra-host: " << error << "\n";
    host.StopPlugin();
    return 1;
  }
  return 0;
}
