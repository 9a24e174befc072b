/*
 * Checks how the plugin's veltra_mach_drv section of the host's XML profile is loaded into the
 * settings and saved back, by starting and stopping the plugin through the host or by calling
 * settings::LoadSettings and settings::SaveSettings directly. The fixture resets the global
 * settings before each test, and each test writes the profile file first. Direct calls need
 * settings::ProfilePath set through UseProfile or LoadPluginSection. Results are read back with
 * pugixml and compared with the key order from ExpectedPluginKeys and the exact message texts
 * built by the fixture. The cases cover round trips, number formats, clamping, empty and absent
 * keys, address choice, and profiles that cannot be parsed or written.
 */
#include "settings/profile_io.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <limits>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "host/host_blocks.h"
#include "link/host_address.h"
#include "platform/file.h"
#include "plugin_fixture.h"
#include "settings/process_settings.h"
#include "settings/profile_store.h"
#include "ui/config_dialog.h"

namespace veltra {
namespace {

// A host profile as the host keeps it: its own sections around the plugin's.
constexpr const char* kFixtureProfile = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- written by the host -->
<profile>
	<Preferences>
		<Steps6>2000.</Steps6>
		<Vel6>12.5</Vel6>
		<Acc6>3</Acc6>
		<SPINRATIO3>2.5</SPINRATIO3>
		<SlaveHome>1</SlaveHome>
		<Title>Mill &amp; lathe</Title>
		<Empty></Empty>
	</Preferences>
	<Motor0 units="mm">
		<Steps>2000.</Steps>
		<Vel>100</Vel>
	</Motor0>
	<veltra_mach_drv>
		<LaserComp>1</LaserComp>
		<PWMFreq>20000</PWMFreq>
		<IndexCnt>4</IndexCnt>
		<DebounceByPin>1</DebounceByPin>
		<DebPin5_ena>1</DebPin5_ena>
		<DebPin5_time>250</DebPin5_time>
		<LCurveCnt>3</LCurveCnt>
		<LCurveX0>0.</LCurveX0>
		<LCurveY0>10.</LCurveY0>
		<LCurveX1>50.</LCurveX1>
		<LCurveY1>80.</LCurveY1>
		<LCurveX2>100.</LCurveX2>
		<LCurveY2>100.</LCurveY2>
		<LMaxFeed>2500.</LMaxFeed>
		<Encoder2Fun>4</Encoder2Fun>
		<Encoder2VarID>1234</Encoder2VarID>
		<Mpg3UPThresh>4000</Mpg3UPThresh>
		<ETH_IP>10.0.0.7</ETH_IP>
		<ETH_NAME>VELTRA-0A1B2C</ETH_NAME>
		<ETH_BYIP>1</ETH_BYIP>
		<MaxFreq3>100000</MaxFreq3>
		<StepW3>200</StepW3>
		<PulseMode6>2</PulseMode6>
		<THCtype>2</THCtype>
		<THCnomvoltage>123.5</THCnomvoltage>
		<THCSWord>1</THCSWord>
		<THCAnsel>2</THCAnsel>
		<THCIgnitionCnt>77</THCIgnitionCnt>
		<Enc0cpr>4096</Enc0cpr>
		<GraphFixymax>1</GraphFixymax>
		<GraphYmax>300</GraphYmax>
		<thcI>1.e-005</thcI>
		<thcD>0.25</thcD>
		<BackOffDist>1.5</BackOffDist>
		<EncFilt6>3</EncFilt6>
		<PendAxOem2>7</PendAxOem2>
		<PendStep1>0.250000</PendStep1>
		<PendButtEna0>1</PendButtEna0>
		<JoyYNeutral1>2400</JoyYNeutral1>
		<JoyEna>1</JoyEna>
	</veltra_mach_drv>
	<Trailer>
		<Kept>yes</Kept>
	</Trailer>
</profile>
)";

// The keys of the plugin's section, in the order the profile holds them.
std::vector<std::string> ExpectedPluginKeys() {
  // Builds the full key list in the order a save writes it. The order is checked exactly for a
  // fresh profile and as a sorted set after a load.
  std::vector<std::string> keys{"LaserSync",     "LaserComp",     "LaserGL",       "PWMFreq",     "IndexCnt",
                                "LaserSyncPort", "HomeRetract",   "LimitDebounce", "HomeDebounce", "ProbeDebounce",
                                "IndexDebounce", "EncDebounce",   "OtherDebounce", "DebounceByPin"};
  // Appends a group of keys at the end. The lambda captures keys by reference, so each call grows
  // the list that is returned.
  const auto add = [&keys](std::initializer_list<std::string> more) { keys.insert(keys.end(), more); };
  // Pins 0 to 31 are interleaved pin by pin: DebPin0_ena, DebPin0_time, DebPin1_ena, and so on.
  for (int k = 0; k < 32; ++k) add({"DebPin" + std::to_string(k) + "_ena", "DebPin" + std::to_string(k) + "_time"});
  // Only two curve points are listed because a fresh profile holds the built-in two-point curve. A
  // profile with more points writes more LCurveX/LCurveY pairs.
  add({"LCurveCnt", "LCurveX0", "LCurveY0", "LCurveX1", "LCurveY1", "LMaxFeed"});
  for (const char* source : {"AnalogIN1", "AnalogIN2", "AnalogIN3", "AnalogIN4", "Encoder1", "Encoder2", "Encoder3",
                             "Encoder4", "Mpg1", "Mpg2", "Mpg3"}) {
    // Keys are grouped by source, so AnalogIN1Fun through AnalogIN1UPThresh come before
    // AnalogIN2Fun. Source position k in this list is sources[k] in the dialog: Encoder2 is 5 and
    // Mpg3 is 10.
    for (const char* field : {"Fun", "Type", "VarID", "ZThresh", "UPThresh"}) add({std::string(source) + field});
  }
  add({"HwMPG", "MPGfeedlimit", "ETH_IP", "ETH_NAME", "ETH_BYIP"});
  for (int n = 0; n < 7; ++n) {
    // Channels 0 to 6, three keys per channel, interleaved as MaxFreq0, StepW0, PulseMode0,
    // MaxFreq1, and so on.
    add({"MaxFreq" + std::to_string(n), "StepW" + std::to_string(n), "PulseMode" + std::to_string(n)});
  }
  add({"THCtype",       "THCnomvoltage", "THChystvoltage", "THCtorchv",      "THCanalogv", "THCarcDetect",
       "THCdetVoltage", "THCdetTime",    "THCramp",        "THCSWord",       "THCAnsel",   "KerfDetect",
       "KerfTime",      "KerfVoltage",   "THCLP",          "THCLPFreq",      "THCLock",    "THCLockMax",
       "THCLockMin",    "THCLockCmd",    "THCIgnitionCnt", "THCCutTime",     "ManualTHC",  "ManualSpeed",
       "DerefOnDisc",   "HwFeedhold",    "Enc0cpr",        "RTSIndex",       "ThrBlend",   "WaitSpindle",
       "EncForSync",    "EncRPM",        "PWMBipMode",     "GraphFixymax",   "GraphFixymin", "GraphYmax",
       "GraphYmin",     "GraphTper",     "GraphOnlylast",  "GraphAscsec",    "thcP",       "thcI",
       "thcD",          "thcIsCustom",   "thcPidPreset",   "THCVSample",     "THCVSDelta", "THCDwell",
       "PWMEFreq",      "PWME1Ena",      "PWME2Ena",       "PWMEStop",       "BackOffDist"});
  // EncFilt0 to EncFilt6, matching the seven pulse channels.
  for (int e = 0; e < 7; ++e) add({"EncFilt" + std::to_string(e)});
  add({"EnablePendant"});
  for (int row = 0; row < 6; ++row) {
    const std::string n = std::to_string(row);
    add({"PendAxEna" + n, "PendAxOem" + n, "PendAxFun" + n});
  }
  for (int row = 0; row < 4; ++row) {
    const std::string n = std::to_string(row);
    add({"PendStepEna" + n, "PendStepOem" + n, "PendStep" + n});
  }
  // The LED and button have a single row, numbered 0.
  add({"PendLEDEna0", "PendLEDOem0", "PendButtEna0", "PendButtOem0"});
  const char* letters[] = {"X", "Y", "Z"};
  for (int j = 0; j < 3; ++j) {
    for (const char* field : {"Ena", "Analog", "Neutral", "Dead", "Width", "Speed", "Reverse"}) {
      // The axis index always matches its letter, giving JoyXEna0, JoyYEna1 and JoyZEna2, never
      // JoyXEna1.
      add({std::string("Joy") + letters[j] + field + std::to_string(j)});
    }
  }
  add({"JoyEna"});
  return keys;
}

// Every setting back at the value it has when the plugin is loaded.
void ResetSettings() {
  // Assigns fresh objects into the globals in place, so references bound to them, such as the
  // fixture's dialog and process, stay valid across resets.
  ui::TheConfigDialog() = ui::ConfigDialog{};
  settings::Process() = settings::ProcessSettings{};
}

std::string Serialized(pugi::xml_node node) {
  std::ostringstream text;
  // Raw format prints no indentation or newlines, so two nodes compare equal only when their
  // names, attributes, children and text match.
  node.print(text, "", pugi::format_raw);
  return text.str();
}

class ProfileLoadAndSave : public testing::PluginTest {
 protected:
  // Each test starts from the load-time values, whatever earlier tests changed.
  ProfileLoadAndSave() { ResetSettings(); }
  // Clears the path that UseProfile sets, so no later test finds it.
  ~ProfileLoadAndSave() override { settings::ProfilePath().clear(); }

