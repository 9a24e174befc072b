// veltra-host's command line: the options, the help and the mistakes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct Outcome {
  // The default of -1 stays when popen fails or when the program does not exit normally.
  int status = -1;
  std::string output;  // standard output and standard error
};

Outcome RunHost(const std::string& arguments) {
  Outcome outcome;
  // The 2>&1 redirection sends standard error into the same pipe, so messages and help text are
  // checked together.
  FILE* pipe = ::popen((std::string(VELTRA_HOST_PROGRAM) + " " + arguments + " 2>&1").c_str(), "r");
  if (!pipe) return outcome;
  std::array<char, 4096> buffer;
  // Reading stops at end of stream or on a read error. Each chunk is appended by the count
  // actually read, not as a C string.
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
    outcome.output.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

TEST(HostCommandLine, HelpListsTheOptionsAndTheScriptCommands) {
  const Outcome help = RunHost("--help");
  EXPECT_EQ(help.status, 0);
  // The "\n  " prefix requires each entry to begin an indented line of the list, not just appear
  // somewhere in the prose.
  for (const char* listed : {"usage: veltra-host --plugin <library>", "\n  --plugin <library> ",
                             "\n  --profile <file.xml> ", "\n  --script <file> ", "\n  --pictures <folder> ", "\n  --help ",
                             "\n  jog <axis> <+|-> <ms> [speed] ", "\n  reset ", "begins a comment"}) {
    EXPECT_NE(help.output.find(listed), std::string::npos) << listed << "\n" << help.output;
  }
}

// Each mistake must exit with status 2 and print exactly one line: the name of the problem and a
// pointer to --help. A bare "status" with no --plugin counts as a mistake.
TEST(HostCommandLine, MistakesNameThemselvesAndPointToTheHelp) {
  const struct {
    const char* arguments;
    int status;
    const char* message;
  } cases[] = {
      {"--plugn x.so", 2, "veltra-host: unknown option --plugn (see veltra-host --help)\n"},
      {"--plugin", 2, "veltra-host: --plugin needs a value, <library> (see veltra-host --help)\n"},
      {"status", 2, "veltra-host: no plugin given (--plugin <library>) (see veltra-host --help)\n"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = RunHost(c.arguments);
    EXPECT_EQ(outcome.status, c.status) << c.arguments;
    EXPECT_EQ(outcome.output, c.message) << c.arguments;
  }
}

}  // namespace
