// Sockets without a network. Each socket has an event descriptor that the
// creating thread's loop watches, as it watches a real socket: a
// notification is queued on the socket and the descriptor signalled, so
// notifications reach the owner in the same place among its other messages,
// and are dropped with the socket when it closes first.

#include "platform/memory_sockets.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <map>
#include <utility>

#include "dotted_quad.h"
#include "event_loop.h"
#include "memory_socket_layer.h"
#include "platform/clock.h"

namespace platform {

struct SocketOptions {
  bool keepAlive = false;
  bool noDelay = false;
};

struct MemorySocket;

// The shared state between a socket and its far end: toSocket holds bytes the peer sent and
// Receive has not taken, fromSocket holds bytes the socket sent when no receiver is set, and
// sendRoom is how many more bytes Send accepts, kUnlimited meaning no limit.
struct MemoryPeer::Connection {
  std::string address;
  std::deque<std::byte> toSocket;
  std::vector<std::byte> fromSocket;
  std::function<void(std::span<const std::byte>)> receiver;
  std::size_t sendRoom = kUnlimited;
  int sendError = 0;
  bool peerClosed = false;
  std::shared_ptr<MemorySocket> socket;  // the owner's socket while it is open
};

enum class MemoryPhase { Idle, Connecting, Connected, Ended };

struct MemorySocket {
  std::uintptr_t handle = 0;
  SocketHandler handler;
  int eventFd = -1;
  posix::WatchId watch = 0;
  MemoryPhase phase = MemoryPhase::Idle;
  bool readArmed = false;   // a DataArrived may be posted
  bool writeArmed = false;  // a send was refused; ReadyToSend is due
  SocketOptions options;
  std::deque<std::pair<SocketEvent, int>> pending;
  std::shared_ptr<MemoryPeer::Connection> connection;