  // The store's own path, for the procedures run without the host.
  void UseProfile(std::string_view contents) {
    WriteProfile(contents);
    settings::ProfilePath() = ProfilePath();
  }
  void LoadPluginSection(std::string_view keys) {
    // A minimal profile with only the plugin section, so every key not given is absent and takes
    // whatever the load gives absent keys.
    UseProfile("<profile><veltra_mach_drv>" + std::string(keys) + "</veltra_mach_drv></profile>");
    settings::LoadSettings();
  }

  pugi::xml_document Written() const {
    pugi::xml_document document;
    // On a parse failure the raw file text is printed. The empty document then makes every child
    // lookup empty, and child_value gives "".
    EXPECT_TRUE(document.load_file(ProfilePath().c_str())) << ReadProfile();
    return document;
  }
  std::string WrittenValue(const char* key) const {
    // Gives "" when the key is absent, which the tests use to tell a missing key from a written
    // one.
    return Written().child("profile").child("veltra_mach_drv").child_value(key);
  }
  std::vector<std::string> WrittenPluginKeys() const {
    std::vector<std::string> names;
    const pugi::xml_document written = Written();
    // Names are collected in document order, which the ordering checks rely on.
    for (pugi::xml_node key : written.child("profile").child("veltra_mach_drv").children()) {
      names.push_back(key.name());
    }
    return names;
  }

