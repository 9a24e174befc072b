/*
 * Moves every persisted setting between the dialog pages, the process-wide settings and the host's
 * XML profile. WalkSettings names each setting once, in profile order, and runs with one of two
 * passes. A LoadPass reads each key into its field, falling back on the holder's
 * default-constructed value. A SavePass writes the field and ignores that fallback. The steps only
 * the load needs (host preferences, clamps, the address choice, copies into the THC page and the
 * live analog index) are chosen at compile time through kLoading. LoadSettings records in a
 * session flag whether the profile was unreadable, and SaveSettings then writes to a side file
 * instead of the profile.
 */
#include "settings/profile_io.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "host/host_blocks.h"
#include "host/numeric.h"
#include "link/host_address.h"
#include "platform/message_box.h"
#include "settings/nominal_voltage.h"
#include "settings/process_settings.h"
#include "settings/profile_store.h"
#include "ui/config_dialog.h"

namespace veltra::settings {
namespace {

// FormatProfileReal asks for seven digits after the point in scientific form, giving these eight,
// and keeps the fixed form only while the point falls within them.
constexpr int kSignificantDigits = 8;
constexpr std::int32_t kMinPwmFrequency = 10;
constexpr std::uint32_t kNotAnAddress = 0xFFFFFFFF;

// The value a setting has before the profile is read is also its load
// default (apart from the keys that are read with their current value).
template <typename Holder>
const Holder& DefaultOf(const Holder&) {
  // One static default-constructed holder per type. The argument only picks the type, so what the
  // passed holder currently holds never affects the result.
  static const Holder defaults{};
  return defaults;
}

// The holders' fields are named by their profile keys: the key, the field
// and its default in one go.
#define VELTRA_SETTING(holder, key) #key, holder.key, DefaultOf(holder).key

// Keys are plain concatenations: Key("MaxFreq", 2) is "MaxFreq2", and Key(Key("DebPin", 3),
// "_ena") is "DebPin3_ena".
std::string Key(std::string_view stem, int number) { return std::string(stem) + std::to_string(number); }

std::string Key(std::string_view stem, std::string_view suffix) { return std::string(stem) + std::string(suffix); }

// Only zeros after the decimal point go, and the point itself stays: "150.000" becomes "150." and
// "1.2500000" becomes "1.25". A text without a point, such as "1000", is left alone because point
// is npos.
void DropTrailingZeros(std::string& digits) {
  const std::size_t point = digits.find('.');
  const std::size_t last = digits.find_last_not_of('0');
  if (point != std::string::npos && last != std::string::npos && last >= point) digits.erase(last + 1);
}

template <typename... Format>
std::string ToChars(double value, Format... format) {
  // Wide enough for the fixed form of the largest double.
  std::array<char, 400> buffer;
  // With no format given, to_chars writes the shortest text that reads back to the same double.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format...);
  return std::string(buffer.data(), result.ptr);
}

// Each method overwrites the referenced field. The fallback is what a missing or empty key yields.
class LoadPass {
 public:
  static constexpr bool kLoading = true;

  explicit LoadPass(ProfileDocument& profile) : profile_(profile) {}

