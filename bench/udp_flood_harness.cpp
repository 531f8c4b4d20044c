// Pushes datagrams through KestrinCast's main window and its UDP transport
// over loopback (127.0.0.1 only, the receive port chosen by the system, every
// wait bounded). The window is the real Tf_main with the KestrinCast profile,
// shown on the offscreen platform, with null message box, click and launcher
// services; its receive socket is opened through its own open action (B_com).
//
// One sender thread sends numbered datagrams of 64 and of 1460 bytes to the
// receive port, as fast as it can (or held to a given rate) for a few
// seconds, with the log in hexadecimal and with the byte grid shown. For each
// run it prints:
//  - offered: datagrams per second the sender handed to the system;
//  - processed: datagrams per second that reached ProcessRecvData (the
//    receive engine's block count), over the sending time;
//  - dropped: datagrams the system dropped at the receive socket (its drop
//    counter in /proc/net/udp), and the gaps seen in the numbering;
//  - memory: the process's resident size each second and its peak;
//  - answer: how long a message posted to the window's thread waited, the
//    longest while the flood ran and the one posted when it ended.
// The transport alone (a host that only counts) is shown for reference.
//
// Usage: udp_flood_harness [--paced-only] [seconds = 3] [paced datagrams/s ... = 250000]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/recv_engine.h"
#include "engine/terminal_state.h"
#include "gui/services.h"
#include "gui/tf_main.h"
#include "gui/transport_seam.h"
#include "flood_support.h"
#include "transport/udp/udp_transport.h"

namespace {

using flood::Clock;
using flood::RunLoopUntil;
using kestrin::TerminalState;

// ---- what reached ProcessRecvData ------------------------------------------------

// Every datagram starts with its number (8 bytes, little end first); the
// checker counts those that arrive and the numbers that were skipped.
struct SequenceChecker {
  void Block(const std::uint8_t* data, int n) {
    ++blocks;
    if (n < 8) {
      ++malformed;
      return;
    }
    std::uint64_t seq = 0;
    std::memcpy(&seq, data, 8);
    lastAt = Clock::now();
    if (blocks > 1 && seq <= last) ++outOfOrder;
    else if (blocks > 1) gaps += seq - last - 1;
    last = seq;
  }
  std::uint64_t blocks = 0;
  std::uint64_t last = 0;
  std::uint64_t gaps = 0;
  std::uint64_t outOfOrder = 0;
  std::uint64_t malformed = 0;
  Clock::time_point lastAt{};
};

using MeasuredWindow = flood::MeasuredWindow<SequenceChecker>;
using CountingHost = flood::CheckingHost<SequenceChecker>;

// ---- system figures ----------------------------------------------------------------

long StatusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
  return -1;
}

// Starts a new peak of the resident size (Linux 4.0 and later).
void ResetPeakRss() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
}

// The drop counter of the UDP socket bound to port, from /proc/net/udp.
long SocketDrops(quint16 port) {
  std::ifstream in("/proc/net/udp");
  std::string line;
  std::getline(in, line);  // header
  char local[64];
  while (std::getline(in, line)) {
    unsigned long drops = 0;
    // sl local rem st tx:rx tr:when retr uid timeout inode ref pointer drops
    if (std::sscanf(line.c_str(), " %*d: %63s %*s %*x %*s %*s %*x %*u %*u %*u %*d %*s %lu", local, &drops) != 2)
      continue;
    const char* colon = std::strchr(local, ':');
    if (colon && std::strtoul(colon + 1, nullptr, 16) == port) return static_cast<long>(drops);
  }
  return -1;
}

// ---- the flood ---------------------------------------------------------------------

struct Flood {
  int size = 64;
  double seconds = 3;
  double pace = 0;  // datagrams per second; 0: as fast as the sender can
};

struct FloodResult {
  std::uint64_t offered = 0;
  double sendSeconds = 0;
  std::uint64_t processed = 0;
  std::uint64_t gaps = 0;
  std::uint64_t outOfOrder = 0;
  long drops = -1;
  std::vector<long> rssKiB;  // each second while sending, then at the end
  long peakKiB = -1;
  double worstAnswerMs = 0;  // a posted message during the flood
  double answerAfterMs = 0;  // the one posted when the flood ended
  double drainMs = 0;        // from the end of sending until nothing was left to read
  bool ok = false;
  std::string detail;
};

