// Pushes real traffic through KestrinNet's TCP transport over loopback
// (127.0.0.1 only, ports chosen free, every loop bounded):
//  1. flood: peer clients write 1 KiB chunks to the server role for a few
//     seconds; reports the rate that reached ProcessRecvData and checks that
//     every byte arrived (one client: in order; several: count and sum);
//  2. trigger round trip: a client sends a frame, the receive side answers
//     it from a trigger row filled by code, through SendBytes; compared with
//     the same client against a bare echo server written here.
// Usage: tcp_flood_harness [flood seconds] [round trips]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "engine/terminal_state.h"
#include "gui/services.h"
#include "gui/transport_seam.h"
#include "transport/tcp/tcp_transport.h"

namespace {

using Clock = std::chrono::steady_clock;
using kestrin::TerminalState;

// Pattern byte i of client c.
inline std::uint8_t PatternByte(int client, std::uint64_t i) {
  return static_cast<std::uint8_t>((i * 131 + static_cast<std::uint64_t>(client) * 17) % 251);
}

struct NullMessages : kestrin::MessageService {
  void Show(Icon, const QString& text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
  bool AskYesNo(const QString&) override { return false; }
};

// The window as far as the transport sees it: counts and checks what
// ProcessRecvData gets, and answers trigger frames like the receive engine.
struct HarnessHost : kestrin::TransportHost {
  TerminalState state;
  kestrin::Transport* transport = nullptr;
  NullMessages messages;
  std::uint64_t bytes = 0;
  std::uint64_t blocks = 0;
  int maxBlock = 0;
  int connects = 0;
  int disconnects = 0;
  Clock::time_point first{}, last{};
  // Flood check: one client's stream must equal its pattern.
  bool checkPattern = false;
  std::uint64_t patternPos = 0;
  std::uint64_t mismatches = 0;
  std::uint64_t sum = 0;  // of all bytes, for several clients
  // Trigger answers.
  std::uint64_t replies = 0;

