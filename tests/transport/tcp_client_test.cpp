// The client role against a test server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QPointer>
#include <algorithm>
#include <memory>

#include "tcp_test_support.h"
#include "transport/tcp/tcp_transport.h"

namespace kestrin::test {
namespace {

class TcpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    transport = std::make_unique<TcpTransport>();
    // The host keeps a pointer back to the transport, so that its Action_opencom and
    // Action_closecom can drive it.
    host.transport = transport.get();
    transport->SetHost(&host);
    transport->TcpServerMode = false;
    transport->TcpDestAddr = QStringLiteral("127.0.0.1");
  }
  void Listen() {
    // Port 0 lets the system pick a free port. That port is then copied into TcpDestPort as text,
    // the form in which the transport keeps it.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    transport->TcpDestPort = QString::number(server.serverPort());
  }
  // Opens and waits for the connection on both ends.
  void OpenConnected() {
    host.Action_opencom();
    // The host's Connected flag is awaited before the server's pending connection is taken. peer
    // is a QPointer, so it turns null if the accepted socket is deleted.
    ASSERT_TRUE(WaitFor([&] { return host.state.Connected; }));
    ASSERT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }));
    peer = server.nextPendingConnection();
    ASSERT_TRUE(peer);
  }
  void Send(const QByteArray& bytes) {
    // SendBytes takes a raw pointer and an int count, so the QByteArray is unpacked here.
    transport->SendBytes(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<int>(bytes.size()));
  }
  // The end of a connection is recognised by the "Disconnected" log line.
  bool WaitDisconnected() { return WaitFor([&] { return host.log.contains(QStringLiteral("Disconnected")); }); }

  RecordingHost host;
  std::unique_ptr<TcpTransport> transport;
  QTcpServer server;
  QPointer<QTcpSocket> peer;
};

TEST_F(TcpClientTest, ConnectsSendsAndShowsTheLastBytesBeforeThePeersClose) {
  Listen();
  OpenConnected();
  EXPECT_EQ(host.log, QStringList{QStringLiteral("Connected")});
  EXPECT_TRUE(host.sendEnabled);
  EXPECT_TRUE(transport->CliWSocket()->IsConnected());

  // A QByteArray built from a literal stops at the first zero byte. These five bytes contain none,
  // so all five are sent.
  Send("\x10\x49\x01\x4A\x16");
  ASSERT_TRUE(WaitFor([&] { return peer->bytesAvailable() >= 5; }));
  EXPECT_EQ(peer->readAll(), QByteArray("\x10\x49\x01\x4A\x16"));

  // The server sends more than one read holds and closes right away.
  QByteArray payload(200000, '\0');
  // Values repeat every 251 bytes. 65536 % 251 is 25, so a lost or repeated 64 KiB block shifts
  // the pattern and fails the comparison below.
  for (int i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i % 251);
  peer->write(payload);
  // The peer writes and disconnects at once. Every byte must still reach the host before the
  // transport reports the end.
  peer->disconnectFromHost();
  ASSERT_TRUE(WaitDisconnected());

  EXPECT_EQ(host.Received(), payload.toStdString());
  // Blocks hold at most 65536 bytes, so 200000 bytes need at least four of them (3 × 65536 =
  // 196608).
  for (const auto& block : host.blocks) EXPECT_LE(block.size(), 65536u);
  const auto disconnected = std::find(host.events.begin(), host.events.end(), "log:Disconnected");
  const auto lastBlock = std::find_if(host.events.rbegin(), host.events.rend(),
                                      [](const std::string& e) { return e.rfind("block:", 0) == 0; });
  ASSERT_NE(lastBlock, host.events.rend());
  // lastBlock is a reverse iterator, and base() - 1 turns it into the forward position of the last
  // block event. That event must come before log:Disconnected.
  EXPECT_LT(lastBlock.base() - 1 - host.events.begin(), disconnected - host.events.begin());
  // The close event must come directly after the Disconnected log line.
  EXPECT_EQ(std::next(disconnected), std::find(host.events.begin(), host.events.end(), "close"));
  EXPECT_FALSE(host.state.PortOpen);
  EXPECT_FALSE(host.state.Connected);
  EXPECT_FALSE(host.sendEnabled);
  EXPECT_EQ(host.log.count(QStringLiteral("Disconnected")), 1);
}

