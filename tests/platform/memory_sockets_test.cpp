// The sockets of a MemoryNetwork keep the contract of the system's: the same
// notifications in the same order through the creating thread's queue, with
// the far end played by the test and nothing left to timing.
#include "platform/memory_sockets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/messages.h"
#include "socket_notification.h"

namespace {

using platform::MemoryNetwork;
using platform::MemoryPeer;
using platform::SocketEvent;
namespace socket_error = platform::socket_error;

// No listener is at this address until a test calls Listen, so a connect before that is refused.
constexpr const char* kAddress = "127.9.9.9";
constexpr std::uint16_t kPort = 32000;

using veltra::testing::Notification;

std::vector<std::byte> Bytes(std::initializer_list<int> values) {
  std::vector<std::byte> bytes;
  for (int value : values) bytes.push_back(static_cast<std::byte>(value));
  return bytes;
}

class MemorySockets : public ::testing::Test {
 protected:
  MemorySockets() {
    // The callback only records events; nothing reaches seen until Delivered pumps the thread's
    // queue.
    socket = platform::CreateTcpSocket([this](SocketEvent event, int error) { seen.push_back({event, error}); });
  }
  // A test that closes the socket itself sets it to nullptr first, so this call gets nullptr
  // rather than the closed handle.
  ~MemorySockets() override { platform::CloseSocket(socket); }

  // What the queue delivers now; the record starts afresh.
  std::vector<Notification> Delivered() {
    platform::DispatchWaitingMessages();
    // Returns the record and leaves it empty, so each call shows only what came since the last.
    return std::exchange(seen, {});
  }
  // Connected and accepted, the first two notifications checked.
  MemoryPeer& Connect() {
    network.Listen(kAddress, kPort);
    // A connect never completes inside the call: it returns false with kWouldBlock, and completion
    // arrives as ConnectFinished, followed by ReadyToSend.
    EXPECT_FALSE(platform::ConnectSocket(socket, kAddress, kPort));
    EXPECT_EQ(platform::LastSocketError(), socket_error::kWouldBlock);
    EXPECT_EQ(Delivered(), (std::vector<Notification>{{SocketEvent::ConnectFinished, 0}, {SocketEvent::ReadyToSend, 0}}));
    return *network.Newest(kAddress, kPort);
  }
  int Send(const std::vector<std::byte>& bytes) { return platform::SendOnSocket(socket, bytes); }
  // Returns the count read, -1 on error; the bytes themselves are thrown away.
  int Receive(std::size_t count, bool peek) {
    std::vector<std::byte> buffer(count);
    return platform::ReceiveFromSocket(socket, buffer, peek);
  }

