// The 21 functions the host calls, as plugin/exports.h declares them. They
// only hand over to the plugin's own code.
#include "plugin/exports.h"

#include <cstdint>

#include "host/host_callbacks.h"
#include "ops/events.h"
#include "ops/home.h"
#include "ops/jog.h"
#include "ops/probe.h"
#include "ops/reset.h"
#include "plugin/lifecycle.h"
#include "plugin/update.h"

using namespace veltra;

// Defined with the linkage of their declarations, so that a signature that
// strays from the list does not compile.
extern "C" {

void VELTRA_CDECL Config() { plugin::RunConfigCommand(); }

void VELTRA_CDECL DoDwell(double time) { ops::DoDwell(time); }

void VELTRA_CDECL Home(std::int16_t axis) { ops::Home(axis); }

std::int32_t VELTRA_CDECL InitControl(void* engine, void* setup, void* planner, void* view) {
  // The host gets 1 when plugin::InitControl succeeds and 0 when it fails.
  return plugin::InitControl(engine, setup, planner, view) ? 1 : 0;
}

void VELTRA_CDECL JogOff(std::int16_t axis) { ops::JogOff(axis); }

// A direction of 0 jogs toward +1 and any other value toward -1. A speed of 0 takes the axis's
// maximum velocity, scaled by the host's jog percentage unless it jogs at full speed.
void VELTRA_CDECL JogOn(std::int16_t axis, std::int16_t direction, double speed) {
  ops::JogOn(axis, direction, speed);
}

// Codes outside host_event may be the plugin's menu ids, which go to the handler registered in
// OtherNotifyCodes.
void VELTRA_CDECL Notify(std::int32_t event) { ops::HandleNotify(event); }

void VELTRA_CDECL PostInitControl() { plugin::PostInitControl(); }

// A probe that is refused shows a status text and presses the host's ProbeFailed button instead.
void VELTRA_CDECL Probe() { ops::Probe(); }

// The flags are ignored, and nothing is purged.
void VELTRA_CDECL Purge(std::int16_t) {}

// Returns at once while a firmware update is busy.
void VELTRA_CDECL Reset() { ops::Reset(); }

// Each setter overwrites the stored callback, so the host's latest call wins.
void VELTRA_CDECL SetCode(host::CodeFn function) { host::TheCallbacks().code = function; }

void VELTRA_CDECL SetDoButton(host::DoButtonFn function) { host::TheCallbacks().doButton = function; }

void VELTRA_CDECL SetGetDRO(host::GetDroFn function) { host::TheCallbacks().getDro = function; }

void VELTRA_CDECL SetGetLED(host::GetLedFn function) { host::TheCallbacks().getLed = function; }

void VELTRA_CDECL SetGetMenuRange(host::GetMenuRangeFn function) {
  host::TheCallbacks().getMenuRange = function;
}

const char* VELTRA_CDECL SetProName(const char* name) { return plugin::SetProName(name); }

void VELTRA_CDECL SetSetDRO(host::SetDroFn function) { host::TheCallbacks().setDro = function; }

void VELTRA_CDECL SetSetLED(host::SetLedFn function) { host::TheCallbacks().setLed = function; }

void VELTRA_CDECL StopPlug() { plugin::StopPlug(); }

void VELTRA_CDECL Update() { plugin::Update(); }

}  // extern "C"