  // Where the settings go that the profile cannot take, and what the user
  // is told.
  std::string KeptPath() const { return ProfilePath() + ".veltra.xml"; }
  std::string UnreadableText() const {
    // The exact text of the single box shown when the load cannot parse the profile.
    return "The profile \"" + ProfilePath() +
           "\" cannot be read or is not well-formed XML. The plugin runs on its default settings and leaves the "
           "file as it is; when it stops, it keeps its settings in \"" +
           KeptPath() + "\".";
  }
  std::string KeptText() const {
    // The exact text shown when a save falls back to the kept file.
    return "The settings cannot be saved in the profile \"" + ProfilePath() + "\". They are kept in \"" + KeptPath() +
           "\": to use them, copy its veltra_mach_drv section into the profile.";
  }
  // The kept file holds the plugin's section alone.
  void ExpectKeptPwmFrequency(const char* text) const {
    pugi::xml_document kept;
    ASSERT_TRUE(kept.load_file(KeptPath().c_str()));
    std::vector<std::string> sections;
    // The profile element must have exactly one child, the plugin's section, so no host sections
    // are copied into the kept file.
    for (pugi::xml_node section : kept.child("profile").children()) sections.push_back(section.name());
    EXPECT_EQ(sections, std::vector<std::string>{"veltra_mach_drv"});
    EXPECT_STREQ(kept.child("profile").child("veltra_mach_drv").child_value("PWMFreq"), text);
  }