  void Int(std::string_view key, std::int32_t& value, std::int32_t fallback) {
    value = profile_.ReadInt(kPluginSection, key, fallback);
  }
  void Real(std::string_view key, double& value, double fallback) { value = ReadReal(kPluginSection, key, fallback); }
  void Real(std::string_view key, float& value, float fallback) {
    value = NarrowToFloat(ReadReal(kPluginSection, key, fallback));
  }
  void HostInt(std::string_view key, std::int32_t& value, std::int32_t fallback) {
    value = profile_.ReadInt(kHostSection, key, fallback);
  }
  void HostReal(std::string_view key, double& value, double fallback) {
    value = ReadReal(kHostSection, key, fallback);
  }
  // The name is cut to maxLength characters, whatever the profile holds: with kEthNameMaxLength
  // 15, a 20-character name keeps its first 15.
  void Text(std::string_view key, std::string& value, const std::string& fallback, std::size_t maxLength) {
    value = profile_.ReadString(kPluginSection, key, fallback).substr(0, maxLength);
  }
  // Dotted text; a text that is no address reads as the all-ones address.
  void Address(std::string_view key, std::uint32_t& value, std::uint32_t fallback) {
    // The fallback goes in as dotted text, so an absent key parses back to the fallback itself.
    const std::string text = profile_.ReadString(kPluginSection, key, link::DottedAddress(fallback));
    value = link::ParseDottedAddress(text).value_or(kNotAnAddress);
  }
  // Stored as a whole number.
  void GraphLimit(std::string_view key, float& value, float fallback) {
    // The float default goes through a whole number, so 250.0f is looked up as 250. Any fraction
    // in the field is lost on every load.
    value = static_cast<float>(profile_.ReadInt(kPluginSection, key, TruncateSaturating<std::int32_t>(fallback)));
  }
  // Its default is the current value in the pendant's own text form.
  void PendantStep(std::string_view key, double& value) {
    // An absent key reformats the current step and parses it back: 0.001 becomes "0.001000", then
    // 0.001 again.
    value = ParseProfileReal(profile_.ReadString(kPluginSection, key, FormatPendantStep(value)));
  }
  // A count of 0 (or none) keeps the curve as it is; the record holds at
  // most kRampCurveMaxPoints points, and a count below 0 cannot describe a
  // curve, so it is ignored as well.
  void Curve(RampCurve& curve) {
    // A count above kRampCurveMaxPoints reads only that many points. A point whose keys are
    // missing reads as 0.0.
    const std::int32_t count = profile_.ReadInt(kPluginSection, "LCurveCnt", 0);
    if (count > 0) {
      curve.LCurveCnt = std::min(count, kRampCurveMaxPoints);
      for (int i = 0; i < curve.LCurveCnt; ++i) {
        curve.feed[i] = ReadReal(kPluginSection, Key("LCurveX", i), 0.0);
        curve.duty[i] = ReadReal(kPluginSection, Key("LCurveY", i), 0.0);
      }
    }
    // LMaxFeed is read whatever the count was, even when the curve is kept.
    Real(VELTRA_SETTING(curve, LMaxFeed));
  }

 private:
  // The fallback also passes through the eight-digit text form: a fallback of 0.123456789 comes
  // back as 0.12345679.
  double ReadReal(std::string_view section, std::string_view key, double fallback) {
    return ParseProfileReal(profile_.ReadString(section, key, FormatProfileReal(fallback)));
  }

  ProfileDocument& profile_;
};

// Same calls as LoadPass, always into the plugin's section. It has no HostInt or HostReal, so
// WalkSettings may call those only inside its kLoading branches, or the save would not compile.
class SavePass {
 public:
  static constexpr bool kLoading = false;

  explicit SavePass(ProfileDocument& profile) : profile_(profile) {}

  void Int(std::string_view key, std::int32_t value, std::int32_t) { profile_.WriteInt(kPluginSection, key, value); }
  // A float field reaches here converted to double, because there is no float overload.
  void Real(std::string_view key, double value, double) { WriteText(key, FormatProfileReal(value)); }
  void Text(std::string_view key, const std::string& value, const std::string&, std::size_t) { WriteText(key, value); }
  void Address(std::string_view key, std::uint32_t value, std::uint32_t) { WriteText(key, link::DottedAddress(value)); }
  void GraphLimit(std::string_view key, float value, float) {
    // The float is written as a whole number: 250.7 is stored as 250.
    profile_.WriteInt(kPluginSection, key, TruncateSaturating<std::int32_t>(value));
  }
  void PendantStep(std::string_view key, double value) { WriteText(key, FormatPendantStep(value)); }
  void Curve(const RampCurve& curve) {
    // The count is written as stored, even above the maximum. The points follow only up to the
    // lesser of the count and kRampCurveMaxPoints, so a negative count writes none.
    profile_.WriteInt(kPluginSection, "LCurveCnt", curve.LCurveCnt);
    for (int i = 0; i < std::min(curve.LCurveCnt, kRampCurveMaxPoints); ++i) {
      WriteText(Key("LCurveX", i), FormatProfileReal(curve.feed[i]));
      WriteText(Key("LCurveY", i), FormatProfileReal(curve.duty[i]));
    }
    Real(VELTRA_SETTING(curve, LMaxFeed));
  }

