// The exports: the host calls the entry points (all but those that open a
// window waiting for a user) with any arguments, in any order, writes any
// value into any host field the plugin reads, gives or takes away its
// callbacks, declines the firmware update,
// and lets time pass through its message loop, where the cycle's timer and
// the socket notifications run. The controller on the other end is
// well-formed but arbitrary: whole frames of any content, debug records,
// an identify reply of any version.
//
// Beyond the sanitizers it checks that the plugin writes the host's blocks
// only in the fields it knows, that every command frame it sends passes the
// substitute controller's parser, and that the bulk channel carries whole
// motion records only.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cycle/status_record.h"
#include "fuzz_input.h"
#include "host_input.h"
#include "link/command_table.h"
#include "link/controller_socket.h"
#include "platform/messages.h"
#include "host/host_blocks.h"
#include "plugin_session.h"

namespace veltra::fuzz {
namespace {

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "exports: %s\n", what);
  std::abort();
}

// Per block, the stretches of bytes that no field of the table covers.
struct Gap {
  std::size_t start;
  std::size_t size;
};

const std::vector<Gap>& UnknownBytes(host::Block block) {
  static const auto gaps = [] {
    std::array<std::vector<Gap>, host::kBlockCount> all;
    for (int b = 0; b < host::kBlockCount; ++b) {
      std::vector<bool> known(host::RequiredBlockSize(static_cast<host::Block>(b)), false);
      for (const host::FieldDescriptor& field : host::kAllFields) {
        if (static_cast<int>(field.blockId) != b) continue;
        const std::size_t size = host::FieldTypeSize(field.type) * field.inner;
        for (std::uint32_t i = 0; i < field.count; ++i) {
          const std::size_t start = field.offset + std::size_t{field.stride} * i;
          std::fill_n(known.begin() + static_cast<std::ptrdiff_t>(start), size, true);
        }
      }
      for (std::size_t at = 0; at < known.size();) {
        const auto first = std::find(known.begin() + static_cast<std::ptrdiff_t>(at), known.end(), false);
        const auto last = std::find(first, known.end(), true);
        if (first != last) all[b].push_back({static_cast<std::size_t>(first - known.begin()), static_cast<std::size_t>(last - first)});
        at = static_cast<std::size_t>(last - known.begin());
      }
    }
    return all;
  }();
  return gaps[static_cast<int>(block)];
}

bool AllZero(const std::byte* bytes, std::size_t size) {
  static const std::array<std::byte, 4096> kZeros{};
  for (std::size_t at = 0; at < size; at += kZeros.size()) {
    if (std::memcmp(bytes + at, kZeros.data(), std::min(kZeros.size(), size - at)) != 0) return false;
  }
  return true;
}

// The plugin's entries in the host's menus, from the host's menu base on.
constexpr std::int64_t kMenuEntries = 4;

class ExportsRun {
 public:
  explicit ExportsRun(FuzzInput& input) : in_(input) {}

  void Run() {
    // The firmware update is declined: it runs in a dialog that waits for
    // its user's OK, which this run, on the dialog's own thread, cannot give.
    session_.yesNoAnswer = platform::MessageBoxAnswer::No;
    static constexpr const char* kVersions[] = {"01.09", "01.05", "01.10", ""};
    const char* version = kVersions[in_.Below(std::size(kVersions))];
    link::IdentifyReply& identify = session_.controller.identify;
    identify = link::IdentifyReply{};
    identify.BootloaderActive = in_.Below(3) == 0 ? 1 : 0;
    std::memcpy(identify.FirmwareVersion.data(), version, std::strlen(version));
    session_.controller.answerIdentify = in_.Below(8) != 0;

    for (int field = 0; field < 64 && in_.Flag(); ++field) WriteField();
    session_.Start();
    for (int ops = 0; ops < 300 && !in_.Empty(); ++ops) {
      Step();
      Check();
    }
    session_.Stop();
    Check();
    CheckHostMemory();
  }

 private:
  void WriteField() { WriteAnyHostField(in_, session_.host); }

