/*
 * Runs a simulated controller behind two TCP listeners, a command channel and a bulk channel,
 * served by one background thread that polls the sockets and an eventfd. Each turn accepts
 * connections, reads bulk bytes as motion records and command bytes as frames for the machine or
 * the boot loader, and applies requests queued by callers. It then releases delayed bytes,
 * advances the machine, sends status frames and flushes output. All state lives in Shared behind
 * one mutex. Callers that inject bytes or change faults wait for the next completed turn, and
 * Stop, also run by the destructor, joins the thread.
 */
#include "emulator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "host/numeric.h"

namespace veltra::emu {
namespace {

using Clock = SimulatedMachine::Clock;
using Bytes = std::vector<std::uint8_t>;

// Status frames are skipped, never cut, while this much waits unsent: a
// plugin that does not read must not make the emulator hoard memory.
constexpr std::size_t kStatusBacklogLimit = 256 * 1024;
// A flood keeps this much waiting unsent.
constexpr std::size_t kFloodBacklog = 64 * 1024;
// An identify reply is cut to this many bytes while the short-identify fault is set.
constexpr std::size_t kShortIdentifyBytes = 5;
// Payloads up to this size are shown in the frame log.
constexpr std::size_t kLoggedPayloadBytes = 32;

// Returns a non-blocking listening descriptor, or -1 with a message in error. SO_REUSEADDR lets a
// restart bind the port again while connections from the previous listener linger.
int Listen(const std::string& address, std::uint16_t port, std::string& error) {
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1) {
    error = "not a dotted IPv4 address: " + address;
    return -1;
  }
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 || listen(fd, 8) != 0) {
    error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

// Resetting fd to -1 makes a second call harmless and makes the Open and Listening checks see the
// descriptor as closed.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Copies the fixed-size wire encoding into a growable buffer so it can be appended to unsent
// output.
template <wire::Record T>
Bytes Encoded(const T& record) {
  const wire::Bytes<T> encoded = wire::Encode(record);
  Bytes bytes(encoded.size());
  std::memcpy(bytes.data(), encoded.data(), encoded.size());
  return bytes;
}

void Append(Bytes& to, const Bytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

}  // namespace

// unsent holds the bytes send has not yet taken. The connection counts as open while fd is not
// negative.
struct Emulator::Connection {
  int fd = -1;
  Bytes unsent;
  bool Open() const { return fd >= 0; }
};

// Everything below the mutex is shared between the serving thread and the
// callers; the descriptors are touched by the serving thread only.
struct Emulator::Shared {
  // A time scale the machine refuses is only reported on stderr, and construction goes on.
  explicit Shared(EmulatorOptions given) : options(std::move(given)), machine(options.status) {
    machine.Panel().SetCounterRates(options.counterRates);
    if (!machine.SetTimeScale(options.timeScale)) {
      std::fprintf(stderr, "veltra-emu: time scale %g cannot be run, keeping 1\n", options.timeScale);
    }
    machine.SetProbeSurface(options.probeSurface);
    machine.SetMotionEnabled(options.machineMoves);
  }

  mutable std::mutex mutex;
  EmulatorOptions options;
  SimulatedMachine machine;

  // These records are what callers read back. Only ClearRecords empties them.
  std::vector<ReceivedCommand> commands;
  Bytes commandBytes;
  Bytes bulkBytes;
  std::vector<BulkReceipt> bulkReceipts;
  std::vector<std::string> rejects;
  int statusFramesSent = 0;

  // Bytes queued by callers are appended in the next turn only to a connection that is open, and
  // are discarded either way.
  Bytes commandInjections;
  Bytes bulkInjections;
  bool closeRequested = false;
  bool bulkResetRequested = false;
  bool stopRequested = false;
  bool serving = false;
  // Counts finished turns. AwaitTurn waits for this to pass the value it saw.
  std::uint64_t turnsDone = 0;
  std::condition_variable turnDone;

  int wakeFd = -1;
  int commandListener = -1;
  int bulkListener = -1;
  Connection command;
  Connection bulk;
  FrameParser parser;
  // Frames parsed on the current command connection, compared against closeAfterFrames. A close of
  // the command connection sets it back to 0.
  int framesOnConnection = 0;
  Bytes heldFrameRest;  // the part of a partial frame not yet sent
  Bytes partialRecord;  // the start of a motion record split across reads
  struct LateBytes {
    Clock::time_point due;
    Bytes bytes;
  };
  std::deque<LateBytes> lateBulk;  // bulk bytes held back by the bulk delay
  std::optional<LateBytes> lateIdentify;  // an identify reply held back
  bool holdingFrame = false;
  int statusPeriods = 0;
  Clock::time_point nextStatus;
  Clock::time_point lastCommand;
  bool watchdogTripped = false;
  // Set by an identify when the reset-after-identify fault is on. The command connection is reset
  // only once the bulk output, including the identify reply, has been sent.
  bool resetCommandPending = false;
  BootLoader bootLoader;
  // A restart keeps the controller unreachable (no listener) until then.
  Clock::time_point unreachableUntil;
  // Answers to chunks that are still being programmed, in order.
  std::deque<std::pair<Clock::time_point, std::uint8_t>> programming;
  std::optional<std::uint32_t> restartPendingMs;  // a restart due at the end of this turn
  bool applicationStartPending = false;            // once the start's answer is out
  // The restart into the boot loader, or the erase of a controller that was
  // found there: the update began.
  std::optional<Clock::time_point> updateBegan;
  bool applicationStarted = false;  // since the update began

  // Writing to the eventfd makes the serving thread's poll return at once.
  void Wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(wakeFd, &one, sizeof one);
  }

  bool Listening() const { return commandListener >= 0; }
  bool InBootLoader() const { return options.bootloaderByte != 0; }

  // Also drops the state tied to that connection. On the command side this is the pending
  // flash-write answers, the parser's partial frame and the held status frame, so a new connection
  // starts on a frame boundary. On the bulk side it is the partial motion record and the delayed
  // bytes.
  void CloseConnection(Connection& connection) {
    CloseFd(connection.fd);
    connection.unsent.clear();
    if (&connection == &command) {
      programming.clear();
      parser.Reset();
      framesOnConnection = 0;
      holdingFrame = false;
      heldFrameRest.clear();
    } else {
      partialRecord.clear();
      lateBulk.clear();
      lateIdentify.reset();
    }
  }

  // Closes with a reset instead of an orderly end.
  void ResetConnection(Connection& connection) {
    if (!connection.Open()) return;
    const linger abort{1, 0};
    setsockopt(connection.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    CloseConnection(connection);
  }

  void Reject(const std::string& reason) {
    rejects.push_back(reason);
    if (options.logRejects) std::fprintf(stderr, "veltra-emu: rejected frame: %s\n", reason.c_str());
  }

  // The reply goes out on the bulk channel. A version longer than the field is cut to the field
  // size. A delayed reply waits in lateIdentify, where a second identify during the delay replaces
  // the first.
  void AnswerIdentify() {
    if (options.faults.silentIdentify || !bulk.Open()) return;
    link::IdentifyReply identify;
    identify.BootloaderActive = options.bootloaderByte;
    const std::string& version = options.firmwareVersion;
    std::copy_n(version.begin(), std::min(version.size(), identify.FirmwareVersion.size()),
                identify.FirmwareVersion.begin());
    Bytes reply = Encoded(identify);
    if (options.faults.shortIdentify) reply.resize(kShortIdentifyBytes);
    if (options.faults.identifyDelayMs > 0) {
      lateIdentify = LateBytes{Clock::now() + std::chrono::milliseconds(options.faults.identifyDelayMs), reply};
      return;
    }
    Append(bulk.unsent, reply);
  }

  void LogFrame(const ReceivedCommand& frame) const {
    const link::CommandSpec* spec = link::FindCommand(frame.code);
    std::string text = "veltra-emu: " + std::string(spec->name) + ", " + std::to_string(frame.payload.size()) +
                       " payload bytes";
    if (!frame.payload.empty() && frame.payload.size() <= kLoggedPayloadBytes) {
      text += ":";
      for (std::uint8_t byte : frame.payload) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", byte);
        text += hex;
      }
    }
    std::fprintf(stderr, "%s\n", text.c_str());
  }

  // Every frame is recorded and clears a tripped watchdog. An identify is answered and then still
  // passed to the boot loader or the machine. In the application, the enter command flips the boot
  // loader byte at once but only schedules the restart for the end of this turn, after the rest of
  // this read is parsed.
  void OnFrame(const ReceivedCommand& frame) {
    commands.push_back(frame);
    lastCommand = Clock::now();
    watchdogTripped = false;
    if (options.logFrames) LogFrame(frame);
    if (frame.code == link::CMD_IDENTIFY) {
      AnswerIdentify();
      resetCommandPending = options.faults.resetAfterIdentify;
      if (updateBegan && applicationStarted) EndUpdate();
    }
    if (InBootLoader()) {
      ExecuteInBootLoader(frame);
    } else if (frame.code == link::CMD_BOOT_ENTER) {
      Log("restarting into the boot loader");
      updateBegan = Clock::now();
      options.bootloaderByte = 1;
      restartPendingMs = options.bootLoaderRestartMs;
    } else {
      machine.Execute(frame);
    }
    ++framesOnConnection;
  }

  void Log(const std::string& text) const {
    if (options.logFrames) std::fprintf(stderr, "veltra-emu: %s\n", text.c_str());
  }

  // Both connections end and nothing listens for that long.
  void Restart(std::uint32_t milliseconds) {
    CloseConnection(command);
    CloseConnection(bulk);
    CloseFd(commandListener);
    CloseFd(bulkListener);
    unreachableUntil = Clock::now() + std::chrono::milliseconds(milliseconds);
  }

  // With a flash write time set, write answers queue in programming and leave in order once due.
  // All other answers go straight into the command output.
  void ExecuteInBootLoader(const ReceivedCommand& frame) {
    if (frame.code == link::CMD_BOOT_ERASE && !updateBegan) updateBegan = Clock::now();
    const BootAction action = bootLoader.Execute(frame, options.faults.boot);
    if (action.answer && frame.code == link::CMD_BOOT_WRITE && options.flashWriteMs > 0) {
      programming.emplace_back(Clock::now() + std::chrono::milliseconds(options.flashWriteMs), *action.answer);
    } else if (action.answer) {
      command.unsent.push_back(*action.answer);
    }
    if (action.closeConnections) {
      Log("boot loader: closing both connections");
      closeRequested = true;
    }
    // Or-ed so that a later command in the same turn cannot cancel a start already accepted.
    applicationStartPending = applicationStartPending || action.startApplication;
  }

  // Gives 0 when no update has begun.
  double SecondsSinceTheUpdateBegan() const {
    return std::chrono::duration<double>(Clock::now() - updateBegan.value_or(Clock::now())).count();
  }

  // Runs only after the start's acknowledgement has left. The startIntoBootLoader fault applies to
  // this one start and is then cleared.
  void StartApplication() {
    const BootImageStats& image = bootLoader.Stats();
    char text[200];
    std::snprintf(text, sizeof text,
                  "boot loader: %zu bytes in %d chunks (at most %zu, the last %zu), CRC good; starting application "
                  "%s, %.1f s after the update began",
                  image.bytes, image.chunks, image.largestChunk, image.lastChunk,
                  bootLoader.ApplicationVersion()->c_str(), SecondsSinceTheUpdateBegan());
    Log(text);
    options.firmwareVersion = *bootLoader.ApplicationVersion();
    options.bootloaderByte = options.faults.boot.startIntoBootLoader ? 1 : 0;
    options.faults.boot.startIntoBootLoader = false;
    applicationStarted = true;
    Restart(options.applicationRestartMs);
  }

  // The plugin found the restarted controller.
  void EndUpdate() {
    char text[120];
    std::snprintf(text, sizeof text, "firmware update: found again after %.1f s, running %s%s",
                  SecondsSinceTheUpdateBegan(), InBootLoader() ? "the boot loader, version " : "",
                  options.firmwareVersion.c_str());
    Log(text);
    updateBegan.reset();
    applicationStarted = false;
  }

  // A command channel that falls silent puts the machine into emergency
  // stop, once, until the next command.
  void WatchCommands(Clock::time_point now) {
    if (options.commandTimeoutMs == 0 || watchdogTripped || InBootLoader() || !command.Open() || !bulk.Open()) {
      return;
    }
    if (now - lastCommand <= std::chrono::milliseconds(options.commandTimeoutMs)) return;
    watchdogTripped = true;
    machine.LoseCommunication();
    if (options.logFrames) std::fprintf(stderr, "veltra-emu: no command for %u ms: ESTOP, COMMERR\n",
                                        options.commandTimeoutMs);
  }

  // True when bytes were read (more may wait).
  bool Receive(Connection& connection) {
    std::uint8_t chunk[65536];
    const ssize_t got = recv(connection.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
      CloseConnection(connection);
      return false;
    }
    if (got < 0) return false;
    const std::span<const std::uint8_t> bytes(chunk, static_cast<std::size_t>(got));
    if (&connection == &bulk) {
      bulkBytes.insert(bulkBytes.end(), bytes.begin(), bytes.end());
      bulkReceipts.push_back({Clock::now(), bulkBytes.size()});
      if (InBootLoader()) return true;  // the boot loader runs no motion
      if (options.faults.bulkDelayMs > 0 || !lateBulk.empty()) {
        const auto delay = std::chrono::milliseconds(options.faults.bulkDelayMs);
        lateBulk.push_back({Clock::now() + delay, Bytes(bytes.begin(), bytes.end())});
      } else {
        ReceiveMotion(bytes);
      }
      return true;
    }
    commandBytes.insert(commandBytes.end(), bytes.begin(), bytes.end());
    parser.Feed(
        bytes, [&](const ReceivedCommand& frame) { OnFrame(frame); },
        [&](const std::string& reason) { Reject(reason); });
    // The close comes after the whole read is parsed, so every frame in that read, including those
    // past the limit, has already been executed.
    const int closeAfter = options.faults.closeAfterFrames;
    if (closeAfter > 0 && framesOnConnection >= closeAfter) {
      CloseConnection(command);
      CloseConnection(bulk);
    }
    return true;
  }

  // Bulk bytes whose delay is over, in the order they arrived.
  void ReleaseLateBulk(Clock::time_point now) {
    while (!lateBulk.empty() && lateBulk.front().due <= now) {
      ReceiveMotion(lateBulk.front().bytes);
      lateBulk.pop_front();
    }
  }

  // The next moment a turn has something to do of its own.
  Clock::time_point NextDue() const {
    Clock::time_point due = lateBulk.empty() ? nextStatus : std::min(nextStatus, lateBulk.front().due);
    if (lateIdentify) due = std::min(due, lateIdentify->due);
    return programming.empty() ? due : std::min(due, programming.front().first);
  }

  // The bulk channel carries nothing but whole motion records back to back;
  // a read may end inside one.
  void ReceiveMotion(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kSize = wire::kSize<cycle::MotionRecord>;
    const Clock::time_point now = Clock::now();
    partialRecord.insert(partialRecord.end(), bytes.begin(), bytes.end());
    std::vector<cycle::MotionRecord> records;
    std::size_t used = 0;
    for (; partialRecord.size() - used >= kSize; used += kSize) {
      const auto record = std::as_bytes(std::span<const std::uint8_t>(partialRecord).subspan(used, kSize));
      records.push_back(wire::Decode<cycle::MotionRecord>(record.first<kSize>()));
    }
    partialRecord.erase(partialRecord.begin(), partialRecord.begin() + static_cast<std::ptrdiff_t>(used));
    machine.ReceiveMotion(records, now);
  }

  // A failed accept keeps the old connection. The old connection is drained before it is replaced.
  // A new command connection restarts the watchdog clock.
  void Accept(int listener, Connection& connection) {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    // Status frames leave as they are made, not behind an acknowledgement.
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A plugin that reconnects replaces its old connection. What it sent
    // there before it connected anew is executed first, as a controller
    // reads a connection in order: the command to restart into the boot
    // loader, followed at once by a connect that finds the controller still
    // up, must not be lost.
    while (connection.Open() && Receive(connection)) {
    }
    CloseConnection(connection);
    connection.fd = fd;
    if (&connection == &command) {
      lastCommand = Clock::now();
      watchdogTripped = false;
    }
  }

  // The refusal fault drops both listeners and connections. Without it, the listeners come back
  // once a restart's unreachable time has passed. If the bulk port cannot be bound, the command
  // listener is closed too, so both reopen or neither does, and the next turn tries again.
  void FollowListeningFault(Clock::time_point now) {
    if (options.faults.refuseConnections && Listening()) {
      CloseFd(commandListener);
      CloseFd(bulkListener);
      CloseConnection(command);
      CloseConnection(bulk);
    } else if (!options.faults.refuseConnections && !Listening() && now >= unreachableUntil) {
      std::string error;
      commandListener = Listen(options.address, options.commandPort, error);
      bulkListener = commandListener >= 0 ? Listen(options.address, options.bulkPort, error) : -1;
      if (bulkListener < 0) {
        CloseFd(commandListener);
        std::fprintf(stderr, "veltra-emu: %s\n", error.c_str());
      }
    }
  }

  // While the partial-frame fault holds a frame, the rest is sent only after the fault is cleared,
  // and the frame is counted then. Example: with 10 bytes, the first 10 bytes go out now. With
  // unknownTagEvery 3, every third regular frame is followed by a copy under the unknown tag. Such
  // extra frames and debug records are not counted.
  void SendStatus(Clock::time_point now) {
    const Faults& faults = options.faults;
    if (faults.stopStatus) return;
    if (holdingFrame) {
      if (faults.partialFrameBytes > 0) return;
      Append(command.unsent, heldFrameRest);
      heldFrameRest.clear();
      holdingFrame = false;
      ++statusFramesSent;
      return;
    }
    if (command.unsent.size() > kStatusBacklogLimit) return;
    cycle::StatusRecord record = machine.Report(now);
    const Bytes frame = Encoded(record);
    if (faults.floodStatus) {
      // Frames are counted as queued, even though they are whole, so the counter matches what the
      // flood put out.
      for (; command.unsent.size() < kFloodBacklog; ++statusFramesSent) Append(command.unsent, frame);
      return;
    }
    if (faults.partialFrameBytes > 0) {
      const auto cut = static_cast<std::ptrdiff_t>(std::min<std::size_t>(faults.partialFrameBytes, frame.size()));
      command.unsent.insert(command.unsent.end(), frame.begin(), frame.begin() + cut);
      heldFrameRest.assign(frame.begin() + cut, frame.end());
      holdingFrame = true;
      return;
    }
    Append(command.unsent, frame);
    ++statusFramesSent;
    ++statusPeriods;
    if (faults.unknownTagEvery > 0 && statusPeriods % faults.unknownTagEvery == 0) {
      record.Tag = faults.unknownTag;
      Append(command.unsent, Encoded(record));
    }
    if (faults.requestEvery > 0 && statusPeriods % faults.requestEvery == 0) {
      record.Tag = cycle::kRequestTag;
      Append(command.unsent, Encoded(record));
    }
    if (faults.debugEvery > 0 && statusPeriods % faults.debugEvery == 0) {
      Append(bulk.unsent, Encoded(link::DebugRecord{statusPeriods, statusPeriods * 0.5, -statusPeriods}));
    }
  }

  // A partial send drops only the bytes sent. EAGAIN leaves the rest, and PollSet then asks for
  // POLLOUT so a later turn continues.
  void Flush(Connection& connection) {
    while (connection.Open() && !connection.unsent.empty()) {
      const ssize_t sent =
          send(connection.fd, connection.unsent.data(), connection.unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent < 0) {
        if (errno != EAGAIN && errno != EINTR) CloseConnection(connection);
        return;
      }
      connection.unsent.erase(connection.unsent.begin(), connection.unsent.begin() + sent);
    }
  }

  // One turn of the serving loop, after poll() came back.
  void Turn(const std::vector<pollfd>& polled) {
    std::uint64_t drained = 0;
    [[maybe_unused]] ssize_t got = read(wakeFd, &drained, sizeof drained);
    FollowListeningFault(Clock::now());
    for (const pollfd& entry : polled) {
      if (entry.revents == 0) continue;
      if (entry.fd == commandListener) Accept(commandListener, command);
      if (entry.fd == bulkListener) Accept(bulkListener, bulk);
      if (entry.fd == command.fd) Receive(command);
      if (entry.fd == bulk.fd) Receive(bulk);
    }
    if (command.Open()) Append(command.unsent, commandInjections);
    if (bulk.Open()) Append(bulk.unsent, bulkInjections);
    commandInjections.clear();
    bulkInjections.clear();
    if (closeRequested) {
      CloseConnection(command);
      CloseConnection(bulk);
      closeRequested = false;
    }
    if (bulkResetRequested) {
      ResetConnection(bulk);
      bulkResetRequested = false;
    }
    // The restart comes after this turn's reads, so the commands sent with the enter command are
    // all executed first.
    if (restartPendingMs) {
      Restart(*restartPendingMs);
      restartPendingMs.reset();
    }
    const Clock::time_point now = Clock::now();
    while (!programming.empty() && programming.front().first <= now) {
      command.unsent.push_back(programming.front().second);
      programming.pop_front();
    }
    ReleaseLateBulk(now);
    if (lateIdentify && lateIdentify->due <= now) {
      Append(bulk.unsent, lateIdentify->bytes);
      lateIdentify.reset();
    }
    machine.SetMotionStalled(options.faults.stallMotion);
    machine.Advance(now);
    WatchCommands(now);
    if (now >= nextStatus || options.faults.floodStatus) {
      const auto period = std::chrono::milliseconds(std::max<std::uint32_t>(options.statusPeriodMs, 1));
      // The schedule never falls behind now, so a turn late by several periods does not queue one
      // frame per missed period.
      nextStatus = std::max(nextStatus + period, now);
      // No status frames are sent in the boot loader or while either channel is closed, but the
      // schedule still advances.
      if (command.Open() && bulk.Open() && !InBootLoader()) SendStatus(now);
    }
    Flush(command);
    Flush(bulk);
    if (resetCommandPending && bulk.unsent.empty()) {
      resetCommandPending = false;
      ResetConnection(command);
    }
    if (applicationStartPending && command.unsent.empty()) {
      applicationStartPending = false;
      StartApplication();
    }
  }

  // The eventfd is always polled. With the stall-reading fault, connections are polled for writing
  // only, so incoming bytes wait in the socket.
  std::vector<pollfd> PollSet() const {
    std::vector<pollfd> set{{wakeFd, POLLIN, 0}};
    for (int listener : {commandListener, bulkListener}) {
      if (listener >= 0) set.push_back({listener, POLLIN, 0});
    }
    // Motion records are read before commands, so that records written
    // before a command (a stop, a discard) reach the machine before it.
    for (const Connection* connection : {&bulk, &command}) {
      if (!connection->Open()) continue;
      short events = options.faults.stallReading ? 0 : POLLIN;
      if (!connection->unsent.empty()) events |= POLLOUT;
      set.push_back({connection->fd, events, 0});
    }
    return set;
  }
};

Emulator::Emulator(EmulatorOptions options) : shared_(std::make_unique<Shared>(std::move(options))) {}

Emulator::~Emulator() { Stop(); }

// Both ports are bound first so a taken port is reported here. With the refusal fault they are
// then released, and the serving thread reopens them once the fault is cleared.
bool Emulator::Start(std::string* error) {
  Shared& s = *shared_;
  std::string reason;
  s.commandListener = Listen(s.options.address, s.options.commandPort, reason);
  if (s.commandListener >= 0) s.bulkListener = Listen(s.options.address, s.options.bulkPort, reason);
  if (s.bulkListener < 0) {
    CloseFd(s.commandListener);
    if (error) *error = reason;
    return false;
  }
  // The ports were free; a refusing controller gives them up at once.
  if (s.options.faults.refuseConnections) {
    CloseFd(s.commandListener);
    CloseFd(s.bulkListener);
  }
  s.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  s.nextStatus = Clock::now();
  s.serving = true;
  thread_ = std::thread([this] { Serve(); });
  return true;
}

// The lock is held for the whole turn and released only during poll, so callers queue their
// changes between turns. A wait of at most 100 ms means a changed fault is seen within that time
// even without a wake.
void Emulator::Serve() {
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  while (!s.stopRequested) {
    std::vector<pollfd> set = s.PollSet();
    // Rounded up: a wait cut down to 0 ms would spin until the next frame.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(s.NextDue() - Clock::now()).count();
    lock.unlock();
    poll(set.data(), set.size(), static_cast<int>(std::clamp<long long>(wait, 0, 100)));
    lock.lock();
    if (!s.stopRequested) s.Turn(set);
    // Counted even when stopping, so a caller waiting in AwaitTurn is released.
    ++s.turnsDone;
    s.turnDone.notify_all();
  }
  s.serving = false;
  s.turnDone.notify_all();
  s.CloseConnection(s.command);
  s.CloseConnection(s.bulk);
  CloseFd(s.commandListener);
  CloseFd(s.bulkListener);
}

// The eventfd is closed only after the join, because the serving thread reads it until it ends.
void Emulator::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopRequested = true;
    shared_->Wake();
  }
  thread_.join();
  CloseFd(shared_->wakeFd);
}