 private:
  // The result is dropped: WriteString has already reported a refused write in a message box.
  void WriteText(std::string_view key, std::string_view text) { profile_.WriteString(kPluginSection, key, text); }

  ProfileDocument& profile_;
};

// A key stem paired with a pointer to an int32 member, so the loops below can walk a record's
// fields by key.
template <typename Record>
using IntField = std::pair<std::string_view, std::int32_t Record::*>;

// Each name here is appended to a special-function source name to make its key.
constexpr IntField<ui::SpecialFunctionRecord> kSpecialFunctionFields[] = {
    {"Fun", &ui::SpecialFunctionRecord::Fun},
    {"Type", &ui::SpecialFunctionRecord::Type},
    {"VarID", &ui::SpecialFunctionRecord::VarID},
    {"ZThresh", &ui::SpecialFunctionRecord::ZThresh},
    {"UPThresh", &ui::SpecialFunctionRecord::UPThresh}};
constexpr IntField<PendantAxisRow> kPendantAxisFields[] = {
    {"PendAxEna", &PendantAxisRow::enabled}, {"PendAxOem", &PendantAxisRow::oem}, {"PendAxFun", &PendantAxisRow::function}};
constexpr IntField<PendantStepRow> kPendantStepFields[] = {{"PendStepEna", &PendantStepRow::enabled},
                                                           {"PendStepOem", &PendantStepRow::oem}};
// These become the middle of the key: "PendLED" + "Ena" + row gives "PendLEDEna0".
constexpr IntField<PendantSignalRow> kPendantSignalFields[] = {{"Ena", &PendantSignalRow::enabled},
                                                               {"Oem", &PendantSignalRow::oem}};
constexpr IntField<JoystickAxis> kJoystickFields[] = {
    {"Ena", &JoystickAxis::Ena},     {"Analog", &JoystickAxis::Analog}, {"Neutral", &JoystickAxis::Neutral},
    {"Dead", &JoystickAxis::Dead},   {"Width", &JoystickAxis::Width},   {"Speed", &JoystickAxis::Speed},
    {"Reverse", &JoystickAxis::Reverse}};

// Every persisted setting, in the profile's order; the load and the save are
// the two passes over it, so they always agree on keys and order. The steps
// that only the load has are marked by kLoading.
template <typename Pass>
void WalkSettings(Pass& pass) {
  // The passes bind straight to these fields, so a load changes the dialog and the process
  // settings in place.
  ui::ConfigDialog& dialog = ui::TheConfigDialog();
  ui::GeneralPage& general = dialog.general;
  ui::InputFilterPage& inputFilter = dialog.inputFilter;
  ui::PulseEnginePage& pulseEngine = dialog.pulseEngine;
  ui::SpecialFunctionsPage& specialFunctions = dialog.specialFunctions;
  ui::ThcOptionsPage& thc = dialog.thcOptions;
  ui::SyncedModesPage& synced = dialog.syncedModes;
  ProcessSettings& process = Process();
  NetworkSettings& network = process.network;
  GraphSettings& graph = process.graph;
  PendantSettings& pendant = process.pendant;
  JoystickSettings& joystick = process.joystick;
  ConsumableCounters& consumables = process.consumables;
  HostPreferences& preferences = process.preferences;

  pass.Int(VELTRA_SETTING(general, LaserSync));
  pass.Int(VELTRA_SETTING(general, LaserComp));
  pass.Int(VELTRA_SETTING(general, LaserGL));
  pass.Int(VELTRA_SETTING(general, PWMFreq));
  pass.Int(VELTRA_SETTING(general, IndexCnt));
  pass.Int(VELTRA_SETTING(general, LaserSyncPort));
  pass.Int(VELTRA_SETTING(general, HomeRetract));
  pass.Int(VELTRA_SETTING(inputFilter, LimitDebounce));
  pass.Int(VELTRA_SETTING(inputFilter, HomeDebounce));
  pass.Int(VELTRA_SETTING(inputFilter, ProbeDebounce));
  pass.Int(VELTRA_SETTING(inputFilter, IndexDebounce));
  pass.Int(VELTRA_SETTING(inputFilter, EncDebounce));
  pass.Int(VELTRA_SETTING(inputFilter, OtherDebounce));
  pass.Int(VELTRA_SETTING(inputFilter, DebounceByPin));

  if constexpr (Pass::kLoading) {
    // Only 0 is corrected. A negative IndexCnt stays as read.
    if (general.IndexCnt == 0) general.IndexCnt = 1;
    // Compared unsigned, as the upload does: a negative frequency counts as
    // large and stays.
    if (static_cast<std::uint32_t>(general.PWMFreq) < static_cast<std::uint32_t>(kMinPwmFrequency)) {
      general.PWMFreq = kMinPwmFrequency;
    }

    // The host's preferences come from its own section and only at load; the save never touches
    // them.
    pass.HostReal(VELTRA_SETTING(preferences, Steps6));
    pass.HostReal(VELTRA_SETTING(preferences, Vel6));
    pass.HostReal(VELTRA_SETTING(preferences, Acc6));
    for (int n = 0; n < kPulleyCount; ++n) {
      // The profile numbers the ratios from 1: SPINRATIO1 to SPINRATIO25 fill indices 0 to 24.
      pass.HostReal(Key("SPINRATIO", n + 1), preferences.SPINRATIO[n], DefaultOf(preferences).SPINRATIO[n]);
    }
  }

  for (int k = 0; k < ui::kControllerInputPins; ++k) {
    ui::PinFilterRecord& pin = inputFilter.DebPin[k];
    const ui::PinFilterRecord& pinDefault = DefaultOf(inputFilter).DebPin[k];
    // Two keys per input pin, for example "DebPin0_ena" and "DebPin0_time".
    pass.Int(Key(Key("DebPin", k), "_ena"), pin.enabled, pinDefault.enabled);
    pass.Int(Key(Key("DebPin", k), "_time"), pin.time, pinDefault.time);
  }

  pass.Curve(general.curve);

  for (int i = 0; i < ui::kSpecialFunctionSources; ++i) {
    ui::SpecialFunctionRecord& source = specialFunctions.sources[i];
    for (const auto& [field, member] : kSpecialFunctionFields) {
      // The key is the source's name followed by the field name, for instance that name +
      // "ZThresh".
      pass.Int(Key(ui::kSpecialFunctionSourceNames[i], field), source.*member, DefaultOf(source).*member);
    }
  }

  pass.Int(VELTRA_SETTING(general, HwMPG));
  pass.Int(VELTRA_SETTING(general, MPGfeedlimit));

  pass.Address(VELTRA_SETTING(network, ETH_IP));
  pass.Text(VELTRA_SETTING(network, ETH_NAME), kEthNameMaxLength);
  pass.Int(VELTRA_SETTING(network, ETH_BYIP));
  // This runs after ETH_IP, ETH_NAME and ETH_BYIP have all been read, since it chooses between
  // them.
  if constexpr (Pass::kLoading) ChooseHostAddress();

  for (int n = 0; n < ui::kStepOutputCount; ++n) {
    // One key of each kind per step output: "MaxFreq0", "StepW0", "PulseMode0" and so on.
    pass.Int(Key("MaxFreq", n), pulseEngine.MaxFreq[n], DefaultOf(pulseEngine).MaxFreq[n]);
    pass.Int(Key("StepW", n), pulseEngine.StepW[n], DefaultOf(pulseEngine).StepW[n]);
    pass.Int(Key("PulseMode", n), pulseEngine.PulseMode[n], DefaultOf(pulseEngine).PulseMode[n]);
  }

  pass.Int(VELTRA_SETTING(thc, THCtype));
  // The running value is what is saved; the page edits a copy of it.
  pass.Real(VELTRA_SETTING(process, THCnomvoltage));
  if constexpr (Pass::kLoading) {
    // The value is clamped before the page's single-precision copy is taken from it.
    process.THCnomvoltage = NominalVoltageWithinRange(process.THCnomvoltage);
    thc.nominalVoltage = NarrowToFloat(process.THCnomvoltage);
  }
  pass.Real(VELTRA_SETTING(thc, THChystvoltage));
  pass.Int(VELTRA_SETTING(thc, THCtorchv));
  pass.Int(VELTRA_SETTING(thc, THCanalogv));
  pass.Int(VELTRA_SETTING(thc, THCarcDetect));
  pass.Int(VELTRA_SETTING(thc, THCdetVoltage));
  pass.Int(VELTRA_SETTING(thc, THCdetTime));
  pass.Int(VELTRA_SETTING(thc, THCramp));
  pass.Int(VELTRA_SETTING(thc, THCSWord));
  pass.Int(VELTRA_SETTING(thc, THCAnsel));
  // The live analog input starts from the stored choice at each load.
  if constexpr (Pass::kLoading) process.LiveAnalogIndex = thc.THCAnsel;
  pass.Int(VELTRA_SETTING(thc, KerfDetect));
  pass.Int(VELTRA_SETTING(thc, KerfTime));
  pass.Int(VELTRA_SETTING(thc, KerfVoltage));
  pass.Int(VELTRA_SETTING(thc, THCLP));
  pass.Int(VELTRA_SETTING(thc, THCLPFreq));
  pass.Int(VELTRA_SETTING(thc, THCLock));
  pass.Int(VELTRA_SETTING(thc, THCLockMax));
  pass.Int(VELTRA_SETTING(thc, THCLockMin));
  pass.Int(VELTRA_SETTING(thc, THCLockCmd));
  pass.Int(VELTRA_SETTING(consumables, THCIgnitionCnt));
  pass.Int(VELTRA_SETTING(consumables, THCCutTime));
  pass.Int(VELTRA_SETTING(thc, ManualTHC));
  pass.Int(VELTRA_SETTING(thc, ManualSpeed));

  pass.Int(VELTRA_SETTING(general, DerefOnDisc));
  pass.Int(VELTRA_SETTING(general, HwFeedhold));
  pass.Int(VELTRA_SETTING(synced, Enc0cpr));
  pass.Int(VELTRA_SETTING(synced, RTSIndex));
  pass.Int(VELTRA_SETTING(synced, ThrBlend));
  pass.Int(VELTRA_SETTING(synced, WaitSpindle));
  pass.Int(VELTRA_SETTING(synced, EncForSync));
  pass.Int(VELTRA_SETTING(synced, EncRPM));
  pass.Int(VELTRA_SETTING(general, PWMBipMode));

  // Unlike setting the voltage while running, the load leaves Dro::ThcNominalVoltage alone.
  if constexpr (Pass::kLoading) {
    // This runs only when THCSWord is nonzero, using the voltage already clamped above.
    if (thc.THCSWord) PlannerBlock::SpindleSpeed.Set(process.THCnomvoltage);
  }

  pass.Int(VELTRA_SETTING(graph, GraphFixymax));
  pass.Int(VELTRA_SETTING(graph, GraphFixymin));
  // Both graph limits are stored as whole numbers (see GraphLimit).
  pass.GraphLimit(VELTRA_SETTING(graph, GraphYmax));
  pass.GraphLimit(VELTRA_SETTING(graph, GraphYmin));
  pass.Int(VELTRA_SETTING(graph, GraphTper));
  pass.Int(VELTRA_SETTING(graph, GraphOnlylast));
  pass.Int(VELTRA_SETTING(graph, GraphAscsec));

  pass.Real(VELTRA_SETTING(thc, thcP));
  pass.Real(VELTRA_SETTING(thc, thcI));
  pass.Real(VELTRA_SETTING(thc, thcD));
  pass.Int(VELTRA_SETTING(thc, thcIsCustom));
  pass.Int(VELTRA_SETTING(thc, thcPidPreset));
  pass.Int(VELTRA_SETTING(thc, THCVSample));
  pass.Real(VELTRA_SETTING(thc, THCVSDelta));
  pass.Int(VELTRA_SETTING(thc, THCDwell));

  pass.Int(VELTRA_SETTING(specialFunctions, PWMEFreq));
  pass.Int(VELTRA_SETTING(specialFunctions, PWME1Ena));
  pass.Int(VELTRA_SETTING(specialFunctions, PWME2Ena));
  pass.Int(VELTRA_SETTING(specialFunctions, PWMEStop));
  pass.Real(VELTRA_SETTING(general, BackOffDist));

  for (int e = 0; e < ui::kEncoderCount; ++e) {
    pass.Int(Key("EncFilt", e), inputFilter.EncFilt[e], DefaultOf(inputFilter).EncFilt[e]);
  }

  // SlaveHome is another load-only host preference, read after the plugin's own keys.
  if constexpr (Pass::kLoading) pass.HostInt(VELTRA_SETTING(preferences, SlaveHome));

  // The pendant and the joystick keep what they hold where the profile has
  // nothing for them.
  pass.Int("EnablePendant", pendant.EnablePendant, pendant.EnablePendant);
  for (PendantAxisRow& row : pendant.axisRows) {
    // Row numbers come from each row's row field: row 4 reads "PendAxEna4", "PendAxOem4" and
    // "PendAxFun4".
    for (const auto& [stem, member] : kPendantAxisFields) pass.Int(Key(stem, row.row), row.*member, row.*member);
  }
  for (PendantStepRow& row : pendant.stepRows) {
    for (const auto& [stem, member] : kPendantStepFields) pass.Int(Key(stem, row.row), row.*member, row.*member);
    // The step follows the row's Ena and Oem keys, in six-decimal text.
    pass.PendantStep(Key("PendStep", row.row), row.step);
  }
  // Four keys in all: "PendLEDEna0", "PendLEDOem0", "PendButtEna0", "PendButtOem0". Each row
  // number comes from the signal's row field.
  for (const auto& [stem, row] : {std::pair<std::string_view, PendantSignalRow*>{"PendLED", &pendant.led},
                                  std::pair<std::string_view, PendantSignalRow*>{"PendButt", &pendant.button}}) {
    for (const auto& [field, member] : kPendantSignalFields) {
      pass.Int(Key(Key(stem, field), row->row), row->*member, row->*member);
    }
  }

  for (int j = 0; j < static_cast<int>(joystick.axes.size()); ++j) {
    JoystickAxis& axis = joystick.axes[j];
    // The axis letter forms the stem and the index follows the field: axis 1 reads "JoyYDead1".
    const std::string stem = Key("Joy", std::string_view(&axis.letter, 1));
    for (const auto& [field, member] : kJoystickFields) pass.Int(Key(Key(stem, field), j), axis.*member, axis.*member);
  }
  pass.Int("JoyEna", joystick.JoyEna, joystick.JoyEna);
}

#undef VELTRA_SETTING

// Shared for the whole process: LoadSettings sets it, and SaveSettings reads it.
struct ProfileSession {
  // The load found a profile it could not read: the settings of this
  // session are defaults, not the file's.
  bool profileUnreadable = false;
};

ProfileSession& Session() {
  static ProfileSession session;
  return session;
}

// Where the settings go that the profile cannot take. Nothing reads it back:
// the user decides what becomes of it.
std::string KeptSettingsPath(const std::string& profile) { return profile + ".veltra.xml"; }

// The document is taken by value and closed here. The result is Close's: false when there is no
// document, no path, or a profile that was unreadable at load. Single refused writes do not change
// it.
bool WriteSettings(ProfileDocument profile) {
  SavePass pass(profile);
  WalkSettings(pass);
  return profile.Close();
}

}  // namespace

std::string FormatProfileReal(double value) {
  if (!std::isfinite(value)) return ToChars(value);
  // -0.0 also compares equal here, so negative zero is written "0." too.
  if (value == 0.0) return "0.";
  // The rounding to eight significant digits decides where the point falls
  // (9.99999996 becomes 10.).
  const std::string scientific = ToChars(value, std::chars_format::scientific, kSignificantDigits - 1);
  const std::size_t e = scientific.find('e');
  int exponent = 0;
  const char* digits = scientific.data() + e + 1;
  // from_chars takes no leading '+', so it is stepped over.
  if (*digits == '+') ++digits;
  std::from_chars(digits, scientific.data() + scientific.size(), exponent);
  const int pointPosition = exponent + 1;
  if (pointPosition >= 0 && pointPosition <= kSignificantDigits) {
    std::string fixed = ToChars(value, std::chars_format::fixed, kSignificantDigits - pointPosition);
    // With eight digits before the point, the fixed form has no decimals: 12345678 prints
    // "12345678" and becomes "12345678.".
    if (fixed.find('.') == std::string::npos) fixed += '.';
    DropTrailingZeros(fixed);
    return fixed;
  }
  // Outside the fixed range, for example 123456789 gives "1.2345679e+08" and then
  // "1.2345679e+008". 0.05 gives "5.e-002".
  std::string mantissa = scientific.substr(0, e);
  DropTrailingZeros(mantissa);
  std::string exponentDigits = std::to_string(exponent < 0 ? -exponent : exponent);
  // The exponent is padded to at least three digits: 8 becomes "008", and 300 stays as it is.
  if (exponentDigits.size() < 3) exponentDigits.insert(0, 3 - exponentDigits.size(), '0');
  return mantissa + (exponent < 0 ? "e-" : "e+") + exponentDigits;
}

// No zeros are dropped here: 1.0 is "1.000000".
std::string FormatPendantStep(double value) { return ToChars(value, std::chars_format::fixed, 6); }

// Every read removes empty plugin keys as it goes, and Close writes the result back unless the
// file was unreadable. The flag is set after the walk, so the walk itself never depends on it.
void LoadSettings() {
  ProfileDocument profile = ProfileDocument::Open();
  LoadPass pass(profile);
  WalkSettings(pass);
  const std::string& path = ProfilePath();
  Session().profileUnreadable = profile.LoadResult() == platform::XmlLoadResult::Unreadable;
  if (Session().profileUnreadable) {
    platform::ShowMessageBox("The profile \"" + path +
                             "\" cannot be read or is not well-formed XML. The plugin runs on its default settings "
                             "and leaves the file as it is; when it stops, it keeps its settings in \"" +
                             KeptSettingsPath(path) + "\".");
  }
  // The write-back result is ignored: a failure here only loses the removal of empty keys.
  profile.Close();
}

void SaveSettings() {
  const std::string& path = ProfilePath();
  // With no profile named by the host there is nowhere to save, not even a side file.
  if (path.empty()) return;
  // Settings that did not come from the profile must not replace the ones
  // it holds.
  if (!Session().profileUnreadable && WriteSettings(ProfileDocument::Open())) return;
  const std::string kept = KeptSettingsPath(path);
  // New starts an empty document whose load result stays Missing, so Close does write it. The side
  // file holds only the plugin's section.
  if (WriteSettings(ProfileDocument::New(kept))) {
    platform::ShowMessageBox("The settings cannot be saved in the profile \"" + path + "\". They are kept in \"" +
                             kept + "\": to use them, copy its veltra_mach_drv section into the profile.");
  } else {
    platform::ShowMessageBox("The settings cannot be saved in the profile \"" + path + "\", nor in \"" + kept +
                             "\": the changes of this session are lost.");
  }
}

}  // namespace veltra::settings
