// Pushes real traffic through KestrinNet's main window and its TCP transport
// over loopback (127.0.0.1 only, ports chosen free, every wait bounded). The
// window is the real Tf_main with the KestrinNet profile, shown on the
// offscreen platform, with null message box, click and launcher services; its
// link is opened in the server role through its own open action (B_com).
//
//  1. flood: clients write 1 KiB chunks for a few seconds; reports the rate
//     that reached ProcessRecvData (the receive engine's byte counter) and
//     checks that every byte arrived, in order per connection. Run with the
//     log in hexadecimal (the default view), the same with the clients held
//     to a steady rate, and with the byte grid; the rate of the transport
//     alone (a host double instead of the window) is shown for reference.
//     With recording on, the auto-save file must hold one line for every
//     block, in order, nothing lost; the rate it was written at is shown next
//     to the flood rate.
//  2. round trip: a trigger row filled by code answers a client's frame
//     through the window's send path; compared with the same client against
//     two bare echo servers written here (a blocking thread, and a QTcpServer
//     on the event loop like the window's).
//
// Usage: tcp_flood_harness [flood seconds = 3] [round trips = 5000] [paced MiB/s ... = 0.25 1]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QDir>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "engine/recv_engine.h"
#include "engine/terminal_state.h"
#include "gui/services.h"
#include "gui/tf_main.h"
#include "gui/transport_seam.h"
#include "gui/ts_rich_edit.h"
#include "flood_support.h"
#include "transport/tcp/tcp_transport.h"

namespace {

using flood::Clock;
using flood::RunLoopUntil;
using kestrin::TerminalState;

constexpr int kChunk = 1024;
constexpr int kPeriod = 251;  // the pattern repeats every 251 bytes

// The byte stream of client c: a different step per client, so that any two
// bytes in a row tell the clients apart.
inline std::uint8_t PatternByte(int client, std::uint64_t i) {
  return static_cast<std::uint8_t>((i * static_cast<std::uint64_t>(131 + 2 * client) + static_cast<std::uint64_t>(client) * 17) %
                                   kPeriod);
}

// Bytes pos.. of client c start at Table(c)[pos % 251]; long enough for a
// whole block.
std::vector<std::uint8_t> MakeTable(int client) {
  std::vector<std::uint8_t> t(static_cast<std::size_t>(kPeriod + kestrin::kMaxBlock));
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = PatternByte(client, i);
  return t;
}

// ---- what reached ProcessRecvData --------------------------------------------

// Times the blocks and checks each against the stream of the connection it
// continues: every block is a piece of one client's stream, so its bytes must
// equal that stream at the client's next position.
struct FloodChecker {
  explicit FloodChecker(int clients) : pos(static_cast<std::size_t>(clients), 0) {
    for (int c = 0; c < clients; ++c) tables.push_back(MakeTable(c));
  }

  void Block(const std::uint8_t* data, int n) {
    if (bytes == 0) first = Clock::now();
    bytes += static_cast<std::uint64_t>(n);
    ++blocks;
    maxBlock = std::max(maxBlock, n);
    bool placed = false;
    for (std::size_t c = 0; c < pos.size() && !placed; ++c) {
      if (std::memcmp(data, tables[c].data() + pos[c] % kPeriod, static_cast<std::size_t>(n)) == 0) {
        if (keepOrder) order.push_back({static_cast<int>(c), pos[c], n});
        pos[c] += static_cast<std::uint64_t>(n);
        placed = true;
      }
    }
    if (!placed) {
      ++strayBlocks;
      if (keepOrder) order.push_back({-1, 0, n});
    }
    last.assign(data, data + n);
  }
  void Log(const QString& line) {
    if (line.startsWith(QStringLiteral("Connected with "))) ++connects;
    if (line.startsWith(QStringLiteral("Client disconnecting: "))) ++disconnects;
  }