void Emulator::CatchUp() {
  std::unique_lock lock(shared_->mutex);
  AwaitTurn(lock);
}

// The caller holds the lock, so no turn is running. The awaited turn therefore starts after the
// caller's change and sees it. Returns at once when the thread is not serving.
void Emulator::AwaitTurn(std::unique_lock<std::mutex>& lock) {
  Shared& s = *shared_;
  if (!s.serving) return;
  const std::uint64_t after = s.turnsDone + 1;
  s.Wake();
  s.turnDone.wait(lock, [&] { return s.turnsDone >= after || !s.serving; });
}

// Changes the status directly under the lock, without waiting for a turn.
void Emulator::UpdateStatus(const std::function<void(cycle::StatusRecord&)>& change) {
  std::lock_guard lock(shared_->mutex);
  change(shared_->machine.Status());
}

cycle::StatusRecord Emulator::MachineStatus() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->machine.Status();
}

void Emulator::SetEStopInput(bool active) {
  std::lock_guard lock(shared_->mutex);
  shared_->machine.SetEStopInput(active);
}

void Emulator::EnterEStop(std::uint8_t fault) {
  std::lock_guard lock(shared_->mutex);
  shared_->machine.EnterEStop(fault);
}

std::optional<config::ConfigRecord> Emulator::Configuration() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->machine.Configuration();
}

