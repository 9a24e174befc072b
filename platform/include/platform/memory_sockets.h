// Sockets without a network, for tests and fuzzing harnesses (Linux
// platform only). While a MemoryNetwork lives, every socket the platform
// creates is one of its own: connects reach the listeners it was given, and
// the far end of each connection is a MemoryPeer that the test plays byte
// for byte, deciding what the stack takes, when a send is refused and when
// the connection closes. The notifications are those of socket.h, delivered
// through the creating thread's queue in the same way, so the code under
// test cannot tell the difference, and nothing depends on timing.
//
// Everything here belongs to one thread: the one that installs the network
// and creates the sockets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/socket.h"

namespace platform {

// The far end of one connection.
class MemoryPeer {
 public:
  static constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

  // Called with the bytes each send hands the stack, at that moment (a
  // peer that answers at once, as a controller on a fast link does). Bytes
  // that arrive while no receiver is set wait for Take.
  void SetReceiver(std::function<void(std::span<const std::byte> bytes)> receiver);
  // The bytes sent to this end since the last Take, which no receiver got.
  std::vector<std::byte> Take();

  // Bytes to the socket's owner: they wait until received, and a
  // DataArrived tells of them when one is due.
  void Send(std::span<const std::byte> bytes);
  // Bytes sent to the socket's owner that it has not received yet.
  std::size_t Waiting() const;
  // The peer ends the connection: the socket gets Closed with the error (0
  // for an orderly close, kConnectionReset for a reset); its sends fail
  // from now on and its receives give what was left, then 0.
  void Close(int error = 0);
  bool Open() const;

  // The stack takes at most that many more bytes; a send beyond them takes
  // what fits and then is refused with kWouldBlock, as a full send buffer
  // refuses.
  void LimitSendRoom(std::size_t bytes);
  // Room for that many more bytes (or no limit); a send refused meanwhile
  // brings ReadyToSend.
  void GrantSendRoom(std::size_t bytes = kUnlimited);
  // Every send fails with the error from now on (0: sends work again, and
  // a send refused with kWouldBlock meanwhile brings ReadyToSend).
  void FailSends(int error);
  // A notification as the stack might post it, whatever the connection's
  // state (a DataArrived or ReadyToSend with an error, say).
  void Notify(SocketEvent event, int error);

  // The options the socket's owner set.
  bool KeepAlive() const;
  bool NoDelay() const;

  struct Connection;
  explicit MemoryPeer(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

 private:
  std::shared_ptr<Connection> connection_;
};

class MemoryNetwork {
 public:
  // Installs the network for the calling thread's sockets from now on; one
  // at a time. Sockets created before keep using the system.
  MemoryNetwork();
  // Closes what is left of its connections and uninstalls it.
  ~MemoryNetwork();
  MemoryNetwork(const MemoryNetwork&) = delete;
  MemoryNetwork& operator=(const MemoryNetwork&) = delete;

  using AcceptHandler = std::function<void(MemoryPeer& peer)>;
  // A dotted IPv4 address and port that takes connections, each handed to
  // the handler as it is made. A connect to an address nobody listens on is
  // refused (kConnectionRefused); a name that is not a dotted address is
  // known to no resolver here (kInvalidArgument).
  void Listen(std::string_view address, std::uint16_t port, AcceptHandler accepted = {});
  // Connects to it then never finish, as to an address nobody answers.
  void IgnoreConnects(std::string_view address, std::uint16_t port);
  // Connects are refused again.
  void StopListening(std::string_view address, std::uint16_t port);
  // The newest connection made to that address and port; none yet: null.
  MemoryPeer* Newest(std::string_view address, std::uint16_t port);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace platform