  std::vector<std::vector<std::uint8_t>> tables;
  std::vector<std::uint64_t> pos;  // bytes of each client seen in order
  // Where each block came from, in arrival order (kept when recording).
  struct Piece {
    int client;  // -1: a stray block
    std::uint64_t at;
    int n;
  };
  bool keepOrder = false;
  std::vector<Piece> order;
  std::uint64_t bytes = 0;
  std::uint64_t blocks = 0;
  std::uint64_t strayBlocks = 0;  // matching no stream where it should continue
  int maxBlock = 0;
  int connects = 0;
  int disconnects = 0;
  Clock::time_point first{}, end{};
  std::vector<std::uint8_t> last;  // the newest block
};

using MeasuredWindow = flood::MeasuredWindow<FloodChecker>;
using CheckingHost = flood::CheckingHost<FloodChecker>;

// ---- loopback helpers ------------------------------------------------------------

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

// ---- flood ---------------------------------------------------------------------

struct FloodResult {
  std::uint64_t written = 0;
  std::uint64_t received = 0;  // by the receive engine's counter (or the host double)
  std::uint64_t blocks = 0;
  int maxBlock = 0;
  double seconds = 0;       // first block to the return of the last one
  double drawMs = 0;        // the window drawing what was still pending at the end
  double lateMaxMs = -1;    // a 10 ms timer's longest lateness during the flood (-1: not measured)
  double afterLateMaxMs = 0;  // and while the window drew what was pending
  bool ok = false;
  std::string detail;       // what failed, or what was checked on the display
  bool recorded = false;    // the flood ran with recording on
  std::uint64_t recordBytes = 0;  // bytes of the auto-save file
};

// Clients write their streams to 127.0.0.1:port in 1 KiB chunks until the
// deadline (as fast as they can, or together at paceMiBps), end their sending
// side and wait for the server to close; this thread runs the event loop
// meanwhile, at most 10 s past the deadline. closeLink ends the link afterwards.
bool DriveFlood(quint16 port, int clients, double seconds, double paceMiBps, FloodChecker& checker,
                std::vector<std::uint64_t>& written, const std::function<void()>& closeLink) {
  written.assign(static_cast<std::size_t>(clients), 0);
  std::atomic<int> finished{0};
  std::atomic<int> failedConnects{0};
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  const double bytesPerSecond = paceMiBps * 1024 * 1024 / clients;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      const std::vector<std::uint8_t>& table = checker.tables[static_cast<std::size_t>(c)];
      const int fd = ConnectLoopback(port);
      if (fd < 0) {
        ++failedConnects;
      } else {
        std::uint64_t pos = 0;
        while (Clock::now() < end) {
          if (bytesPerSecond > 0)
            std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                                      static_cast<double>(pos) / bytesPerSecond)));
          if (!WriteAll(fd, table.data() + pos % kPeriod, kChunk)) break;
          pos += kChunk;
        }
        written[static_cast<std::size_t>(c)] = pos;
        ::shutdown(fd, SHUT_WR);  // an orderly end after the last byte
        std::uint8_t drain[256];
        while (::recv(fd, drain, sizeof drain, 0) > 0) {
        }
        ::close(fd);
      }
      ++finished;
    });
  }
  const bool done = RunLoopUntil([&] { return finished == clients && checker.disconnects + failedConnects == clients; },
                                 static_cast<int>(seconds * 1000) + 10000);
  closeLink();  // also frees clients still waiting if something hung
  for (auto& t : threads) t.join();
  return done && failedConnects == 0;
}

