// The faults a streaming program can meet, one place for the fault matrix
// test and the soak: what strikes, where the host must end up, and what puts
// the fault right again before the Reset that recovers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emulator.h"
#include "host_stand_in.h"
#include "program_run.h"

namespace veltra::faults {

// The host stand-in, the substitute controller it reaches, and the program
// between them while it streams.
struct Scene {
  hoststub::HostStandIn& host;
  emu::EmulatorOptions options;  // with the controller's address
  std::unique_ptr<emu::Emulator> controller;
  std::unique_ptr<hoststub::ProgramRun> run;

  // The controller's faults, taking effect at its next turn.
  void Faults(const std::function<void(emu::Faults&)>& change) { controller->UpdateFaults(change); }
  // A controller like the one a fault ended, on the same address; false when
  // the address was taken meanwhile.
  bool RestartController();
  // Reset while the link is up and the host out of e-stop: it reconnects.
  void ResetNow() { host.CallReset(); }
  // The controller holds the program up for that long; it streams meanwhile.
  void HoldUp(std::uint32_t milliseconds);
  // Runs the loop, the program streaming, until done holds or the time is up.
  bool StreamUntil(const std::function<bool()>& done, std::uint32_t milliseconds);
};

// Where the host stands once the fault has had its effect.
struct Outcome {
  bool eStop = true;
  std::int32_t cause = -1;         // EngineBlock.EStopCause, where it says something
  std::string status;              // the status line; empty: not looked at
  std::vector<std::string> boxes;  // the message boxes the fault brought
  bool online = false;             // the plugin's link is up
};

struct Fault {
  const char* name;
  // Strikes while the program streams; false when the fault did not take
  // hold as it should (the controller was not held up, say).
  std::function<bool(Scene&)> strike;
  Outcome outcome;
  // Whatever the fault left behind is put right before the Reset.
  std::function<bool(Scene&)> heal = nullptr;
  // The fault is the program's own: it runs beyond the soft limits (set by
  // SetSoftLimits) and needs no strike.
  bool beyondSoftLimits = false;
};

// A fault that holds the controller up lasts this long.
inline constexpr std::uint32_t kHoldUpMs = 3000;
inline constexpr const char* kConnectionClosed = "ERROR! Connection closed!";
inline constexpr const char* kNotFound = "Motion controller not found!\nPlease make sure that device is connected.";
inline constexpr const char* kErrorOpening = "Error opening hardware!";
inline constexpr const char* kConnected = "Ethernet controller connected.";

// Every fault, one each.
const std::vector<Fault>& Catalogue();

// Soft limits on axis 0 from -100 to 5 units, sent with the configuration of
// a Reset.
void SetSoftLimits(hoststub::HostStandIn& host);

}  // namespace veltra::faults