std::uint16_t Emulator::ControlFlags() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->machine.ControlFlags();
}

bool Emulator::ShutDown() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->machine.ShutDown();
}

TorchState Emulator::Torch() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->machine.Torch().State();
}

PanelSettings Emulator::Panel() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->machine.Panel().Settings();
}

// The machine is advanced to now first, so the figures are current even between turns.
MotionStats Emulator::Motion() const {
  std::lock_guard lock(shared_->mutex);
  shared_->machine.Advance(Clock::now());
  return shared_->machine.Motion();
}

void Emulator::SetProbeSurface(const std::optional<ProbeSurface>& surface) {
  std::lock_guard lock(shared_->mutex);
  shared_->machine.SetProbeSurface(surface);
}

// Counter numbers outside the status encoder range are ignored.
void Emulator::TurnCounter(int counter, std::int32_t counts) {
  if (counter < 0 || counter >= cycle::kStatusEncoderCount) return;
  std::lock_guard lock(shared_->mutex);
  std::int32_t& count = shared_->machine.Status().EncoderCounts[counter];
  count = WrappingSum(count, counts);
}

// Waits for a turn, so the new faults are in force when this returns.
void Emulator::UpdateFaults(const std::function<void(Faults&)>& change) {
  std::unique_lock lock(shared_->mutex);
  change(shared_->options.faults);
  AwaitTurn(lock);
}