void CheckStreams(const FloodChecker& checker, const std::vector<std::uint64_t>& written, FloodResult& r, bool done) {
  r.written = std::accumulate(written.begin(), written.end(), std::uint64_t{0});
  r.blocks = checker.blocks;
  r.maxBlock = checker.maxBlock;
  r.seconds = std::chrono::duration<double>(checker.end - checker.first).count();
  const bool inOrder = checker.pos == written && checker.strayBlocks == 0;
  r.ok = done && checker.connects == static_cast<int>(written.size()) && r.received == r.written &&
         checker.bytes == r.written && inOrder && r.maxBlock <= kestrin::kMaxBlock;
  const bool prefixOnly = checker.strayBlocks == 0 && checker.bytes < r.written;
  if (!r.ok && !done && prefixOnly) {
    // Nothing wrong arrived; the reader fell so far behind that the rest was
    // still queued on the connection when the harness closed the link.
    char text[256];
    std::snprintf(text, sizeof text,
                  "fell behind: %.1f of %.1f MiB read within 10 s after writing ended, all of it in order; the rest "
                  "was still queued when the link was closed",
                  static_cast<double>(checker.bytes) / 1048576.0, static_cast<double>(r.written) / 1048576.0);
    r.detail = text;
  } else if (!r.ok) {
    char text[256];
    std::snprintf(text, sizeof text, "done=%d connects=%d written=%llu counted=%llu checked=%llu stray blocks=%llu", done,
                  checker.connects, static_cast<unsigned long long>(r.written),
                  static_cast<unsigned long long>(r.received), static_cast<unsigned long long>(checker.bytes),
                  static_cast<unsigned long long>(checker.strayBlocks));
    r.detail = text;
  }
}

// The auto-save file must hold one line per block, in arrival order: the
// block's bytes as hexadecimal pairs and CR LF.
bool RecordHoldsEveryBlock(const std::string& path, const FloodChecker& checker, std::uint64_t* fileBytes,
                           std::string* why) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *why = "the recording cannot be read";
    return false;
  }
  std::vector<char> line(3 * static_cast<std::size_t>(kestrin::kMaxBlock) + 2);
  std::string expected(line.size(), '\0');
  *fileBytes = 0;
  std::size_t index = 0;
  bool ok = true;
  for (const FloodChecker::Piece& p : checker.order) {
    if (p.client < 0) {
      ok = false;
      *why = "a stray block";
      break;
    }
    const std::uint8_t* bytes = checker.tables[static_cast<std::size_t>(p.client)].data() + p.at % kPeriod;
    std::size_t len = kestrin::FormatHexLine(bytes, static_cast<std::size_t>(p.n), expected.data());
    expected[len++] = '\r';
    expected[len++] = '\n';
    if (std::fread(line.data(), 1, len, f) != len || std::memcmp(line.data(), expected.data(), len) != 0) {
      ok = false;
      *why = "record " + std::to_string(index) + " of " + std::to_string(checker.order.size()) +
             " is not its block";
      break;
    }
    *fileBytes += len;
    ++index;
  }
  if (ok && std::fgetc(f) != EOF) {
    ok = false;
    *why = "the recording holds more than the blocks";
  }
  std::fclose(f);
  return ok;
}

// The newest data lines of the log must be the newest block in hexadecimal
// (a long line is shown in pieces of kRecvLogLineChars characters).
bool LogShowsLastBlock(kestrin::Tf_main& window, const std::vector<std::uint8_t>& last, std::string* why) {
  QTextDocument* doc = window.RichEdit_Recv->document();
  std::string expected(3 * last.size() + 1, '\0');
  expected.resize(kestrin::FormatHexLine(last.data(), last.size(), expected.data()));
  const std::size_t pieces = (expected.size() + kestrin::Tf_main::kRecvLogLineChars - 1) /
                             static_cast<std::size_t>(kestrin::Tf_main::kRecvLogLineChars);
  for (QTextBlock b = doc->lastBlock(); b.isValid(); b = b.previous()) {
    const QString text = b.text();
    if (text.isEmpty() || text.startsWith(QStringLiteral("Connected with ")) ||
        text.startsWith(QStringLiteral("Client disconnecting: ")))
      continue;
    std::string shown;
    QTextBlock piece = b;
    for (std::size_t i = 0; i < pieces && piece.isValid(); ++i, piece = piece.previous())
      shown.insert(0, piece.text().toStdString());
    if (shown == expected) return true;
    *why = "the newest log lines are not the newest block";
    return false;
  }
  *why = "no data line in the log";
  return false;
}