  // Queues the event, then adds one to the eventfd counter so the owner's loop wakes and
  // DeliverPending runs there rather than inside this call.
  void Post(SocketEvent event, int error) {
    pending.emplace_back(event, error);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(eventFd, &one, sizeof one);
  }
  // Like a readable socket: told once, then again after the next receive.
  void TellOfData() {
    // Clearing readArmed when posting means one DataArrived per receive, however many times the
    // peer sends in between.
    if (!readArmed || connection == nullptr || connection->toSocket.empty()) return;
    readArmed = false;
    Post(SocketEvent::DataArrived, 0);
  }
};

// Peers are owned here, newest last, so Newest returns the last one accepted.
struct Listener {
  bool accepts = true;  // false: connects never finish
  MemoryNetwork::AcceptHandler accepted;
  std::vector<std::unique_ptr<MemoryPeer>> peers;
};

struct MemoryNetwork::State {
  std::map<std::pair<std::string, std::uint16_t>, Listener> listeners;
  std::map<std::uintptr_t, std::shared_ptr<MemorySocket>> sockets;
  // Handles start at 2^62 on a 64-bit build and count up from there.
  std::uintptr_t nextHandle = std::uintptr_t{1} << (sizeof(std::uintptr_t) * 8 - 2);
};

namespace {

// The most recently constructed network; null when none is installed, in which case Find finds
// nothing.
MemoryNetwork::State* installed = nullptr;

bool Fail(int error) {
  posix::SetLastSocketError(error);
  return false;
}

int FailCount(int error) {
  posix::SetLastSocketError(error);
  return -1;
}

std::shared_ptr<MemorySocket> Find(Socket socket) {
  if (installed == nullptr) return nullptr;
  const auto found = installed->sockets.find(reinterpret_cast<std::uintptr_t>(socket));
  return found == installed->sockets.end() ? nullptr : found->second;
}

// Whatever the handler does, the closed socket among it, the rest of its
// notifications go with the socket.
void DeliverPending(const std::shared_ptr<MemorySocket>& socket) {
  // A non-semaphore eventfd read returns the counter and resets it to zero, so one wake-up drains
  // every queued event.
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = ::read(socket->eventFd, &count, sizeof count);
  // eventFd becomes -1 when Forget runs, so a handler that closes its own socket stops the
  // remaining events from being delivered.
  while (!socket->pending.empty() && socket->eventFd >= 0) {
    const auto [event, error] = socket->pending.front();
    socket->pending.pop_front();
    // The handler is copied so that the callable running is not destroyed if the handler replaces
    // itself.
    const SocketHandler handler = socket->handler;
    if (handler) handler(event, error);
  }
}

// After this the peer sees Open() false, its sends no longer notify, and nothing queued is
// delivered.
void Forget(MemorySocket& socket) {
  posix::Unwatch(socket.watch);
  ::close(socket.eventFd);
  socket.eventFd = -1;
  socket.pending.clear();
  socket.phase = MemoryPhase::Ended;
  if (socket.connection) socket.connection->socket = nullptr;
  socket.connection = nullptr;
}

}  // namespace

// --- The far end ---

void MemoryPeer::SetReceiver(std::function<void(std::span<const std::byte>)> receiver) {
  connection_->receiver = std::move(receiver);
}

std::vector<std::byte> MemoryPeer::Take() { return std::exchange(connection_->fromSocket, {}); }

void MemoryPeer::Send(std::span<const std::byte> bytes) {
  // Sends after the peer's own Close are dropped.
  if (connection_->peerClosed) return;
  connection_->toSocket.insert(connection_->toSocket.end(), bytes.begin(), bytes.end());
  if (connection_->socket) connection_->socket->TellOfData();
}

std::size_t MemoryPeer::Waiting() const { return connection_->toSocket.size(); }

void MemoryPeer::Close(int error) {
  if (connection_->peerClosed) return;
  connection_->peerClosed = true;
  const std::shared_ptr<MemorySocket> socket = connection_->socket;
  // Only a connected socket is told; it moves to Ended, so Receive stops re-arming DataArrived,
  // but bytes already waiting can still be read, after which Receive returns 0.
  if (socket && socket->phase == MemoryPhase::Connected) {
    socket->phase = MemoryPhase::Ended;
    socket->Post(SocketEvent::Closed, error);
  }
}

bool MemoryPeer::Open() const { return !connection_->peerClosed && connection_->socket != nullptr; }

void MemoryPeer::LimitSendRoom(std::size_t bytes) { connection_->sendRoom = bytes; }

void MemoryPeer::GrantSendRoom(std::size_t bytes) {
  Connection& connection = *connection_;
  // Saturating addition: room 10 plus 5 gives 15, but room kUnlimited - 3 plus 10 stops at
  // kUnlimited - 1, so a finite room never becomes unlimited by overflow.
  connection.sendRoom = bytes == kUnlimited || connection.sendRoom == kUnlimited
                            ? kUnlimited
                            : connection.sendRoom + std::min(bytes, kUnlimited - 1 - connection.sendRoom);
  const std::shared_ptr<MemorySocket> socket = connection.socket;
  // ReadyToSend is posted only if a send was refused since the last one, mirroring a real socket's
  // write notification.
  if (socket && socket->writeArmed && socket->phase == MemoryPhase::Connected && connection.sendRoom > 0) {
    socket->writeArmed = false;
    socket->Post(SocketEvent::ReadyToSend, 0);
  }
}

// A nonzero error makes every Send fail with it; zero lifts the failure and, if a send was refused
// and there is room, tells the socket it may send.
void MemoryPeer::FailSends(int error) {
  connection_->sendError = error;
  const std::shared_ptr<MemorySocket> socket = connection_->socket;
  if (error == 0 && socket && socket->writeArmed && socket->phase == MemoryPhase::Connected &&
      connection_->sendRoom > 0) {
    socket->writeArmed = false;
    socket->Post(SocketEvent::ReadyToSend, 0);
  }
}

void MemoryPeer::Notify(SocketEvent event, int error) {
  if (connection_->socket) connection_->socket->Post(event, error);
}

bool MemoryPeer::KeepAlive() const { return connection_->socket && connection_->socket->options.keepAlive; }
bool MemoryPeer::NoDelay() const { return connection_->socket && connection_->socket->options.noDelay; }

// --- The network ---

MemoryNetwork::MemoryNetwork() : state_(std::make_unique<State>()) { installed = state_.get(); }

// Every socket is forgotten so its descriptor is closed and its watch removed; installed is
// cleared only if no newer network replaced this one.
MemoryNetwork::~MemoryNetwork() {
  for (auto& [handle, socket] : state_->sockets) Forget(*socket);
  if (installed == state_.get()) installed = nullptr;
}

void MemoryNetwork::Listen(std::string_view address, std::uint16_t port, AcceptHandler accepted) {
  // Listening again on the same address and port replaces the handler and makes connects succeed
  // again.
  Listener& listener = state_->listeners[{std::string(address), port}];
  listener.accepts = true;
  listener.accepted = std::move(accepted);
}

void MemoryNetwork::IgnoreConnects(std::string_view address, std::uint16_t port) {
  // Creates the listener without a handler if none exists; sockets connecting to it stay in
  // Connecting.
  state_->listeners[{std::string(address), port}].accepts = false;
}

void MemoryNetwork::StopListening(std::string_view address, std::uint16_t port) {
  // Also destroys its peers; each connection stays alive while a socket still holds it.
  state_->listeners.erase({std::string(address), port});
}

MemoryPeer* MemoryNetwork::Newest(std::string_view address, std::uint16_t port) {
  const auto found = state_->listeners.find({std::string(address), port});
  if (found == state_->listeners.end() || found->second.peers.empty()) return nullptr;
  return found->second.peers.back().get();
}

// --- The socket functions ---

namespace memory_sockets {

bool Installed() { return installed != nullptr; }

bool Owns(Socket socket) { return Find(socket) != nullptr; }

// Requires an installed network, as it uses installed directly.
Socket Create(SocketHandler handler) {
  const int eventFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (eventFd < 0) {
    Fail(socket_error::kTooManySockets);
    return nullptr;
  }
  auto socket = std::make_shared<MemorySocket>();
  socket->handle = installed->nextHandle++;
  socket->handler = std::move(handler);
  socket->eventFd = eventFd;
  std::weak_ptr<MemorySocket> weak = socket;
  // The watch holds only a weak pointer, so it neither keeps a closed socket alive nor delivers to
  // one.
  socket->watch = posix::WatchDescriptor(eventFd, POLLIN, [weak](short) {
    if (auto alive = weak.lock()) DeliverPending(alive);
  });
  installed->sockets[socket->handle] = socket;
  return reinterpret_cast<Socket>(socket->handle);
}

void Close(Socket socket) {
  const std::shared_ptr<MemorySocket> found = Find(socket);
  if (!found) return;
  // found keeps the socket alive through Forget after the map drops it.
  installed->sockets.erase(found->handle);
  Forget(*found);
}

bool Connect(Socket socket, std::string_view host, std::uint16_t port) {
  const std::shared_ptr<MemorySocket> found = Find(socket);
  if (!found) return Fail(socket_error::kNotSocket);
  if (found->phase != MemoryPhase::Idle) return Fail(socket_error::kAlreadyConnected);
  // Only dotted-quad IPv4 hosts are accepted; names fail with kInvalidArgument.
  if (Ipv4Bytes bytes; !ParseDottedQuad(host, bytes)) return Fail(socket_error::kInvalidArgument);

  const auto listener = installed->listeners.find({std::string(host), port});
  // Like a nonblocking connect, every path reports kWouldBlock and the outcome arrives later as
  // ConnectFinished; refusal ends the socket.
  if (listener == installed->listeners.end()) {
    found->phase = MemoryPhase::Ended;
    found->Post(SocketEvent::ConnectFinished, socket_error::kConnectionRefused);
    return Fail(socket_error::kWouldBlock);
  }
  found->phase = MemoryPhase::Connecting;
  if (!listener->second.accepts) return Fail(socket_error::kWouldBlock);

  auto connection = std::make_shared<MemoryPeer::Connection>();
  connection->address = std::string(host);
  connection->socket = found;
  found->connection = connection;
  // The socket is connected at once, but its events are only queued, so the owner learns of it
  // from its loop after the accept handler below has run.
  found->phase = MemoryPhase::Connected;
  found->readArmed = true;
  found->Post(SocketEvent::ConnectFinished, 0);
  found->Post(SocketEvent::ReadyToSend, 0);
  listener->second.peers.push_back(std::make_unique<MemoryPeer>(connection));
  MemoryPeer& peer = *listener->second.peers.back();
  if (listener->second.accepted) listener->second.accepted(peer);
  return Fail(socket_error::kWouldBlock);
}

int Send(Socket socket, std::span<const std::byte> bytes) {
  const std::shared_ptr<MemorySocket> found = Find(socket);
  if (!found) return FailCount(socket_error::kNotSocket);
  const std::shared_ptr<MemoryPeer::Connection> connection = found->connection;
  if (!connection) return FailCount(socket_error::kNotConnected);
  if (connection->sendError != 0) {
    // A stack that refuses for now tells when it takes bytes again.
    if (connection->sendError == socket_error::kWouldBlock) found->writeArmed = true;
    return FailCount(connection->sendError);
  }
  if (connection->peerClosed) return FailCount(socket_error::kConnectionReset);
  // Sends are partial when room is short: with room 4, sending 10 bytes takes 4 and leaves room 0;
  // the next nonempty send is refused and arms ReadyToSend.
  const std::size_t taken = std::min(bytes.size(), connection->sendRoom);
  if (taken == 0 && !bytes.empty()) {
    found->writeArmed = true;
    return FailCount(socket_error::kWouldBlock);
  }
  // An unlimited room is never reduced.
  if (connection->sendRoom != MemoryPeer::kUnlimited) connection->sendRoom -= taken;
  const std::span<const std::byte> sent = bytes.first(taken);
  if (connection->receiver) {
    const auto receiver = connection->receiver;  // it may replace itself
    receiver(sent);
  } else {
    connection->fromSocket.insert(connection->fromSocket.end(), sent.begin(), sent.end());
  }
  return static_cast<int>(taken);
}

int Receive(Socket socket, std::span<std::byte> buffer, bool peek) {
  const std::shared_ptr<MemorySocket> found = Find(socket);
  if (!found) return FailCount(socket_error::kNotSocket);
  const std::shared_ptr<MemoryPeer::Connection> connection = found->connection;
  if (!connection) return FailCount(socket_error::kNotConnected);
  std::deque<std::byte>& waiting = connection->toSocket;
  // A peek copies the same bytes without removing them.
  const std::size_t count = std::min(buffer.size(), waiting.size());
  std::copy_n(waiting.begin(), count, buffer.begin());
  if (!peek) waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(count));
  // Any receive, a peek included, lets the next DataArrived come.
  if (found->phase == MemoryPhase::Connected) {
    found->readArmed = true;
    found->TellOfData();
  }
  // Once the peer has closed, an empty queue reads as 0, end of stream; an open connection with
  // nothing waiting reports kWouldBlock unless the buffer is empty.
  if (count > 0 || connection->peerClosed) return static_cast<int>(count);
  return buffer.empty() ? 0 : FailCount(socket_error::kWouldBlock);
}

void WaitForData(Socket socket, std::uint32_t milliseconds) {
  const std::shared_ptr<MemorySocket> found = Find(socket);
  // There is nothing to wait on here: it sleeps the whole time only when nothing is readable, and
  // returns at once otherwise.
  const bool readable = found && found->connection && (!found->connection->toSocket.empty() || found->connection->peerClosed);
  if (!readable) platform::Sleep(milliseconds);
}

bool PeerAddress(Socket socket, std::string& address) {
  const std::shared_ptr<MemorySocket> found = Find(socket);
  if (!found) return Fail(socket_error::kNotSocket);
  if (!found->connection) return Fail(socket_error::kNotConnected);
  address = found->connection->address;
  return true;
}

bool SetOption(Socket socket, Option option, bool on) {
  const std::shared_ptr<MemorySocket> found = Find(socket);
  if (!found) return Fail(socket_error::kNotSocket);
  // Debug is accepted but stores nothing; only KeepAlive and NoDelay are kept, for the peer to
  // read.
  if (option == Option::KeepAlive) found->options.keepAlive = on;
  if (option == Option::NoDelay) found->options.noDelay = on;
  return true;
}

}  // namespace memory_sockets
}  // namespace platform
