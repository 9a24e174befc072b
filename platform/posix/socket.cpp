// Sockets on Linux: a non-blocking socket watched by the creating thread's
// message loop, with the readiness that poll() reports turned into the
// notifications Windows asynchronous select posts, re-armed as Winsock
// re-arms them.

#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "dotted_quad.h"
#include "event_loop.h"
#include "memory_socket_layer.h"
#include "platform/clock.h"

namespace platform {
namespace {

// The calling thread's last socket error: every failure path here stores into it, and
// LastSocketError reads it back on that same thread only.
thread_local int lastError = 0;

struct ErrorNumber {
  int posix;
  int winsock;
};

// The table is searched front to back, so the first matching entry wins. Several errno values
// share one code: EACCES and EPERM both become kAccessDenied, EMFILE and ENFILE kTooManySockets,
// and ENOBUFS and ENOMEM kNoBuffers.
constexpr ErrorNumber kErrorNumbers[] = {
    {EINTR, socket_error::kInterrupted},
    {EBADF, socket_error::kBadHandle},
    {EACCES, socket_error::kAccessDenied},
    {EPERM, socket_error::kAccessDenied},
    {EFAULT, socket_error::kFault},
    {EINVAL, socket_error::kInvalidArgument},
    {EMFILE, socket_error::kTooManySockets},
    {ENFILE, socket_error::kTooManySockets},
    {EAGAIN, socket_error::kWouldBlock},
    {EINPROGRESS, socket_error::kInProgress},
    {EALREADY, socket_error::kAlready},
    {ENOTSOCK, socket_error::kNotSocket},
    {EMSGSIZE, socket_error::kMessageSize},
    {ENOPROTOOPT, socket_error::kNoProtocolOption},
    {EOPNOTSUPP, socket_error::kNotSupported},
    {EAFNOSUPPORT, socket_error::kAddressFamily},
    {EADDRINUSE, socket_error::kAddressInUse},
    {EADDRNOTAVAIL, socket_error::kAddressNotAvailable},
    {ENETDOWN, socket_error::kNetworkDown},
    {ENETUNREACH, socket_error::kNetworkUnreachable},
    {ENETRESET, socket_error::kNetworkReset},
    {ECONNABORTED, socket_error::kConnectionAborted},
    {EPIPE, socket_error::kConnectionAborted},  // Winsock has no broken pipe
    {ECONNRESET, socket_error::kConnectionReset},
    {ENOBUFS, socket_error::kNoBuffers},
    {ENOMEM, socket_error::kNoBuffers},
    {EISCONN, socket_error::kAlreadyConnected},
    {ENOTCONN, socket_error::kNotConnected},
    {ESHUTDOWN, socket_error::kShutDown},
    {ETIMEDOUT, socket_error::kTimedOut},
    {ECONNREFUSED, socket_error::kConnectionRefused},
    {EHOSTDOWN, socket_error::kHostDown},
    {EHOSTUNREACH, socket_error::kHostUnreachable},
};

// Any errno not in the table becomes kSystemCallFailed. For example, EIO maps to
// kSystemCallFailed.
int WinsockError(int error) {
  for (const ErrorNumber& number : kErrorNumbers) {
    if (number.posix == error) return number.winsock;
  }
  return socket_error::kSystemCallFailed;
}

// Fail and FailCount let a failure path record the error and return the caller's failure value in
// one statement: false for the boolean calls, -1 for the byte counts.
bool Fail(int winsockError) {
  lastError = winsockError;
  return false;
}

int FailCount(int winsockError) {
  lastError = winsockError;
  return -1;
}

// A socket starts Idle, becomes Connecting after ConnectSocket, then Connected or Ended. No code
// moves a socket out of Ended, which also follows a peer close or CloseSocket.
enum class Phase { Idle, Connecting, Connected, Ended };

// The registry entry holds this state strongly and the watch callback holds it weakly. Find hands
// out shared copies, so the state can outlive its registry entry while a call is still using it.
struct SocketState {
  int fd = -1;
  posix::WatchId watch = 0;
  SocketHandler handler;
  Phase phase = Phase::Idle;
  bool readArmed = false;   // a DataArrived may be delivered
  bool writeArmed = false;  // a send was refused; ReadyToSend is due