  // Bound once at construction. ResetSettings assigns into these same objects, so the references
  // never dangle.
  ui::ConfigDialog& dialog = ui::TheConfigDialog();
  settings::ProcessSettings& process = settings::Process();
};

TEST_F(ProfileLoadAndSave, AHostProfileLoadsIntoTheSettings) {
  WriteProfile(kFixtureProfile);
  // Starting the plugin performs the load from the file just written.
  StartPlugin();

  const ui::GeneralPage& general = dialog.general;
  EXPECT_EQ(general.LaserComp, 1);
  EXPECT_EQ(general.PWMFreq, 20000);
  EXPECT_EQ(general.IndexCnt, 4);
  // HomeRetract is not in the profile, so it takes its default.
  EXPECT_EQ(general.HomeRetract, 10) << "absent: its default";
  EXPECT_EQ(dialog.inputFilter.DebounceByPin, 1);
  EXPECT_EQ(dialog.inputFilter.DebPin[5].enabled, 1);
  EXPECT_EQ(dialog.inputFilter.DebPin[5].time, 250);
  EXPECT_EQ(general.curve.LCurveCnt, 3);
  // LCurveXn fills feed[n] and LCurveYn fills duty[n].
  EXPECT_EQ(general.curve.feed[1], 50.0);
  EXPECT_EQ(general.curve.duty[0], 10.0);
  EXPECT_EQ(general.curve.duty[2], 100.0);
  EXPECT_EQ(general.curve.LMaxFeed, 2500.0);
  // Index 5 is Encoder2, following the source order in ExpectedPluginKeys.
  EXPECT_EQ(dialog.specialFunctions.sources[5].Fun, 4);
  EXPECT_EQ(dialog.specialFunctions.sources[5].VarID, 1234);
  EXPECT_EQ(dialog.specialFunctions.sources[10].UPThresh, 4000);
  // Mpg3ZThresh is absent, so it reads as 5.
  EXPECT_EQ(dialog.specialFunctions.sources[10].ZThresh, 5);
  EXPECT_EQ(process.network.ETH_IP, 0x0A000007u);
  EXPECT_EQ(process.network.ETH_NAME, "VELTRA-0A1B2C");
  // ETH_BYIP is 1, so the controller is addressed by the dotted IP text rather than the name.
  EXPECT_EQ(link::HostAddress(), "10.0.0.7");
  EXPECT_EQ(dialog.pulseEngine.MaxFreq[3], 100000);
  // Channel 2 has no MaxFreq key, so it takes its default.
  EXPECT_EQ(dialog.pulseEngine.MaxFreq[2], 5000000);
  EXPECT_EQ(dialog.pulseEngine.StepW[3], 200);
  EXPECT_EQ(dialog.pulseEngine.PulseMode[6], 2);
  EXPECT_EQ(dialog.thcOptions.THCtype, 2);
  EXPECT_EQ(process.THCnomvoltage, 123.5);
  EXPECT_EQ(dialog.thcOptions.nominalVoltage, 123.5f);
  // With THCSWord on, the load copies the nominal voltage into the planner's spindle speed.
  EXPECT_EQ(PlannerBlock::SpindleSpeed.Get(), 123.5) << "THCSWord is on";
  EXPECT_EQ(host.Dro(1501), 0.0) << "the load does not write the DRO";
  EXPECT_EQ(dialog.thcOptions.THCAnsel, 2);
  // The load copies THCAnsel into the process's live analog index as well.
  EXPECT_EQ(process.LiveAnalogIndex, 2);
  EXPECT_EQ(process.consumables.THCIgnitionCnt, 77);
  EXPECT_EQ(dialog.syncedModes.Enc0cpr, 4096);
  EXPECT_EQ(process.graph.GraphFixymax, 1);
  EXPECT_EQ(process.graph.GraphYmax, 300.0f);
  EXPECT_EQ(dialog.thcOptions.thcI, 0.00001f);
  EXPECT_EQ(dialog.thcOptions.thcD, 0.25f);
  // thcP is absent, so it takes its default 0.1.
  EXPECT_EQ(dialog.thcOptions.thcP, 0.1f);
  EXPECT_EQ(general.BackOffDist, 1.5f);
  EXPECT_EQ(dialog.inputFilter.EncFilt[6], 3);
  EXPECT_EQ(process.pendant.axisRows[2].oem, 7);
  EXPECT_EQ(process.pendant.axisRows[4].oem, 9) << "absent: keeps what it held";
  EXPECT_EQ(process.pendant.stepRows[1].step, 0.25);
  EXPECT_EQ(process.pendant.button.enabled, 1);
  EXPECT_EQ(process.joystick.axes[1].Neutral, 2400);
  EXPECT_EQ(process.joystick.JoyEna, 1);

  const settings::HostPreferences& preferences = process.preferences;
  // The host's own Preferences section is read too, although the plugin never writes it.
  EXPECT_EQ(preferences.Steps6, 2000.0);
  EXPECT_EQ(preferences.Vel6, 12.5);
  EXPECT_EQ(preferences.Acc6, 3.0);
  // SPINRATIO keys are numbered from 1, so SPINRATIO3 fills SPINRATIO[2]. Index 0 has no key and
  // keeps 1.0.
  EXPECT_EQ(preferences.SPINRATIO[2], 2.5);
  EXPECT_EQ(preferences.SPINRATIO[0], 1.0);
  EXPECT_EQ(preferences.SlaveHome, 1);
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(ProfileLoadAndSave, LoadAndSaveLeaveTheHostsSectionsAsTheyWere) {
  WriteProfile(kFixtureProfile);
  pugi::xml_document original;
  // Comments are parsed so the host's leading comment can be checked at 280.
  ASSERT_TRUE(original.load_string(kFixtureProfile, pugi::parse_default | pugi::parse_comments));
  StartPlugin();
  host.StopPlugin();

  pugi::xml_document written;
  ASSERT_TRUE(written.load_file(ProfilePath().c_str(), pugi::parse_default | pugi::parse_comments)) << ReadProfile();
  EXPECT_EQ(Serialized(written.first_child()), "<!-- written by the host -->");
  std::vector<std::string> sections;
  for (pugi::xml_node section : written.child("profile").children()) sections.push_back(section.name());
  // The save keeps the host's sections in their places and does not move its own section to the
  // end.
  EXPECT_EQ(sections, (std::vector<std::string>{"Preferences", "Motor0", "veltra_mach_drv", "Trailer"}));
  for (const char* host : {"Preferences", "Motor0", "Trailer"}) {
    // Each host section, attributes such as units included, must serialize exactly as before.
    EXPECT_EQ(Serialized(written.child("profile").child(host)), Serialized(original.child("profile").child(host)))
        << host;
  }
  // The keys that were there keep their places, the others follow; each
  // key once.
  std::vector<std::string> keys = WrittenPluginKeys();
  std::vector<std::string> present;
  for (pugi::xml_node key : original.child("profile").child("veltra_mach_drv").children()) {
    present.push_back(key.name());
  }
  ASSERT_GE(keys.size(), present.size());
  // The keys read from the file keep their order as a prefix of the written section.
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + present.size()), present);
  std::vector<std::string> expected = ExpectedPluginKeys();
  // This profile holds a three-point curve, so two more keys are saved than for a fresh profile.
  expected.insert(expected.end(), {"LCurveX2", "LCurveY2"});
  std::sort(keys.begin(), keys.end());
  std::sort(expected.begin(), expected.end());
  // Sorted lists of different lengths differ, so a key written twice or left out fails here.
  EXPECT_EQ(keys, expected);
}

TEST_F(ProfileLoadAndSave, AFreshProfileGetsEveryPluginKeyInOrderAndNoHostKey) {
  StartPlugin();
  // No file exists before the start; the load creates one.
  ASSERT_TRUE(std::filesystem::exists(ProfilePath())) << "the load writes the file back";
  // The file the load creates has an empty profile element; keys appear only when the plugin
  // stops.
  EXPECT_TRUE(Written().child("profile").children().empty());
  host.StopPlugin();

  EXPECT_EQ(WrittenPluginKeys(), ExpectedPluginKeys());
  // A fresh profile gets no host section.
  EXPECT_FALSE(Written().child("profile").child("Preferences"));
  EXPECT_EQ(WrittenValue("LaserSyncPort"), "1");
  EXPECT_EQ(WrittenValue("ETH_IP"), "192.168.1.222");
  // Default texts: a whole real ends in a point, as in "150.", and a float is written with eight
  // significant digits. PendStep uses six decimals, and GraphYmax is written as an integer.
  EXPECT_EQ(WrittenValue("THCnomvoltage"), "150.");
  EXPECT_EQ(WrittenValue("thcI"), "9.9999997e-006");
  EXPECT_EQ(WrittenValue("PendStep3"), "0.001000");
  EXPECT_EQ(WrittenValue("GraphYmax"), "250");
}