// The grid cells up to the current one must hold the newest bytes.
bool GridShowsLastBlock(kestrin::Tf_main& window, const std::vector<std::uint8_t>& last, std::string* why) {
  const TerminalState& s = window.State();
  const kestrin::RecvGrid& grid = window.RecvEngineState().Grid();
  if (s.GridCol < 1) {
    *why = "the grid holds nothing";
    return false;
  }
  const int newest = (s.GridRow - 1) * kestrin::RecvGrid::kCols + (s.GridCol - 1);
  const int k = std::min<int>(static_cast<int>(last.size()), kestrin::RecvGrid::kCells);
  for (int i = 0; i < k; ++i) {
    const int cell = ((newest - i) % kestrin::RecvGrid::kCells + kestrin::RecvGrid::kCells) % kestrin::RecvGrid::kCells;
    if (!grid.Filled(cell) || grid.Byte(cell) != last[last.size() - 1 - static_cast<std::size_t>(i)]) {
      *why = "the grid does not end with the newest block";
      return false;
    }
  }
  return true;
}

FloodResult WindowFlood(int clients, double seconds, bool gridView, double paceMiBps = 0, bool record = false) {
  FloodResult r;
  FloodChecker checker(clients);
  checker.keepOrder = record;
  r.recorded = record;
  NullServices services;
  kestrin::TcpTransport transport;
  MeasuredWindow window(kestrin::BuildProfile::Net(), &transport, services, &checker);
  transport.ShowSettings();
  window.ShowAt1280x800(gridView);
  QTemporaryDir recordDir;
  const QString recordPath = recordDir.filePath(QStringLiteral("recvdata.dat"));
  if (record) {
    QString error;
    // The recording's name is taken in the current directory.
    const QString cwd = QDir::currentPath();
    const bool started = recordDir.isValid() && QDir::setCurrent(recordDir.path()) &&
                         window.StartRecording(QStringLiteral("recvdata.dat"), 30, &error);
    QDir::setCurrent(cwd);
    if (!started) {
      r.detail = "cannot record: " + error.toStdString();
      return r;
    }
  }

  // Server role on 127.0.0.1, opened by the window's own open action. A port
  // taken between probing and listening closes the link again: try another.
  transport.ListenAddr = QStringLiteral("127.0.0.1");
  quint16 port = 0;
  for (int attempt = 0; attempt < 3 && !window.State().PortOpen; ++attempt) {
    port = FreePort();
    transport.TcpListenPort = QString::number(port);
    window.Act(QStringLiteral("B_com"))->trigger();
  }
  if (!window.State().PortOpen || !transport.SrvWSocket()->IsListening()) {
    r.detail = "the window could not listen on 127.0.0.1";
    return r;
  }

  std::vector<std::uint64_t> written;
  flood::LateTimer probe;
  probe.Start();
  const bool done = DriveFlood(port, clients, seconds, paceMiBps, checker, written, [&] {
    if (window.State().PortOpen) window.Act(QStringLiteral("B_com"))->trigger();
  });
  probe.Stop();
  r.lateMaxMs = probe.Late().max;
  const bool stillRecording = window.State().AutoSaving;
  if (record) window.B_PauseSaveClick();  // the stop command: the file closed
  const flood::Backlog backlog = flood::DrawBacklog(window);
  r.drawMs = backlog.drawMs;
  r.afterLateMaxMs = backlog.late.max;
  window.FlushRecvDisplay();
  r.received = window.RecvEngineState().ByteCount();
  CheckStreams(checker, written, r, done);
  if (r.ok && window.RecvEngineState().BlockCount() != checker.blocks) {
    r.ok = false;
    r.detail = "the engine counted other blocks than arrived";
  }
  if (r.ok) {
    std::string why;
    const bool shown = gridView ? GridShowsLastBlock(window, checker.last, &why)
                                : LogShowsLastBlock(window, checker.last, &why);
    if (!shown) {
      r.ok = false;
      r.detail = why;
    } else if (!gridView) {
      const QTextDocument* doc = window.RichEdit_Recv->document();
      r.detail = "log holds " + std::to_string(doc->blockCount()) + " lines, " +
                 std::to_string(doc->characterCount() / 1000) + "k chars; newest line = newest block";
    } else {
      r.detail = "grid ends with the newest block";
    }
  }
  if (r.ok && record) {
    std::string why;
    if (!stillRecording) {
      r.ok = false;
      r.detail = "the recording ended during the flood";
    } else if (!RecordHoldsEveryBlock(recordPath.toStdString(), checker, &r.recordBytes, &why)) {
      r.ok = false;
      r.detail = why;
    } else {
      r.detail += "; recording holds every block in order";
    }
  }
  if (services.messages.shown > 0) {
    r.ok = false;
    r.detail += " (a message box was asked for)";
  }
  return r;
}

