/*
 * Plans a small G-code program into a Program: spindle changes, dwells, straight and arc moves,
 * and an end. PlanProgram feeds lines to a Planner, which keeps the modal state (motion code,
 * units, distance mode, feed and position) from line to line. Each line is split into words,
 * sorted, checked code by code, and then planned. A move's speed and acceleration are lowered to
 * each axis's tuning and shaped into a rest-to-rest profile. Afterwards MoveSampler walks a move
 * sample by sample with DistanceAt and PositionAt, giving step positions.
 */
#include "gcode.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <numbers>

namespace veltra::hoststub {
namespace {

constexpr double kMillimetresPerInch = 25.4;
// Shorter moves are no moves; arc ends this far off their circle are typing
// mistakes, not rounding.
constexpr double kNoLength = 1e-9;
// The tolerance grows with the radius above 1: a radius of 10 allows the end to be off by 0.02.
constexpr double kArcRadiusTolerance = 0.002;
constexpr const char* kAxisLetters = "XYZABC";
// The ring takes a sample a millisecond; a program that moves longer than
// this is a typing mistake, and its sample count must fit a 32-bit counter.
constexpr int kLongestMotionHours = 27;
// AppendMove checks the running sample count of Program against this cap.
constexpr double kMostSamples = kLongestMotionHours * 3600.0 / kSampleSeconds;

struct Word {
  char letter = 0;
  double value = 0.0;
  // The letter and the number as typed, used in messages.
  std::string text;
};

std::string Describe(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The words of one line, comments removed.
bool SplitWords(const std::string& line, std::vector<Word>& words, std::string& problem) {
  // Example: "g1X10.5 (feed) F300 ; end" gives G1, X10.5 and F300; ';' ends the line and
  // parenthesized text is skipped.
  std::size_t i = 0;
  auto skipSpace = [&] {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  };
  for (;;) {
    skipSpace();
    if (i >= line.size() || line[i] == ';') return true;
    if (line[i] == '(') {
      const std::size_t close = line.find(')', i);
      if (close == std::string::npos) {
        problem = "a comment is not closed";
        return false;
      }
      i = close + 1;
      continue;
    }
    const unsigned char letter = static_cast<unsigned char>(line[i]);
    if (!std::isalpha(letter)) {
      problem = std::string("unexpected '") + line[i] + "'";
      return false;
    }
    Word word;
    // Lowercase letters are accepted as their capitals.
    word.letter = static_cast<char>(std::toupper(letter));
    ++i;
    skipSpace();
    std::string number;
    // Only the characters a number may contain are collected; a badly formed run such as "1-2"
    // fails in from_chars because it stops before the end.
    while (i < line.size() &&
           (std::isdigit(static_cast<unsigned char>(line[i])) || line[i] == '.' || line[i] == '-' || line[i] == '+')) {
      number += line[i++];
    }
    word.text = std::string(1, word.letter) + number;
    // from_chars does not take a leading '+', so it is skipped.
    const char* begin = number.data() + (number.starts_with('+') ? 1 : 0);
    const char* end = number.data() + number.size();
    auto [ptr, ec] = std::from_chars(begin, end, word.value);
    if (number.empty() || ec != std::errc() || ptr != end || !std::isfinite(word.value)) {
      problem = "bad number in '" + word.text + "'";
      return false;
    }
    words.push_back(word);
  }
}

// Codes like G1.5 are rejected, and the bound keeps the int cast in range.
bool IsWhole(double value) { return value == std::floor(value) && std::fabs(value) < 1000; }

// Cruise speed and ramps along a path of the given length, from rest to rest.
void ShapeProfile(Move& move, double velocityLimit, double accelerationLimit) {
  // Example: length 10, speed 5 and acceleration 10 give 0.5 s ramps covering 2.5 together, a 1.5
  // s cruise and 2.5 s in all.
  move.velocity = velocityLimit;
  move.acceleration = accelerationLimit;
  move.rampTime = move.velocity / move.acceleration;
  if (move.velocity * move.rampTime > move.length) {
    // Too short to reach the speed: accelerate half way, then decelerate.
    move.rampTime = std::sqrt(move.length / move.acceleration);
    move.velocity = move.acceleration * move.rampTime;
    move.cruiseTime = 0.0;
  } else {
    move.cruiseTime = (move.length - move.velocity * move.rampTime) / move.velocity;
  }
  move.totalTime = 2.0 * move.rampTime + move.cruiseTime;
}

class Planner {
 public:
  // tuning and program are held by reference and must outlive the planner.
  Planner(const AxisValues& start, const AxisValues& workOffset, const MotorTuning& tuning, Program& program)
      : position_(start), workOffset_(workOffset), tuning_(tuning), program_(program) {}

  // False with the problem when the line cannot be planned; ended once M30 was read.
  bool PlanLine(const std::string& text, int line, std::string& problem);
  bool Ended() const { return ended_; }

 private:
  enum class Motion { None, Rapid, Feed, Clockwise, CounterClockwise };

  // A line's words sorted out: its G and M codes, and the value of each other letter.
  struct LineWords {
    // Kept in line order, so "G20 G21" leaves the line in millimetres.
    std::vector<int> gCodes;
    std::vector<int> mCodes;
    std::map<char, double> values;
  };
  // What a line's codes ask for beside the modes they set.
  struct LineCodes {
    std::optional<Motion> motion;
    bool dwell = false;
    SpindleChange spindle;
    bool end = false;
  };

  // The steps of a line, in order; each is false with the problem.
  static bool SortWords(const std::vector<Word>& words, LineWords& sorted, std::string& problem);
  bool TakeGCodes(const std::vector<int>& codes, LineCodes& line, std::string& problem);
  static bool TakeMCodes(const std::vector<int>& codes, LineCodes& line, std::string& problem);
  bool TakeFeedAndSpindle(const std::map<char, double>& values, SpindleChange& spindle, std::string& problem);
  bool PlanDwell(int line, bool dwell, const std::map<char, double>& values, std::string& problem);
  bool PlanMotion(int line, const LineCodes& codes, const std::map<char, double>& values, std::string& problem);

  bool Tuned(int axis, std::string& problem) const;
  bool AddLine(int line, const AxisValues& target, std::string& problem);
  bool AddArc(int line, const AxisValues& target, double i, double j, std::string& problem);
  // Lowers the limits to what the axes from the first one on allow for
  // their share of the move, shapes it and appends it.
  bool AppendMove(Move& move, int firstAxis, double velocity, double acceleration, std::string& problem);
  // Only X, Y and Z (0 to 2) are scaled by G20; A, B and C are not.
  double UnitScale(int axis) const { return axis < 3 && inches_ ? kMillimetresPerInch : 1.0; }

  AxisValues position_;
  AxisValues workOffset_;
  const MotorTuning& tuning_;
  Program& program_;
  Motion motion_ = Motion::None;
  bool inches_ = false;
  bool incremental_ = false;
  // Example: F600 in millimetres is 10 per second; F10 in inches is 10 * 25.4 / 60 = 4.23 per
  // second.
  std::optional<double> feed_;  // units per second
  bool ended_ = false;
};

bool Planner::Tuned(int axis, std::string& problem) const {
  if (tuning_.stepsPerUnit[axis] > 0.0 && tuning_.maxVelocity[axis] > 0.0 && tuning_.acceleration[axis] > 0.0) {
    return true;
  }
  problem = std::string("axis ") + kAxisLetters[axis] +
            " has no motor tuning (steps per unit, velocity and acceleration must be above 0)";
  return false;
}

bool Planner::PlanLine(const std::string& text, int line, std::string& problem) {
  std::vector<Word> words;
  if (!SplitWords(text, words, problem)) return false;
  if (words.empty()) return true;
  LineWords sorted;
  LineCodes codes;
  codes.spindle.line = line;
  // The order matters: the G codes set units and distance mode before F and the axis words are
  // read, and a spindle change comes before a dwell, which comes before the move.
  if (!SortWords(words, sorted, problem) || !TakeGCodes(sorted.gCodes, codes, problem) ||
      !TakeMCodes(sorted.mCodes, codes, problem) || !TakeFeedAndSpindle(sorted.values, codes.spindle, problem) ||
      !PlanDwell(line, codes.dwell, sorted.values, problem) || !PlanMotion(line, codes, sorted.values, problem)) {
    return false;
  }
  // M30 ends the program after any move on its own line.
  if (codes.end) {
    program_.steps.emplace_back(ProgramEnd{line});
    ended_ = true;
  }
  return true;
}

bool Planner::SortWords(const std::vector<Word>& words, LineWords& sorted, std::string& problem) {
  for (const Word& word : words) {
    if (word.letter == 'G' || word.letter == 'M') {
      if (!IsWhole(word.value)) {
        problem = "unsupported code " + word.text;
        return false;
      }
      (word.letter == 'G' ? sorted.gCodes : sorted.mCodes).push_back(static_cast<int>(word.value));
      continue;
    }
    // N is accepted and otherwise ignored.
    if (std::string("NFSPXYZABCIJ").find(word.letter) == std::string::npos) {
      problem = "unknown word '" + word.text + "'";
      return false;
    }
    if (!sorted.values.emplace(word.letter, word.value).second) {
      problem = std::string("word ") + word.letter + " appears twice";
      return false;
    }
  }
  return true;
}

// The units and the distance mode change as their codes are read.
bool Planner::TakeGCodes(const std::vector<int>& codes, LineCodes& line, std::string& problem) {
  for (int code : codes) {
    switch (code) {
      case 0:
      case 1:
      case 2:
      case 3:
        // Motion codes are modal; PlanMotion keeps this one for the lines that follow.
        if (line.motion) {
          problem = "two motion codes on one line";
          return false;
        }
        line.motion = code == 0   ? Motion::Rapid
                      : code == 1 ? Motion::Feed
                      : code == 2 ? Motion::Clockwise
                                  : Motion::CounterClockwise;
        break;
      case 4:
        line.dwell = true;
        break;
      case 20:
        inches_ = true;
        break;
      case 21:
        inches_ = false;
        break;
      case 90:
        incremental_ = false;
        break;
      case 91:
        incremental_ = true;
        break;
      default:
        problem = "unsupported code G" + std::to_string(code);
        return false;
    }
  }
  return true;
}

bool Planner::TakeMCodes(const std::vector<int>& codes, LineCodes& line, std::string& problem) {
  for (int code : codes) {
    switch (code) {
      case 3:
        line.spindle.motor = SpindleChange::Motor::Clockwise;
        break;
      case 4:
        line.spindle.motor = SpindleChange::Motor::CounterClockwise;
        break;
      case 5:
        line.spindle.motor = SpindleChange::Motor::Off;
        break;
      case 30:
        line.end = true;
        break;
      default:
        problem = "unsupported code M" + std::to_string(code);
        return false;
    }
  }
  return true;
}

// F sets the feed of the moves to come; S and the spindle codes make one
// spindle change.
bool Planner::TakeFeedAndSpindle(const std::map<char, double>& values, SpindleChange& spindle,
                                 std::string& problem) {
  if (auto f = values.find('F'); f != values.end()) {
    if (!(f->second > 0.0)) {
      problem = "the feed rate must be above 0 (F" + Describe(f->second) + ")";
      return false;
    }
    // The feed uses X's unit scale, so it is in inches per minute under G20.
    feed_ = f->second * UnitScale(0) / 60.0;
  }
  if (auto s = values.find('S'); s != values.end()) {
    if (s->second < 0.0) {
      problem = "the spindle speed must not be negative";
      return false;
    }
    spindle.speed = s->second;
  }
  // A spindle step is added only when S or M3, M4 or M5 is present.
  if (spindle.speed || spindle.motor != SpindleChange::Motor::Unchanged) program_.steps.emplace_back(spindle);
  return true;
}

bool Planner::PlanDwell(int line, bool dwell, const std::map<char, double>& values, std::string& problem) {
  const auto p = values.find('P');
  // P is required with G4 and rejected without it.
  if (dwell != (p != values.end())) {
    problem = dwell ? "G4 needs P (the dwell time)" : "P without G4";
    return false;
  }
  if (!dwell) return true;
  if (p->second < 0.0) {
    problem = "the dwell time must not be negative";
    return false;
  }
  program_.steps.emplace_back(Dwell{line, p->second});
  return true;
}

// The axis words move from the current position with the line's motion
// code, or the last one given.
bool Planner::PlanMotion(int line, const LineCodes& codes, const std::map<char, double>& values,
                         std::string& problem) {
  if (codes.motion) motion_ = *codes.motion;
  AxisValues target = position_;
  bool axisWords = false;
  for (int a = 0; a < kPlannedAxes; ++a) {
    auto word = values.find(kAxisLetters[a]);
    if (word == values.end()) continue;
    axisWords = true;
    const double value = word->second * UnitScale(a);
    // Example: from X10, G91 X5 goes to 15; G90 X5 with a work offset of 100 goes to 105.
    target[a] = incremental_ ? position_[a] + value : value + workOffset_[a];
  }
  const auto i = values.find('I');
  const auto j = values.find('J');
  const bool centre = i != values.end() || j != values.end();
  const bool arc = motion_ == Motion::Clockwise || motion_ == Motion::CounterClockwise;
  if (centre && !arc) {
    problem = "I and J belong to G2 and G3";
    return false;
  }
  // A line with no axis words plans nothing, except G2 or G3 with a centre, which sweeps a full
  // circle from the current position.
  if (!axisWords && !(arc && centre)) return true;
  if (codes.dwell) {
    problem = "axis words beside G4";
    return false;
  }
  if (motion_ == Motion::None) {
    problem = "axis words without a motion code (G0, G1, G2 or G3)";
    return false;
  }
  if (motion_ != Motion::Rapid && !feed_) {
    problem = "no feed rate (F) for the move";
    return false;
  }
  if (arc && !centre) {
    problem = "an arc needs its centre (I, J)";
    return false;
  }
  if (!arc) return AddLine(line, target, problem);
  const double centreX = i != values.end() ? i->second : 0.0;
  const double centreY = j != values.end() ? j->second : 0.0;
  return AddArc(line, target, centreX * UnitScale(0), centreY * UnitScale(1), problem);
}

bool Planner::AddLine(int line, const AxisValues& target, std::string& problem) {
  Move move;
  move.line = line;
  move.start = position_;
  move.end = target;
  double squares = 0.0;
  for (int a = 0; a < kPlannedAxes; ++a) squares += (target[a] - position_[a]) * (target[a] - position_[a]);
  move.length = std::sqrt(squares);
  // Moves shorter than kNoLength are dropped without a step, and the position stays as it was.
  if (move.length < kNoLength) return true;

  // A rapid starts without limits; AppendMove lowers them to what the axes allow.
  double velocity = motion_ == Motion::Rapid ? std::numeric_limits<double>::infinity() : *feed_;
  double acceleration = std::numeric_limits<double>::infinity();
  return AppendMove(move, 0, velocity, acceleration, problem);
}

bool Planner::AppendMove(Move& move, int firstAxis, double velocity, double acceleration, std::string& problem) {
  for (int a = firstAxis; a < kPlannedAxes; ++a) {
    // Example: X 3 and Y 4 over a length of 5 give X a share of 0.6, so an X limit of 100 allows
    // 166.7 along the path.
    const double share = std::fabs(move.end[a] - move.start[a]) / move.length;
    if (share == 0.0) continue;
    if (!Tuned(a, problem)) return false;
    velocity = std::min(velocity, tuning_.maxVelocity[a] / share);
    acceleration = std::min(acceleration, tuning_.acceleration[a] / share);
  }
  ShapeProfile(move, velocity, acceleration);
  // Written negated so that a NaN time also fails.
  if (!(move.totalTime / kSampleSeconds <= kMostSamples - static_cast<double>(program_.samples))) {
    problem = "the motion lasts too long to sample (more than " + std::to_string(kLongestMotionHours) + " hours)";
    return false;
  }
  // samples adds up over all moves and is checked against kMostSamples.
  program_.samples += move.SampleCount();
  program_.steps.emplace_back(move);
  position_ = move.end;
  return true;
}

bool Planner::AddArc(int line, const AxisValues& target, double i, double j, std::string& problem) {
  Move move;
  move.line = line;
  move.arc = true;
  move.start = position_;
  move.end = target;
  move.centreX = position_[0] + i;
  move.centreY = position_[1] + j;
  // The radius comes from the start point; the end point's radius is only checked against it.
  move.radius = std::hypot(position_[0] - move.centreX, position_[1] - move.centreY);
  const double endRadius = std::hypot(target[0] - move.centreX, target[1] - move.centreY);
  if (move.radius < kNoLength) {
    problem = "the arc has no radius";
    return false;
  }
  if (std::fabs(endRadius - move.radius) > kArcRadiusTolerance * std::max(1.0, move.radius)) {
    problem = "the arc's end is not on its circle (radius " + Describe(move.radius) + " at the start, " +
              Describe(endRadius) + " at the end)";
    return false;
  }
  if (!Tuned(0, problem) || !Tuned(1, problem)) return false;
  move.startAngle = std::atan2(position_[1] - move.centreY, position_[0] - move.centreX);
  const double endAngle = std::atan2(target[1] - move.centreY, target[0] - move.centreX);
  constexpr double kTurn = 2.0 * std::numbers::pi;
  const bool clockwise = motion_ == Motion::Clockwise;
  // An end equal to the start is a full circle in the chosen direction.
  const bool fullCircle = std::hypot(target[0] - position_[0], target[1] - position_[1]) < kNoLength;
  // Example: clockwise from angle 0 to pi/2 gives pi/2 - 2pi = -3pi/2; counterclockwise sweeps are
  // always positive.
  double sweep = endAngle - move.startAngle;
  if (clockwise) {
    while (sweep >= 0.0) sweep -= kTurn;
    if (fullCircle) sweep = -kTurn;
  } else {
    while (sweep <= 0.0) sweep += kTurn;
    if (fullCircle) sweep = kTurn;
  }
  move.sweep = sweep;

  // A helix: the arc length combined with Z, A, B and C.
  const double planar = move.radius * std::fabs(sweep);
  double others = 0.0;
  for (int a = 2; a < kPlannedAxes; ++a) others += (target[a] - position_[a]) * (target[a] - position_[a]);
  move.length = std::sqrt(planar * planar + others);

  // X and Y each see at most the planar speed, and the planar acceleration
  // is the tangential one plus the centripetal one; half of the smaller axis
  // limit goes to each.
  const double planarShare = planar / move.length;
  // Example: radius 10 and a smaller acceleration of 100 cap the speed at sqrt(0.5 * 100 * 10) =
  // 22.4, where v squared over r is half the limit.
  const double planarAcceleration = std::min(tuning_.acceleration[0], tuning_.acceleration[1]);
  double velocity = std::min({*feed_, std::min(tuning_.maxVelocity[0], tuning_.maxVelocity[1]) / planarShare,
                              std::sqrt(0.5 * planarAcceleration * move.radius) / planarShare});
  double acceleration = 0.5 * planarAcceleration / planarShare;
  // AppendMove starts at axis 2, so X and Y are not limited a second time.
  return AppendMove(move, 2, velocity, acceleration, problem);
}

}  // namespace

double Move::DistanceAt(double t) const {
  if (t <= 0.0) return 0.0;
  if (t >= totalTime) return length;
  // Accelerating ramp; the deceleration below mirrors it from the end.
  if (t < rampTime) return acceleration * t * t / 2.0;
  const double rampDistance = acceleration * rampTime * rampTime / 2.0;
  if (t < rampTime + cruiseTime) return rampDistance + velocity * (t - rampTime);
  const double left = totalTime - t;
  return length - acceleration * left * left / 2.0;
}

AxisValues Move::PositionAt(double distance) const {
  if (distance >= length) return end;
  const double fraction = distance / length;
  AxisValues position{};
  // Every axis is interpolated in a straight line; for an arc, X and Y are then put on the circle,
  // and the other axes follow linearly.
  for (int a = 0; a < kPlannedAxes; ++a) position[a] = start[a] + (end[a] - start[a]) * fraction;
  if (arc) {
    const double angle = startAngle + sweep * fraction;
    position[0] = centreX + radius * std::cos(angle);
    position[1] = centreY + radius * std::sin(angle);
  }
  return position;
}

std::size_t Move::SampleCount() const {
  // The small subtraction keeps an exact multiple of the sample time from adding one more sample;
  // every move gets at least one.
  return std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(totalTime / kSampleSeconds - 1e-9)));
}

