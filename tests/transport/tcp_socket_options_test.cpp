// The socket options the TCP layer sets: linger on with time 0 everywhere,
// keep-alive on the client socket only, no no-delay option.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <memory>

#include "tcp_test_support.h"
#include "transport/tcp/tcp_transport.h"

namespace kestrin::test {
namespace {

// Each field starts at -1, which a successful getsockopt overwrites with what the socket reports.
struct Options {
  int keepAlive = -1;
  int noDelay = -1;
  linger lingerOpt{-1, -1};
};

// getsockopt writes back the size it filled, so len is reset to the size of the next option before
// each read.
Options Read(qintptr fd) {
  Options o;
  socklen_t len = sizeof o.keepAlive;
  ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_KEEPALIVE, &o.keepAlive, &len);
  len = sizeof o.noDelay;
  ::getsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_NODELAY, &o.noDelay, &len);
  len = sizeof o.lingerOpt;
  ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_LINGER, &o.lingerOpt, &len);
  return o;
}

TEST(TcpSocketOptions, ClientAndAcceptedConnections) {
  RecordingHost host;
  TcpTransport transport;
  host.transport = &transport;
  transport.SetHost(&host);
  transport.ListenAddr = QStringLiteral("127.0.0.1");
  const quint16 port = FreePort();
  transport.TcpListenPort = QString::number(port);
  host.Action_opencom();
  Peer a;
  ASSERT_TRUE(a.ConnectTo(port));
  ASSERT_TRUE(WaitFor([&] { return transport.SrvWSocket()->ClientCount() == 1; }));
  // The accepted socket is the server's first client, which exists once the wait above has seen a
  // client count of 1.
  const Options accepted = Read(transport.SrvWSocket()->ClientAt(0)->SocketDescriptor());
  EXPECT_EQ(accepted.keepAlive, 0);
  EXPECT_EQ(accepted.noDelay, 0);
  EXPECT_EQ(accepted.lingerOpt.l_onoff, 1);
  EXPECT_EQ(accepted.lingerOpt.l_linger, 0);

  // The client role connects to the server role of a second transport.
  RecordingHost clientHost;
  TcpTransport client;
  clientHost.transport = &client;
  client.SetHost(&clientHost);
  // With TcpServerMode false, Open connects as a client to TcpDestPort, which is the port the
  // first transport listens on. The destination address is left at its default.
  client.TcpServerMode = false;
  client.TcpDestPort = QString::number(port);
  clientHost.Action_opencom();
  ASSERT_TRUE(WaitFor([&] { return clientHost.state.Connected; }));
  const Options cli = Read(client.CliWSocket()->SocketDescriptor());
  // Keep-alive on is only checked as non-zero, because getsockopt may report any non-zero value
  // for an enabled option.
  EXPECT_NE(cli.keepAlive, 0);
  EXPECT_EQ(cli.noDelay, 0);
  EXPECT_EQ(cli.lingerOpt.l_onoff, 1);
  EXPECT_EQ(cli.lingerOpt.l_linger, 0);
  clientHost.Action_closecom();
  host.Action_closecom();
}

}  // namespace
}  // namespace kestrin::test