FloodResult TransportOnlyFlood(int clients, double seconds) {
  FloodResult r;
  FloodChecker checker(clients);
  CheckingHost host(&checker);
  kestrin::TcpTransport transport;
  host.Attach(transport);
  transport.ListenAddr = QStringLiteral("127.0.0.1");
  const quint16 port = FreePort();
  transport.TcpListenPort = QString::number(port);
  host.state.PortOpen = true;
  transport.Open();
  if (!transport.SrvWSocket()->IsListening()) {
    r.detail = "cannot listen on 127.0.0.1";
    return r;
  }
  std::vector<std::uint64_t> written;
  const bool done = DriveFlood(port, clients, seconds, 0, checker, written, [&] { host.Action_closecom(); });
  r.received = checker.bytes;
  CheckStreams(checker, written, r, done);
  return r;
}

void PrintFlood(const char* name, int clients, double seconds, const FloodResult& f) {
  const double mib = static_cast<double>(f.received) / (1024.0 * 1024.0);
  std::printf("%-38s %d client(s), %.1f s of 1 KiB writes: %7.1f MiB in %.2f s = %6.1f MiB/s  "
              "(%llu blocks, avg %.0f B, max %d B)  every byte arrived in order: %s",
              name, clients, seconds, mib, f.seconds, f.seconds > 0 ? mib / f.seconds : 0.0,
              static_cast<unsigned long long>(f.blocks),
              f.blocks ? static_cast<double>(f.received) / static_cast<double>(f.blocks) : 0.0, f.maxBlock,
              f.ok ? "yes" : "NO");
  if (f.lateMaxMs >= 0)
    std::printf("  10 ms timer late by max %.1f ms; pending drawn by the window in %.0f ms, timer late by max %.1f ms",
                f.lateMaxMs, f.drawMs, f.afterLateMaxMs);
  if (f.recorded && f.seconds > 0) {
    const double fileMib = static_cast<double>(f.recordBytes) / (1024.0 * 1024.0);
    std::printf("  recorded %.1f MiB of lines = %.1f MiB/s", fileMib, fileMib / f.seconds);
  }
  if (!f.detail.empty()) std::printf("  [%s]", f.detail.c_str());
  std::printf("\n");
  std::fflush(stdout);
}

// ---- round trips ------------------------------------------------------------------

struct RoundTrips {
  std::vector<double> micros;
  bool ok = false;
};