bool MoveSampler::Next(AxisValues& steps) {
  const std::size_t count = move_.SampleCount();
  if (taken_ >= count) return false;
  ++taken_;
  const AxisValues position =
      taken_ == count ? move_.end : move_.PositionAt(move_.DistanceAt(static_cast<double>(taken_) * kSampleSeconds));
  for (int a = 0; a < kPlannedAxes; ++a) steps[a] = position[a] * stepsPerUnit_[a];
  return true;
}

bool PlanProgram(const std::vector<std::string>& lines, const AxisValues& start, const AxisValues& workOffset,
                 const MotorTuning& tuning, Program& program, std::string& error) {
  // The program is cleared first, so one that fails is left partly planned.
  program = Program{};
  Planner planner(start, workOffset, tuning, program);
  // Lines after M30 are neither read nor checked.
  for (std::size_t i = 0; i < lines.size() && !planner.Ended(); ++i) {
    const std::string& text = lines[i];
    const std::size_t first = text.find_first_not_of(" \t\r");
    // A line holding only '%' and blanks is skipped.
    if (first != std::string::npos && text[first] == '%' && text.find_last_not_of(" \t\r") == first) continue;
    std::string problem;
    // Lines are numbered from 1.
    if (!planner.PlanLine(text, static_cast<int>(i) + 1, problem)) {
      error = "line " + std::to_string(i + 1) + ": " + problem;
      return false;
    }
  }
  return true;
}

bool PlanProgramFile(const std::string& path, const AxisValues& start, const AxisValues& workOffset,
                     const MotorTuning& tuning, Program& program, std::string& error) {
  std::ifstream file(path);
  if (!file) {
    error = "cannot open the program " + path;
    return false;
  }
  std::vector<std::string> lines;
  // getline drops '\n' but keeps '\r', which SplitWords skips as space.
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  if (PlanProgram(lines, start, workOffset, tuning, program, error)) return true;
  error = path + ", " + error;
  return false;
}

}  // namespace veltra::hoststub