TEST_F(ProfileLoadAndSave, WhatIsSavedLoadsBackToTheSameSettings) {
  WriteProfile(kFixtureProfile);
  StartPlugin();
  host.StopPlugin();
  const std::string saved = ReadProfile();

  // Loading from what was saved and saving again must give the identical text, so save, load and
  // save is a fixed point.
  ResetSettings();
  settings::LoadSettings();
  settings::SaveSettings();
  EXPECT_EQ(ReadProfile(), saved);
  EXPECT_EQ(process.THCnomvoltage, 123.5);
  EXPECT_EQ(dialog.general.curve.LCurveCnt, 3);
}

TEST_F(ProfileLoadAndSave, EveryValueFormIsWrittenAndReadBack) {
  // The path is set without writing a file, so the first SaveSettings creates it.
  settings::ProfilePath() = ProfilePath();
  double& real = dialog.general.curve.LMaxFeed;
  const struct {
    double value;
    const char* text;
    double loaded;
  } reals[] = {
      {150.0, "150.", 150.0},
      {0.5, "0.5", 0.5},
      {0.00001, "1.e-005", 0.00001},
      {0.0, "0.", 0.0},
      {1.0, "1.", 1.0},
      {-2.25, "-2.25", -2.25},
      {1.05, "1.05", 1.05},
      {0.1, "0.1", 0.1},
      {0.123456789, "0.12345679", 0.12345679},
      {12345678.0, "12345678.", 12345678.0},
      {123456789.0, "1.2345679e+008", 123456790.0},
      {0.05, "5.e-002", 0.05},
      {9.99999996, "10.", 10.0},
      {99999999.6, "1.e+008", 1e8},
      {1e300, "1.e+300", 1e300},
      {-1.5e-300, "-1.5e-300", -1.5e-300},
  };
  // Reals are written with eight significant digits. The examples show the format: 123456789
  // becomes "1.2345679e+008" and loads back as 123456790, 9.99999996 rounds up to "10.", and 0.05
  // takes the exponent form while 0.5 does not.
  for (const auto& c : reals) {
    real = c.value;
    settings::SaveSettings();
    EXPECT_EQ(WrittenValue("LMaxFeed"), c.text) << c.value;
    // Setting 7 first proves the value checked next came from the file.
    real = 7.0;
    settings::LoadSettings();
    EXPECT_EQ(real, c.loaded) << c.text;
  }

  const struct {
    const char* key;
    std::function<void()> set;
    const char* text;
    std::function<void()> expectLoaded;
  } forms[] = {
      {"HomeRetract", [&] { dialog.general.HomeRetract = -42; }, "-42",
       [&] { EXPECT_EQ(dialog.general.HomeRetract, -42); }},
      {"thcP", [&] { dialog.thcOptions.thcP = 0.1f; }, "0.1", [&] { EXPECT_EQ(dialog.thcOptions.thcP, 0.1f); }},
      {"thcI", [&] { dialog.thcOptions.thcI = 0.00001f; }, "9.9999997e-006",
       [&] { EXPECT_EQ(dialog.thcOptions.thcI, 0.00001f); }},
      {"PendStep0", [&] { process.pendant.stepRows[0].step = 0.5; }, "0.500000",
       [&] { EXPECT_EQ(process.pendant.stepRows[0].step, 0.5); }},
      {"PendStep2", [&] { process.pendant.stepRows[2].step = 1234.5678906; }, "1234.567891",
       [&] { EXPECT_EQ(process.pendant.stepRows[2].step, 1234.567891); }},
      {"GraphYmax", [&] { process.graph.GraphYmax = 123.7f; }, "123",
       [&] { EXPECT_EQ(process.graph.GraphYmax, 123.0f); }},
      {"GraphYmin", [&] { process.graph.GraphYmin = -0.9f; }, "0", [&] { EXPECT_EQ(process.graph.GraphYmin, 0.0f); }},
      {"ETH_IP", [&] { process.network.ETH_IP = 0x0A000007; }, "10.0.0.7",
       [&] { EXPECT_EQ(process.network.ETH_IP, 0x0A000007u); }},
      {"ETH_NAME", [&] { process.network.ETH_NAME = "VELTRA-0A1B2C"; }, "VELTRA-0A1B2C",
       [&] { EXPECT_EQ(process.network.ETH_NAME, "VELTRA-0A1B2C"); }},
  };
  for (const auto& c : forms) {
    // Resetting before and after each case means only the one field under test differs from its
    // default.
    ResetSettings();
    c.set();
    settings::SaveSettings();
    EXPECT_EQ(WrittenValue(c.key), c.text) << c.key;
    ResetSettings();
    settings::LoadSettings();
    // Labels any failure inside expectLoaded with the key.
    SCOPED_TRACE(c.key);
    c.expectLoaded();
  }
}