// One client: frame out, whole reply back, n times. While it runs this thread
// either runs the event loop (servers on it) or just waits.
RoundTrips Measure(quint16 port, const std::vector<std::uint8_t>& frame, const std::vector<std::uint8_t>& reply, int n,
                   bool runEventLoop) {
  RoundTrips r;
  r.micros.reserve(static_cast<std::size_t>(n));
  std::atomic<bool> done{false};
  std::thread client([&] {
    const int fd = ConnectLoopback(port);
    if (fd >= 0) {
      std::vector<std::uint8_t> got(reply.size());
      bool ok = true;
      for (int i = 0; i < n && ok; ++i) {
        const auto t0 = Clock::now();
        ok = WriteAll(fd, frame.data(), frame.size()) && ReadAll(fd, got.data(), got.size()) && got == reply;
        if (ok) r.micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      }
      r.ok = ok && static_cast<int>(r.micros.size()) == n;
      ::close(fd);
    }
    done = true;
  });
  if (runEventLoop) RunLoopUntil([&] { return done.load(); }, 120000, 50);
  client.join();
  return r;
}

// A bare echo server: a thread with blocking calls sends back what it reads.
RoundTrips ThreadEchoRoundTrips(const std::vector<std::uint8_t>& frame, int n) {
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
  timeval tv{5, 0};
  ::setsockopt(lfd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);  // bounds accept() too
  std::thread server([lfd] {
    const int fd = ::accept(lfd, nullptr, nullptr);
    if (fd < 0) return;
    timeval t{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    std::uint8_t buf[65536];
    for (;;) {
      const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
      if (got <= 0 || !WriteAll(fd, buf, static_cast<std::size_t>(got))) break;
    }
    ::close(fd);
  });
  RoundTrips r = Measure(ntohs(sa.sin_port), frame, frame, n, false);
  server.join();
  ::close(lfd);
  return r;
}

// A bare echo server on this thread's event loop, as the window's transport is.
RoundTrips LoopEchoRoundTrips(const std::vector<std::uint8_t>& frame, int n) {
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, 0)) return {};
  QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
    while (QTcpSocket* s = server.nextPendingConnection()) {
      QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->write(s->readAll()); });
      QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
  });
  return Measure(server.serverPort(), frame, frame, n, true);
}

struct TriggerCase {
  const char* name;
  std::vector<std::uint8_t> row;     // the trigger frame as stored in the row
  int anyRunPos;                     // the "**" position in it, 0 for none
  std::vector<std::uint8_t> sent;    // what the client sends
  std::vector<std::uint8_t> reply;
};

// The window answers from Triggers[0]; the link opened by its open action.
RoundTrips WindowTriggerRoundTrips(const TriggerCase& tc, int n, std::string* why) {
  NullServices services;
  kestrin::TcpTransport transport;
  MeasuredWindow window(kestrin::BuildProfile::Net(), &transport, services, nullptr);
  transport.ShowSettings();
  window.ShowAt1280x800(false);

  flood::SetFirstTrigger(window, tc.row, tc.reply, tc.anyRunPos);

  transport.ListenAddr = QStringLiteral("127.0.0.1");
  quint16 port = 0;
  for (int attempt = 0; attempt < 3 && !window.State().PortOpen; ++attempt) {
    port = FreePort();
    transport.TcpListenPort = QString::number(port);
    window.Act(QStringLiteral("B_com"))->trigger();
  }
  if (!window.State().PortOpen) {
    *why = "the window could not listen on 127.0.0.1";
    return {};
  }
  RoundTrips r = Measure(port, tc.sent, tc.reply, n, true);
  // Every frame came as a block of its own and was logged before its answer.
  if (window.RecvEngineState().BlockCount() != static_cast<std::uint64_t>(n)) {
    r.ok = false;
    *why = "the engine saw " + std::to_string(window.RecvEngineState().BlockCount()) + " blocks";
  }
  if (services.messages.shown > 0) {
    r.ok = false;
    *why = "a message box was asked for";
  }
  if (window.State().PortOpen) window.Act(QStringLiteral("B_com"))->trigger();
  return r;
}

