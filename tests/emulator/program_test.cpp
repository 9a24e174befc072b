// veltra-emu as a program: its command line, and a plugin connecting to it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "controller_fixture.h"
#include "cycle/status_record.h"
#include "link/controller_socket.h"
#include "link/host_address.h"
#include "loopback.h"
#include "options.h"

// Declared here so that posix_spawn can pass the test's own environment on to the emulator it
// starts.
extern char** environ;

namespace veltra::emu {
namespace {

// A single call sets every option, so each value can be checked in its own field; the assertion
// streams the parser's error text, which names the option it refused.
TEST(CommandLine, SetsTheOptionsTheStatusFieldsAndTheFaults) {
  EmulatorOptions options;
  std::string error;
  ASSERT_EQ(ParseCommandLine({"--address",
                              "127.0.0.9",
                              "--bootloader",
                              "1",
                              "--firmware-version",
                              "02.00",
                              "--mode",
                              "2",
                              "--flags",
                              "0x208",
                              "--steps",
                              "1,-2,3,-4,5,-6",
                              "--analog",
                              "1,2,3,65535",
                              "--spindle-rate",
                              "2.5",
                              "--turn",
                              "0,0,0,0,40,0,-7",
                              "--short-identify",
                              "--identify-delay",
                              "1500",
                              "--stall-motion",
                              "--close-after",
                              "3",
                              "--time-scale",
                              "2.5",
                              "--probe-surface",
                              "2,-400,-1",
                              "--boot-refuse",
                              "write:3",
                              "--boot-silent",
                              "erase",
                              "--boot-close",
                              "start",
                              "--start-in-bootloader",
                              "--boot-restart",
                              "5",
                              "--application-restart",
                              "7",
                              "--flash-write",
                              "2",
                              "--bulk-delay",
                              "150",
                              "--flood",
                              "--quiet"},
                             options, error),
            CommandLineResult::Run)
      << error;
  EXPECT_EQ(options.address, "127.0.0.9");
  EXPECT_EQ(options.bootloaderByte, 1);
  EXPECT_EQ(options.firmwareVersion, "02.00");
  EXPECT_EQ(options.status.Mode, 2);
  EXPECT_EQ(options.status.Flags, 0x208);
  EXPECT_EQ(options.status.StepPositions, (std::array<std::int32_t, 6>{1, -2, 3, -4, 5, -6}));
  EXPECT_EQ(options.status.AnalogInputs, (std::array<std::uint16_t, 4>{1, 2, 3, 65535}));
  EXPECT_EQ(options.status.SpindleRate, 2.5f);
  EXPECT_EQ(options.counterRates, (CounterRates{0, 0, 0, 0, 40, 0, -7}));
  EXPECT_TRUE(options.faults.shortIdentify);
  EXPECT_EQ(options.faults.identifyDelayMs, 1500u);
  EXPECT_TRUE(options.faults.stallMotion);
  EXPECT_EQ(options.faults.closeAfterFrames, 3);
  EXPECT_EQ(options.timeScale, 2.5);
  EXPECT_EQ(options.probeSurface, (ProbeSurface{2, -400, -1}));
  // A boot fault written as step:count keeps the count, so "write:3" gives a count of 3. A bare
  // step name such as "erase" or "start" gives a count of 0.
  EXPECT_EQ(options.faults.boot.refuse, (BootStepFault{BootStep::Write, 3}));
  EXPECT_EQ(options.faults.boot.silent, (BootStepFault{BootStep::Erase, 0}));
  EXPECT_EQ(options.faults.boot.close, (BootStepFault{BootStep::Start, 0}));
  EXPECT_TRUE(options.faults.boot.startIntoBootLoader);
  EXPECT_EQ(options.bootLoaderRestartMs, 5u);
  EXPECT_EQ(options.applicationRestartMs, 7u);
  EXPECT_EQ(options.flashWriteMs, 2u);
  EXPECT_EQ(options.faults.bulkDelayMs, 150u);
  EXPECT_TRUE(options.faults.floodStatus);
  // Passing --quiet is the only way this call clears logRejects.
  EXPECT_FALSE(options.logRejects);
}

// Each case parses into fresh options, so no case inherits values from an earlier one. The error
// text is compared exactly and must stay empty for --help. "write:0" is refused even though
// "write:3" is accepted above.
TEST(CommandLine, RefusesWhatItCannotUse) {
  struct Case {
    std::vector<std::string> arguments;
    CommandLineResult result;
    std::string error;
  };
  const Case cases[] = {
      {{"--help"}, CommandLineResult::ShowHelp, ""},
      {{"--mode", "256"}, CommandLineResult::Error, "bad value for --mode: 256"},
      {{"--steps", "1,2,3"}, CommandLineResult::Error, "bad value for --steps: 1,2,3"},
      {{"--status-period", "ten"}, CommandLineResult::Error, "bad value for --status-period: ten"},
      {{"--mode"}, CommandLineResult::Error, "--mode needs a value (N)"},
      {{"--time-scale", "0"}, CommandLineResult::Error, "bad value for --time-scale: 0"},
      {{"--time-scale", "5000"}, CommandLineResult::Error, "bad value for --time-scale: 5000"},
      {{"--probe-surface", "6,0,-1"}, CommandLineResult::Error, "bad value for --probe-surface: 6,0,-1"},
      {{"--probe-surface", "2,0,0"}, CommandLineResult::Error, "bad value for --probe-surface: 2,0,0"},
      {{"--boot-refuse", "write:0"}, CommandLineResult::Error, "bad value for --boot-refuse: write:0"},
      {{"--boot-refuse", "erase:2"}, CommandLineResult::Error, "bad value for --boot-refuse: erase:2"},
      {{"--boot-silent", "flash"}, CommandLineResult::Error, "bad value for --boot-silent: flash"},
      {{"--bogus"}, CommandLineResult::Error, "unknown option --bogus"},
  };
  for (const Case& c : cases) {
    EmulatorOptions options;
    std::string error;
    // The first argument is streamed so that a failing row of the table can be identified.
    EXPECT_EQ(ParseCommandLine(c.arguments, options, error), c.result) << c.arguments[0];
    EXPECT_EQ(error, c.error);
  }
}

TEST(Program, HelpDescribesTheOptions) {
  // VELTRA_EMU_PROGRAM is a string literal, so it joins with " --help" at compile time to form the
  // shell command.
  FILE* output = popen(VELTRA_EMU_PROGRAM " --help", "r");
  ASSERT_NE(output, nullptr);
  std::string text;
  std::array<char, 512> chunk{};
  while (std::fgets(chunk.data(), chunk.size(), output)) text += chunk.data();
  // pclose returns the child's wait status; 0 means it exited normally with code 0.
  EXPECT_EQ(pclose(output), 0);
  // The printed help must equal UsageText() character for character, so the program and the
  // library cannot describe different options.
  EXPECT_EQ(text, UsageText());
  for (const char* option : {"--address", "--bootloader", "--firmware-version", "--refuse", "--partial-frame",
                             "--stall-reading", "--bulk-delay", "--flood", "--boot-refuse"}) {
    EXPECT_NE(text.find(option), std::string::npos) << option;
  }
}

TEST(Program, RunsAloneAndThePluginConnectsToIt) {
  veltra::testing::MessageBoxRecorder boxes;
  const std::string where = veltra::testing::TestLoopbackAddress();
  // The emulator is started as its own process with a known firmware version, mode and step
  // positions. The test then checks that the plugin sees these values over the link.
  std::vector<std::string> arguments{VELTRA_EMU_PROGRAM, "--address", where,   "--firmware-version", "03.21",
                                     "--mode",           "2",         "--steps", "1,2,3,4,5,6"};
  std::vector<char*> argv;
  // Each pointer points into a string in arguments, so that vector must stay alive and unchanged
  // until posix_spawn returns.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  // posix_spawn reads argv up to a null pointer.
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, VELTRA_EMU_PROGRAM, nullptr, nullptr, argv.data(), environ), 0);