TEST_F(ProfileLoadAndSave, TheLoadRaisesPwmFrequencyAndIndexCountComparingUnsigned) {
  const struct {
    const char* keys;
    std::int32_t pwmFrequency;
    std::int32_t indexCount;
  } cases[] = {
      {"<PWMFreq>5</PWMFreq><IndexCnt>0</IndexCnt>", 10, 1},
      {"<PWMFreq>0</PWMFreq><IndexCnt>2</IndexCnt>", 10, 2},
      {"<PWMFreq>10</PWMFreq><IndexCnt>1</IndexCnt>", 10, 1},
      {"<PWMFreq>-5</PWMFreq><IndexCnt>-3</IndexCnt>", -5, -3},
  };
  // PWMFreq below 10 becomes 10 and IndexCnt below 1 becomes 1, compared as unsigned. So -5 read
  // as 4294967291 is not below 10 and is kept.
  for (const auto& c : cases) {
    LoadPluginSection(c.keys);
    EXPECT_EQ(dialog.general.PWMFreq, c.pwmFrequency) << c.keys;
    EXPECT_EQ(dialog.general.IndexCnt, c.indexCount) << c.keys;
  }
  // The save writes what is held, without corrections.
  dialog.general.PWMFreq = 5;
  // The save writes the held value as is, without applying the load's corrections.
  settings::SaveSettings();
  EXPECT_EQ(WrittenValue("PWMFreq"), "5");
}

TEST_F(ProfileLoadAndSave, TheCurveTakesAtMostItsTwentyPointsAndOnlyANonZeroCount) {
  const struct {
    const char* description;
    std::string keys;
    std::int32_t count;
    std::vector<double> feeds;  // the first points afterwards
  } cases[] = {
      {"no count: the built-in curve", "<LMaxFeed>2000</LMaxFeed>", 2, {0, 100}},
      {"count 0: the built-in curve", "<LCurveCnt>0</LCurveCnt><LCurveX0>5</LCurveX0>", 2, {0, 100}},
      {"three points", "<LCurveCnt>3</LCurveCnt><LCurveX0>0</LCurveX0><LCurveX1>40</LCurveX1><LCurveX2>100</LCurveX2>",
       3, {0, 40, 100}},
      {"a missing point reads as 0", "<LCurveCnt>3</LCurveCnt><LCurveX0>0</LCurveX0><LCurveX1>40</LCurveX1>", 3,
       {0, 40, 0}},
      {"a negative count is no curve", "<LCurveCnt>-3</LCurveCnt><LCurveX0>5</LCurveX0>", 2, {0, 100}},
  };
  // An absent, zero or negative count keeps the built-in curve with feeds 0 and 100. With a
  // positive count, a point missing from the file reads as 0.
  for (const auto& c : cases) {
    ResetSettings();
    LoadPluginSection(c.keys);
    const settings::RampCurve& curve = dialog.general.curve;
    EXPECT_EQ(curve.LCurveCnt, c.count) << c.description;
    for (std::size_t i = 0; i < c.feeds.size(); ++i) EXPECT_EQ(curve.feed[i], c.feeds[i]) << c.description << " " << i;
  }
  // The last case set no LMaxFeed, so its default 1000 remains.
  EXPECT_EQ(dialog.general.curve.LMaxFeed, 1000.0);
  LoadPluginSection("<LMaxFeed>2000</LMaxFeed>");
  EXPECT_EQ(dialog.general.curve.LMaxFeed, 2000.0) << "read with or without a count";

  // More points than the record holds: the first twenty are taken.
  std::string keys = "<LCurveCnt>25</LCurveCnt>";
  // Writes 25 points with feeds 0, 4, 8 and so on up to 96.
  for (int i = 0; i < 25; ++i) {
    keys += "<LCurveX" + std::to_string(i) + ">" + std::to_string(i * 4) + "</LCurveX" + std::to_string(i) + ">";
  }
  ResetSettings();
  LoadPluginSection(keys);
  EXPECT_EQ(dialog.general.curve.LCurveCnt, 20);
  // Only the first 20 points are taken, so feed[19] is 19 * 4 = 76.
  EXPECT_EQ(dialog.general.curve.feed[19], 76.0);
  EXPECT_EQ(dialog.general.curve.LMaxFeed, 1000.0);
  settings::SaveSettings();
  // The save writes the clamped count, not the 25 in the file.
  EXPECT_EQ(WrittenValue("LCurveCnt"), "20");
}

TEST_F(ProfileLoadAndSave, AnEmptyKeyGivesItsDefaultAndLeavesTheFile) {
  // A value set before the load shows the empty key gives its default, 10000, rather than what was
  // held.
  dialog.general.PWMFreq = 777;
  LoadPluginSection("<PWMFreq></PWMFreq><ETH_NAME/><HomeRetract>25</HomeRetract>");
  EXPECT_EQ(dialog.general.PWMFreq, 10000);
  // An empty ETH_NAME takes the default name.
  EXPECT_EQ(process.network.ETH_NAME, "VELTRA-");
  // The load rewrites the file without the empty elements and adds no other key.
  EXPECT_EQ(WrittenPluginKeys(), std::vector<std::string>{"HomeRetract"});
}

TEST_F(ProfileLoadAndSave, IntegerTextsAreReadUpToTheirFirstNonDigit) {
  // Integers are read after leading blanks and a sign, stopping at the first non-digit. So "25%"
  // gives 25, " -12ms" gives -12, and "abc" gives 0.
  LoadPluginSection("<HomeRetract>25%</HomeRetract><THCtorchv>abc</THCtorchv><THCdetTime> -12ms</THCdetTime>");
  EXPECT_EQ(dialog.general.HomeRetract, 25);
  EXPECT_EQ(dialog.thcOptions.THCtorchv, 0) << "no digits: 0, not the default";
  EXPECT_EQ(dialog.thcOptions.THCdetTime, -12);
}

