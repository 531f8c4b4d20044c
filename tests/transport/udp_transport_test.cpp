// The UDP transport over real sockets on 127.0.0.1: how blocks leave as
// datagrams, what comes back, the receive socket's errors, the paused
// display, multicast membership and the bound on what waits to be sent.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "udp_test_support.h"

namespace kestrin::test {
namespace {

const QString kPortHeld = QStringLiteral("接收端口正被另一应用程序监听，请关闭该应用程序！");
const QString kOtherListenError = QStringLiteral("网络未连接或其他错误!");

struct SplitCase {
  int count;
  std::vector<int> datagrams;
};

std::vector<int> Expected65536() {
  std::vector<int> sizes(44, 1460);
  sizes.push_back(65536 - 44 * 1460);
  return sizes;
}

TEST(UdpSend, BlocksLeaveAsDatagramsOfAtMost1460BytesInOrderWithTheReceiveSocketClosed) {
  const std::vector<SplitCase> cases = {
      {3000, {1460, 1460, 80}},
      {1460, {1460}},
      {1461, {1460, 1}},
      {65536, Expected65536()},
      {65537, {}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.count);
    UdpRig rig;
    UdpPeer peer;
    rig.transport->UdpDestAddr = QStringLiteral("127.0.0.1");
    rig.transport->UdpSendPort = peer.Port();
    ASSERT_FALSE(rig.transport->UDPServer1()->IsListening());
    const std::string block = Pattern(c.count);
    rig.Send(block);
    // A marker behind the block: once it is here, everything before it is.
    SendDatagram("127.0.0.1", peer.socket.localPort(), "end");
    ASSERT_TRUE(WaitFor([&] { return !peer.datagrams.empty() && peer.datagrams.back() == "end"; }));
    peer.datagrams.pop_back();
    peer.senderPorts.pop_back();
    EXPECT_EQ(peer.Sizes(), c.datagrams);
    if (!c.datagrams.empty()) {
      EXPECT_EQ(peer.All(), QByteArray::fromStdString(block));
      // The pieces of one block leave from one socket; never from the
      // receive port.
      for (quint16 p : peer.senderPorts) EXPECT_EQ(p, peer.senderPorts.front());
    }
    EXPECT_TRUE(rig.plainBoxes.isEmpty());
    EXPECT_EQ(rig.transport->UDPClient1()->PendingBytes(), 0);
  }
}

TEST(UdpSend, SendsToOurOwnReceivePortComeBackOneBlockPerDatagramInOrder) {
  UdpRig rig;
  rig.transport->UdpRecvPort = QStringLiteral("0");  // the system chooses
  rig.Open();
  ASSERT_TRUE(rig.transport->UDPServer1()->IsListening());
  rig.transport->UdpSendPort = QString::number(rig.ListenPort());

  const std::string big = Pattern(3000);
  rig.Send(big);
  // A burst that is waiting all at once is still handed over datagram by datagram.
  std::vector<std::string> burst;
  for (int i = 0; i < 200; ++i) burst.push_back("frame " + std::to_string(i));
  for (const std::string& b : burst) rig.Send(b);

  ASSERT_TRUE(WaitFor([&] { return rig.host.blocks.size() >= 3 + burst.size(); }));
  ASSERT_EQ(rig.host.blocks.size(), 3 + burst.size());
  EXPECT_EQ(rig.host.blocks[0], big.substr(0, 1460));
  EXPECT_EQ(rig.host.blocks[1], big.substr(1460, 1460));
  EXPECT_EQ(rig.host.blocks[2], big.substr(2920));
  for (std::size_t i = 0; i < burst.size(); ++i) EXPECT_EQ(rig.host.blocks[3 + i], burst[i]);
  EXPECT_TRUE(rig.host.state.PortOpen);
  EXPECT_TRUE(rig.host.messages.shown.empty());

  // Closed, it hears nothing more; sending still works.
  rig.host.Action_closecom();
  EXPECT_FALSE(rig.transport->UDPServer1()->IsListening());
  UdpPeer peer;
  rig.transport->UdpSendPort = peer.Port();
  rig.Send("after close");
  ASSERT_TRUE(WaitFor([&] { return !peer.datagrams.empty(); }));
  EXPECT_EQ(peer.datagrams.front(), "after close");
}

TEST(UdpListen, FailuresShowTheirMessageAndEndClosed) {
  // Another socket holds a port, without sharing it.
  const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  socklen_t len = sizeof sa;
  ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&sa), &len), 0);
  const QString heldPort = QString::number(ntohs(sa.sin_port));

  struct Case {
    const char* what;
    QString port;
    bool join;
    QString group;
    QString message;
  };
  const std::vector<Case> cases = {
      {"port held by another socket", heldPort, false, {}, kPortHeld},
      {"port text from the INI file that is no number", QStringLiteral("abc"), false, {}, kOtherListenError},
      {"port out of range", QStringLiteral("70000"), false, {}, kOtherListenError},
      {"group that is no multicast address", QStringLiteral("0"), true, QStringLiteral("10.1.2.3"), kOtherListenError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UdpRig rig;
    rig.transport->UdpRecvPort = c.port;
    rig.transport->UdpJoinMulticast = c.join;
    rig.transport->UdpMulticastGroup = c.group;
    rig.Open();
    ASSERT_EQ(rig.host.messages.shown.size(), 1u);
    EXPECT_EQ(rig.host.messages.shown[0].icon, MessageService::Icon::Error);
    EXPECT_EQ(rig.host.messages.shown[0].text, c.message);
    EXPECT_EQ(rig.host.closeActions, 1);
    EXPECT_FALSE(rig.host.state.PortOpen);
    EXPECT_FALSE(rig.transport->UDPServer1()->IsListening());
    EXPECT_TRUE(rig.host.sendEnabled);
  }
  ::close(holder);
}

