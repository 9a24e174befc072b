// The status channel: the plugin online with a controller that sends
// whatever the input says on the command channel (raw bytes, 106-byte
// frames of any content, frames of plausible shape), at any spacing of the
// cycle's ticks, with socket notifications, sends the stack refuses or
// fails, bytes on the bulk channel, closed connections, and the host's
// operations and motion in between. The harness plays the cycle timer.
//
// The input starts with a few of the plugin's settings.
//
// Beyond the sanitizers it checks, as the link's contract:
//   - an ESTOP frame the cycle takes leaves the host in e-stop;
//   - a tick more than 2.6 s after the last status frame finds the link
//     down and the host in e-stop, and so does the tick after a write the
//     link lost;
//   - a tick takes at most a second's worth of frames;
//   - every command frame the plugin sends passes the substitute
//     controller's parser;
//   - the bulk channel carries whole 54-byte motion records only.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "cycle/cycle.h"
#include "cycle/motion.h"
#include "cycle/motion_commands.h"
#include "cycle/status_record.h"
#include "fuzz_input.h"
#include "host_input.h"
#include "link/controller_socket.h"
#include "link/wire.h"
#include "ops/events.h"
#include "platform/timers.h"
#include "host/host_blocks.h"
#include "plugin_session.h"

namespace veltra::fuzz {
namespace {

constexpr std::size_t kFrameSize = cycle::kStatusRecordSize;
constexpr std::uint32_t kLinkDeadAfterMs = 2600;
constexpr int kTrajectoryRing = 4096;

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "status channel: %s\n", what);
  std::abort();
}

enum class Op : std::uint8_t {
  RawBytes,
  AnyFrame,
  ShapedFrame,
  Tick,
  Notification,
  SendRoom,
  FailSends,
  BulkBytes,
  PeerClose,
  HostOperation,
  QueueMotion,
  HostField,
  AnyHostField,
  Update,
  Reset,
  Count
};

class StatusChannelRun {
 public:
  explicit StatusChannelRun(FuzzInput& input) : in_(input) {}

  // The settings the user made and the firmware the controller runs come
  // first; then the steps.
  void Run() {
    for (std::uint32_t a = 0; a < 3; ++a) {
      session_.host.Write(host::PlannerBlock::AxisStepsPerUnit, a, 1000.0);
      session_.host.Write(host::PlannerBlock::AxisMaxVelocity, a, 50.0);
      session_.host.Write(host::PlannerBlock::AxisAcceleration, a, 500.0);
    }
    WriteSettingsProfile(in_, PluginSession::ProfilePath());
    session_.Start(PluginSession::ProfilePath());
    // The controller runs the firmware the plugin takes: an update runs in a
    // dialog that waits for its user's OK, which this run, on the dialog's
    // own thread, cannot give.
    if (!session_.ResetOnline()) Finding("the plugin did not go online with a controller that answers");
    CallUpdate();
    lastFrameAt_ = Now();
    AdvanceConsumed(false);
    for (int ops = 0; ops < 400 && !in_.Empty(); ++ops) {
      const auto op = static_cast<Op>(in_.Byte() % static_cast<std::uint8_t>(Op::Count));
      if (op == Op::Tick) {
        Tick();
      } else {
        Do(op);
        // What a non-tick step took is not checked; a frame it took counts
        // as a sign of life.
        AdvanceConsumed(false);
      }
      CheckChannels();
    }
    Tick();
    CheckChannels();
  }

 private:
  std::uint32_t Now() { return session_.clock.TickCount(); }

  // Bytes of the current command connection the plugin has taken, while
  // its channel is open (a close drops what it held untaken).
  std::uint64_t Consumed() const {
    const platform::MemoryPeer* peer = session_.controller.Command();
    if (peer == nullptr) return 0;
    return session_.controller.CommandBytesSent() - peer->Waiting() - link::CommandChannel().Held();
  }

