// The server role over real loopback sockets.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QRegularExpression>
#include <cerrno>
#include <memory>
#include <stdexcept>

#include "tcp_test_support.h"
#include "transport/tcp/tcp_duration.h"
#include "transport/tcp/tcp_transport.h"

namespace kestrin::test {
namespace {

class TcpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    transport = std::make_unique<TcpTransport>();
    host.transport = transport.get();
    transport->SetHost(&host);
    transport->ListenAddr = QStringLiteral("127.0.0.1");
    port = FreePort();
    ASSERT_NE(port, 0);
    transport->TcpServerMode = true;
    transport->TcpListenPort = QString::number(port);
  }

  void Send(const QByteArray& bytes) {
    transport->SendBytes(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<int>(bytes.size()));
  }
  // This waits until the count of "Connected with " lines is exactly n. Counts only grow within a
  // test, so n is the total number of clients accepted so far.
  bool WaitAccepted(int n) {
    return WaitFor([&] { return host.LogCount(QStringLiteral("Connected with ")) == n; });
  }
  // The same wait as above, counting "Client disconnecting: " lines, one for each ended client.
  bool WaitEnded(int n) {
    return WaitFor([&] { return host.LogCount(QStringLiteral("Client disconnecting: ")) == n; });
  }
  bool WaitBlock(const std::string& block) {
    // The text must arrive as one whole block, since each block is compared for equality.
    return WaitFor([&] { return std::find(host.blocks.begin(), host.blocks.end(), block) != host.blocks.end(); });
  }

  RecordingHost host;
  std::unique_ptr<TcpTransport> transport;
  quint16 port = 0;
};

TEST_F(TcpServerTest, SendsReachTheFirstClientAndAnyEndDisablesSending) {
  host.Action_opencom();
  ASSERT_TRUE(transport->SrvWSocket()->IsListening());
  // Listening alone logs nothing and leaves sending disabled until a client connects.
  EXPECT_TRUE(host.log.isEmpty());  // opening logs nothing
  EXPECT_FALSE(host.sendEnabled);

  Peer a, b;
  ASSERT_TRUE(a.ConnectTo(port));
  ASSERT_TRUE(WaitAccepted(1));
  EXPECT_EQ(host.log.back(), QStringLiteral("Connected with 127.0.0.1"));
  EXPECT_TRUE(host.state.Connected);
  EXPECT_TRUE(host.sendEnabled);
  ASSERT_TRUE(b.ConnectTo(port));
  ASSERT_TRUE(WaitAccepted(2));

  // Sends go only to the first accepted client, a. The length is given explicitly because the
  // bytes come from a literal.
  Send(QByteArray("\x68\x04\x07", 3));
  ASSERT_TRUE(WaitFor([&] { return a.received.size() == 3; }));
  EXPECT_EQ(a.received, QByteArray("\x68\x04\x07", 3));

  // A ends: sending is disabled although B is still connected.
  a.socket.disconnectFromHost();
  ASSERT_TRUE(WaitEnded(1));
  // The duration must be under ten seconds, for example "00:00:03".
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Client disconnecting: 127\\.0\\.0\\.1   Duration: 00:00:0\\d$"))
                  .match(host.log.back())
                  .hasMatch())
      << host.log.back().toStdString();
  EXPECT_FALSE(host.state.Connected);
  EXPECT_FALSE(host.sendEnabled);
  EXPECT_TRUE(host.state.PortOpen);  // still listening
  EXPECT_TRUE(transport->SrvWSocket()->IsListening());
  // With Connected clear, this send must not reach B. This is checked below, where B's bytes must
  // be exactly "to B".
  Send("lost");  // not connected: nothing leaves

  // B's blocks still arrive.
  b.Write("from B");
  ASSERT_TRUE(WaitBlock("from B"));

  // A third client re-enables sending; the sends reach B, now first.
  Peer c;
  ASSERT_TRUE(c.ConnectTo(port));
  ASSERT_TRUE(WaitAccepted(3));
  EXPECT_TRUE(host.state.Connected);
  EXPECT_TRUE(host.sendEnabled);
  // Sends go to B, now the earliest remaining client, not to the newly accepted C.
  Send("to B");
  ASSERT_TRUE(WaitFor([&] { return b.received.size() >= 4; }));
  QTest::qWait(50);
  EXPECT_EQ(b.received, QByteArray("to B"));
  EXPECT_TRUE(c.received.isEmpty());
}