  TerminalState& State() override { return state; }
  void ProcessRecvData(const std::uint8_t* data, int count) override {
    const auto now = Clock::now();
    if (bytes == 0) first = now;
    last = now;
    bytes += static_cast<std::uint64_t>(count);
    ++blocks;
    maxBlock = std::max(maxBlock, count);
    if (checkPattern) {
      for (int i = 0; i < count; ++i)
        if (data[i] != PatternByte(0, patternPos++)) ++mismatches;
    } else {
      for (int i = 0; i < count; ++i) sum += data[i];
    }
    // A trigger row: the whole block equals the frame -> send the reply.
    const kestrin::TriggerRow& row = state.Triggers[0];
    if (row.enabled && count == row.frameLength && std::memcmp(data, row.frame.data(), row.frameLength) == 0) {
      ++replies;
      transport->SendBytes(row.reply.data(), row.replyLength);
    }
  }
  void AppendLogLine(const QString& line) override {
    if (line.startsWith(QStringLiteral("Connected with "))) ++connects;
    if (line.startsWith(QStringLiteral("Client disconnecting: "))) ++disconnects;
  }
  void Action_closecom() override {
    state.PortOpen = false;
    state.Connected = false;
    if (transport) transport->Close();
  }
  void SetSendCommandsEnabled(bool) override {}
  void SetSettingsStatusText(const QString&) override {}
  void SetWindowCaption(const QString&) override {}
  QWidget* HostWindow() override { return nullptr; }
  kestrin::MessageService& Messages() override { return messages; }
  void PlayClick() override {}
};

quint16 FreePort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

int ConnectLoopback(quint16 port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  timeval tv{5, 0};  // no read or write waits longer than this
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool ReadAll(int fd, std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t r = ::recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

// Runs the event loop until done() or the deadline.
bool PumpUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

struct FloodResult {
  std::uint64_t written = 0;
  std::uint64_t received = 0;
  std::uint64_t blocks = 0;
  int maxBlock = 0;
  double seconds = 0;
  bool ok = false;
};

FloodResult Flood(int clients, double seconds) {
  FloodResult result;
  HarnessHost host;
  kestrin::TcpTransport transport;
  host.transport = &transport;
  transport.SetHost(&host);
  transport.ListenAddr = QStringLiteral("127.0.0.1");
  const quint16 port = FreePort();
  transport.TcpListenPort = QString::number(port);
  host.checkPattern = clients == 1;
  host.state.PortOpen = true;
  transport.Open();
  if (!transport.SrvWSocket()->IsListening()) {
    std::fprintf(stderr, "flood: cannot listen on 127.0.0.1:%u\n", port);
    return result;
  }

  std::vector<std::uint64_t> written(static_cast<std::size_t>(clients), 0);
  std::vector<std::uint64_t> sums(static_cast<std::size_t>(clients), 0);
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      const int fd = ConnectLoopback(port);
      if (fd >= 0) {
        std::uint8_t chunk[1024];
        std::uint64_t pos = 0;
        while (Clock::now() < end) {
          for (std::size_t i = 0; i < sizeof chunk; ++i) chunk[i] = PatternByte(c, pos + i);
          if (!WriteAll(fd, chunk, sizeof chunk)) break;
          for (std::uint8_t b : chunk) sums[static_cast<std::size_t>(c)] += b;
          pos += sizeof chunk;
        }
        written[static_cast<std::size_t>(c)] = pos;
        ::shutdown(fd, SHUT_WR);  // orderly end after the last byte
        std::uint8_t drain;
        while (::recv(fd, &drain, 1, 0) > 0) {
        }
        ::close(fd);
      }
      ++finished;
    });
  }
  // The transport runs on this thread, as in the program.
  const bool done = PumpUntil([&] { return finished == clients && host.disconnects == clients; },
                              static_cast<int>(seconds * 1000) + 30000);
  for (auto& t : threads) t.join();
  result.written = std::accumulate(written.begin(), written.end(), std::uint64_t{0});
  result.received = host.bytes;
  result.blocks = host.blocks;
  result.maxBlock = host.maxBlock;
  result.seconds = std::chrono::duration<double>(host.last - host.first).count();
  const std::uint64_t sentSum = std::accumulate(sums.begin(), sums.end(), std::uint64_t{0});
  result.ok = done && host.connects == clients && result.received == result.written && host.mismatches == 0 &&
              (host.checkPattern || host.sum == sentSum) &&
              host.maxBlock <= kestrin::kMaxBlock;
  if (!result.ok)
    std::fprintf(stderr, "flood: done=%d connects=%d written=%llu received=%llu mismatches=%llu\n", done,
                 host.connects, static_cast<unsigned long long>(result.written),
                 static_cast<unsigned long long>(result.received), static_cast<unsigned long long>(host.mismatches));
  host.Action_closecom();
  return result;
}

struct RoundTrips {
  std::vector<double> micros;
  bool ok = false;
};

// One client: frame out, whole reply back, n times.
RoundTrips Measure(quint16 port, const std::vector<std::uint8_t>& frame, const std::vector<std::uint8_t>& reply,
                   int n, const std::function<void()>& pumpWhileWaiting) {
  RoundTrips r;
  std::atomic<bool> done{false};
  std::thread client([&] {
    const int fd = ConnectLoopback(port);
    if (fd < 0) {
      done = true;
      return;
    }
    std::vector<std::uint8_t> got(reply.size());
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) {
      const auto t0 = Clock::now();
      ok = WriteAll(fd, frame.data(), frame.size()) && ReadAll(fd, got.data(), got.size()) && got == reply;
      r.micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    r.ok = ok && static_cast<int>(r.micros.size()) == n;
    ::close(fd);
    done = true;
  });
  if (pumpWhileWaiting) {
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 120000) pumpWhileWaiting();
  }
  client.join();
  return r;
}