// One sender thread floods 127.0.0.1:port; this thread runs the event loop
// (the window's work) meanwhile. Every 50 ms and at the end the sender posts
// a message to this thread and the wait until it runs is measured.
void DriveFlood(quint16 port, const Flood& f, SequenceChecker& checker, FloodResult& r) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    r.detail = "the sender cannot reach 127.0.0.1";
    if (fd >= 0) ::close(fd);
    return;
  }
  std::atomic<bool> sending{true};
  std::atomic<std::uint64_t> offered{0};
  std::mutex answerMutex;
  double worstAnswer = 0;
  std::atomic<double> answerAfter{-1};
  Clock::time_point sendEnd{};
  auto postProbe = [&](bool last) {
    const auto posted = Clock::now();
    QMetaObject::invokeMethod(
        qApp,
        [&, posted, last] {
          const double ms = std::chrono::duration<double, std::milli>(Clock::now() - posted).count();
          if (last) answerAfter = ms;
          std::lock_guard<std::mutex> lock(answerMutex);
          if (!last) worstAnswer = std::max(worstAnswer, ms);
        },
        Qt::QueuedConnection);
  };

  std::thread sender([&] {
    constexpr int kBatch = 32;
    std::vector<std::vector<std::uint8_t>> payload(kBatch, std::vector<std::uint8_t>(static_cast<std::size_t>(f.size), 0x5A));
    std::vector<iovec> iov(kBatch);
    std::vector<mmsghdr> msgs(kBatch);
    for (int i = 0; i < kBatch; ++i) {
      iov[i] = {payload[i].data(), payload[i].size()};
      msgs[i] = {};
      msgs[i].msg_hdr.msg_iov = &iov[i];
      msgs[i].msg_hdr.msg_iovlen = 1;
    }
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(f.seconds));
    auto nextProbe = start + std::chrono::milliseconds(50);
    std::uint64_t seq = 0;
    while (Clock::now() < end) {
      if (f.pace > 0) {
        const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(static_cast<double>(seq) / f.pace));
        std::this_thread::sleep_until(due);
      }
      for (int i = 0; i < kBatch; ++i) {
        const std::uint64_t n = seq + static_cast<std::uint64_t>(i);
        std::memcpy(payload[i].data(), &n, 8);
      }
      const int sent = ::sendmmsg(fd, msgs.data(), kBatch, 0);
      if (sent > 0) seq += static_cast<std::uint64_t>(sent);
      offered = seq;
      if (Clock::now() >= nextProbe) {
        postProbe(false);
        nextProbe += std::chrono::milliseconds(50);
      }
    }
    sendEnd = Clock::now();
    r.sendSeconds = std::chrono::duration<double>(sendEnd - start).count();
    postProbe(true);
    sending = false;
  });

  // Resident size once a second while sending.
  QTimer sample;
  QObject::connect(&sample, &QTimer::timeout, [&] { r.rssKiB.push_back(StatusKiB("VmRSS:")); });
  sample.start(1000);
  RunLoopUntil([&] { return !sending.load() && answerAfter.load() >= 0; }, static_cast<int>(f.seconds * 1000) + 10000);
  sample.stop();
  sender.join();
  ::close(fd);
  r.offered = offered;
  r.worstAnswerMs = worstAnswer;
  r.answerAfterMs = answerAfter;
  // What is still waiting in the socket is read now: until nothing has come
  // for 50 ms. Then the figures.
  std::uint64_t seen = ~std::uint64_t{0};
  RunLoopUntil([&] {
    const bool quiet = checker.blocks == seen;
    seen = checker.blocks;
    return quiet;
  }, 10000, 50);
  r.drainMs = std::max(0.0, std::chrono::duration<double, std::milli>(checker.lastAt - sendEnd).count());
  r.drops = SocketDrops(port);
  r.rssKiB.push_back(StatusKiB("VmRSS:"));
  r.peakKiB = StatusKiB("VmHWM:");
  r.processed = checker.blocks;
  r.gaps = checker.gaps;
  r.outOfOrder = checker.outOfOrder;
  r.ok = checker.malformed == 0 && checker.outOfOrder == 0 && r.processed > 0;
}