  MemoryNetwork network;
  platform::Socket socket = nullptr;
  std::vector<Notification> seen;
};

TEST_F(MemorySockets, AConnectReachesTheListenerAndItsBytesTheFarEnd) {
  std::vector<std::byte> answered;
  // For each chunk it receives, the far end appends the bytes to answered and sends back one byte.
  network.Listen(kAddress, kPort, [&](MemoryPeer& peer) {
    peer.SetReceiver([&answered, &peer](std::span<const std::byte> bytes) {
      answered.insert(answered.end(), bytes.begin(), bytes.end());
      peer.Send(Bytes({0x6A}));
    });
  });
  ASSERT_TRUE(platform::SetSocketNoDelay(socket, true));
  EXPECT_FALSE(platform::ConnectSocket(socket, kAddress, kPort));
  MemoryPeer& peer = *network.Newest(kAddress, kPort);
  EXPECT_TRUE(peer.NoDelay());
  EXPECT_FALSE(peer.KeepAlive());
  std::string peerAddress;
  ASSERT_TRUE(platform::SocketPeerAddress(socket, peerAddress));
  EXPECT_EQ(peerAddress, kAddress);

  // The answer is there the moment the send returns.
  EXPECT_EQ(Send(Bytes({1, 2, 3})), 3);
  EXPECT_EQ(answered, Bytes({1, 2, 3}));
  // Of the four bytes asked for, only the single answer byte is there. All three notifications
  // still wait in the queue until Delivered.
  EXPECT_EQ(Receive(4, false), 1);
  EXPECT_EQ(Delivered(), (std::vector<Notification>{{SocketEvent::ConnectFinished, 0},
                                                    {SocketEvent::ReadyToSend, 0},
                                                    {SocketEvent::DataArrived, 0}}));
}

TEST_F(MemorySockets, ConnectsThatFailDoSoAsTheSystemsDo) {
  // With nothing listening, the call still only reports kWouldBlock; the refusal comes later as
  // the error of ConnectFinished.
  EXPECT_FALSE(platform::ConnectSocket(socket, kAddress, kPort));
  EXPECT_EQ(platform::LastSocketError(), socket_error::kWouldBlock);
  EXPECT_EQ(Delivered(), (std::vector<Notification>{{SocketEvent::ConnectFinished, socket_error::kConnectionRefused}}));

  platform::Socket unresolved = platform::CreateTcpSocket([](SocketEvent, int) {});
  // A name that is not an address fails inside the call with kInvalidArgument.
  EXPECT_FALSE(platform::ConnectSocket(unresolved, "VELTRA-000000", kPort));
  EXPECT_EQ(platform::LastSocketError(), socket_error::kInvalidArgument);
  platform::CloseSocket(unresolved);

  platform::Socket silent = platform::CreateTcpSocket([this](SocketEvent event, int error) { seen.push_back({event, error}); });
  // An ignored connect stays pending, so no notification ever arrives.
  network.IgnoreConnects(kAddress, kPort);
  EXPECT_FALSE(platform::ConnectSocket(silent, kAddress, kPort));
  EXPECT_EQ(platform::LastSocketError(), socket_error::kWouldBlock);
  EXPECT_EQ(Delivered(), std::vector<Notification>{});
  platform::CloseSocket(silent);
}

TEST_F(MemorySockets, DataArrivedComesAgainOnlyAfterTheApplicationRead) {
  MemoryPeer& peer = Connect();
  peer.Send(Bytes({1, 2, 3}));
  peer.Send(Bytes({4, 5, 6}));
  // Two sends before any read give one DataArrived.
  EXPECT_EQ(Delivered(), (std::vector<Notification>{{SocketEvent::DataArrived, 0}}));

  // A peek takes nothing, and since bytes are left it re-arms at once.
  EXPECT_EQ(Receive(10, true), 6);
  EXPECT_EQ(Delivered(), (std::vector<Notification>{{SocketEvent::DataArrived, 0}}));
  // After reading 4 of 6, bytes remain, so one DataArrived is queued. Reading the last 2 empties
  // the socket and queues none.
  EXPECT_EQ(Receive(4, false), 4);
  EXPECT_EQ(Receive(10, false), 2);
  EXPECT_EQ(Delivered().size(), 1u);  // for the two bytes left after the first read
  // A peek on an empty socket fails with kWouldBlock, as a read would.
  EXPECT_EQ(Receive(10, true), -1);
  EXPECT_EQ(platform::LastSocketError(), socket_error::kWouldBlock);
  EXPECT_EQ(Delivered(), std::vector<Notification>{});
}

TEST_F(MemorySockets, ARefusedSendTakesWhatFitsAndReadyToSendFollowsTheRoom) {
  MemoryPeer& peer = Connect();
  peer.LimitSendRoom(5);
  // Only the 5 bytes with room are taken; the next send is refused outright, and no ReadyToSend
  // comes until room is granted.
  EXPECT_EQ(Send(Bytes({1, 2, 3, 4, 5, 6, 7})), 5);
  EXPECT_EQ(Send(Bytes({6, 7})), -1);
  EXPECT_EQ(platform::LastSocketError(), socket_error::kWouldBlock);
  EXPECT_EQ(Delivered(), std::vector<Notification>{});

  // Room after a refused send brings ReadyToSend. The next grant brings none, since no send was
  // refused since.
  peer.GrantSendRoom(1);
  EXPECT_EQ(Delivered(), (std::vector<Notification>{{SocketEvent::ReadyToSend, 0}}));
  EXPECT_EQ(Send(Bytes({6, 7})), 1);
  peer.GrantSendRoom();
  EXPECT_EQ(Delivered(), std::vector<Notification>{});  // no send was refused since
  EXPECT_EQ(Send(Bytes({7})), 1);
  EXPECT_EQ(peer.Take(), Bytes({1, 2, 3, 4, 5, 6, 7}));

  peer.FailSends(socket_error::kConnectionAborted);
  EXPECT_EQ(Send(Bytes({8})), -1);
  EXPECT_EQ(platform::LastSocketError(), socket_error::kConnectionAborted);
}

TEST_F(MemorySockets, APeerCloseComesAfterTheDataAndLeavesTheDataReadable) {
  MemoryPeer& peer = Connect();
  peer.Send(Bytes({9, 8}));
  // DataArrived is queued before Closed, and the bytes stay readable after the close. A read then
  // returns 0 for the end of the stream, and a send fails with the close's error.
  peer.Close(socket_error::kConnectionReset);
  EXPECT_FALSE(peer.Open());
  EXPECT_EQ(Delivered(), (std::vector<Notification>{{SocketEvent::DataArrived, 0},
                                                    {SocketEvent::Closed, socket_error::kConnectionReset}}));
  EXPECT_EQ(Receive(10, false), 2);
  EXPECT_EQ(Receive(10, false), 0);
  EXPECT_EQ(Send(Bytes({1})), -1);
  EXPECT_EQ(platform::LastSocketError(), socket_error::kConnectionReset);
  EXPECT_EQ(Delivered(), std::vector<Notification>{});
}

TEST_F(MemorySockets, AClosedSocketHearsNothingMoreAndIsNoSocket) {
  MemoryPeer& peer = Connect();
  peer.Send(Bytes({1}));
  peer.Notify(SocketEvent::ReadyToSend, socket_error::kNetworkDown);
  // Closing drops the DataArrived and ReadyToSend already queued; afterwards the handle reports
  // kNotSocket.
  platform::CloseSocket(socket);
  EXPECT_FALSE(peer.Open());
  EXPECT_EQ(Delivered(), std::vector<Notification>{});
  EXPECT_EQ(Send(Bytes({1})), -1);
  EXPECT_EQ(platform::LastSocketError(), socket_error::kNotSocket);
  socket = nullptr;
}

}  // namespace