void PrintTrips(const std::string& name, const RoundTrips& r, double reference = 0, const std::string& why = {}) {
  if (r.micros.empty()) {
    std::printf("%-42s FAILED %s\n", name.c_str(), why.c_str());
    return;
  }
  const flood::Spread t = flood::SpreadOf(r.micros);
  std::printf("%-42s n=%zu  median %6.1f us  p99 %6.1f us  mean %6.1f us", name.c_str(), t.n, t.median, t.p99, t.mean);
  if (reference > 0) std::printf("  (median x%.1f of the thread echo)", t.median / reference);
  std::printf("  %s%s%s\n", r.ok ? "ok" : "FAILED", why.empty() ? "" : ": ", why.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  flood::UseQuietOffscreen();
  QApplication app(argc, argv);
  const double seconds = argc > 1 ? std::clamp(std::atof(argv[1]), 0.5, 60.0) : 3.0;
  const int trips = argc > 2 ? std::clamp(std::atoi(argv[2]), 10, 1000000) : 5000;
  std::vector<double> paces;
  for (int i = 3; i < argc; ++i) paces.push_back(std::clamp(std::atof(argv[i]), 0.01, 1000.0));
  if (argc <= 3) paces = {0.25, 1.0};
  bool ok = true;

  std::printf("== flood: server role on 127.0.0.1, rate that reached Tf_main::ProcessRecvData ==\n");
  for (int clients : {1, 4}) {
    const FloodResult f = WindowFlood(clients, seconds, false);
    PrintFlood("window, hex log", clients, seconds, f);
    ok = ok && f.ok;
  }
  // The same log with the clients held to a steady rate.
  for (double pace : paces) {
    const FloodResult f = WindowFlood(1, seconds, false, pace);
    char name[64];
    std::snprintf(name, sizeof name, "window, hex log, paced %g MiB/s", pace);
    PrintFlood(name, 1, seconds, f);
    ok = ok && f.ok;
  }
  // Recording on: every block's line in the auto-save file, in order.
  for (int clients : {1, 4}) {
    const FloodResult f = WindowFlood(clients, seconds, false, 0, true);
    PrintFlood("window, hex log, recording", clients, seconds, f);
    ok = ok && f.ok;
  }
  for (int clients : {1, 4}) {
    const FloodResult f = WindowFlood(clients, seconds, true);
    PrintFlood("window, byte grid", clients, seconds, f);
    ok = ok && f.ok;
  }
  for (int clients : {1, 4}) {
    const FloodResult f = TransportOnlyFlood(clients, seconds);
    PrintFlood("reference: transport alone (no window)", clients, seconds, f);
    ok = ok && f.ok;
  }

  std::printf("== round trip: one client, frame out, whole answer back ==\n");
  // An IEC 60870-5-104 TESTFR act answered by its con, as an exact row; and a
  // row with "**" in it ("01 02 ** 16") answered by a single-character ack.
  const std::vector<TriggerCase> cases = {
      {"exact 68 04 43 00 00 00", {0x68, 0x04, 0x43, 0x00, 0x00, 0x00}, 0, {0x68, 0x04, 0x43, 0x00, 0x00, 0x00},
       {0x68, 0x04, 0x83, 0x00, 0x00, 0x00}},
      {"01 02 ** 16", {0x01, 0x02, 0x00, 0x16}, 3, {0x01, 0x02, 0x5A, 0xA5, 0x33, 0x16}, {0xE5}},
  };
  const RoundTrips threadEcho = ThreadEchoRoundTrips(cases[0].sent, trips);
  const double reference = flood::SpreadOf(threadEcho.micros).median;
  PrintTrips("bare echo server, blocking thread", threadEcho);
  const RoundTrips loopEcho = LoopEchoRoundTrips(cases[0].sent, trips);
  PrintTrips("bare echo server, QTcpServer on event loop", loopEcho, reference);
  ok = ok && threadEcho.ok && loopEcho.ok;
  for (const TriggerCase& tc : cases) {
    std::string why;
    const RoundTrips r = WindowTriggerRoundTrips(tc, trips, &why);
    PrintTrips(std::string("window trigger row ") + tc.name, r, reference, why);
    ok = ok && r.ok;
  }
  return ok ? 0 : 1;
}