// No turn is awaited. The next identify reply carries the new values.
void Emulator::SetIdentity(std::uint8_t bootloaderByte, const std::string& firmwareVersion) {
  std::lock_guard lock(shared_->mutex);
  shared_->options.bootloaderByte = bootloaderByte;
  shared_->options.firmwareVersion = firmwareVersion;
}

std::uint8_t Emulator::BootloaderByte() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->options.bootloaderByte;
}

std::string Emulator::FirmwareVersion() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->options.firmwareVersion;
}

BootImageStats Emulator::BootImage() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->bootLoader.Stats();
}

void Emulator::SendOnCommandChannel(const std::vector<std::uint8_t>& bytes) {
  std::unique_lock lock(shared_->mutex);
  Append(shared_->commandInjections, bytes);
  AwaitTurn(lock);
}

void Emulator::SendOnBulkChannel(const std::vector<std::uint8_t>& bytes) {
  std::unique_lock lock(shared_->mutex);
  Append(shared_->bulkInjections, bytes);
  AwaitTurn(lock);
}

// The frame is built from the machine's current report with only the tag changed, and it is
// counted in neither the status frames nor the periods.
void Emulator::SendFrameWithTag(std::uint8_t tag) {
  std::unique_lock lock(shared_->mutex);
  cycle::StatusRecord record = shared_->machine.Report(Clock::now());
  record.Tag = tag;
  Append(shared_->commandInjections, Encoded(record));
  AwaitTurn(lock);
}