FloodResult WindowFlood(const Flood& f, bool gridView) {
  FloodResult r;
  SequenceChecker checker;
  NullServices services;
  kestrin::UdpTransport transport;
  MeasuredWindow window(kestrin::BuildProfile::Cast(), &transport, services, &checker);
  window.FormCreate();
  window.ShowAt1280x800(gridView);
  transport.ListenAddr = QStringLiteral("127.0.0.1");
  transport.UdpRecvPort = QStringLiteral("0");
  window.Act(QStringLiteral("B_com"))->trigger();
  if (!window.State().PortOpen || !transport.UDPServer1()->IsListening()) {
    r.detail = "the window could not listen on 127.0.0.1";
    return r;
  }
  RunLoopUntil([] { return false; }, 100);  // the window settles
  ResetPeakRss();
  DriveFlood(transport.UDPServer1()->LocalPort(), f, checker, r);
  window.FlushRecvDisplay();
  if (r.ok && window.RecvEngineState().BlockCount() != checker.blocks) {
    r.ok = false;
    r.detail = "the engine counted other blocks than arrived";
  }
  if (services.messages.shown > 0) {
    r.ok = false;
    r.detail += " (a message box was asked for)";
  }
  window.Act(QStringLiteral("B_com"))->trigger();
  return r;
}

FloodResult TransportOnlyFlood(const Flood& f) {
  FloodResult r;
  SequenceChecker checker;
  CountingHost host(&checker);
  kestrin::UdpTransport transport;
  host.Attach(transport);
  transport.ListenAddr = QStringLiteral("127.0.0.1");
  transport.UdpRecvPort = QStringLiteral("0");
  host.state.PortOpen = true;
  transport.Open();
  if (!transport.UDPServer1()->IsListening()) {
    r.detail = "cannot listen on 127.0.0.1";
    return r;
  }
  ResetPeakRss();
  DriveFlood(transport.UDPServer1()->LocalPort(), f, checker, r);
  host.Action_closecom();
  return r;
}

void PrintFlood(const char* name, const Flood& f, const FloodResult& r) {
  const double offered = r.sendSeconds > 0 ? static_cast<double>(r.offered) / r.sendSeconds : 0;
  const double processed = r.sendSeconds > 0 ? static_cast<double>(r.processed) / r.sendSeconds : 0;
  char pace[32] = "flat out";
  if (f.pace > 0) std::snprintf(pace, sizeof pace, "paced %.0f/s", f.pace);
  std::printf("%-26s %4d B %-14s offered %8.0f/s  processed %8.0f/s (%5.1f%%)  dropped by system %ld, gaps %llu  "
              "last one processed %.0f ms after sending ended\n",
              name, f.size, pace, offered, processed, r.offered ? 100.0 * static_cast<double>(r.processed) / static_cast<double>(r.offered) : 0.0,
              r.drops, static_cast<unsigned long long>(r.gaps), r.drainMs);
  std::printf("%-26s      rss MiB each second:", "");
  for (long k : r.rssKiB) std::printf(" %.1f", static_cast<double>(k) / 1024.0);
  std::printf("  peak %.1f MiB;  posted message waited: longest %.1f ms during the flood, %.1f ms at its end  %s%s%s\n",
              static_cast<double>(r.peakKiB) / 1024.0, r.worstAnswerMs, r.answerAfterMs, r.ok ? "ok" : "FAILED",
              r.detail.empty() ? "" : ": ", r.detail.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  flood::UseQuietOffscreen();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("KestrinCast"));
  // The window reads its INI file from the current directory: an empty one.
  QTemporaryDir dir;
  if (dir.isValid()) QDir::setCurrent(dir.path());
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool pacedOnly = !args.empty() && args.front() == "--paced-only";
  if (pacedOnly) args.erase(args.begin());
  const double seconds = !args.empty() ? std::clamp(std::atof(args[0].c_str()), 0.5, 60.0) : 3.0;
  std::vector<double> paces;
  for (std::size_t i = 1; i < args.size(); ++i) paces.push_back(std::clamp(std::atof(args[i].c_str()), 1000.0, 1e7));
  if (paces.empty()) paces = {250000};
  bool ok = true;

  std::printf("== UDP flood: one sender on 127.0.0.1, %.1f s per run ==\n", seconds);
  for (bool grid : {false, true}) {
    if (pacedOnly) break;
    for (int size : {64, 1460}) {
      const Flood f{size, seconds, 0};
      const FloodResult r = WindowFlood(f, grid);
      PrintFlood(grid ? "window, byte grid" : "window, hex log", f, r);
      ok = ok && r.ok;
    }
  }
  for (double pace : paces) {
    const Flood f{64, seconds, pace};
    const FloodResult r = WindowFlood(f, false);
    PrintFlood("window, hex log", f, r);
    ok = ok && r.ok;
  }
  for (int size : {64, 1460}) {
    if (pacedOnly) break;
    const Flood f{size, seconds, 0};
    const FloodResult r = TransportOnlyFlood(f);
    PrintFlood("reference: transport alone", f, r);
    ok = ok && r.ok;
  }
  return ok ? 0 : 1;
}
