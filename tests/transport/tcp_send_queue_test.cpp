// A peer that does not read: what one connection holds unsent stays within
// its bound, the log says so once, and sending flows again, in order, when
// the peer reads. Both roles, over real loopback sockets.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "tcp_test_support.h"
#include "transport/tcp/tcp_transport.h"

namespace kestrin::test {
namespace {

constexpr std::int64_t kLimit = 64 * 1024;
constexpr int kBlock = 4096;

// Block seq: its number in the first four bytes, then a pattern of it.
std::string Block(std::uint32_t seq) {
  std::string b(kBlock, '\0');
  for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<char>(seq >> (24 - 8 * i));
  for (int i = 4; i < kBlock; ++i) b[static_cast<std::size_t>(i)] = static_cast<char>((seq + static_cast<unsigned>(i)) % 251);
  return b;
}

// A raw socket with a small receive buffer that reads only when told to.
struct SlowPeer {
  int fd = -1;
  std::string received;
  ~SlowPeer() {
    if (fd >= 0) ::close(fd);
  }
  void Drain() {
    char buffer[65536];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) received.append(buffer, static_cast<std::size_t>(n));
  }
};

int SmallBufferSocket() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int size = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  return fd;
}

sockaddr_in Loopback(quint16 port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sa;
}

// Runs the event loop without pause (so a 0 ms timer fires at full rate)
// until pred holds or the time is up.
bool Pump(const std::function<bool()>& pred, int ms) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents();
  }
  return true;
}

class TcpSendQueueTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    transport = std::make_unique<TcpTransport>(kLimit);
    host.transport = transport.get();
    transport->SetHost(&host);
    transport->TcpServerMode = GetParam();
    if (GetParam()) ConnectToServerRole();
    else ConnectClientRole();
    ASSERT_TRUE(host.state.Connected);
    // A small system buffer on our side too, so that the queue fills fast.
    const int size = 8192;
    ASSERT_EQ(::setsockopt(static_cast<int>(transport->SendTarget()->SocketDescriptor()), SOL_SOCKET, SO_SNDBUF, &size,
                           sizeof size),
              0);
  }
  void ConnectToServerRole() {
    transport->ListenAddr = QStringLiteral("127.0.0.1");
    const quint16 port = FreePort();
    transport->TcpListenPort = QString::number(port);
    host.Action_opencom();
    peer.fd = SmallBufferSocket();
    const sockaddr_in sa = Loopback(port);
    ASSERT_EQ(::connect(peer.fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_TRUE(WaitFor([&] { return host.state.Connected; }));
  }
  void ConnectClientRole() {
    listener = SmallBufferSocket();
    sockaddr_in sa = Loopback(0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t len = sizeof sa;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
    transport->TcpDestAddr = QStringLiteral("127.0.0.1");
    transport->TcpDestPort = QString::number(ntohs(sa.sin_port));
    host.Action_opencom();
    ASSERT_TRUE(WaitFor([&] { return host.state.Connected; }));
    peer.fd = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(peer.fd, 0);
  }
  void TearDown() override {
    if (listener >= 0) ::close(listener);
  }

  RecordingHost host;
  std::unique_ptr<TcpTransport> transport;
  SlowPeer peer;
  int listener = -1;
};

TEST_P(TcpSendQueueTest, StalledPeerBoundsTheQueueSaysItOnceAndGetsTheRestInOrder) {
  const QString full = QStringLiteral("Send queue full: %1 bytes not sent, the peer is not reading").arg(kBlock);
  const QString again = QStringLiteral("Sending again: ");
  std::uint32_t next = 0;
  qint64 maxPending = 0;
  // The send timer at full rate; it stops on the block that flows again.
  QTimer timer;
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const std::string b = Block(next++);
    transport->SendBytes(reinterpret_cast<const std::uint8_t*>(b.data()), kBlock);
    maxPending = std::max(maxPending, transport->SendTarget()->PendingBytes());
    if (host.LogCount(again) > 0) timer.stop();
  });
  timer.start();

  ASSERT_TRUE(Pump([&] { return host.LogCount(full) > 0; }, 10000));
  const std::uint32_t atFull = next;
  Pump([] { return false; }, 300);  // the peer goes on not reading
  EXPECT_GT(next, atFull + 20);
  EXPECT_EQ(host.LogCount(full), 1);
  EXPECT_LE(maxPending, kLimit);
  EXPECT_TRUE(host.state.Connected);

  // The peer reads: the next block that fits flows and says so.
  ASSERT_TRUE(Pump(
      [&] {
        peer.Drain();
        return host.LogCount(again) > 0;
      },
      10000));
  ASSERT_FALSE(timer.isActive());
  EXPECT_EQ(host.LogCount(full), 1);
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("^Sending again: (\\d+) bytes in all were not sent while the peer was not reading$"))
          .match(host.log.back());
  ASSERT_TRUE(m.hasMatch()) << host.log.back().toStdString();
  const std::size_t refused = m.captured(1).toULongLong();
  ASSERT_GT(refused, 0u);
  ASSERT_EQ(refused % kBlock, 0u);

  const std::size_t expected = std::size_t{next} * kBlock - refused;
  ASSERT_TRUE(Pump(
      [&] {
        peer.Drain();
        return peer.received.size() >= expected;
      },
      10000));
  ASSERT_EQ(peer.received.size(), expected);
  // Whole blocks, in order, with one gap as long as what was refused, and
  // the block that flowed again last.
  std::uint32_t expectSeq = 0;
  int gaps = 0;
  for (std::size_t at = 0; at < expected; at += kBlock) {
    const std::string got = peer.received.substr(at, kBlock);
    const std::uint32_t seq = (std::uint32_t{static_cast<unsigned char>(got[0])} << 24) |
                              (std::uint32_t{static_cast<unsigned char>(got[1])} << 16) |
                              (std::uint32_t{static_cast<unsigned char>(got[2])} << 8) |
                              std::uint32_t{static_cast<unsigned char>(got[3])};
    if (seq != expectSeq) {
      ++gaps;
      EXPECT_EQ(seq - expectSeq, refused / kBlock);
    }
    ASSERT_EQ(got, Block(seq)) << "block " << seq;
    expectSeq = seq + 1;
  }
  EXPECT_EQ(gaps, 1);
  EXPECT_EQ(expectSeq, next);
}

INSTANTIATE_TEST_SUITE_P(Roles, TcpSendQueueTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Server" : "Client"; });

}  // namespace
}  // namespace kestrin::test