TEST_F(TcpServerTest, UserCloseEndsTheFirstClientAfterTheCloseReturnsAndKeepsTheOthers) {
  host.Action_opencom();
  Peer a, b;
  ASSERT_TRUE(a.ConnectTo(port));
  ASSERT_TRUE(WaitAccepted(1));
  ASSERT_TRUE(b.ConnectTo(port));
  ASSERT_TRUE(WaitAccepted(2));

  host.Action_closecom();
  // Closing stops the listener at once. The first client is ended afterwards from the event loop,
  // so its log line comes later.
  EXPECT_EQ(host.LogCount(QStringLiteral("Client disconnecting: ")), 0);  // reported later
  EXPECT_FALSE(transport->SrvWSocket()->IsListening());
  EXPECT_FALSE(host.state.Connected);
  ASSERT_TRUE(WaitEnded(1));
  ASSERT_TRUE(WaitFor([&] { return a.gone; }));
  // Only the first client is ended by the close; B stays connected.
  EXPECT_FALSE(b.gone);

  b.Write("still here");
  ASSERT_TRUE(WaitBlock("still here"));

  // The next open listens again (B still holds a connection on the port);
  // after a new accept the sends reach B.
  host.Action_opencom();
  ASSERT_TRUE(transport->SrvWSocket()->IsListening());
  EXPECT_TRUE(host.state.PortOpen);
  Peer d;
  ASSERT_TRUE(d.ConnectTo(port));
  ASSERT_TRUE(WaitAccepted(3));
  Send("for B");
  ASSERT_TRUE(WaitFor([&] { return b.received == "for B"; }));
  // D, though accepted last, receives nothing.
  EXPECT_TRUE(d.received.isEmpty());
}

TEST_F(TcpServerTest, CloseResetsTheConnection) {
  host.Action_opencom();
  // A raw socket is used so that recv can tell a reset (-1 with ECONNRESET) from an orderly end of
  // stream (0).
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_TRUE(WaitAccepted(1));

  host.Action_closecom();
  ASSERT_TRUE(WaitEnded(1));
  // The 5 s receive timeout keeps recv from blocking the test forever.
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char byte = 0;
  const ssize_t n = ::recv(fd, &byte, 1, 0);
  const int err = errno;
  ::close(fd);
  EXPECT_EQ(n, -1);  // a reset, not an orderly end of stream (0)
  EXPECT_EQ(err, ECONNRESET);
}

TEST_F(TcpServerTest, ListeningPortAlreadyTakenClosesAgainWithTheReasonInTheLog) {
  QTcpServer other;
  ASSERT_TRUE(other.listen(QHostAddress::LocalHost, port));
  host.Action_opencom();
  // The failed listen closes during Action_opencom itself, with no message box.
  EXPECT_EQ(host.closeActions, 1);  // during the open
  EXPECT_FALSE(host.state.PortOpen);
  EXPECT_FALSE(transport->SrvWSocket()->IsListening());
  EXPECT_TRUE(host.messages.shown.empty());
  EXPECT_EQ(host.log, QStringList{QStringLiteral("Cannot listen on port %1: Address already in use").arg(port)});
  // The reason is logged before the close event is recorded.
  EXPECT_EQ(host.events.front(), "log:" + host.log.front().toStdString());  // said before the close
}

TEST_F(TcpServerTest, UnusableListenPortClosesAgainWithTheReasonInTheLog) {
  // The rejected texts include empty, not a number, zero, above 65535 and inner blanks. The log
  // line quotes each text exactly as given, for example "12 34".
  for (const char* text : {"", "abc", "0", "70000", "12 34"}) {
    host.closeActions = 0;
    host.log.clear();
    transport->TcpListenPort = QString::fromLatin1(text);
    host.Action_opencom();
    EXPECT_EQ(host.closeActions, 1) << text;
    EXPECT_FALSE(host.state.PortOpen) << text;
    EXPECT_EQ(host.log, QStringList{QStringLiteral("Cannot listen on port %1: not a port number from 1 to 65535")
                                        .arg(QString::fromLatin1(text))});
  }
}

TEST_F(TcpServerTest, EveryPortTextTheDialogAcceptsIsListenedOn) {
  const QString digits = QString::number(port);
  // Leading zeros, surrounding blanks and a plus sign are all accepted and read as the same
  // number.
  for (const QString& text : {QStringLiteral("00") + digits, QStringLiteral(" ") + digits + QStringLiteral(" "),
                              QStringLiteral("+") + digits}) {
    transport->TcpListenPort = text;
    host.closeActions = 0;
    host.Action_opencom();
    EXPECT_EQ(host.closeActions, 0) << text.toStdString();
    EXPECT_TRUE(transport->SrvWSocket()->IsListening()) << text.toStdString();
    EXPECT_EQ(transport->SrvWSocket()->ListenPort(), port) << text.toStdString();
    // Closing at the end of each round lets the next round listen on the same port again.
    host.Action_closecom();
  }
}