  bool Open() const { return fd >= 0; }

  // Peer shutdown is watched whatever else is armed, as Winsock reports a
  // close independently of unread data.
  void UpdateWatch() const {
    // Idle and Ended watch nothing. Connecting waits only for writability, which is how a
    // non-blocking connect reports that it has finished.
    short events = 0;
    if (phase == Phase::Connecting) events = POLLOUT;
    if (phase == Phase::Connected) {
      events = POLLRDHUP;
      if (readArmed) events |= POLLIN;
      if (writeArmed) events |= POLLOUT;
    }
    posix::SetWatchEvents(watch, events);
  }
};

// Handles count up from 1 and are not reused. A closed handle therefore stays unknown instead of
// naming a later socket, and a null Socket is never a valid handle.
struct Registry {
  std::mutex mutex;
  std::map<std::uintptr_t, std::shared_ptr<SocketState>> sockets;
  std::uintptr_t next = 1;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // outlives every thread's exit
  return *registry;
}

// Returns a shared copy, so the state stays usable after the lock is dropped, even if CloseSocket
// erases the entry meanwhile. An unknown handle gives nullptr.
std::shared_ptr<SocketState> Find(Socket socket) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto found = registry.sockets.find(reinterpret_cast<std::uintptr_t>(socket));
  return found == registry.sockets.end() ? nullptr : found->second;
}

// Reading SO_ERROR also clears the pending error. If getsockopt itself fails, its own errno is
// reported instead.
int PendingSocketError(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

// A failing ioctl counts as zero bytes, which suppresses DataArrived.
int BytesWaiting(int fd) {
  int count = 0;
  return ioctl(fd, FIONREAD, &count) == 0 ? count : 0;
}

void Deliver(SocketState& state, SocketEvent event, int error) {
  SocketHandler handler = state.handler;  // the handler may close the socket
  if (handler) handler(event, error);
}

// This is the watch callback. Each call delivers at most one notification of each kind, in this
// order: ConnectFinished, or else DataArrived, then ReadyToSend, then Closed.
void OnReady(const std::shared_ptr<SocketState>& state, short ready) {
  // A callback that arrives after CloseSocket has set fd to -1 only stops the watch.
  if (!state->Open()) {
    posix::Unwatch(state->watch);
    return;
  }
  if (state->phase == Phase::Connecting) {
    // POLLERR and POLLHUP count as well, because a failed connect can report only those flags.
    if (!(ready & (POLLOUT | POLLERR | POLLHUP))) return;
    // For example, a refused connect yields ECONNREFUSED. The socket becomes Ended with an empty
    // watch mask, and ConnectFinished carries kConnectionRefused.
    const int error = PendingSocketError(state->fd);
    if (error != 0) {
      state->phase = Phase::Ended;
      state->UpdateWatch();
      Deliver(*state, SocketEvent::ConnectFinished, WinsockError(error));
      return;
    }
    state->phase = Phase::Connected;
    // Read is armed before the handler runs, so bytes that came in with the connection can raise a
    // DataArrived on a later callback.
    state->readArmed = true;
    state->UpdateWatch();
    Deliver(*state, SocketEvent::ConnectFinished, 0);
    // The first ReadyToSend follows every successful connect without a refused send. The Open and
    // phase checks cover a ConnectFinished handler that closed the socket.
    if (state->Open() && state->phase == Phase::Connected) Deliver(*state, SocketEvent::ReadyToSend, 0);
    return;
  }
  // Idle and Ended sockets ignore readiness.
  if (state->phase != Phase::Connected) return;

  // On a closing connection poll() also reports the end of the stream as
  // readable; only real bytes make a DataArrived.
  if ((ready & POLLIN) && state->readArmed && BytesWaiting(state->fd) > 0) {
    // Read stays disarmed until ReceiveFromSocket re-arms it, so there is one DataArrived per
    // receive however many bytes keep arriving.
    state->readArmed = false;
    state->UpdateWatch();
    Deliver(*state, SocketEvent::DataArrived, 0);
  }
  // These checks are repeated because the DataArrived handler may have closed the socket.
  if (state->Open() && state->phase == Phase::Connected && (ready & POLLOUT) && state->writeArmed) {
    state->writeArmed = false;
    state->UpdateWatch();
    Deliver(*state, SocketEvent::ReadyToSend, 0);
  }
  // Closed is delivered once, since the phase becomes Ended first. A graceful shutdown reports 0,
  // and a reset reports for example kConnectionReset.
  if (state->Open() && state->phase == Phase::Connected && (ready & (POLLRDHUP | POLLHUP | POLLERR))) {
    const int error = PendingSocketError(state->fd);
    state->phase = Phase::Ended;
    state->UpdateWatch();
    Deliver(*state, SocketEvent::Closed, error == 0 ? 0 : WinsockError(error));
  }
}

// A literal dotted quad skips the resolver. Otherwise getaddrinfo is restricted to IPv4 stream
// addresses and the first result is taken. A failure makes ConnectSocket report kInvalidArgument.
bool ResolveIpv4(const std::string& host, in_addr& address) {
  if (Ipv4Bytes bytes; ParseDottedQuad(host, bytes)) {
    std::memcpy(&address, bytes.data(), bytes.size());
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

// This is shared by the three option setters. An unknown handle fails with kNotSocket, and a
// setsockopt failure stores its mapped errno.
bool SetFlagOption(Socket socket, int level, int option, bool on) {
  auto state = Find(socket);
  if (!state) return Fail(socket_error::kNotSocket);
  const int value = on ? 1 : 0;
  if (setsockopt(state->fd, level, option, &value, sizeof value) != 0) return Fail(WinsockError(errno));
  return true;
}

}  // namespace

namespace posix {
// Lets other code in the posix namespace set the calling thread's socket error.
void SetLastSocketError(int error) { lastError = error; }
}  // namespace posix

int LastSocketError() { return lastError; }

// While the memory socket layer is installed, sockets come from it, and each later call routes on
// memory_sockets::Owns. SOCK_NONBLOCK keeps send, recv and connect from blocking the loop.
Socket CreateTcpSocket(SocketHandler handler) {
  if (memory_sockets::Installed()) return memory_sockets::Create(std::move(handler));
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Fail(WinsockError(errno));
    return nullptr;
  }
  auto state = std::make_shared<SocketState>();
  state->fd = fd;
  state->handler = std::move(handler);
  std::weak_ptr<SocketState> weak = state;
  // The watch starts with an empty mask. Its lambda holds only a weak pointer, so once the
  // registry entry and every Find copy are gone, a late callback does nothing.
  state->watch = posix::WatchDescriptor(fd, 0, [weak](short ready) {
    if (auto alive = weak.lock()) OnReady(alive, ready);
  });

  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  // The counter value itself becomes the opaque Socket pointer that Find later converts back.
  const std::uintptr_t handle = registry.next++;
  registry.sockets[handle] = state;
  return reinterpret_cast<Socket>(handle);
}

// The entry is erased under the lock first, so no later Find succeeds, then the watch and
// descriptor are dropped. An unknown handle is ignored, which makes a second close harmless.
void CloseSocket(Socket socket) {
  if (memory_sockets::Owns(socket)) return memory_sockets::Close(socket);
  std::shared_ptr<SocketState> state;
  {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    auto found = registry.sockets.find(reinterpret_cast<std::uintptr_t>(socket));
    if (found == registry.sockets.end()) return;
    state = found->second;
    registry.sockets.erase(found);
  }
  posix::Unwatch(state->watch);
  close(state->fd);
  state->fd = -1;
  state->phase = Phase::Ended;
}

bool ConnectSocket(Socket socket, std::string_view host, std::uint16_t port) {
  if (memory_sockets::Owns(socket)) return memory_sockets::Connect(socket, host, port);
  auto state = Find(socket);
  if (!state) return Fail(socket_error::kNotSocket);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (!ResolveIpv4(std::string(host), address.sin_addr)) return Fail(socket_error::kInvalidArgument);
  // EINPROGRESS is the usual result of a non-blocking connect. Any other error fails at once, with
  // the phase left unchanged.
  if (connect(state->fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
    return Fail(WinsockError(errno));
  }
  // Even a connect that completed at once reports through the notification.
  state->phase = Phase::Connecting;
  state->UpdateWatch();
  // Even a connect that has started returns false with kWouldBlock. The real outcome arrives later
  // as ConnectFinished from OnReady.
  return Fail(socket_error::kWouldBlock);
}

int SendOnSocket(Socket socket, std::span<const std::byte> bytes) {
  if (memory_sockets::Owns(socket)) return memory_sockets::Send(socket, bytes);
  auto state = Find(socket);
  if (!state) return FailCount(socket_error::kNotSocket);
  // MSG_NOSIGNAL turns a send to a closed peer into EPIPE, reported as kConnectionAborted, instead
  // of raising SIGPIPE.
  const ssize_t sent = send(state->fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent >= 0) return static_cast<int>(sent);
  const int error = errno;
  // Only a refused send arms ReadyToSend. For example, a 65536-byte send that fits 16384 bytes
  // returns 16384 without arming, and the next send's EAGAIN arms it.
  if (error == EAGAIN && state->phase == Phase::Connected) {
    state->writeArmed = true;
    state->UpdateWatch();
  }
  return FailCount(WinsockError(error));
}

int ReceiveFromSocket(Socket socket, std::span<std::byte> buffer, bool peek) {
  if (memory_sockets::Owns(socket)) return memory_sockets::Receive(socket, buffer, peek);
  auto state = Find(socket);
  if (!state) return FailCount(socket_error::kNotSocket);
  const ssize_t received = recv(state->fd, buffer.data(), buffer.size(), MSG_DONTWAIT | (peek ? MSG_PEEK : 0));
  // errno is saved at once, because UpdateWatch may change it before the failure is mapped.
  const int error = errno;
  // Any receive, a peek included, lets the next DataArrived come.
  if (state->phase == Phase::Connected && !state->readArmed) {
    state->readArmed = true;
    state->UpdateWatch();
  }
  // A return of 0 is the peer's orderly end of stream and passes through as 0.
  if (received >= 0) return static_cast<int>(received);
  return FailCount(WinsockError(error));
}

// Waits for readability without consuming data, and returns early when data is ready. An unknown
// handle or a non-system clock falls back to platform::Sleep for the whole time. After EINTR the
// poll restarts with the full timeout.
void WaitForSocketData(Socket socket, std::uint32_t milliseconds) {
  if (memory_sockets::Owns(socket)) return memory_sockets::WaitForData(socket, milliseconds);
  auto state = Find(socket);
  if (!state || !UsingSystemClock()) {
    platform::Sleep(milliseconds);
    return;
  }
  pollfd readable{state->fd, POLLIN, 0};
  while (poll(&readable, 1, static_cast<int>(milliseconds)) < 0 && errno == EINTR) {
  }
}

bool SocketPeerAddress(Socket socket, std::string& address) {
  if (memory_sockets::Owns(socket)) return memory_sockets::PeerAddress(socket, address);
  auto state = Find(socket);
  if (!state) return Fail(socket_error::kNotSocket);
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  // Only the IPv4 address is formatted; the peer's port is dropped.
  if (getpeername(state->fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return Fail(WinsockError(errno));
  Ipv4Bytes bytes;
  std::memcpy(bytes.data(), &peer.sin_addr, bytes.size());
  address = FormatDottedQuad(bytes);
  return true;
}

// Each option setter sends memory sockets to memory_sockets::SetOption and real ones to setsockopt
// through SetFlagOption.
bool SetSocketKeepAlive(Socket socket, bool on) {
  if (memory_sockets::Owns(socket)) return memory_sockets::SetOption(socket, memory_sockets::Option::KeepAlive, on);
  return SetFlagOption(socket, SOL_SOCKET, SO_KEEPALIVE, on);
}
bool SetSocketDebug(Socket socket, bool on) {
  if (memory_sockets::Owns(socket)) return memory_sockets::SetOption(socket, memory_sockets::Option::Debug, on);
  return SetFlagOption(socket, SOL_SOCKET, SO_DEBUG, on);
}
bool SetSocketNoDelay(Socket socket, bool on) {
  if (memory_sockets::Owns(socket)) return memory_sockets::SetOption(socket, memory_sockets::Option::NoDelay, on);
  return SetFlagOption(socket, IPPROTO_TCP, TCP_NODELAY, on);
}

}  // namespace platform
