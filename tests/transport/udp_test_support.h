// Helpers for the UDP transport tests: a host with KestrinCast's close
// action, a peer socket on 127.0.0.1 that keeps every datagram, and a plain
// message box that records. Ports are chosen by the system; waits are bounded.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <cerrno>
#include <cstring>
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
    options.plainMessageBox = [this](const QString& text) {
      plainBoxes << text;
      host.events.push_back("box:" + text.toStdString());
    };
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

// A network of the calling thread's own (a network namespace) that holds
// only a loopback interface carrying multicast, the whole group range routed
// to it. A test that joins or sends to a multicast group does it in here, so
// that nothing it does reaches the machine's real network; sockets made
// while it lives belong to it. The thread returns to its own network when it
// ends. Making one needs the right to create namespaces (root, as CI runs):
// Ready() is false otherwise, with the reason in Why().
class PrivateLoopbackNetwork {
 public:
  PrivateLoopbackNetwork() {
    home_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (home_ < 0) {
      why_ = Reason("cannot name this thread's network");
      return;
    }
    if (::unshare(CLONE_NEWNET) != 0) {
      why_ = Reason("cannot make a network of its own");
      return;
    }
    entered_ = true;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    rtentry route{};
    auto* dst = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
    auto* mask = reinterpret_cast<sockaddr_in*>(&route.rt_genmask);
    dst->sin_family = mask->sin_family = AF_INET;
    dst->sin_addr.s_addr = htonl(0xE0000000);   // 224.0.0.0
    mask->sin_addr.s_addr = htonl(0xF0000000);  // /4
    reinterpret_cast<sockaddr_in*>(&route.rt_gateway)->sin_family = AF_INET;
    route.rt_flags = RTF_UP;
    char device[] = "lo";
    route.rt_dev = device;
    if (fd < 0 || ::ioctl(fd, SIOCGIFFLAGS, &ifr) != 0) {
      why_ = Reason("cannot read the loopback interface");
    } else {
      ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP | IFF_MULTICAST);
      if (::ioctl(fd, SIOCSIFFLAGS, &ifr) != 0) why_ = Reason("cannot bring the loopback interface up");
      else if (::ioctl(fd, SIOCADDRT, &route) != 0) why_ = Reason("cannot route multicast to the loopback interface");
      else ready_ = true;
    }
    if (fd >= 0) ::close(fd);
  }
  ~PrivateLoopbackNetwork() {
    if (entered_) ::setns(home_, CLONE_NEWNET);
    if (home_ >= 0) ::close(home_);
  }
  PrivateLoopbackNetwork(const PrivateLoopbackNetwork&) = delete;
  PrivateLoopbackNetwork& operator=(const PrivateLoopbackNetwork&) = delete;

  bool Ready() const { return ready_; }
  const std::string& Why() const { return why_; }

 private:
  static std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }
  int home_ = -1;
  bool entered_ = false;
  bool ready_ = false;
  std::string why_;
};

// Bytes 0, 1, 2... of a block of n.
inline std::string Pattern(int n) {
  std::string s(static_cast<std::size_t>(n), '\0');
  for (int i = 0; i < n; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>(i * 7 + i / 251);
  return s;
}

}  // namespace kestrin::test
