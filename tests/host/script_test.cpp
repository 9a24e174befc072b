#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/driver.h"
#include "platform/keyboard.h"
#include "plugin/host_blocks.h"
#include "plugin_fixture.h"
#include "script.h"

namespace veltra {
namespace {

class HostScript : public testing::PluginTest {
 protected:
  // Clears the error so each Run reports only its own failure.
  bool Run(const std::vector<std::string>& lines) {
    error.clear();
    return script.RunLines(lines, error);
  }
  std::ostringstream out;
  // Declared after out, so out is already constructed when the script is built with it.
  hoststub::Script script{host, out, ProfilePath()};
  std::string error;
};

TEST_F(HostScript, ReadsAndWritesFieldsDrosAndLedsByName) {
  // Blocks may be named short (Engine) or in full (EngineBlock), and get echoes the name as
  // written. Only reads print: set, dro and led given a value, and every expect that holds, print
  // nothing.
  ASSERT_TRUE(Run({"start", "# a comment", "", "set Engine.EStop 1", "get EngineBlock.EStop",
                   "set Planner.TrajectoryPosition[3][2] -2.5", "get Planner.TrajectoryPosition[3][2]",
                   "get Planner.MaxPulseRate[6]", "dro 1501 120.5", "dro 1501", "led 106 1", "led 106",
                   "expect dro 1501 120.5", "expect status \"Ethernet controller plugin initialized.\"", "stop"}))
      << error;
  EXPECT_EQ(out.str(),
            "EngineBlock.EStop = 1\n"
            "Planner.TrajectoryPosition[3][2] = -2.5\n"
            "Planner.MaxPulseRate[6] = 5000000\n"
            "DRO 1501 = 120.5\n"
            "LED 106 = 1\n");
}

TEST_F(HostScript, SetsTheKeyboardStateThePluginReads) {
  ASSERT_TRUE(Run({"key numlock 1", "key numpad9 1"})) << error;
  EXPECT_TRUE(platform::NumLockOn());
  EXPECT_TRUE(platform::KeyHeld(platform::Key::Numpad9));
  EXPECT_FALSE(platform::KeyHeld(platform::Key::Numpad3));
  ASSERT_TRUE(Run({"key numlock 0", "key numpad9 0"})) << error;
  EXPECT_FALSE(platform::NumLockOn());
  EXPECT_FALSE(Run({"key capslock 1"}));
  // An unknown key fails with the usage listing the three keys the command accepts.
  EXPECT_EQ(error, "line 1: usage: key numlock|numpad9|numpad3 0|1");
}

TEST_F(HostScript, MistakesStopTheScriptNamingTheLine) {
  const struct {
    std::vector<std::string> lines;
    std::string error;
  } cases[] = {
      {{"start", "frobnicate 3"}, "line 2: unknown command 'frobnicate' (veltra-host --help lists the commands)"},
      {{"get Engine.Nothing"}, "line 1: unknown field 'Engine.Nothing'"},
      {{"get Engine.AxisPosition[6]"}, "line 1: index out of range in Engine.AxisPosition[6]"},
      {{"set Engine.EStop x"}, "line 1: not a number: x"},
      {{"start", "expect Engine.EStop 1"}, "line 2: expected Engine.EStop to be 1, it is 0"},
      {{"call Frob"}, "line 1: no export 'Frob' to call (the Set* exports are called by start)"},
      {{"call Home"}, "line 1: Home takes 1 argument(s)"},
      {{"menu \"No Such Entry\""}, "line 1: no menu entry \"No Such Entry\""},
      {{"run"}, "line 1: usage: run <file> [progress]"},
      {{"run /nonexistent/a.ngc"}, "line 1: cannot open the program /nonexistent/a.ngc"},
      {{"jog W + 100"}, "line 1: usage: jog <axis> <+|-> <ms> [speed]"},
      {{"jog X up 100"}, "line 1: usage: jog <axis> <+|-> <ms> [speed]"},
      {{"home"}, "line 1: usage: home <axis...>"},
      {{"home X 7"}, "line 1: not an axis: 7"},
      {{"probe 0 0 -5"}, "line 1: usage: probe <x> <y> <z> <a> [feed]"},
      {{"probe 0 0 -5 0"},
       "line 1: no probe feed: give one (units per minute) or set Planner.FeedRate and Planner.FeedPercent"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Run(c.lines));
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(HostScript, ACommentMayFollowACommand) {
  // A # starts a comment anywhere outside quotes, so the second line only reads DRO 1501, and the
  // 99 written after the # never runs.
  ASSERT_TRUE(Run({"set Engine.EStop 1 # into e-stop", "dro 1501 #dro 1501 99", "  # alone"})) << error;
  EXPECT_EQ(EngineBlock::EStop.Get(), 1);
  // Only the read prints, and it shows 0 because the commented write was skipped.
  EXPECT_EQ(out.str(), "DRO 1501 = 0\n");
  EXPECT_FALSE(Run({"menu \"#1\""})) << "a quoted # is no comment";
  EXPECT_EQ(error, "line 1: no menu entry \"#1\"");
}

// The help and the usage a mistake shows come from the one table that runs
// the commands.
TEST_F(HostScript, EveryCommandIsListedWithItsArgumentsAsItsUsageShowsThem) {
  const std::string help = script.CommandsHelp();
  const struct {
    const char* line;
    const char* usage;
  } commands[] = {
      {"start a b", nullptr},
      {"updates maybe", "updates on|off"},
      {"call", "call <Export> [args...]"},
      {"get", "get <Block.Field[i]>"},
      {"set Engine.EStop", "set <Block.Field[i]> <value>"},
      {"dro", "dro <code> [value]"},
      {"led 1 2 3", "led <code> [0|1]"},
      {"key capslock 1", "key numlock|numpad9|numpad3 0|1"},
      {"menu", "menu <id|\"text\">"},
      {"answer maybe", "answer ok|yes|no"},
      {"wait -1", "wait <ms>"},
      {"waitfor Engine.EStop", "waitfor <Block.Field[i]> <value> [ms]"},
      {"expect status", "expect <field|dro N|led N|status> <value>"},
      {"expect dro 1 2 3", "expect <field|dro N|led N|status> <value>"},
      {"run", "run <file> [progress]"},
      {"jog X", "jog <axis> <+|-> <ms> [speed]"},
      {"home", "home <axis...>"},
      {"probe 1", "probe <x> <y> <z> <a> [feed]"},
  };
  for (const auto& c : commands) {
    // Entries without a usage, such as start, are not run.
    if (!c.usage) continue;
    EXPECT_FALSE(Run({c.line})) << c.line;
    EXPECT_EQ(error, std::string("line 1: usage: ") + c.usage);
    // Each usage must appear in the help at the start of an indented line, followed by a space or
    // by the line's end.
    const std::string listed = std::string("\n  ") + c.usage;
    EXPECT_TRUE(help.find(listed + " ") != std::string::npos || help.find(listed + "\n") != std::string::npos)
        << c.usage << "\n"
        << help;
  }
  // Commands that take no arguments need only be listed.
  for (const char* name : {"stop", "reset", "menus", "status", "buttons"}) {
    EXPECT_NE(help.find(std::string("\n  ") + name + " "), std::string::npos) << name;
  }
}

TEST_F(HostScript, ASessionFindsTheFilesItsScriptNamesInTheScriptsFolder) {
  const std::filesystem::path folder = std::filesystem::path(ProfilePath()).parent_path() / "scripts";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "session.script") << "set Planner.AxisStepsPerUnit[0] 1000\nrun mistake.ngc\n";
  std::ofstream(folder / "mistake.ngc") << "G21\nG1 X1 Q2 F100\n";
  const std::string scriptPath = (folder / "session.script").string();
  EXPECT_FALSE(script.RunSession(scriptPath, {}, error));
  // Errors nest: the session script's path and line come first, then the program's path and its
  // own line.
  EXPECT_EQ(error, scriptPath + ", line 2: " + (folder / "mistake.ngc").string() + ", line 2: unknown word 'Q2'");

  // The commands given after it are the current folder's, and name
  // themselves.
  EXPECT_FALSE(script.RunSession("", {"status", "run mistake.ngc"}, error));
  // Commands given directly are numbered "command N" rather than by line.
  EXPECT_EQ(error, "command 2: cannot open the program mistake.ngc");
  EXPECT_FALSE(script.RunSession((folder / "none.script").string(), {}, error));
  EXPECT_EQ(error, "cannot open the script " + (folder / "none.script").string());
}

TEST_F(HostScript, MotionWithoutAnOnlinePluginSaysSoWithinTwoSeconds) {
  platform::ManualClock clock;
  platform::SetClock(&clock);
  const std::string program = ProfilePath() + ".ngc";
  std::ofstream(program) << "G21 G90\nG0 X5\n";
  // The axis is tuned but the plugin was never brought online, so every motion command must
  // refuse.
  ASSERT_TRUE(Run({"start", "set Planner.AxisStepsPerUnit[0] 1000", "set Planner.AxisMaxVelocity[0] 50",
                   "set Planner.AxisAcceleration[0] 500"}))
      << error;
  for (const std::string& line : {"run " + program, std::string("home X"), std::string("probe 0 0 -5 0 100")}) {
    const std::uint32_t before = platform::TickCount();
    EXPECT_FALSE(Run({line}));
    EXPECT_EQ(error, "line 1: the plugin is not online: press reset first") << line;
    // Each refusal must come within two seconds, allowing 100 ms over.
    EXPECT_LE(platform::TickCount() - before, 2100u) << line;
  }
  Run({"stop"});
  platform::SetClock(nullptr);
}

TEST_F(HostScript, AProgramWithAMistakeStopsNamingTheFileAndItsLine) {
  const std::string program = ProfilePath() + ".ngc";
  std::ofstream(program) << "G21 G90\nG1 X1 Q2 F100\n";
  EXPECT_FALSE(Run({"set Planner.AxisStepsPerUnit[0] 1000", "run " + program}));
  EXPECT_EQ(error, "line 2: " + program + ", line 2: unknown word 'Q2'");
  // Planning failed before anything was queued, so the ring's head has not moved.
  EXPECT_EQ(EngineBlock::TrajectoryHead.Get(), 0);
}

TEST_F(HostScript, WaitForGivesUpAfterItsBound) {
  platform::ManualClock clock;
  platform::SetClock(&clock);
  // The last argument is the bound in milliseconds; in the next Run, waitfor without a bound
  // succeeds because the value already holds.
  EXPECT_FALSE(Run({"waitfor Engine.EStop 1 300"}));
  EXPECT_EQ(error, "line 1: Engine.EStop did not become 1 within 300 ms");
  EXPECT_TRUE(Run({"set Engine.EStop 1", "waitfor Engine.EStop 1"}));
  platform::SetClock(nullptr);
}

TEST_F(HostScript, MenuEntriesAreChosenByTextAndBoxesAreAnsweredAsScripted) {
  ASSERT_TRUE(Run({"start", "menu \"General Config...\""})) << error;
  EXPECT_EQ(host.GeneralConfigRuns(), 1);
  ASSERT_TRUE(Run({"answer no"}));
  // answer sets the reply for the next message box, and the box and its answer are also written to
  // out.
  EXPECT_EQ(platform::ShowMessageBox("Update?", platform::MessageBoxButtons::YesNo), platform::MessageBoxAnswer::No);
  EXPECT_NE(out.str().find("message box [VELTRA] (Yes/No): Update?\nanswered No\n"), std::string::npos);
}

// EStop as the replaced Reset export sees it, one entry per reset.
std::vector<int> eStopAtReset;

TEST_F(HostScript, TheResetButtonTogglesTheEStopThenCallsReset) {
  hoststub::PluginExports exports = testing::LinkedPlugin();
  exports.Reset = [] { eStopAtReset.push_back(EngineBlock::EStop.Get()); };
  host.UsePlugin(exports);
  ASSERT_TRUE(Run({"set Engine.EStop 1", "reset", "expect Engine.EStop 0", "reset", "expect Engine.EStop 1"}))
      << error;
  // Reset sees 0, then 1: the button toggles the e-stop before it calls Reset.
  EXPECT_EQ(eStopAtReset, (std::vector<int>{0, 1}));
}

// A window on the host's thread, as the plugin's modal dialogs are, driven
// by the script from a thread of its own while the host's commands still
// run on the host's thread.
TEST_F(HostScript, TheScriptPlaysTheUserOfAWindowAndSaysWhenWindowsOpenAndClose) {
  using namespace platform;
  // Four controls, an edit box, a check box, the OK button and a progress bar, which the script
  // addresses by id.
  static constexpr std::array kRows = {
      EditText(100, {7, 7, 80, 14}).With(kEsAutoHScroll),
      CheckBox(101, "Log to file", {7, 25, 80, 10}),
      DefaultPushButton(kIdOk, "OK", {7, 40, 50, 14}),
      Control(102, ControlClass::Progress, "", {7, 58, 80, 8}, kPbsSmooth),
  };
  DialogTemplate dialog;
  dialog.place = {0, 0, 100, 72};
  dialog.caption = "Script dialog";
  dialog.controls = kRows;
  const driver::ScreenHold screen;
  const std::filesystem::path pictures = std::filesystem::path(ProfilePath()).parent_path() / "pictures";
  std::filesystem::create_directories(pictures);
  script.KeepPicturesIn(pictures.string());
  std::atomic<bool> finished{false};
  bool ran = false;
  // The script blocks on window and waitfor, so it runs on its own thread while RunModalDialog
  // runs the dialog on this one.
  std::thread user([&] {
    ran = Run({"window \"Script dialog\"", "type 100 \"VELTRA-12\"", "click 101", "expect text 100 VELTRA-12",
               "waitfor checked 101 1 1000", "expect checked 101 1", "expect position 102 30",
               "waitfor position 102 25", "save dialog.png", "text 100", "dro 1501 12.5", "press enter", "closed", "dro 1501"});
    finished = true;
  });
  const std::intptr_t result = RunModalDialog(dialog, host.MainWindow(), [](const Message& message) -> std::intptr_t {
    if (message.id == kMsgCommand && LowWord(message.wparam) == kIdOk) {
      EndDialog(message.window, kIdOk);
      return 1;
    }
    // The progress bar starts at 30, which the script's expect position 102 30 reads.
    if (message.id == kMsgInitDialog) SendItemMessage(message.window, 102, kPbmSetPos, 30);
    // Returns true only for the init message; every other message that is not OK is left
    // unhandled.
    return message.id == kMsgInitDialog;
  });
  // Keeps serving the host's thread for up to 10000 ms until the script finishes, so the dro
  // commands after the dialog closes still get answers.
  host.RunUntil([&] { return finished.load(); }, 10000);
  user.join();
  EXPECT_TRUE(ran) << error;
  EXPECT_EQ(result, kIdOk);
  EXPECT_TRUE(std::filesystem::exists(pictures / "dialog.png"));
  // Only the window's opening and closing, the read of text 100 and the last DRO read print.
  EXPECT_EQ(out.str(),
            "window opened: Script dialog\n"
            "text 100 = VELTRA-12\n"
            "window closed: Script dialog\n"
            "DRO 1501 = 12.5\n");
}

TEST_F(HostScript, WindowCommandsNameWhatIsMissing) {
  const struct {
    std::vector<std::string> lines;
    std::string error;
  } cases[] = {
      {{"click 1"}, "line 1: no window: wait for one with window \"<caption>\" first"},
      {{"waitfor enabled 1 1"}, "line 1: no window: wait for one with window \"<caption>\" first"},
      {{"waitfor position 1 most"}, "line 1: not a position: most"},
      {{"window \"Nowhere\" 50"}, "line 1: no window \"Nowhere\" opened within 50 ms"},
      {{"press nokey"}, "line 1: usage: press <key>"},
      {{"mouse hover 1 2 3"}, "line 1: usage: mouse move|down|up|rdown|rup|double <id> <x> <y>"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Run(c.lines));
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace veltra