TEST_F(ProfileLoadAndSave, RealsThatAreNoNumberLoadAsZeroAndAreSavedAsNumbers) {
  // NaN, infinity and hexadecimal text load as 0. A real too large for a float loads as the
  // largest float.
  LoadPluginSection("<thcI>nan</thcI><thcD>inf</thcD><LMaxFeed>0x1p10</LMaxFeed><BackOffDist>1e999</BackOffDist>");
  EXPECT_EQ(dialog.thcOptions.thcI, 0.0f);
  EXPECT_EQ(dialog.thcOptions.thcD, 0.0f);
  EXPECT_EQ(dialog.general.curve.LMaxFeed, 0.0);
  EXPECT_EQ(dialog.general.BackOffDist, std::numeric_limits<float>::max());
  settings::SaveSettings();
  // The zeros loaded from those texts are saved as plain numbers.
  EXPECT_EQ(WrittenValue("thcI"), "0.");
  EXPECT_EQ(WrittenValue("thcD"), "0.");
  EXPECT_EQ(WrittenValue("LMaxFeed"), "0.");
}

TEST_F(ProfileLoadAndSave, PendantAndJoystickKeysMissingFromTheProfileKeepWhatTheyHold) {
  LoadPluginSection("<PendAxOem0>12</PendAxOem0>");
  EXPECT_EQ(process.pendant.axisRows[0].oem, 12);
  // Rows not in the file keep the values ResetSettings gave them.
  EXPECT_EQ(process.pendant.axisRows[4].oem, 9);
  EXPECT_EQ(process.pendant.stepRows[3].step, 0.001);
  EXPECT_EQ(process.joystick.axes[2].Width, 4500);

  process.pendant.axisRows[4].oem = 13;
  process.pendant.led.oem = 17;
  process.joystick.axes[2].Speed = 50;
  process.joystick.JoyEna = 1;
  // The step's own default is its text with six decimals.
  process.pendant.stepRows[3].step = 0.0000004;
  dialog.general.HomeRetract = 55;
  // The load runs again on the same file with only PendAxOem0, after the held values above were
  // changed.
  settings::LoadSettings();
  EXPECT_EQ(process.pendant.axisRows[4].oem, 13);
  EXPECT_EQ(process.pendant.led.oem, 17);
  EXPECT_EQ(process.joystick.axes[2].Speed, 50);
  EXPECT_EQ(process.joystick.JoyEna, 1);
  // Loaded through its six-decimal default text "0.000000", the step becomes 0.
  EXPECT_EQ(process.pendant.stepRows[3].step, 0.0);
  EXPECT_EQ(dialog.general.HomeRetract, 10) << "other keys take their own default";
}

TEST_F(ProfileLoadAndSave, TheNetworkSettingsChooseTheControllersAddress) {
  const struct {
    const char* keys;
    std::uint32_t address;
    const char* name;
    const char* hostAddress;
  } cases[] = {
      {"<ETH_IP>10.0.0.7</ETH_IP><ETH_BYIP>1</ETH_BYIP>", 0x0A000007, "VELTRA-", "10.0.0.7"},
      {"<ETH_IP>10.0.0.7</ETH_IP><ETH_NAME>VELTRA-0A1B2C</ETH_NAME><ETH_BYIP>0</ETH_BYIP>", 0x0A000007,
       "VELTRA-0A1B2C", "VELTRA-0A1B2C"},
      {"<ETH_IP>controller</ETH_IP>", 0xFFFFFFFF, "VELTRA-", "255.255.255.255"},
      {"<ETH_IP>10.0.0.256</ETH_IP>", 0xFFFFFFFF, "VELTRA-", "255.255.255.255"},
      {"<ETH_IP>10.0.0</ETH_IP>", 0xFFFFFFFF, "VELTRA-", "255.255.255.255"},
      {"<ETH_NAME>VELTRA-0123456789ABCDEF</ETH_NAME><ETH_BYIP>0</ETH_BYIP>", 0xC0A801DE, "VELTRA-01234567",
       "VELTRA-01234567"},
      {"", 0xC0A801DE, "VELTRA-", "192.168.1.222"},
  };
  for (const auto& c : cases) {
    // With ETH_BYIP absent or 1, the host address is the dotted IP; with 0 it is the name. Text
    // that is not four octets from 0 to 255 gives 0xFFFFFFFF. A name is cut to 15 characters,
    // seven for the prefix and eight after it. An empty section gives 192.168.1.222.
    LoadPluginSection(c.keys);
    EXPECT_EQ(process.network.ETH_IP, c.address) << c.keys;
    EXPECT_EQ(process.network.ETH_NAME, c.name) << c.keys;
    EXPECT_EQ(link::HostAddress(), c.hostAddress) << c.keys;
  }
}