TEST_F(TcpServerTest, SendsUpTo65536BytesWholeAndNothingAbove) {
  host.Action_opencom();
  Peer a;
  ASSERT_TRUE(a.ConnectTo(port));
  ASSERT_TRUE(WaitAccepted(1));

  // The 65537-byte send is dropped whole. The exact comparison below shows that none of its 'x'
  // bytes arrived.
  Send(QByteArray(65537, 'x'));
  QByteArray whole(65536, '\0');
  for (int i = 0; i < whole.size(); ++i) whole[i] = static_cast<char>(i * 7);
  Send(whole);
  ASSERT_TRUE(WaitFor([&] { return a.received.size() >= 65536; }));
  QTest::qWait(50);
  EXPECT_EQ(a.received, whole);
}

TEST_F(TcpServerTest, NoClientMeansSendsHaveNoEffect) {
  host.Action_opencom();
  // Connected is forced on with no client connected. Send must still neither log nor show a
  // message.
  host.state.Connected = true;  // even if the flag were left set
  Send("x");
  EXPECT_TRUE(host.log.isEmpty());
  EXPECT_TRUE(host.messages.shown.empty());
}

TEST_F(TcpServerTest, PausedDisplayDropsBlocks) {
  host.Action_opencom();
  Peer a;
  ASSERT_TRUE(a.ConnectTo(port));
  ASSERT_TRUE(WaitAccepted(1));
  host.state.RecvViewPaused = true;
  // Blocks that arrive while paused are dropped, not held back until the display resumes.
  a.Write("dropped");
  QTest::qWait(200);
  EXPECT_TRUE(host.blocks.empty());
  host.state.RecvViewPaused = false;
  a.Write("shown");
  ASSERT_TRUE(WaitBlock("shown"));
  EXPECT_EQ(host.Received(), "shown");
}

TEST_F(TcpServerTest, ExceptionInABlockAbortsThatClientOnly) {
  // Only the block "boom" throws, so only the client that sent it is affected.
  host.onBlock = [](const std::string& block) {
    if (block == "boom") throw std::runtime_error("disk full");
  };
  host.Action_opencom();
  Peer a, b;
  ASSERT_TRUE(a.ConnectTo(port));
  ASSERT_TRUE(WaitAccepted(1));
  ASSERT_TRUE(b.ConnectTo(port));
  ASSERT_TRUE(WaitAccepted(2));

  b.Write("boom");
  ASSERT_TRUE(WaitEnded(1));
  // The exception is logged with its type and message, and only B is aborted. A keeps sending, and
  // the listener stays up.
  EXPECT_TRUE(host.log.contains(QStringLiteral("Client exception occured: std::runtime_error: disk full")));
  ASSERT_TRUE(WaitFor([&] { return b.gone; }));
  EXPECT_TRUE(transport->SrvWSocket()->IsListening());
  a.Write("A goes on");
  ASSERT_TRUE(WaitBlock("A goes on"));
}

// Fails the accept handler through its log line.
struct ThrowingHost : RecordingHost {
  void AppendLogLine(const QString& line) override {
    // The line is recorded first; only then does an accept log line throw.
    RecordingHost::AppendLogLine(line);
    if (line.startsWith(QStringLiteral("Connected with "))) throw std::logic_error("bad accept");
  }
};

// Unlike an exception in a block, an exception in the accept handler shows an Error message box
// and closes the whole port, listener included.
TEST(TcpServerException, InTheAcceptHandlerShowsTheErrorAndCloses) {
  ThrowingHost host;
  TcpTransport transport;
  host.transport = &transport;
  transport.SetHost(&host);
  transport.ListenAddr = QStringLiteral("127.0.0.1");
  const quint16 port = FreePort();
  transport.TcpListenPort = QString::number(port);
  host.Action_opencom();
  Peer a;
  ASSERT_TRUE(a.ConnectTo(port));
  ASSERT_TRUE(WaitFor([&] { return !host.messages.shown.empty(); }));
  EXPECT_EQ(host.messages.shown[0].icon, MessageService::Icon::Error);
  EXPECT_EQ(host.messages.last(), QStringLiteral("Server exception occured: std::logic_error: bad accept"));
  EXPECT_FALSE(host.state.PortOpen);
  EXPECT_FALSE(transport.SrvWSocket()->IsListening());
}

// Hours wrap at 24 with no day count: 25 × 3600 gives 01:00:00, 86400 gives 00:00:00, and a
// negative count gives 00:00:00.
TEST(DurationText, HoursMinutesSecondsWithoutDays) {
  const struct {
    std::int64_t seconds;
    const char* text;
  } cases[] = {{0, "00:00:00"}, {65, "00:01:05"}, {25 * 3600, "01:00:00"}, {86399, "23:59:59"},
               {86400, "00:00:00"}, {-3, "00:00:00"}};
  for (const auto& c : cases) EXPECT_EQ(DurationText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

}  // namespace
}  // namespace kestrin::test
