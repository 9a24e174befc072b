/*
 * Runs the special function table of the uploaded configuration on each status frame, and sends
 * the duties of the two extended PWM outputs. Entries 0..3 map the analog inputs: a level between
 * two thresholds becomes 0..65535, and that is scaled into the range of the host value it drives.
 * The later entries take counters: RunEncoderFunctions turns the counts moved since EncoderBase in
 * the shared Special() state into units, and adds those to the value within its range. A requested
 * rebase makes the next frame's counts the base, before any difference is taken.
 */
#include "cycle/special_inputs.h"

#include <algorithm>
#include <cmath>

#include "config/config_record.h"
#include "host/host_blocks.h"
#include "host/host_callbacks.h"
#include "host/host_codes.h"
#include "host/numeric.h"
#include "link/command_table.h"
#include "link/controller_socket.h"
#include "settings/nominal_voltage.h"
#include "settings/process_settings.h"

namespace veltra::cycle {
namespace {

using ui::SpecialFunctionRecord;


constexpr double kSmallestCountsPerUnit = 0.00001;
constexpr double kFullScale = 65535.0;          // a source's value spans 0..65535
constexpr double kCountsPerMillivolt = 13.107;  // 65535 counts per 5000 mV
constexpr double kMillivoltsFullScale = 5000.0;
constexpr std::int32_t kTypePercentage = 1;  // else a 16-bit value
constexpr double kOverrideMin = 0.0, kOverrideMax = 250.0;
constexpr double kNominalVoltsMin = 50.0, kNominalVoltsMax = 300.0;
constexpr double kNominalVoltsSpan = 300.0;
constexpr double kVoltageOverrideMin = 80.0, kVoltageOverrideMax = 120.0;
constexpr double kDutyPercentMax = 100.0;
constexpr double kDutyPerPercent = 655.35;

bool UserVariableExists(std::int32_t id) { return SetupBlock::UserVariable.Contains(id); }
bool SpecialDroExists(std::int32_t id) { return id >= 0 && id <= kHighestSpecialDro; }

// A counter driving a percentage stops at 100, any other type at 65535.
double LimitOfType(const SpecialFunctionRecord& source) { return source.Type == kTypePercentage ? 100.0 : kFullScale; }

void SetUserValue(const SpecialFunctionRecord& source, double value) {
  // Writes nothing when the id is unknown or the function is neither a user variable nor a user
  // DRO.
  if (source.Fun == special_function::kUserVariable && UserVariableExists(source.VarID)) {
    SetupBlock::UserVariable.Set(source.VarID, value);
  } else if (source.Fun == special_function::kUserDro && SpecialDroExists(source.VarID)) {
    host::SetDro(source.VarID, value);
  }
}

void AdjustDro(std::int32_t dro, double change, double low, double high) {
  // The current value plus the change, clamped: an override at 240 turned by 20 gives 250.
  host::SetDro(dro, std::clamp(host::GetDro(dro) + change, low, high));
}

// The input level between the two thresholds as 0..65535. Thresholds that
// span nothing make the input a switch: full scale from the zero threshold
// up.
double AnalogValue(std::uint16_t raw, const SpecialFunctionRecord& source) {
  // ZThresh is in mV and 13.107 counts each: ZThresh 1000 gives 13107, so raw 20000 is 6893 above
  // zero. With UPThresh 5000 the span is 4000, and the result is 6893 / 4000 × 5000 = 8616.25,
  // capped at 65535.
  const double aboveZero = raw - source.ZThresh * kCountsPerMillivolt;
  if (aboveZero < 0.0) return 0.0;
  const double span = static_cast<double>(source.UPThresh) - source.ZThresh;
  // A span of 0 or less gives full scale as soon as the level passes the zero threshold.
  if (span <= 0.0) return kFullScale;
  return std::min(aboveZero / span * kMillivoltsFullScale, kFullScale);
}

void ApplyAnalogValue(const SpecialFunctionRecord& source, double x) {
  switch (source.Fun) {
    case special_function::kFeedOverride:
      // Overrides span 0..250, rounded half up: x = 32768 gives 125.002 + 0.5, which truncates to
      // 125.
      host::SetDro(Dro::FeedRateOverride, std::trunc(x * kOverrideMax / kFullScale + 0.5));
      break;
    case special_function::kSpindleOverride:
      host::SetDro(Dro::SpindleRateOverride, std::trunc(x * kOverrideMax / kFullScale + 0.5));
      break;
    case special_function::kUserVariable:
    case special_function::kUserDro:
      // A percentage rounds to 0..100 (32768 gives 50); any other type keeps the truncated level.
      SetUserValue(source, source.Type == kTypePercentage ? std::trunc(x * 100.0 / kFullScale + 0.5) : std::trunc(x));
      break;
    case special_function::kThcNominalVoltage:
      // 50..350 V by the span; setting it keeps it within 300 V.
      settings::SetThcNominalVoltage(x * kNominalVoltsSpan / kFullScale + kNominalVoltsMin);
      break;
    case special_function::kThcVoltageOverride:
      // Tenths from 800 to 1200, truncated, then scaled to 80..120: x = 32768 gives 1000.003, so
      // 100.0.
      host::SetDro(Dro::ThcVoltageOverride, std::trunc(x * 400.0 / kFullScale + 800.0) * 0.1);
      break;
    // The shuttle function and unknown codes change nothing here.
    default:
      break;
  }
}

// A counter turns its host value by one per unit turned, within the value's
// range.
void ApplyCounterChange(const SpecialFunctionRecord& source, double change) {
  switch (source.Fun) {
    case special_function::kFeedOverride:
      AdjustDro(Dro::FeedRateOverride, change, kOverrideMin, kOverrideMax);
      break;
    case special_function::kSpindleOverride:
      AdjustDro(Dro::SpindleRateOverride, change, kOverrideMin, kOverrideMax);
      break;
    case special_function::kUserVariable:
      if (UserVariableExists(source.VarID)) {
        // The variable moves within 0 and its type's limit; an unknown id does nothing.
        SetupBlock::UserVariable.Set(
            source.VarID, std::clamp(SetupBlock::UserVariable.Get(source.VarID) + change, 0.0, LimitOfType(source)));
      }
      break;
    case special_function::kUserDro:
      if (SpecialDroExists(source.VarID)) AdjustDro(source.VarID, change, 0.0, LimitOfType(source));
      break;
    case special_function::kThcNominalVoltage:
      // The setting moves by the change, clamped to 50..300 V.
      settings::SetThcNominalVoltage(
          std::clamp(settings::Process().THCnomvoltage + change, kNominalVoltsMin, kNominalVoltsMax));
      break;
    case special_function::kThcVoltageOverride:
      AdjustDro(Dro::ThcVoltageOverride, change, kVoltageOverrideMin, kVoltageOverrideMax);
      break;
    default:
      break;
  }
}

std::uint16_t DutyOf(double percent) {
  // Clamped to 0..100 % and truncated: 100 % gives 65535, and 50 % gives 32767.5, truncated to
  // 32767.
  return TruncateSaturating<std::uint16_t>(std::clamp(percent, 0.0, kDutyPercentMax) * kDutyPerPercent);
}

}  // namespace

SpecialInputs& Special() {
  static SpecialInputs state;
  return state;
}

double UsableCountsPerUnit(double countsPerUnit) {
  // Only the magnitude is tested, so a scale of -4 stays -4, while 0.000001 gives 1.
  return std::abs(countsPerUnit) < kSmallestCountsPerUnit ? 1.0 : countsPerUnit;
}

void RunAnalogFunctions(const StatusRecord& record) {
  const auto& table = config::Uploaded().SpecialFunctions;
  // Analog input i uses table entry i; entries without a function are skipped.
  for (int i = 0; i < kStatusAnalogCount; ++i) {
    const SpecialFunctionRecord& source = table[i];
    if (source.Fun == special_function::kNone) continue;
    ApplyAnalogValue(source, AnalogValue(record.AnalogInputs[i], source));
  }
}

void RunEncoderFunctions(const StatusRecord& record) {
  SpecialInputs& special = Special();
  // After a rebase the whole frame's counts become the base, so this frame turns nothing.
  if (special.EncoderRebase) {
    special.EncoderBase = record.EncoderCounts;
    special.EncoderRebase = false;
  }
  const config::UploadedConfig& uploaded = config::Uploaded();
  for (int k = 0; k < kStatusEncoderCount; ++k) {
    const SpecialFunctionRecord& source = uploaded.SpecialFunctions[kFirstCounterEntry + k];
    // Counters not wired, or without a function, are skipped and leave their base unchanged.
    if (!uploaded.EncoderWired[k] || source.Fun == special_function::kNone) continue;
    const std::int32_t turned = WrappingDifference(record.EncoderCounts[k], special.EncoderBase[k]);
    if (turned == 0) continue;
    const double countsPerUnit = UsableCountsPerUnit(PlannerBlock::EncoderScale.Get(k));
    // Fractional units pass through: 250 counts at 100 counts per unit give 2.5 units.
    const double units = turned / countsPerUnit;
    // The base advances by the units times the scale, truncated, which recovers the counts turned:
    // 2.5 × 100 gives 250.
    special.EncoderBase[k] =
        WrappingSum(special.EncoderBase[k], TruncateSaturating<std::int32_t>(units * countsPerUnit));
    ApplyCounterChange(source, units);
  }
}

void SendPwmDuties() {
  // Offline the duties are neither built nor compared.
  if (!link::Online()) return;
  const PwmDuties duties{DutyOf(SetupBlock::UserVariable.Get(UserVar::Pwm1Duty)),
                         DutyOf(SetupBlock::UserVariable.Get(UserVar::Pwm2Duty))};
  SendWhenChanged(Special().LastPwmDuty, duties);
}

}  // namespace veltra::cycle