TEST_F(TcpClientTest, RefusedConnectionIsNamedAndNeverEnablesSending) {
  transport->TcpDestPort = QString::number(FreePort());  // nobody listens there
  host.Action_opencom();
  ASSERT_TRUE(WaitDisconnected());
  // Exactly two lines are expected: the failure with its reason, then Disconnected.
  ASSERT_EQ(host.log.size(), 2) << host.log.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(host.log[0].startsWith(QStringLiteral("Connection failed: "))) << host.log[0].toStdString();
  EXPECT_TRUE(host.log[0].contains(QStringLiteral("refused"), Qt::CaseInsensitive)) << host.log[0].toStdString();
  EXPECT_EQ(host.log[1], QStringLiteral("Disconnected"));
  // send:on is never recorded, so sending was never enabled.
  EXPECT_EQ(std::count(host.events.begin(), host.events.end(), "send:on"), 0);
  EXPECT_FALSE(host.state.PortOpen);
  EXPECT_FALSE(host.state.Connected);
}

TEST_F(TcpClientTest, UnusableDestinationIsReportedAndClosesAtOnce) {
  // The ports are, in order: above 65535, not a number, empty, and zero. The host is reused across
  // rounds, so its log and close count are reset for each one.
  for (const char* port : {"70000", "abc", "", "0"}) {
    host.log.clear();
    host.closeActions = 0;
    transport->TcpDestPort = QString::fromLatin1(port);
    host.Action_opencom();
    ASSERT_EQ(host.log.size(), 1) << port;
    EXPECT_TRUE(host.log[0].startsWith(QStringLiteral("Cannot connect: "))) << host.log[0].toStdString();
    // Each rejected port closes exactly once, during the open itself.
    EXPECT_EQ(host.closeActions, 1) << port;
    EXPECT_FALSE(host.state.PortOpen) << port;
    EXPECT_FALSE(transport->CliWSocket()->IsOpen()) << port;
  }
}

TEST_F(TcpClientTest, DottedAddressWithBlanksAndLeadingZerosConnects) {
  Listen();
  transport->TcpDestAddr = QStringLiteral(" 127.000.000.001 ");
  OpenConnected();
  // Blanks and leading zeros are accepted, and DnsResult gives the normalised dotted form.
  EXPECT_EQ(transport->CliWSocket()->DnsResult(), QStringLiteral("127.0.0.1"));
}

// "localhost" comes from the hosts file: no name server is asked.
TEST_F(TcpClientTest, HostNameIsLookedUpInTheBackgroundThenConnects) {
  Listen();
  transport->TcpDestAddr = QStringLiteral("localhost");
  host.Action_opencom();
  // The lookup runs asynchronously: Action_opencom returns before anything is logged and before
  // the socket opens.
  EXPECT_TRUE(host.log.isEmpty());  // still looking up
  EXPECT_FALSE(transport->CliWSocket()->IsOpen());
  ASSERT_TRUE(WaitFor([&] { return host.state.Connected; }));
  EXPECT_EQ(host.log, QStringList{QStringLiteral("Connected")});
  EXPECT_EQ(transport->CliWSocket()->DnsResult(), QStringLiteral("127.0.0.1"));

  // A close while the name is still being looked up cancels the lookup.
  host.Action_closecom();
  // The log is cleared so that only lines from the cancelled second attempt count.
  host.log.clear();
  host.Action_opencom();
  host.Action_closecom();
  // The 300 ms wait gives a late lookup result time to arrive. It must neither log anything nor
  // open the socket.
  QTest::qWait(300);
  EXPECT_TRUE(host.log.isEmpty()) << host.log.join(QLatin1Char('|')).toStdString();
  EXPECT_FALSE(transport->CliWSocket()->IsOpen());
  EXPECT_FALSE(host.state.PortOpen);
}