TEST_F(ProfileLoadAndSave, TheSaveTakesTheRunningVoltageAndTheAnalogSetting) {
  LoadPluginSection("<THCnomvoltage>140</THCnomvoltage><THCAnsel>3</THCAnsel><THCSWord>0</THCSWord>");
  EXPECT_EQ(dialog.thcOptions.nominalVoltage, 140.0f);
  EXPECT_EQ(process.LiveAnalogIndex, 3);
  EXPECT_EQ(PlannerBlock::SpindleSpeed.Get(), 0.0) << "THCSWord is off";

  // The held values now differ between the process and the dialog.
  process.THCnomvoltage = 160.25;
  dialog.thcOptions.nominalVoltage = 99.0f;
  process.LiveAnalogIndex = 1;
  dialog.thcOptions.THCAnsel = 2;
  // The save takes the voltage from the process and the analog setting from the dialog, so 160.25
  // and 2 are written, not 99 and 1.
  settings::SaveSettings();
  EXPECT_EQ(WrittenValue("THCnomvoltage"), "160.25");
  EXPECT_EQ(WrittenValue("THCAnsel"), "2");
}

TEST_F(ProfileLoadAndSave, ANominalVoltageOutsideTheRegulatorsRangeLoadsAtItsNearestEnd) {
  const struct {
    const char* text;
    double volts;
  } cases[] = {{"350", 300.0}, {"-20", 0.0}, {"299.5", 299.5}};
  for (const auto& c : cases) {
    // Loaded voltages are clamped to the range 0 to 300, and the dialog gets the same value as a
    // float.
    LoadPluginSection(std::string("<THCnomvoltage>") + c.text + "</THCnomvoltage>");
    EXPECT_EQ(process.THCnomvoltage, c.volts) << c.text;
    EXPECT_EQ(dialog.thcOptions.nominalVoltage, static_cast<float>(c.volts)) << c.text;
  }
}

TEST_F(ProfileLoadAndSave, AProfileThatCannotBeParsedIsLeftExactlyAsItWasAndTheSettingsAreKeptBesideIt) {
  // Cutting the text after 400 characters leaves elements unclosed, so the XML cannot be parsed.
  const std::string malformed = std::string(kFixtureProfile).substr(0, 400);
  WriteProfile(malformed);
  StartPlugin();
  EXPECT_EQ(dialog.general.PWMFreq, 10000) << "the settings keep their defaults";
  EXPECT_EQ(process.preferences.Steps6, 1000.0);
  // The load does not touch a profile it cannot parse.
  EXPECT_EQ(ReadProfile(), malformed);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{UnreadableText()});
  dialog.general.PWMFreq = 30000;
  host.StopPlugin();
  EXPECT_EQ(ReadProfile(), malformed);
  // No temporary file at platform::TemporaryFilePath is left beside the profile.
  EXPECT_FALSE(std::filesystem::exists(platform::TemporaryFilePath(ProfilePath())));
  // The boxes appear in order: one at the load, one at the stop.
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{UnreadableText(), KeptText()}));
  ExpectKeptPwmFrequency("30000");

  // Nothing reads the kept settings back: the user decides.
  WriteProfile("<profile><veltra_mach_drv><PWMFreq>20000</PWMFreq></veltra_mach_drv></profile>");
  // The load reads the profile alone and never the kept file, so the value written here is what it
  // takes.
  settings::LoadSettings();
  EXPECT_EQ(dialog.general.PWMFreq, 20000);
}

TEST_F(ProfileLoadAndSave, AProfileThePluginMayNotWriteKeepsItsSettingsBesideIt) {
  WriteProfile(kFixtureProfile);
  // With read permission only, the load still works but the save into the profile fails.
  std::filesystem::permissions(ProfilePath(), std::filesystem::perms::owner_read);
  StartPlugin();
  EXPECT_EQ(dialog.general.PWMFreq, 20000);
  dialog.general.PWMFreq = 30000;
  host.StopPlugin();
  EXPECT_EQ(ReadProfile(), kFixtureProfile);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{KeptText()});
  ExpectKeptPwmFrequency("30000");
}

TEST_F(ProfileLoadAndSave, WhenNothingBesideTheProfileCanBeWrittenEitherTheLossIsTold) {
  WriteProfile(kFixtureProfile);
  std::filesystem::permissions(ProfilePath(), std::filesystem::perms::owner_read);
  // A directory in the kept file's place makes the fallback write fail too, so a single box names
  // both paths.
  std::filesystem::create_directory(KeptPath());
  StartPlugin();
  host.StopPlugin();
  EXPECT_EQ(ReadProfile(), kFixtureProfile);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"The settings cannot be saved in the profile \"" + ProfilePath() +
                                                    "\", nor in \"" + KeptPath() +
                                                    "\": the changes of this session are lost."});
}

TEST_F(ProfileLoadAndSave, AWriteThatFailsPartWayLeavesTheProfileIntact) {
  WriteProfile(kFixtureProfile);
  StartPlugin();
  const std::string loaded = ReadProfile();
  dialog.general.PWMFreq = 30000;

  // A full disk, as far as this process can tell: writes beyond 1 KiB fail.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit original{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
  rlimit small = original;
  // Only the soft limit is lowered, to 1024 bytes, which the saved profile exceeds.
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  host.StopPlugin();
  // The limit is restored before the checks, so reading the profile back is not affected.
  setrlimit(RLIMIT_FSIZE, &original);

  // The file still holds what the load wrote, not part of the failed save.
  EXPECT_EQ(ReadProfile(), loaded);
  EXPECT_FALSE(std::filesystem::exists(platform::TemporaryFilePath(ProfilePath())));
}

}  // namespace
}  // namespace veltra