  link::SetHostAddressFromName(where);
  // Connecting is retried because the child may not have opened its socket yet when the first
  // attempt runs.
  const bool connected = veltra::testing::PumpUntil([] { return link::Connect(true); }, 10000);
  std::array<std::byte, cycle::kStatusRecordSize> frame{};
  // A status frame is only read after a successful connection; otherwise framed is simply false.
  const bool framed = connected && veltra::testing::PumpUntil([&] { return link::ReadReply(frame); });
  // Disconnecting, stopping and reaping the child all happen before any ASSERT that could return
  // early. This way a failed check cannot leave the emulator running.
  link::Disconnect();
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);

  ASSERT_TRUE(connected);
  EXPECT_EQ(link::Link().BootloaderActive, 0);
  EXPECT_EQ(link::FirmwareVersionText(), "03.21");
  ASSERT_TRUE(framed);
  // The frame is decoded only after framed has been asserted, so its bytes come from a real reply
  // and not from the zero fill.
  const cycle::StatusRecord record = wire::Decode<cycle::StatusRecord>(frame);
  EXPECT_EQ(record.Mode, 2);
  EXPECT_EQ(record.StepPositions, (std::array<std::int32_t, 6>{1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(WIFEXITED(status));
  // After SIGTERM the emulator is expected to exit normally with code 0, not to die from the
  // signal.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The recorder collects any message box the plugin shows; a clean connection shows none.
  EXPECT_TRUE(boxes.Texts().empty());
}

}  // namespace
}  // namespace veltra::emu
