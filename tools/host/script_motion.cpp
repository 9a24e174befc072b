// The script's motion commands: run a program, jog, home, probe. Each one
// calls the plugin's exports as the host would and waits for the end the
// host would wait for.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "cycle/status_rules.h"
#include "host/host_codes.h"
#include "ops/probe.h"
#include "platform/clock.h"
#include "program_run.h"
#include "script.h"

namespace veltra::hoststub {
namespace {

// After JogOff, the axis gets this long to come to rest (Planner.MotionIdle) before the jog fails.
constexpr std::uint32_t kJogRestMs = 5000;
// Homing and probing each get up to a minute; WaitForMotion cuts either to kOfflineWaitMs when the
// plugin is not online.
constexpr std::uint32_t kHomingMs = 60000;
constexpr std::uint32_t kProbeMs = 60000;
// Beyond its own motion and dwells, a program gets this long to finish.
constexpr std::uint32_t kProgramSlackMs = 30000;
// The progress bar is redrawn at most this often while the program runs, and once more on the pass
// that ends it.
constexpr std::uint32_t kProgressPeriodMs = 100;
// Motion needs a plugin that is online; without one nothing moves, and the
// script says so instead of waiting out the motion's own bound.
constexpr std::uint32_t kOfflineWaitMs = 2000;
// Reported instead of a time-out whenever the bound was cut to kOfflineWaitMs because the plugin
// was not online when the wait began.
constexpr const char* kNotOnlineText = "the plugin is not online: press reset first";
// Cells in the bar: a run with 1000 planned samples and 250 consumed fills 250 * 30 / 1000 = 7 of
// them.
constexpr std::size_t kProgressWidth = 30;

// Takes a leading '+', which from_chars would refuse, and needs the whole text to be one finite
// number: "+1.5" gives 1.5, while "1.5mm", "" and "inf" fail.
bool ParseReal(const std::string& text, double& value) {
  const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(begin, end, value);
  return !text.empty() && ec == std::errc() && ptr == end && std::isfinite(value);
}

// One character: a letter of XYZABC in either case gives its place ("b" is 4), or a digit 0 to 5
// gives itself; "6" and "XY" fail.
bool ParseAxis(const std::string& text, std::int16_t& axis) {
  static const std::string kLetters = "XYZABC";
  if (text.size() != 1) return false;
  const std::size_t letter = kLetters.find(static_cast<char>(std::toupper(static_cast<unsigned char>(text[0]))));
  if (letter != std::string::npos) {
    axis = static_cast<std::int16_t>(letter);
    return true;
  }
  if (text[0] >= '0' && text[0] <= '5') {
    axis = static_cast<std::int16_t>(text[0] - '0');
    return true;
  }
  return false;
}

// Four decimals, as the probe contact is printed: 1.5 gives "1.5000".
std::string Format(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", value);
  return text;
}

// The bar, redrawn over itself; only a change is drawn, so that a log of it
// stays short.
// The line shown is the one the controller executes, once it reports one.
void ShowProgress(std::ostream& out, const HostStandIn& host, const ProgramRun& run, std::string& shown) {
  // At least 1, so a plan of zero samples shows 0% rather than dividing by zero; done is capped so
  // the bar never passes 100%.
  const std::size_t total = std::max<std::size_t>(1, run.Planned().samples);
  const std::size_t done = std::min(run.SamplesConsumed(), total);
  const auto filled = static_cast<std::size_t>(done * kProgressWidth / total);
  // A positive line from the controller wins; otherwise the line the run has reached is shown.
  const std::int32_t executing = host.Read(host::EngineBlock::ExecutingLine);
  std::string bar = "[";
  bar.append(filled, '#').append(kProgressWidth - filled, ' ').append("] ");
  bar.append(std::to_string(done * 100 / total)).append("%  line ");
  bar.append(std::to_string(executing > 0 ? executing : run.CurrentLine()));
  // An unchanged bar is not written again.
  if (bar == shown) return;
  // The carriage return draws over the last bar, and the trailing spaces cover what a longer
  // earlier bar left.
  out << "\r" << bar << "   " << std::flush;
  shown = bar;
}

}  // namespace

// Whether the plugin is online is read once, before the wait, and fixes both the bound and the
// wording of a time-out.
bool Script::WaitForMotion(const std::function<bool()>& done, std::uint32_t timeoutMilliseconds,
                           const std::string& what, std::string& error) {
  const bool online = host_.PluginOnline();
  bool eStop = false;
  const bool reached = host_.RunUntil(
      [&] {
        // E-stop is read on every pass, so it ends the wait at once instead of running out the
        // bound.
        eStop = host_.Read(host::EngineBlock::EStop) != 0;
        return eStop || done();
      },
      online ? timeoutMilliseconds : std::min(timeoutMilliseconds, kOfflineWaitMs));
  // Checked before reached, since an e-stop also makes the predicate true and RunUntil then
  // reports it reached.
  if (eStop) {
    error = what + " ended in e-stop: " + host_.StatusLine();
  } else if (!reached) {
    error = online ? what + " did not end within " + std::to_string(timeoutMilliseconds) + " ms" : kNotOnlineText;
  }
  return reached && !eStop;
}

bool Script::RunProgram(const std::string& path, bool progress, std::string& error) {
  Program program;
  // The program is planned from the host's present machine position, work offsets and motor
  // tuning, so it starts where the machine stands.
  if (!PlanProgramFile(path, HostMachinePosition(host_), HostWorkOffsets(host_), HostMotorTuning(host_), program,
                       error)) return false;
  double dwellMs = 0.0;
  // Dwell times are seconds unless the host's Planner.DwellInMilliseconds is set: a G4 of 1.5 adds
  // 1500 ms.
  const bool milliseconds = host_.Read(host::PlannerBlock::DwellInMilliseconds) != 0;
  for (const ProgramStep& step : program.steps) {
    if (const auto* dwell = std::get_if<Dwell>(&step)) dwellMs += milliseconds ? dwell->time : dwell->time * 1000.0;
  }
  // Two ms a sample plus the dwells plus the slack, capped below the uint32 limit: 10000 samples
  // and a 1.5 s dwell give 20000 + 1500 + 30000 = 51500 ms.
  const auto timeout = static_cast<std::uint32_t>(
      std::min(4.0e9, 2.0 * static_cast<double>(program.samples) + dwellMs + kProgramSlackMs));

  const std::uint32_t started = platform::TickCount();
  ProgramRun run(host_, std::move(program));
  std::uint32_t drawnAt = started;
  std::string drawn;
  const bool online = host_.PluginOnline();
  const bool reached = host_.RunUntil(
      [&] {
        // Each pass moves the run on (Advance) and ends the loop once it reports done.
        const bool done = run.Advance();
        if (progress && (done || platform::TickCount() - drawnAt >= kProgressPeriodMs)) {
          drawnAt = platform::TickCount();
          ShowProgress(out_, host_, run, drawn);
        }
        return done;
      },
      online ? timeout : std::min(timeout, kOfflineWaitMs));
  // Ends the bar's line, so what comes next starts on a line of its own.
  if (progress) out_ << "\n";
  // A time-out names the line the run had reached when it stopped.
  if (!reached) {
    error = online ? path + " did not finish within " + std::to_string(timeout) + " ms (at line " +
                         std::to_string(run.CurrentLine()) + ")"
                   : kNotOnlineText;
    return false;
  }
  // A run can finish and still have failed; its own error is then passed on with the path.
  if (run.Failed()) {
    error = path + ": " + run.Error();
    return false;
  }
  out_ << "ran " << path << ": " << run.SamplesWritten() << " samples in " << platform::TickCount() - started
       << " ms\n";
  return true;
}

void Script::AddMotionCommands() {
  AddCommand("run", "<file> [progress]",
             "plan a G-code program (tools/host/gcode.h) and run it through the trajectory ring, with a progress bar "
             "on request",
             [this](const auto& args, std::string& error) {
               // Two or three words, the third only "progress"; false with no error makes the
               // script show the usage.
               if (args.size() < 2 || args.size() > 3 || (args.size() == 3 && args[2] != "progress")) return false;
               return RunProgram(PathFromScript(args[1]), args.size() == 3, error);
             });

  AddCommand("jog", "<axis> <+|-> <ms> [speed]",
             "JogOn, that long, JogOff, until the axis rests (speed in units per second; 0 or none: the jog percent)",
             [this](const auto& args, std::string& error) {
               std::int16_t axis = 0;
               double ms = 0.0;
               double speed = 0.0;
               // Every word is checked before anything moves; a negative time or speed is a usage
               // mistake.
               if (args.size() < 4 || args.size() > 5 || !ParseAxis(args[1], axis) ||
                   (args[2] != "+" && args[2] != "-") || !ParseReal(args[3], ms) || ms < 0.0 ||
                   (args.size() == 5 && (!ParseReal(args[4], speed) || speed < 0.0))) {
                 return false;
               }
               const PluginExports& plugin = host_.Plugin();
               // Direction 0 for "+", 1 for "-".
               plugin.JogOn(axis, args[2] == "+" ? 0 : 1, speed);
               // Engine.Jogging is read right after JogOn; still 0 means the plugin refused the
               // jog.
               if (host_.Read(host::EngineBlock::Jogging) == 0) {
                 error = "the jog was refused: " + host_.StatusLine();
                 return false;
               }
               // The host's loop keeps running while the jog lasts; a time of 12.7 is cut to 12
               // ms.
               host_.RunFor(static_cast<std::uint32_t>(ms));
               plugin.JogOff(axis);
               return WaitForMotion([this] { return host_.Read(host::PlannerBlock::MotionIdle) != 0; }, kJogRestMs,
                                    "the jog", error);
             });

  AddCommand(
      "home", "<axis...>", "Home each axis, until Engine.Homing is 0", [this](const auto& args, std::string& error) {
        std::vector<std::int16_t> axes;
        // Every axis is parsed before any Home call, so one bad name sends nothing and is named in
        // the error.
        for (std::size_t i = 1; i < args.size(); ++i) {
          std::int16_t axis = 0;
          if (!ParseAxis(args[i], axis)) {
            error = "not an axis: " + args[i];
            return false;
          }
          axes.push_back(axis);
        }
        if (axes.empty()) return false;
        // Every axis is asked to home first, and then one wait covers them all, until
        // Engine.Homing is 0.
        for (std::int16_t axis : axes) host_.Plugin().Home(axis);
        return WaitForMotion([this] { return host_.Read(host::EngineBlock::Homing) == 0; }, kHomingMs, "homing", error);
      });

  AddCommand("probe", "<x> <y> <z> <a> [feed]",
             "a straight probe to the work position (feed in units per minute; none: the host's feed rate), until it "
             "ends; fails without contact",
             [this](const auto& args, std::string& error) {
               double target[4] = {};
               double feed = 0.0;
               // Four coordinates and an optional feed: words 1 to 4 fill target, word 5 the feed.
               bool numbers = args.size() == 5 || args.size() == 6;
               for (std::size_t i = 1; numbers && i < args.size(); ++i) {
                 numbers = ParseReal(args[i], i < 5 ? target[i - 1] : feed);
               }
               if (!numbers || (args.size() == 6 && feed <= 0.0)) return false;
               // The feed is given per minute and stored per second: 300 becomes 5.
               if (args.size() == 6) host_.Write(host::PlannerBlock::FeedRate, feed / 60.0);
               // The probe needs a feed rate and a feed percent whose product is positive, given
               // here or set in the host before.
               if (host_.Read(host::PlannerBlock::FeedRate) * host_.Read(host::PlannerBlock::FeedPercent) <= 0.0) {
                 error = "no probe feed: give one (units per minute) or set Planner.FeedRate and Planner.FeedPercent";
                 return false;
               }
               // Refreshes the work positions, so that axes 4 and 5, which the probe does not
               // move, keep the targets they hold now.
               host_.RefreshWorkPositions();
               for (std::uint32_t a = 0; a < 6; ++a) {
                 host_.Write(host::PlannerBlock::ProbeTarget, a,
                             a < 4 ? target[a] : host_.Read(host::EngineBlock::AxisWorkPosition, a));
               }
               // The probe input has to be enabled for the plugin to see the contact.
               host_.Write(host::EngineBlock::InputSignalEnabled, cycle::kInputProbe, 1);
               // Counted before the probe, so that only the presses this probe causes are searched
               // for ProbeFailed.
               const std::size_t pressesBefore = host_.ButtonPresses().size();
               host_.Plugin().Probe();
               // The probe has ended when no axis reports probing any more and the planner is
               // idle.
               auto ended = [this] {
                 for (std::uint32_t a = 0; a < 6; ++a) {
                   if (host_.Read(host::EngineBlock::AxisProbing, a) != 0) return false;
                 }
                 return host_.Read(host::PlannerBlock::MotionIdle) != 0;
               };
               if (!WaitForMotion(ended, kProbeMs, "the probe", error)) return false;
               const auto& presses = host_.ButtonPresses();
               if (std::find(presses.begin() + static_cast<std::ptrdiff_t>(pressesBefore), presses.end(),
                             host::Button::ProbeFailed) != presses.end()) {
                 error = "the probe found no contact: " + host_.StatusLine();
                 return false;
               }
               out_ << "probe contact at";
               // The contact is read from four user variables in a row, starting at ProbeContact.
               for (int a = 0; a < 4; ++a)
                 out_ << " " << Format(host_.Read(host::SetupBlock::UserVariable, host::UserVar::ProbeContact + a));
               out_ << "\n";
               return true;
             });
}

}  // namespace veltra::hoststub