void Emulator::SendDebugRecord(const link::DebugRecord& record) {
  std::unique_lock lock(shared_->mutex);
  Append(shared_->bulkInjections, Encoded(record));
  AwaitTurn(lock);
}

void Emulator::CloseConnections() {
  std::unique_lock lock(shared_->mutex);
  shared_->closeRequested = true;
  AwaitTurn(lock);
}

void Emulator::ResetBulkConnection() {
  std::unique_lock lock(shared_->mutex);
  shared_->bulkResetRequested = true;
  AwaitTurn(lock);
}

std::vector<ReceivedCommand> Emulator::Commands() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->commands;
}

std::vector<std::uint8_t> Emulator::CommandChannelBytes() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->commandBytes;
}

std::vector<std::uint8_t> Emulator::BulkChannelBytes() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->bulkBytes;
}

std::vector<std::string> Emulator::Rejects() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->rejects;
}

int Emulator::StatusFramesSent() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->statusFramesSent;
}

std::vector<BulkReceipt> Emulator::BulkReceipts() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->bulkReceipts;
}

// Leaves the machine, the boot loader's image statistics and the connections untouched.
void Emulator::ClearRecords() {
  std::lock_guard lock(shared_->mutex);
  shared_->commands.clear();
  shared_->commandBytes.clear();
  shared_->bulkBytes.clear();
  shared_->bulkReceipts.clear();
  shared_->rejects.clear();
  shared_->statusFramesSent = 0;
}

}  // namespace veltra::emu
