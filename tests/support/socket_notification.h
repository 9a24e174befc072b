// A socket notification as the socket tests record it: the event and its
// error, comparable and printable in a failure.
#pragma once

#include <ostream>

#include "platform/socket.h"

namespace veltra::testing {

struct Notification {
  platform::SocketEvent event;
  int error;
  bool operator==(const Notification&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Notification& n) {
  static const char* names[] = {"ConnectFinished", "ReadyToSend", "DataArrived", "Closed"};
  return out << names[static_cast<int>(n.event)] << "(" << n.error << ")";
}

}  // namespace veltra::testing