  // The frames taken since the last look, which start at a frame boundary;
  // true when one of them was a status frame. An ESTOP frame taken with the
  // check on must have put the host into e-stop. False when the channel
  // closed meanwhile: what it took before is not known.
  bool AdvanceConsumed(bool checkEStop) {
    if (session_.controller.Command() != peer_) {
      peer_ = session_.controller.Command();
      consumed_ = 0;
    }
    if (!link::CommandChannel().IsOpen()) return false;
    const std::uint64_t now = Consumed();
    bool statusFrame = false;
    const std::vector<std::byte>& stream = session_.controller.CommandStream();
    for (std::uint64_t at = consumed_; at + kFrameSize <= now && at + kFrameSize <= stream.size(); at += kFrameSize) {
      const auto frame = wire::Decode<cycle::StatusRecord>(std::span(stream).subspan(at).first<kFrameSize>());
      if (frame.Tag != cycle::kStatusTag) continue;
      statusFrame = true;
      if (checkEStop && frame.Mode == cycle::kModeEStop && EngineBlock::EStop.Get() == 0) {
        Finding("an ESTOP frame was taken and the host is not in e-stop");
      }
    }
    if (statusFrame) lastFrameAt_ = Now();
    if (now - consumed_ > static_cast<std::uint64_t>(cycle::kMostFramesPerTick) * kFrameSize && checkBound_) {
      Finding("one tick took more frames than a tick may");
    }
    consumed_ = now;
    return statusFrame;
  }

  // The harness is the cycle timer: a tick after the time given, when the
  // timer runs.
  void Tick() {
    const std::uint32_t spacing = in_.Flag() ? static_cast<std::uint32_t>(in_.Below(4000)) : cycle::kCyclePeriodMs;
    session_.clock.Advance(spacing);
    platform::DispatchWaitingMessages();
    AdvanceConsumed(false);
    cycle::CycleState& cycleState = cycle::Cycle();
    if (!cycleState.TimerRunning) return;

    const bool wasOnline = link::Online();
    const bool lostBefore = link::Link().LostWhileOnline;
    const bool settled = cycleState.ConfigurationSettleTicks == 0;
    cycle::TimerTick(cycleState.cycleTimer);
    const bool cycleRan = cycleState.TimerRunning;
    checkBound_ = true;
    const bool statusFrame = AdvanceConsumed(settled);
    checkBound_ = false;
    if (!cycleRan) return;

    if (lostBefore && (EngineBlock::EStop.Get() == 0 || link::Online())) {
      Finding("a link lost to a failed write left the host out of e-stop");
    }
    if (wasOnline && !statusFrame && Now() - lastFrameAt_ > kLinkDeadAfterMs) {
      // A channel that closed in this tick may have taken a frame first,
      // and then lost a write, which the next tick reports.
      const bool lostToAWrite = !link::CommandChannel().IsOpen() && link::Link().LostWhileOnline;
      if (link::Online() || (EngineBlock::EStop.Get() == 0 && !lostToAWrite)) {
        Finding("a link silent for 2.6 s is still up, or the host is out of e-stop");
      }
    }
  }

  void CheckChannels() {
    if (const std::optional<std::string> fault = session_.ChannelFault()) Finding(fault->c_str());
  }

  void CallUpdate() {
    session_.host.Plugin().Update();
    // The harness ticks the cycle itself; the platform's timer stays out.
    const platform::TimerId timer = cycle::Cycle().cycleTimer;
    if (timer != 0) platform::KillThreadTimer(timer);
  }

  platform::MemoryPeer* Channel() {
    return in_.Flag() ? session_.controller.Bulk() : session_.controller.Command();
  }

  int SocketError() {
    static constexpr int kErrors[] = {0,
                                      platform::socket_error::kNetworkDown,
                                      platform::socket_error::kConnectionAborted,
                                      platform::socket_error::kConnectionReset,
                                      platform::socket_error::kWouldBlock,
                                      platform::socket_error::kNoBuffers};
    return kErrors[in_.Below(std::size(kErrors))];
  }

