// Winsock sockets with asynchronous select. Each socket has a message-only
// window of its own on the creating thread: its notifications arrive there,
// and closing the socket destroys the window, so notifications still queued
// for a closed socket are dropped even when Winsock reuses its handle.

#include "platform/socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "dotted_quad.h"
#include "hidden_window.h"
#include "platform/clock.h"

namespace platform {

// Holds the state behind a Socket handle: the Winsock socket, its notification window, and the
// handler called for each event. CreateTcpSocket creates it, and only CloseSocket frees it.
struct SocketTag {
  SOCKET socket = INVALID_SOCKET;
  HWND window = nullptr;
  SocketHandler handler;
};

namespace {

constexpr UINT kMsgSocket = WM_APP + 0x3F1;
constexpr const char* kSocketWindowClass = "VeltraSocketWindow";

bool StartWinsock() {
  // Winsock is started once per process and the result is kept. A failed start makes every later
  // CreateTcpSocket fail too.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

LRESULT CALLBACK SocketWindowProc(HWND hwnd, UINT id, WPARAM wparam, LPARAM lparam) {
  if (id != kMsgSocket) return DefWindowProcA(hwnd, id, wparam, lparam);
  auto* tag = reinterpret_cast<SocketTag*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  // Ignores the notification once CloseSocket has detached the tag, or when the socket in wparam
  // is not this window's.
  if (!tag || static_cast<SOCKET>(wparam) != tag->socket) return 0;
  SocketEvent event;
  switch (WSAGETSELECTEVENT(lparam)) {
    case FD_CONNECT: event = SocketEvent::ConnectFinished; break;
    case FD_WRITE: event = SocketEvent::ReadyToSend; break;
    case FD_READ: event = SocketEvent::DataArrived; break;
    case FD_CLOSE: event = SocketEvent::Closed; break;
    // Other event bits are never selected, so nothing else is forwarded.
    default: return 0;
  }
  // The handler may close the socket, which frees the tag.
  const SocketHandler handler = tag->handler;
  // The error part of lparam is passed along with the event.
  handler(event, WSAGETSELECTERROR(lparam));
  return 0;
}

bool Resolve(std::string_view host, in_addr& address) {
  if (host.empty()) return false;
  const std::string name(host);
  // A dotted quad is taken as is, without a lookup. Any other name resolves to the first IPv4
  // address that getaddrinfo returns.
  if (Ipv4Bytes bytes; ParseDottedQuad(name, bytes)) {
    std::memcpy(&address, bytes.data(), bytes.size());
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

}  // namespace

int LastSocketError() { return WSAGetLastError(); }

Socket CreateTcpSocket(SocketHandler handler) {
  if (!StartWinsock()) return nullptr;
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return nullptr;
  HWND window = win32::CreateHiddenWindow(kSocketWindowClass, SocketWindowProc, true);
  if (!window) {
    closesocket(s);
    // Without its window the socket could get no notifications. It is closed and the failure is
    // reported as WSAENOBUFS.
    WSASetLastError(WSAENOBUFS);
    return nullptr;
  }
  auto* tag = new SocketTag{s, window, std::move(handler)};
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(tag));
  // Asynchronous select also makes the socket non-blocking.
  if (WSAAsyncSelect(s, window, kMsgSocket, FD_CONNECT | FD_WRITE | FD_READ | FD_CLOSE) != 0) {
    const int error = WSAGetLastError();
    // CloseSocket may change the last error, so the error from WSAAsyncSelect is saved and
    // restored for the caller.
    CloseSocket(tag);
    WSASetLastError(error);
    return nullptr;
  }
  return tag;
}

void CloseSocket(Socket socket) {
  if (!socket) return;
  closesocket(socket->socket);
  // The tag is detached before the window goes, so nothing the window still handles can reach the
  // freed tag.
  SetWindowLongPtrA(socket->window, GWLP_USERDATA, 0);
  DestroyWindow(socket->window);
  delete socket;
}

bool ConnectSocket(Socket socket, std::string_view host, std::uint16_t port) {
  in_addr address{};
  // A host that cannot be resolved is reported as WSAEINVAL.
  if (!Resolve(host, address)) {
    WSASetLastError(WSAEINVAL);
    return false;
  }
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  target.sin_addr = address;
  // The socket is non-blocking, so connect normally returns failure with WSAEWOULDBLOCK.
  // Completion arrives later as ConnectFinished.
  return connect(socket->socket, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0;
}

int SendOnSocket(Socket socket, std::span<const std::byte> bytes) {
  const int sent = send(socket->socket, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0);
  // Errors come back as -1, with details from LastSocketError. ReceiveFromSocket does the same,
  // and with peek the data stays queued for the next read.
  return sent == SOCKET_ERROR ? -1 : sent;
}

int ReceiveFromSocket(Socket socket, std::span<std::byte> buffer, bool peek) {
  const int received =
      recv(socket->socket, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), peek ? MSG_PEEK : 0);
  return received == SOCKET_ERROR ? -1 : received;
}

void WaitForSocketData(Socket socket, std::uint32_t milliseconds) {
  // Without a socket, or when a manual clock is in use, the whole time is slept through
  // platform::Sleep.
  if (!socket || !UsingSystemClock()) {
    platform::Sleep(milliseconds);
    return;
  }
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket->socket, &readable);
  // Milliseconds are split into seconds and microseconds, so 1500 gives 1 second and 500000
  // microseconds. select can return before the limit when data arrives, and its result is not
  // used.
  timeval limit{static_cast<long>(milliseconds / 1000), static_cast<long>(milliseconds % 1000 * 1000)};
  select(0, &readable, nullptr, nullptr, &limit);
}

bool SocketPeerAddress(Socket socket, std::string& address) {
  sockaddr_in peer{};
  int length = sizeof peer;
  if (getpeername(socket->socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return false;
  Ipv4Bytes bytes;
  // The peer's IPv4 address is copied byte for byte and formatted as a dotted quad.
  std::memcpy(bytes.data(), &peer.sin_addr, bytes.size());
  address = FormatDottedQuad(bytes);
  return true;
}

bool SetSocketKeepAlive(Socket socket, bool on) {
  const BOOL value = on ? TRUE : FALSE;
  return setsockopt(socket->socket, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

bool SetSocketDebug(Socket socket, bool on) {
  const BOOL value = on ? TRUE : FALSE;
  return setsockopt(socket->socket, SOL_SOCKET, SO_DEBUG, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

bool SetSocketNoDelay(Socket socket, bool on) {
  const BOOL value = on ? TRUE : FALSE;
  return setsockopt(socket->socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&value), sizeof value) ==
         0;
}

}  // namespace platform
