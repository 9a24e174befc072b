/*
 * Implements the loopback support. Each test's addresses are hashed from the running test's name
 * and a retry number, and BindOnFreeLoopback tries up to sixteen of them. LoopbackPeer holds one
 * listening socket and at most one accepted connection, with every wait bounded by poll. Each test
 * clock makes itself the platform clock for its lifetime and records every pause in its
 * PauseRecord before waiting. QuickClock advances its own tick count by the whole pause but sleeps
 * at most kLongestRealPauseMs of real time. The dispatching pauses go through PumpFor, so the
 * thread's messages keep flowing while a clock waits.
 */
#include "loopback.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/messages.h"

namespace veltra::testing {
namespace {

using RealClock = std::chrono::steady_clock;

// The peer speaks plain BSD sockets; these are the few places where
// Winsock names them differently.
#if defined(_WIN32)
constexpr int kCloseOnExec = 0;
// MSG_NOSIGNAL stops a send to a closed peer from raising SIGPIPE; Windows has no such signal, so
// the flag is zero there.
constexpr int kNoSignal = 0;
int CloseSocket(LoopbackPeer::Native s) { return closesocket(s); }
int Poll(pollfd* fds, int count, int timeout) { return WSAPoll(fds, static_cast<ULONG>(count), timeout); }
LoopbackPeer::Native AcceptOne(LoopbackPeer::Native s) { return accept(s, nullptr, nullptr); }
// Runs WSAStartup once during static initialization, before any socket in this file is made.
const bool winsockStarted = [] {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();
#else
// Close-on-exec keeps the test's sockets out of any process it execs.
constexpr int kCloseOnExec = SOCK_CLOEXEC;
constexpr int kNoSignal = MSG_NOSIGNAL;
int CloseSocket(LoopbackPeer::Native s) { return close(s); }
int Poll(pollfd* fds, int count, int timeout) { return poll(fds, static_cast<nfds_t>(count), timeout); }
// accept4 sets close-on-exec on the accepted socket in the same call.
LoopbackPeer::Native AcceptOne(LoopbackPeer::Native s) { return accept4(s, nullptr, nullptr, SOCK_CLOEXEC); }
#endif

// Clamped to 0 because poll waits without end on a negative timeout, so a passed deadline makes it
// return at once.
int RemainingMs(RealClock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - RealClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// False when address is not dotted IPv4 text; the port goes into network byte order.
bool FillAddress(const std::string& address, std::uint16_t port, sockaddr_in& out) {
  out = sockaddr_in{};
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  return inet_pton(AF_INET, address.c_str(), &out.sin_addr) == 1;
}

}  // namespace

std::string TestLoopbackAddress(int attempt) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Outside a running test every caller shares the fallback name; the attempt suffix gives each
  // retry a different hash.
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "no-test";
  name += "#" + std::to_string(attempt);
  // FNV-1a, folded into 127.1-254.1-254.1-254 (127.0.0.x stays free for
  // programs run by hand).
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
  // Each octet uses a different byte range of the hash and lands in 1..254: a hash of 300 gives a
  // = 1 + 300 % 254 = 47, b = 1 + (300 >> 8) % 254 = 2, c = 1.
  const unsigned a = 1 + hash % 254, b = 1 + (hash >> 8) % 254, c = 1 + (hash >> 16) % 254;
  return "127." + std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c);
}

std::string BindOnFreeLoopback(const std::function<bool(const std::string& address)>& bind) {
  // An empty result means all sixteen addresses failed to bind.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string address = TestLoopbackAddress(attempt);
    if (bind(address)) return address;
  }
  return {};
}