  std::array<std::byte, kFrameSize> ShapedFrame() {
    cycle::StatusRecord& r = shaped_;
    r.Mode = static_cast<std::uint8_t>(in_.Below(8));
    r.Sequence = static_cast<std::uint8_t>(in_.Below(15));
    r.Fault = static_cast<std::uint8_t>(in_.Below(8));
    r.HomedAxis = static_cast<std::uint8_t>(in_.Below(8));
    r.Flags = in_.Value<std::uint16_t>();
    r.InputPins = in_.Value<std::uint32_t>();
    r.BufferedRecords = static_cast<std::uint16_t>(in_.Below(1100));
    r.ReceivedRecords = static_cast<std::uint16_t>(r.ReceivedRecords + in_.Below(300));
    r.TimeStamp += in_.Value<std::uint32_t>() % 20000000;
    for (auto& position : r.StepPositions) position += static_cast<std::int8_t>(in_.Byte());
    const std::size_t encoder = in_.Below(cycle::kStatusEncoderCount);
    r.EncoderCounts[encoder] += static_cast<std::int8_t>(in_.Byte());
    const std::size_t analog = in_.Below(cycle::kStatusAnalogCount);
    r.AnalogInputs[analog] = in_.Value<std::uint16_t>();
    r.ExecutingLine = in_.Flag() ? -1 : static_cast<std::int32_t>(in_.Below(1000));
    r.SpindleRate = static_cast<float>(in_.Value<std::int16_t>());
    r.ThcOffset = in_.Value<std::int16_t>();
    return wire::Encode(r);
  }

  void HostOperation() {
    const hoststub::PluginExports& plugin = session_.host.Plugin();
    const auto axis = static_cast<std::int16_t>(in_.Below(8) - 1);
    switch (in_.Below(8)) {
      case 0: {
        const std::int16_t direction = in_.Flag() ? 1 : -1;
        plugin.JogOn(axis, direction, static_cast<double>(in_.Below(200)));
        break;
      }
      case 1:
        plugin.JogOff(axis);
        break;
      case 2:
        plugin.Home(axis);
        break;
      case 3: {
        const auto target = static_cast<std::uint32_t>(in_.Below(6));
        session_.host.Write(host::PlannerBlock::ProbeTarget, target, static_cast<double>(in_.Value<std::int16_t>()) / 100.0);
        plugin.Probe();
        break;
      }
      case 4: {
        static constexpr std::int32_t kEvents[] = {
            ops::host_event::kStop,          ops::host_event::kSpindleStart, ops::host_event::kSpindleStop,
            ops::host_event::kSpindleSpeed,  ops::host_event::kTuningChanged, ops::host_event::kForceEStop,
            ops::host_event::kFeedhold,      ops::host_event::kResume,       ops::host_event::kSyncedMotionAhead};
        plugin.Notify(kEvents[in_.Below(std::size(kEvents))]);
        break;
      }
      case 5:
        plugin.DoDwell(static_cast<double>(in_.Below(3000)) / 1000.0);
        break;
      case 6:
        session_.host.Write(host::PlannerBlock::FeedholdRequest, in_.Flag() ? 1 : 0);
        session_.host.Write(host::PlannerBlock::HardwareFeedhold, 1);
        break;
      default:
        plugin.Purge(axis);
        break;
    }
  }

  // Entries of a short straight move into the host's trajectory ring.
  void QueueMotion() {
    const std::int32_t tail = EngineBlock::TrajectoryTail.Get();
    std::int32_t head = EngineBlock::TrajectoryHead.Get();
    const std::size_t count = in_.Below(600);
    const int axis = static_cast<int>(in_.Below(3));
    const double step = static_cast<double>(static_cast<std::int8_t>(in_.Byte()));
    for (std::size_t i = 0; i < count && (head + 1) % kTrajectoryRing != tail; ++i) {
      queued_[axis] += step;
      for (int a = 0; a < 6; ++a) {
        session_.host.Write(host::PlannerBlock::TrajectoryPosition, static_cast<std::uint32_t>(head),
                            static_cast<std::uint32_t>(a), queued_[a]);
      }
      session_.host.Write(host::EngineBlock::TrajectoryLine, static_cast<std::uint32_t>(head),
                          static_cast<std::int32_t>(i));
      session_.host.Write(host::EngineBlock::TrajectoryMarker, static_cast<std::uint32_t>(head),
                          static_cast<std::int32_t>(i % 97 == 0 ? 0x0A2F : 0));
      head = (head + 1) % kTrajectoryRing;
    }
    session_.host.Write(host::EngineBlock::TrajectoryHead, head);
  }