TEST(UdpReceive, ThePausedDisplayReadsAndDropsDatagrams) {
  UdpRig rig;
  rig.transport->UdpRecvPort = QStringLiteral("0");
  rig.Open();
  ASSERT_TRUE(rig.transport->UDPServer1()->IsListening());
  const quint16 port = rig.ListenPort();
  const int fd = rig.transport->UDPServer1()->Descriptor();
  auto waiting = [fd] {
    int n = 0;
    ::ioctl(fd, FIONREAD, &n);
    return n;
  };

  rig.host.state.RecvViewPaused = true;
  ASSERT_TRUE(SendDatagram("127.0.0.1", port, "while paused 1"));
  ASSERT_TRUE(SendDatagram("127.0.0.1", port, "while paused 2"));
  ASSERT_GT(waiting(), 0);
  // Read (nothing is left waiting in the socket), not handed on.
  ASSERT_TRUE(WaitFor([&] { return waiting() == 0; }));
  QTest::qWait(20);
  EXPECT_TRUE(rig.host.blocks.empty());

  rig.host.state.RecvViewPaused = false;
  ASSERT_TRUE(SendDatagram("127.0.0.1", port, "after resume"));
  ASSERT_TRUE(WaitFor([&] { return !rig.host.blocks.empty(); }));
  EXPECT_EQ(rig.host.blocks, (std::vector<std::string>{"after resume"}));
}

