// Helpers for the UDP transport tests: a host with KestrinCast's close
// action, a peer socket on 127.0.0.1 that keeps every datagram, and a plain
// message box that records. Ports are chosen by the system; waits are bounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <memory>
#include <string>
#include <vector>

#include "tcp_test_support.h"
#include "transport/udp/udp_transport.h"

namespace kestrin::test {

// The window's close action as KestrinCast has it: the send commands stay
// as they are and there is no connected flag.
struct CastHost : RecordingHost {
  CastHost() { sendEnabled = true; }
  void Action_closecom() override {
    ++closeActions;
    events.emplace_back("close");
    state.PortOpen = false;
    if (transport) transport->Close();
  }
};

// A transport wired to a CastHost, with the plain message box recorded.
struct UdpRig {
  explicit UdpRig(UdpTransport::Options options = {}) {
    options.plainMessageBox = [this](const QString& text) { plainBoxes << text; };
    transport = std::make_unique<UdpTransport>(std::move(options));
    host.transport = transport.get();
    transport->SetHost(&host);
  }
  // The open action: marks the link open and opens the receive socket.
  void Open() { host.Action_opencom(); }
  quint16 ListenPort() const { return transport->UDPServer1()->LocalPort(); }
  // Sends the bytes of text through the seam.
  void Send(const std::string& text) {
    transport->SendBytes(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size()));
  }

  CastHost host;
  QStringList plainBoxes;
  std::unique_ptr<UdpTransport> transport;
};

// A socket on 127.0.0.1 that keeps every datagram it receives, in order.
struct UdpPeer {
  QUdpSocket socket;
  std::vector<QByteArray> datagrams;
  std::vector<quint16> senderPorts;
  UdpPeer() {
    socket.bind(QHostAddress::LocalHost, 0);
    QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
      while (socket.hasPendingDatagrams()) {
        const QNetworkDatagram d = socket.receiveDatagram();
        datagrams.push_back(d.data());
        senderPorts.push_back(static_cast<quint16>(d.senderPort()));
      }
    });
  }
  QString Port() const { return QString::number(socket.localPort()); }
  std::vector<int> Sizes() const {
    std::vector<int> sizes;
    for (const QByteArray& d : datagrams) sizes.push_back(static_cast<int>(d.size()));
    return sizes;
  }
  QByteArray All() const {
    QByteArray all;
    for (const QByteArray& d : datagrams) all += d;
    return all;
  }
};

// Sends one datagram from a plain socket to addr:port.
inline bool SendDatagram(const char* addr, quint16 port, const std::string& bytes) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  ::inet_pton(AF_INET, addr, &to.sin_addr);
  const ssize_t n = ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  ::close(fd);
  return n == static_cast<ssize_t>(bytes.size());
}

// Bytes 0, 1, 2... of a block of n.
inline std::string Pattern(int n) {
  std::string s(static_cast<std::size_t>(n), '\0');
  for (int i = 0; i < n; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>(i * 7 + i / 251);
  return s;
}

}  // namespace kestrin::test
