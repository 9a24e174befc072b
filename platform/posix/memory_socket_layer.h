// The sockets of an installed MemoryNetwork (platform/memory_sockets.h),
// behind the functions of platform/socket.h: each of those hands a socket
// of the network's over to these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/socket.h"

namespace platform::memory_sockets {

// A network is installed: new sockets are its own.
bool Installed();
// The socket is one of the installed network's.
bool Owns(Socket socket);

Socket Create(SocketHandler handler);
void Close(Socket socket);
bool Connect(Socket socket, std::string_view host, std::uint16_t port);
int Send(Socket socket, std::span<const std::byte> bytes);
int Receive(Socket socket, std::span<std::byte> buffer, bool peek);
void WaitForData(Socket socket, std::uint32_t milliseconds);
bool PeerAddress(Socket socket, std::string& address);

enum class Option { KeepAlive, Debug, NoDelay };
bool SetOption(Socket socket, Option option, bool on);

}  // namespace platform::memory_sockets

namespace platform::posix {

// What LastSocketError reports on the calling thread.
void SetLastSocketError(int error);

}  // namespace platform::posix
