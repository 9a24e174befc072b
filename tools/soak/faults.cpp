#include "faults.h"

#include "cycle/status_record.h"
#include "host/host_blocks.h"

namespace veltra::faults {

bool Scene::RestartController() {
  controller = std::make_unique<emu::Emulator>(options);
  return controller->Start();
}

bool Scene::StreamUntil(const std::function<bool()>& done, std::uint32_t milliseconds) {
  return host.RunUntil(
      [&] {
        if (run) run->Advance();
        return done();
      },
      milliseconds);
}

void Scene::HoldUp(std::uint32_t milliseconds) {
  StreamUntil([] { return false; }, milliseconds);
}

void SetSoftLimits(hoststub::HostStandIn& host) {
  host.Write(host::PlannerBlock::AxisSoftMin, 0, -100.0);
  host.Write(host::PlannerBlock::AxisSoftMax, 0, 5.0);
  host.Write(host::EngineBlock::SoftLimitsOn, 1);
}

namespace {

// The link's loss: e-stop with the cause shown.
Outcome LinkLost() { return Outcome{true, -1, kConnectionClosed, {}, false}; }
// A controller e-stop the link mirrors: the cause of its fault.
Outcome ControllerEStop(std::int32_t cause) { return Outcome{true, cause, "", {}, true}; }
// A Reset that finds no controller to configure.
Outcome NotFound(std::vector<std::string> boxes) { return Outcome{true, -1, kErrorOpening, std::move(boxes), false}; }
// The controller was held up; the program went on after it.
Outcome WentOn() { return Outcome{false, -1, "", {}, true}; }

using FaultsChange = std::function<void(emu::Faults&)>;

// A fault of the controller's that a Reset meets: it stays until healed.
Fault AtReset(const char* name, FaultsChange set, FaultsChange clear, Outcome outcome) {
  return Fault{name,
               [set](Scene& s) {
                 s.Faults(set);
                 s.ResetNow();
                 return true;
               },
               std::move(outcome),
               [clear](Scene& s) {
                 s.Faults(clear);
                 return true;
               }};
}

// A fault of the controller's that lasts until healed.
Fault Lasting(const char* name, FaultsChange set, FaultsChange clear) {
  return Fault{name,
               [set](Scene& s) {
                 s.Faults(set);
                 return true;
               },
               LinkLost(),
               [clear](Scene& s) {
                 s.Faults(clear);
                 return true;
               }};
}

// The controller holds the program up for a while, then lets it go on.
Fault HeldUp(const char* name, FaultsChange set, FaultsChange clear, std::function<bool(Scene&)> check) {
  return Fault{name,
               [set, clear, check](Scene& s) {
                 s.Faults(set);
                 s.HoldUp(kHoldUpMs);
                 const bool held = check(s);
                 s.Faults(clear);
                 return held;
               },
               WentOn()};
}

Fault EStopWithFault(const char* name, std::uint8_t fault, std::int32_t cause) {
  return Fault{name,
               [fault](Scene& s) {
                 s.controller->EnterEStop(fault);
                 return true;
               },
               ControllerEStop(cause)};
}

std::vector<Fault> MakeCatalogue() {
  return {
      Fault{"ControllerKilled",
            [](Scene& s) {
              s.controller->Stop();
              return true;
            },
            LinkLost(), [](Scene& s) { return s.RestartController(); }},
      Fault{"ChannelsClosed",
            [](Scene& s) {
              s.controller->CloseConnections();
              return true;
            },
            LinkLost()},
      Lasting(
          "StatusStops", [](emu::Faults& f) { f.stopStatus = true; }, [](emu::Faults& f) { f.stopStatus = false; }),
      Lasting(
          "PartialFrameThenSilence", [](emu::Faults& f) { f.partialFrameBytes = 40; },
          [](emu::Faults& f) { f.partialFrameBytes = 0; }),
      // Three bytes out of turn: every frame after them is cut where the
      // next starts three bytes early, so none carries a tag of the protocol
      // and the link falls silent.
      Fault{"StrayBytes",
            [](Scene& s) {
              s.controller->SendOnCommandChannel({0xA5, 0x5A, 0xC3});
              return true;
            },
            LinkLost()},
      EStopWithFault("ControllerEStopFaultNone", 0, 6),
      EStopWithFault("ControllerEStopFaultUnknown", 1, 6),
      EStopWithFault("ControllerEStopLimitSwitch", 2, 4),
      EStopWithFault("ControllerEStopSoftLimit", 3, 7),
      EStopWithFault("ControllerEStopInput", 4, 6),
      EStopWithFault("ControllerEStopCommunication", 5, 6),
      EStopWithFault("ControllerEStopFeedhold", 6, 6),
      Fault{"SoftLimit", nullptr, ControllerEStop(7), nullptr, true},
      // The plugin stops the controller too.
      Fault{"HostEStopButton",
            [](Scene& s) {
              s.host.Write(host::EngineBlock::EStop, 1);
              return s.host.RunUntil([&] { return s.controller->MachineStatus().Mode == cycle::kModeEStop; }, 2000);
            },
            Outcome{true, 0, "", {}, true}},
      AtReset(
          "IdentifyRefused", [](emu::Faults& f) { f.refuseConnections = true; },
          [](emu::Faults& f) { f.refuseConnections = false; },
          NotFound({"Cannot connect to socket! Error=10061", kNotFound})),
      AtReset(
          "IdentifyShort", [](emu::Faults& f) { f.shortIdentify = true; },
          [](emu::Faults& f) { f.shortIdentify = false; }, NotFound({kNotFound})),
      AtReset(
          "IdentifyLate", [](emu::Faults& f) { f.identifyDelayMs = 1500; },
          [](emu::Faults& f) { f.identifyDelayMs = 0; }, NotFound({kNotFound})),
      HeldUp(
          "BufferFullForThreeSeconds", [](emu::Faults& f) { f.stallMotion = true; },
          [](emu::Faults& f) { f.stallMotion = false; },
          [](Scene& s) { return s.controller->MachineStatus().BufferedRecords >= 990; }),
      HeldUp(
          "ControllerNotReadingForThreeSeconds", [](emu::Faults& f) { f.stallReading = true; },
          [](emu::Faults& f) { f.stallReading = false; }, [](Scene&) { return true; }),
      // The stack refuses the next motion batch: the link goes down at the
      // next tick, as for a silent one.
      Fault{"AWriteRefused",
            [](Scene& s) {
              s.controller->ResetBulkConnection();
              return true;
            },
            LinkLost()},
  };
}

}  // namespace

const std::vector<Fault>& Catalogue() {
  static const std::vector<Fault> catalogue = MakeCatalogue();
  return catalogue;
}

}  // namespace veltra::faults