TEST(UdpReceive, DatagramsFetchedTogetherAreOfferedUntilAllAreRead) {
  // A reader that takes one datagram per data event: those fetched from the
  // system with it must raise the event again, although the system has
  // nothing more to say.
  UdpReceiveSocket socket;
  std::vector<std::string> read;
  QObject::connect(&socket, &UdpReceiveSocket::DataAvailable, [&] {
    std::uint8_t buffer[kMaxBlock];
    const int n = socket.ReceiveDatagram(buffer, kMaxBlock);
    if (n >= 0) read.emplace_back(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
  });
  ASSERT_TRUE(socket.Listen(QStringLiteral("127.0.0.1"), QStringLiteral("0")));
  const std::vector<std::string> sent = {"one", "two", "", "four", std::string(65507, 'x')};
  for (const std::string& d : sent) ASSERT_TRUE(SendDatagram("127.0.0.1", socket.LocalPort(), d));
  ASSERT_TRUE(WaitFor([&] { return read.size() >= sent.size(); }));
  EXPECT_EQ(read, sent);
}

// Sends one datagram to group:port; in a PrivateLoopbackNetwork it goes out
// on the loopback interface and comes back to this machine.
bool SendToGroup(const QString& group, quint16 port, const std::string& bytes) {
  return SendDatagram(group.toLatin1().constData(), port, bytes);
}

TEST(UdpMulticast, TheStoredGroupIsJoinedOnlyWhileTheOptionIsOn) {
  // Joining a group and sending to it would reach the machine's real network
  // (its membership report, the datagram): both stay in a network of the
  // test's own that has only the loopback interface.
  PrivateLoopbackNetwork network;
  if (!network.Ready())
    GTEST_SKIP() << "no network of the test's own for multicast (" << network.Why() << ")";
  const QString group = QStringLiteral("236.8.8.8");

  UdpRig rig;
  rig.transport->UdpRecvPort = QStringLiteral("0");
  rig.transport->UdpJoinMulticast = true;
  rig.transport->UdpMulticastGroup = group;
  rig.Open();
  ASSERT_TRUE(rig.transport->UDPServer1()->IsListening()) << rig.host.messages.last().toStdString();
  const quint16 port = rig.ListenPort();
  ASSERT_TRUE(SendToGroup(group, port, "to the group"));
  ASSERT_TRUE(WaitFor([&] { return !rig.host.blocks.empty(); }, 1000));
  EXPECT_EQ(rig.host.blocks, (std::vector<std::string>{"to the group"}));

  // Option off: the same port, no group. A unicast marker sent after the
  // group datagram shows that the group datagram would have been here.
  rig.host.Action_closecom();
  rig.host.blocks.clear();
  rig.transport->UdpJoinMulticast = false;
  rig.transport->UdpRecvPort = QString::number(port);
  rig.Open();
  ASSERT_TRUE(rig.transport->UDPServer1()->IsListening());
  ASSERT_TRUE(SendToGroup(group, port, "to the group again"));
  ASSERT_TRUE(SendDatagram("127.0.0.1", port, "marker"));
  ASSERT_TRUE(WaitFor([&] { return !rig.host.blocks.empty(); }));
  QTest::qWait(20);
  EXPECT_EQ(rig.host.blocks, (std::vector<std::string>{"marker"}));
}

TEST(UdpSend, AFailedSendShowsOneDescriptionInThePlainBox) {
  struct Case {
    const char* what;
    QString addr;
    QString port;
    QStringList boxes;
  };
  const std::vector<Case> cases = {
      // Possible only through the INI file: the destination cannot be set
      // up. One failed send is one box, naming why.
      {"address that is no dotted address", QStringLiteral("no.such.host"), QStringLiteral("1889"),
       {QStringLiteral("Host not found")}},
      {"address with three parts", QStringLiteral("1.2.3"), QStringLiteral("1889"), {QStringLiteral("Host not found")}},
      {"port that is no port", QStringLiteral("127.0.0.1"), QStringLiteral("0"), {QStringLiteral("Invalid argument")}},
      // A broadcast address other than 255.255.255.255 is refused when sending.
      {"broadcast of the loopback network", QStringLiteral("127.255.255.255"), QStringLiteral("1889"),
       {QStringLiteral("Permission denied")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UdpRig rig;
    rig.transport->UdpDestAddr = c.addr;
    rig.transport->UdpSendPort = c.port;
    rig.Send(Pattern(3000));
    // Reported before SendBytes returns, once per failed step.
    EXPECT_EQ(rig.plainBoxes, c.boxes);
    EXPECT_EQ(rig.transport->UDPClient1()->PendingBytes(), 0);
    EXPECT_TRUE(rig.host.messages.shown.empty());  // not the window's message box
  }
}

TEST(UdpSend, ABlockOfARunThatFailsAfterItsHandoverAsksTheHostFirstOncePerRun) {
  UdpRig rig;
  UdpPeer peer;
  rig.transport->UdpSendPort = peer.Port();
  // The system asks to be asked again, and then refuses.
  bool refuse = false;
  rig.transport->UDPClient1()->SetSystemSend(
      [&refuse](int, const std::uint8_t*, std::size_t, const sockaddr_in&) -> ssize_t {
        errno = refuse ? EACCES : EAGAIN;
        return -1;
      });
  // Two blocks of the timer's run 5 with a trigger reply of the replies'
  // run 5 between them, then one of the send command.
  const SendRun timer{SendRun::Sender::SendTimer, 5};
  const SendRun trigger{SendRun::Sender::TriggerReplies, 5};
  for (const SendRun& run : {timer, trigger, timer, SendRun{}}) {
    rig.host.runUnderWay = run;
    rig.Send("a");
  }
  rig.host.runUnderWay = {};
  EXPECT_TRUE(rig.host.events.empty());

  refuse = true;
  ASSERT_TRUE(WaitFor([&] { return rig.transport->UDPClient1()->PendingBytes() == 0; }));
  // Each run's first failure stops its sender before the box, the timer's
  // second is not shown again; the send command's failure has its box.
  EXPECT_EQ(rig.host.events,
            (std::vector<std::string>{"timer failed:5", "box:Permission denied", "trigger failed:5",
                                      "box:Permission denied", "timer failed:5", "box:Permission denied"}));
}

TEST(UdpSend, WhatTheSystemCannotTakeWaitsInOrderWithinTheBound) {
  UdpTransport::Options options;
  options.sendBacklogLimit = 4000;
  UdpRig rig(options);
  UdpPeer peer;
  rig.transport->UdpSendPort = peer.Port();
  // The system takes one datagram, then no more until released.
  int takes = 1;
  rig.transport->UDPClient1()->SetSystemSend(
      [&takes](int fd, const std::uint8_t* bytes, std::size_t count, const sockaddr_in& to) -> ssize_t {
        if (takes == 0) {
          errno = EAGAIN;
          return -1;
        }
        if (takes > 0) --takes;
        return ::sendto(fd, bytes, count, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
      });

  const std::string a = Pattern(3000);
  const std::string b(3000, 'b');
  const std::string c(2000, 'c');
  rig.Send(a);  // 1460 out, 1540 waiting
  EXPECT_EQ(rig.transport->UDPClient1()->PendingBytes(), 1540);
  rig.Send(b);  // 1540 + 3000 would exceed 4000: refused whole
  EXPECT_EQ(rig.transport->UDPClient1()->PendingBytes(), 1540);
  rig.Send(c);  // 1540 + 2000 fits: waits behind a
  EXPECT_EQ(rig.transport->UDPClient1()->PendingBytes(), 3540);
  ASSERT_EQ(rig.host.log.size(), 2);
  EXPECT_EQ(rig.host.log[0], QStringLiteral("Send queue full: 3000 bytes not sent, the peer is not reading"));
  EXPECT_TRUE(rig.host.log[1].startsWith(QStringLiteral("Sending again: 3000 bytes")));
  EXPECT_TRUE(rig.plainBoxes.isEmpty());

  takes = -1;  // the system takes everything again; the socket's readiness resumes sending
  ASSERT_TRUE(WaitFor([&] { return peer.datagrams.size() >= 5; }));
  QTest::qWait(20);
  EXPECT_EQ(peer.Sizes(), (std::vector<int>{1460, 1460, 80, 1460, 540}));
  EXPECT_EQ(peer.All(), QByteArray::fromStdString(a + c));
  EXPECT_EQ(rig.transport->UDPClient1()->PendingBytes(), 0);
  // The waiting block kept the socket it started on.
  EXPECT_EQ(peer.senderPorts[0], peer.senderPorts[2]);
  EXPECT_TRUE(rig.plainBoxes.isEmpty());
}

TEST(UdpErrorText, KnownCodesAndTheLinuxErrorsMappedOntoThem) {
  const std::vector<std::pair<int, const char*>> texts = {
      {0, "No Error"},
      {10013, "Permission denied"},
      {10048, "Address already in use"},
      {10049, "Address not available"},
      {10050, "Network is down"},
      {10051, "Network is unreachable"},
      {10057, "Socket is not connected"},
      {10065, "No route to host"},
      {10071, "Too many levels of remote in path"},
      {10091, "Network subsystem is unusable"},
      {11004, "No data record of the requested type"},
      {10072, "Not a WinSock error"},
      {10090, "Not a WinSock error"},
      {EADDRINUSE, "Not a WinSock error"},
      {-1, "Not a WinSock error"},
  };
  for (const auto& [code, text] : texts) EXPECT_EQ(SocketErrorText(code), QString::fromLatin1(text)) << code;
  int known = 0;
  for (int code = -1; code < 12000; ++code) known += SocketErrorText(code) != QStringLiteral("Not a WinSock error");
  EXPECT_EQ(known, 51);

  const std::vector<std::pair<int, int>> mapped = {
      {EADDRINUSE, 10048}, {ENETDOWN, 10050}, {ENETUNREACH, 10051}, {EACCES, 10013},
      {EADDRNOTAVAIL, 10049}, {ENOTCONN, 10057}, {EHOSTUNREACH, 10065}, {EAGAIN, 10035},
  };
  for (const auto& [error, code] : mapped) EXPECT_EQ(WinSockCode(error), code) << error;
}

}  // namespace
}  // namespace kestrin::test