TEST_F(TcpClientTest, BlankDestinationIsReportedAsAFailedLookupAndCloses) {
  transport->TcpDestAddr = QStringLiteral("  ");
  // A whitespace-only address fails as a host lookup during the open itself. The result is one log
  // line and one close.
  host.Action_opencom();
  ASSERT_EQ(host.log.size(), 1);
  EXPECT_TRUE(host.log[0].startsWith(QStringLiteral("Host lookup failed: "))) << host.log[0].toStdString();
  EXPECT_EQ(host.closeActions, 1);
  EXPECT_FALSE(host.state.PortOpen);
}

TEST_F(TcpClientTest, UserCloseResetsAndWritesDisconnectedOnce) {
  Listen();
  OpenConnected();
  bool peerGone = false;
  QObject::connect(peer, &QTcpSocket::disconnected, [&] { peerGone = true; });
  host.Action_closecom();
  EXPECT_EQ(host.log.count(QStringLiteral("Disconnected")), 1);  // written before the close returns
  EXPECT_EQ(host.closeActions, 2);  // the user's, and the one from the close event
  EXPECT_FALSE(host.state.PortOpen);
  EXPECT_FALSE(transport->CliWSocket()->IsOpen());
  ASSERT_TRUE(WaitFor([&] { return peerGone; }));
  EXPECT_EQ(peer->error(), QAbstractSocket::RemoteHostClosedError);

  // The second close must add no second Disconnected line.
  host.Action_closecom();  // closing again is harmless
  EXPECT_EQ(host.log.count(QStringLiteral("Disconnected")), 1);
}

TEST_F(TcpClientTest, SendWhileNotConnectedPutsNothingOnTheWire) {
  Listen();
  // The three sends happen while closed, while connecting and while connected. Only the third may
  // reach the peer.
  Send("early");  // closed
  host.Action_opencom();
  Send("connecting");  // Connected still clear
  ASSERT_TRUE(WaitFor([&] { return host.state.Connected; }));
  ASSERT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }));
  peer = server.nextPendingConnection();
  Send("now");
  ASSERT_TRUE(WaitFor([&] { return peer->bytesAvailable() >= 3; }));
  // This wait lets any stray earlier bytes arrive, so that the exact comparison can catch them.
  QTest::qWait(50);
  EXPECT_EQ(peer->readAll(), QByteArray("now"));
}

TEST_F(TcpClientTest, PausedDisplayDropsBlocks) {
  Listen();
  OpenConnected();
  // Blocks that arrive while paused are dropped rather than kept for later: after resuming, only
  // "shown" is received.
  host.state.RecvViewPaused = true;
  peer->write("dropped");
  QTest::qWait(200);
  EXPECT_TRUE(host.blocks.empty());
  host.state.RecvViewPaused = false;
  peer->write("shown");
  ASSERT_TRUE(WaitFor([&] { return !host.blocks.empty(); }));
  EXPECT_EQ(host.Received(), "shown");
}

TEST_F(TcpClientTest, TriggerLikeReplyFromInsideTheDataEvent) {
  Listen();
  OpenConnected();
  // onBlock runs inside the data event. A send from there must still reach the peer as the six
  // bytes "answer".
  host.onBlock = [&](const std::string& block) {
    if (block == "ask") Send("answer");
  };
  peer->write("ask");
  ASSERT_TRUE(WaitFor([&] { return peer->bytesAvailable() >= 6; }));
  EXPECT_EQ(peer->readAll(), QByteArray("answer"));
}

TEST_F(TcpClientTest, ExceptionInABlockEndsTheConnection) {
  Listen();
  OpenConnected();
  // A throwing block handler ends the connection and closes the port.
  host.onBlock = [](const std::string&) { throw std::runtime_error("bad block"); };
  peer->write("x");
  ASSERT_TRUE(WaitDisconnected());
  EXPECT_FALSE(host.state.PortOpen);
}

}  // namespace
}  // namespace kestrin::test