// The bare echo server: a thread, blocking calls, sends back what it reads.
RoundTrips EchoRoundTrips(const std::vector<std::uint8_t>& frame, int n) {
  const int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = 0;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  if (lfd < 0 || ::bind(lfd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(lfd, 1) != 0 ||
      ::getsockname(lfd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    if (lfd >= 0) ::close(lfd);
    return {};
  }
  std::thread server([lfd] {
    const int fd = ::accept(lfd, nullptr, nullptr);
    if (fd < 0) return;
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::uint8_t buf[65536];
    for (;;) {
      const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
      if (r <= 0 || !WriteAll(fd, buf, static_cast<std::size_t>(r))) break;
    }
    ::close(fd);
  });
  RoundTrips r = Measure(ntohs(sa.sin_port), frame, frame, n, nullptr);
  server.join();
  ::close(lfd);
  return r;
}

RoundTrips TriggerRoundTrips(const std::vector<std::uint8_t>& frame, const std::vector<std::uint8_t>& reply, int n) {
  HarnessHost host;
  kestrin::TcpTransport transport;
  host.transport = &transport;
  transport.SetHost(&host);
  transport.ListenAddr = QStringLiteral("127.0.0.1");
  const quint16 port = FreePort();
  transport.TcpListenPort = QString::number(port);
  kestrin::TriggerRow& row = host.state.Triggers[0];
  row.enabled = true;
  row.frameLength = static_cast<std::uint8_t>(frame.size());
  std::copy(frame.begin(), frame.end(), row.frame.begin());
  row.replyLength = static_cast<std::uint8_t>(reply.size());
  std::copy(reply.begin(), reply.end(), row.reply.begin());
  host.state.PortOpen = true;
  transport.Open();
  RoundTrips r = Measure(port, frame, reply, n,
                         [] { QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5); });
  r.ok = r.ok && host.replies == static_cast<std::uint64_t>(n);
  PumpUntil([&] { return host.disconnects == 1; }, 5000);
  host.Action_closecom();
  return r;
}

void PrintTrips(const char* name, RoundTrips r) {
  if (r.micros.empty()) {
    std::printf("%-28s failed\n", name);
    return;
  }
  std::sort(r.micros.begin(), r.micros.end());
  const double mean = std::accumulate(r.micros.begin(), r.micros.end(), 0.0) / static_cast<double>(r.micros.size());
  auto pct = [&](double p) { return r.micros[static_cast<std::size_t>(p * static_cast<double>(r.micros.size() - 1))]; };
  std::printf("%-28s n=%zu  median %.1f us  p99 %.1f us  mean %.1f us  %s\n", name, r.micros.size(), pct(0.5),
              pct(0.99), mean, r.ok ? "ok" : "FAILED");
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const double seconds = argc > 1 ? std::clamp(std::atof(argv[1]), 0.5, 60.0) : 3.0;
  const int trips = argc > 2 ? std::clamp(std::atoi(argv[2]), 10, 1000000) : 5000;
  bool ok = true;

  for (int clients : {1, 4}) {
    const FloodResult f = Flood(clients, seconds);
    const double mib = static_cast<double>(f.received) / (1024.0 * 1024.0);
    std::printf("flood %d client(s), 1 KiB writes, %.1f s: %.1f MiB reached ProcessRecvData in %.2f s = %.1f MiB/s, "
                "%llu blocks (avg %.0f B, max %d B), every byte arrived: %s\n",
                clients, seconds, mib, f.seconds, f.seconds > 0 ? mib / f.seconds : 0.0,
                static_cast<unsigned long long>(f.blocks),
                f.blocks ? static_cast<double>(f.received) / static_cast<double>(f.blocks) : 0.0, f.maxBlock,
                f.ok ? "yes" : "NO");
    ok = ok && f.ok;
  }

  // An IEC 60870-5-104 TESTFR act and its con as the trigger row.
  const std::vector<std::uint8_t> frame = {0x68, 0x04, 0x43, 0x00, 0x00, 0x00};
  const std::vector<std::uint8_t> reply = {0x68, 0x04, 0x83, 0x00, 0x00, 0x00};
  const RoundTrips echo = EchoRoundTrips(frame, trips);
  const RoundTrips trigger = TriggerRoundTrips(frame, reply, trips);
  PrintTrips("bare echo server", echo);
  PrintTrips("trigger reply (server role)", trigger);
  ok = ok && echo.ok && trigger.ok;
  return ok ? 0 : 1;
}