  void ControllerSends() {
    MemoryController& controller = session_.controller;
    switch (in_.Below(3)) {
      case 0: {
        std::array<std::byte, cycle::kStatusRecordSize> frame{};
        const std::span<const std::byte> bytes = in_.Take(frame.size());
        std::copy(bytes.begin(), bytes.end(), frame.begin());
        frame[0] = std::byte{in_.Below(6) == 0 ? cycle::kRequestTag : cycle::kStatusTag};
        const std::size_t repeats = 1 + in_.Below(4);
        for (std::size_t r = 0; r < repeats; ++r) controller.SendCommandChannel(frame);
        break;
      }
      case 1:
        controller.SendBulkChannel(in_.Take(16 * in_.Below(4)));
        break;
      default:
        if (platform::MemoryPeer* peer = in_.Flag() ? controller.Command() : controller.Bulk()) peer->Close();
        break;
    }
  }

  // Time passes in the host's loop: its timers and the notifications run.
  void RunLoop() {
    const std::size_t steps = 1 + in_.Below(40);
    for (std::size_t s = 0; s < steps; ++s) {
      session_.clock.Advance(static_cast<std::uint32_t>(1 + in_.Below(60)));
      if (in_.Flag()) session_.host.Plugin().Update();
      platform::DispatchWaitingMessages();
    }
  }

  void CallExport() {
    const hoststub::PluginExports& plugin = session_.host.Plugin();
    hoststub::HostStandIn& host = session_.host;
    const auto a = in_.Value<std::int16_t>();
    // Config and the plugin's menu entries open modal windows that wait for
    // a user, whom this run, on their own thread, cannot play: they are left
    // out, and so is a Notify that would name a menu entry.
    switch (in_.Below(15)) {
      case 1: plugin.DoDwell(AnyReal(in_)); break;
      case 2: plugin.Home(a); break;
      case 3: plugin.JogOff(a); break;
      case 4: {
        const auto direction = in_.Value<std::int16_t>();
        plugin.JogOn(a, direction, AnyReal(in_));
        break;
      }
      case 5: {
        const std::int32_t event =
            in_.Flag() ? in_.Value<std::int32_t>() : static_cast<std::int32_t>(in_.Below(12)) - 1;
        const std::int64_t menuEntry = static_cast<std::int64_t>(event) - host.MenuBase();
        if (menuEntry < 0 || menuEntry >= kMenuEntries) plugin.Notify(event);
        break;
      }
      case 6: plugin.Probe(); break;
      case 7: plugin.Purge(a); break;
      case 0: plugin.Reset(); break;
      case 8: host.PressReset(); break;
      case 9: plugin.Update(); break;
      case 10: plugin.PostInitControl(); break;
      case 11: plugin.SetProName(PluginSession::ProfilePath().c_str()); break;
      case 12: plugin.SetGetDRO(nullptr); plugin.SetGetLED(nullptr); plugin.SetDoButton(nullptr); break;
      case 13: plugin.StopPlug(); break;
      default:
        plugin.InitControl(host.Block(host::Block::Engine), host.Block(host::Block::Setup),
                           host.Block(host::Block::Planner), host.Block(host::Block::View));
        break;
    }
  }

  void Step() {
    switch (in_.Below(4)) {
      case 0: CallExport(); break;
      case 1: WriteField(); break;
      case 2: ControllerSends(); break;
      default: RunLoop(); break;
    }
  }

  void Check() {
    if (const std::optional<std::string> fault = session_.ChannelFault()) Finding(fault->c_str());
  }

  // The stand-in's blocks start zeroed; nothing but the table's fields may
  // have changed (the stand-in's own status record lies past the fields).
  void CheckHostMemory() {
    for (int b = 0; b < host::kBlockCount; ++b) {
      const auto block = static_cast<host::Block>(b);
      for (const Gap& gap : UnknownBytes(block)) {
        if (!AllZero(session_.host.Block(block) + gap.start, gap.size)) {
          Finding("a host block was written outside the plugin's fields");
        }
      }
    }
  }

  FuzzInput& in_;
  PluginSession session_;
};

}  // namespace
}  // namespace veltra::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A profile a SetProName of an earlier input had the plugin write.
  std::error_code error;
  std::filesystem::remove(veltra::fuzz::PluginSession::ProfilePath(), error);
  std::filesystem::remove(veltra::fuzz::PluginSession::ProfilePath() + ".veltra.xml", error);
  veltra::fuzz::FuzzInput input(data, size);
  veltra::fuzz::ExportsRun(input).Run();
  return 0;
}
