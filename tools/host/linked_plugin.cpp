#include "linked_plugin.h"

extern "C" {
void VELTRA_CDECL Config();
void VELTRA_CDECL DoDwell(double);
void VELTRA_CDECL Home(std::int16_t);
std::int32_t VELTRA_CDECL InitControl(void*, void*, void*, void*);
void VELTRA_CDECL JogOff(std::int16_t);
void VELTRA_CDECL JogOn(std::int16_t, std::int16_t, double);
void VELTRA_CDECL Notify(std::int32_t);
void VELTRA_CDECL PostInitControl();
void VELTRA_CDECL Probe();
void VELTRA_CDECL Purge(std::int16_t);
void VELTRA_CDECL Reset();
void VELTRA_CDECL SetCode(veltra::host::CodeFn);
void VELTRA_CDECL SetDoButton(veltra::host::DoButtonFn);
void VELTRA_CDECL SetGetDRO(veltra::host::GetDroFn);
void VELTRA_CDECL SetGetLED(veltra::host::GetLedFn);
void VELTRA_CDECL SetGetMenuRange(veltra::host::GetMenuRangeFn);
const char* VELTRA_CDECL SetProName(const char*);
void VELTRA_CDECL SetSetDRO(veltra::host::SetDroFn);
void VELTRA_CDECL SetSetLED(veltra::host::SetLedFn);
void VELTRA_CDECL StopPlug();
void VELTRA_CDECL Update();
}

namespace veltra::hoststub {

hoststub::PluginExports LinkedPlugin() {
  hoststub::PluginExports exports;
// The list macro expands this once per entry, setting the field of that name to the function's
// address.
#define VELTRA_TAKE_EXPORT(name) exports.name = &name;
  VELTRA_PLUGIN_EXPORTS(VELTRA_TAKE_EXPORT)
#undef VELTRA_TAKE_EXPORT
  return exports;
}

}  // namespace veltra::hoststub