bool PumpUntil(const std::function<bool()>& done, std::uint32_t timeoutMilliseconds) {
  const auto end = RealClock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  for (;;) {
    // Dispatching comes before the check, so a condition set by a message handler is seen in the
    // same round, even with a timeout of zero.
    platform::DispatchWaitingMessages();
    if (done()) return true;
    // Real time, not the platform clock, so a QuickClock cannot shorten this wait.
    if (RealClock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void PumpFor(std::uint32_t milliseconds) {
  // A condition that never holds makes PumpUntil run for the full time.
  PumpUntil([] { return false; }, milliseconds);
}

// The platform uses this clock until the destructor sets it back to null.
RecordingSystemClock::RecordingSystemClock() { platform::SetClock(this); }
RecordingSystemClock::~RecordingSystemClock() { platform::SetClock(nullptr); }

std::uint32_t RecordingSystemClock::TickCount() {
  // Steady-clock milliseconds cut to 32 bits, so the value wraps like a tick counter.
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(RealClock::now().time_since_epoch()).count());
}

int PauseRecord::SleepsOf(std::uint32_t milliseconds) const {
  return static_cast<int>(
      std::count_if(pauses_.begin(), pauses_.end(), [&](const Pause& pause) { return pause.milliseconds == milliseconds; }));
}

int PauseRecord::DispatchingSleepsOf(std::uint32_t milliseconds) const {
  return static_cast<int>(std::count_if(pauses_.begin(), pauses_.end(), [&](const Pause& pause) {
    return pause.milliseconds == milliseconds && pause.dispatching;
  }));
}

void RecordingSystemClock::Sleep(std::uint32_t milliseconds) {
  Add(milliseconds, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void RecordingSystemClock::SleepDispatching(std::uint32_t milliseconds) {
  Add(milliseconds, true);
  PumpFor(milliseconds);
}

QuickClock::QuickClock() : QuickClock(nullptr) {}
QuickClock::QuickClock(std::function<void()> catchUp) : catchUp_(std::move(catchUp)) { platform::SetClock(this); }
QuickClock::~QuickClock() { platform::SetClock(nullptr); }

// catchUp_ runs before the real sleep, so a peer thread finishes first. A 2000 ms pause sleeps 10
// ms of real time and then advances now_ by 2000.
void QuickClock::Sleep(std::uint32_t milliseconds) {
  Add(milliseconds, false);
  if (catchUp_) catchUp_();
  std::this_thread::sleep_for(std::chrono::milliseconds(std::min(milliseconds, kLongestRealPauseMs)));
  now_ += milliseconds;
}

void QuickClock::SleepDispatching(std::uint32_t milliseconds) {
  Add(milliseconds, true);
  // Here now_ advances before dispatching, so handlers that run during the pause already see the
  // later time.
  now_ += milliseconds;
  if (catchUp_) catchUp_();
  PumpFor(std::min(milliseconds, kLongestRealPauseMs));
}

LoopbackPeer::~LoopbackPeer() {
  Close();
  if (queueFiller_ != kNone) CloseSocket(queueFiller_);
  if (listener_ != kNone) CloseSocket(listener_);
}

bool LoopbackPeer::Listen(const std::string& address, std::uint16_t port) { return Listen(address, port, 4); }

// With a backlog of 0 the queue holds one connection; once it is taken by a
// client of our own, new connection requests are dropped unanswered.
bool LoopbackPeer::ListenWithoutRoom(const std::string& address, std::uint16_t port) {
  // The filler connects to port_, the port actually bound, which differs from port when port was
  // 0.
  if (!Listen(address, port, 0)) return false;
  sockaddr_in where{};
  FillAddress(address, port_, where);
  queueFiller_ = socket(AF_INET, SOCK_STREAM | kCloseOnExec, 0);
  return connect(queueFiller_, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
}

bool LoopbackPeer::Listen(const std::string& address, std::uint16_t port, int backlog) {
  sockaddr_in where{};
  if (!FillAddress(address, port, where)) return false;
  listener_ = socket(AF_INET, SOCK_STREAM | kCloseOnExec, 0);
  const int one = 1;
  // Lets a test bind an address again while an earlier socket on it is still in TIME_WAIT.
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
  if (bind(listener_, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 ||
      listen(listener_, backlog) != 0) {
    CloseSocket(listener_);
    listener_ = kNone;
    return false;
  }
  socklen_t length = sizeof where;
  // Reads back the port the system chose when port was 0.
  getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &length);
  port_ = ntohs(where.sin_port);
  return true;
}

bool LoopbackPeer::Accept(std::uint32_t timeoutMilliseconds) {
  pollfd wait{listener_, POLLIN, 0};
  // A timeout (0) or an error (-1) both mean that no connection is taken.
  if (Poll(&wait, 1, static_cast<int>(timeoutMilliseconds)) != 1) return false;
  connection_ = AcceptOne(listener_);
  return connection_ != kNone;
}

bool LoopbackPeer::Send(const std::vector<std::uint8_t>& bytes) {
  // A short send counts as a failure, the same as an error.
  return send(connection_, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), kNoSignal) ==
         static_cast<int>(bytes.size());
}

std::vector<std::uint8_t> LoopbackPeer::Receive(std::size_t count, std::uint32_t timeoutMilliseconds) {
  std::vector<std::uint8_t> bytes;
  const auto end = RealClock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  // Each round waits only for the time left and reads no more than the bytes still wanted. A
  // closed peer (0) or an error ends the loop with what arrived.
  while (bytes.size() < count) {
    pollfd wait{connection_, POLLIN, 0};
    if (Poll(&wait, 1, RemainingMs(end)) != 1) break;
    std::uint8_t chunk[4096];
    const int got = static_cast<int>(recv(connection_, reinterpret_cast<char*>(chunk),
                                          static_cast<int>(std::min(sizeof chunk, count - bytes.size())), 0));
    if (got <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return bytes;
}

void LoopbackPeer::Close() {
  if (connection_ != kNone) CloseSocket(connection_);
  // After this connection_ is kNone, so a second Close or Reset does nothing.
  connection_ = kNone;
}

void LoopbackPeer::Reset() {
  if (connection_ == kNone) return;
  const linger abort{1, 0};  // close with RST instead of FIN
  // Lingering on with a zero time makes the following close discard unsent data.
  setsockopt(connection_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
  Close();
}

}  // namespace veltra::testing