  void HostField() {
    hoststub::HostStandIn& host = session_.host;
    const std::uint8_t value = in_.Byte();
    switch (in_.Below(7)) {
      case 0:
        host.Write(host::EngineBlock::EStop, value & 1);
        break;
      case 1:
        host.Write(host::EngineBlock::Jogging, value & 1);
        break;
      case 2:
        host.Write(host::PlannerBlock::StopPending, value & 1);
        break;
      case 3:
        host.Write(host::EngineBlock::ThreadingRequest, value & 1);
        break;
      case 4:
        host.Write(host::EngineBlock::PlasmaMode, value & 1);
        break;
      case 5: {
        const auto position = in_.Value<std::int32_t>();
        host.Write(host::EngineBlock::AxisPosition, value % 6, position);
        break;
      }
      default:
        host.Write(host::PlannerBlock::SelectedAxis, static_cast<std::int32_t>(static_cast<std::int8_t>(value)));
        break;
    }
  }

  void Do(Op op) {
    MemoryController& controller = session_.controller;
    switch (op) {
      case Op::RawBytes:
        controller.SendCommandChannel(in_.Take(in_.Byte()));
        break;
      case Op::AnyFrame: {
        std::array<std::byte, kFrameSize> frame{};
        static constexpr std::uint8_t kTags[] = {cycle::kStatusTag, cycle::kStatusTag, cycle::kRequestTag, 0};
        const std::uint8_t tag = kTags[in_.Below(std::size(kTags))];
        frame[0] = std::byte{tag == 0 ? in_.Byte() : tag};
        const std::span<const std::byte> rest = in_.Take(kFrameSize - 1);
        std::copy(rest.begin(), rest.end(), frame.begin() + 1);
        controller.SendCommandChannel(frame);
        break;
      }
      case Op::ShapedFrame: {
        const std::size_t mostRepeats = in_.Flag() ? 200 : 3;
        const std::size_t repeats = 1 + in_.Below(mostRepeats);
        const std::array<std::byte, kFrameSize> frame = ShapedFrame();
        for (std::size_t i = 0; i < repeats; ++i) controller.SendCommandChannel(frame);
        break;
      }
      case Op::Tick:
        break;
      case Op::Notification:
        if (platform::MemoryPeer* peer = Channel()) {
          const auto event = static_cast<platform::SocketEvent>(in_.Below(4));
          peer->Notify(event, SocketError());
        }
        break;
      case Op::SendRoom:
        if (platform::MemoryPeer* peer = Channel()) {
          if (in_.Flag()) {
            peer->LimitSendRoom(in_.Below(20000));
          } else if (in_.Flag()) {
            peer->GrantSendRoom();
          } else {
            peer->GrantSendRoom(in_.Below(20000));
          }
        }
        break;
      case Op::FailSends:
        if (platform::MemoryPeer* peer = Channel()) peer->FailSends(SocketError());
        break;
      case Op::BulkBytes:
        controller.SendBulkChannel(in_.Take(in_.Below(100)));
        break;
      case Op::PeerClose:
        if (platform::MemoryPeer* peer = Channel()) peer->Close(SocketError());
        break;
      case Op::HostOperation:
        HostOperation();
        break;
      case Op::QueueMotion:
        QueueMotion();
        break;
      case Op::HostField:
        HostField();
        break;
      case Op::AnyHostField:
        WriteAnyHostField(in_, session_.host);
        break;
      case Op::Update:
        CallUpdate();
        break;
      case Op::Reset:
        if (in_.Flag()) {
          session_.host.PressReset();
        } else {
          session_.ResetOnline();
        }
        if (link::Online()) lastFrameAt_ = Now();
        peer_ = session_.controller.Command();
        consumed_ = Consumed();
        break;
      case Op::Count:
        break;
    }
  }

  FuzzInput& in_;
  PluginSession session_;
  const platform::MemoryPeer* peer_ = nullptr;
  std::uint64_t consumed_ = 0;
  bool checkBound_ = false;
  std::uint32_t lastFrameAt_ = 0;
  cycle::StatusRecord shaped_;
  std::array<double, 6> queued_{};
};

}  // namespace
}  // namespace veltra::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  veltra::fuzz::PluginSettingKeys();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  veltra::fuzz::FuzzInput input(data, size);
  veltra::fuzz::StatusChannelRun(input).Run();
  return 0;
}
