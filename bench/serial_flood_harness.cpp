// Pushes real traffic through KestrinLine's main window and its serial
// transport over a pseudo-terminal pair (the window opens the terminal end by
// its path, a writer thread floods the other end; every wait is bounded). The
// window is the real Tf_main with the KestrinLine profile, shown on the
// offscreen platform, with null message box, click and launcher services; the
// port is opened through the window's own open action (B_com).
//
//  1. flood: the writer pours a byte pattern in for a few seconds as fast as
//     the pseudo-terminal takes it; reports the rate that reached
//     ProcessRecvData and checks every byte in order. Meanwhile a 10 ms timer
//     on the window's thread measures how late the event loop answers. Run
//     with the hexadecimal log (the default view) and with the byte grid;
//     the transport alone (a host double instead of the window) and a bare
//     blocking reader of the same pseudo-terminal are shown for reference:
//     the pseudo-terminal itself moves at most 4 KiB per hand-over, which
//     bounds every rate here.
//  2. answer after the flood: a trigger row answers a frame through the
//     window's send path; the time from the frame's last byte to the whole
//     reply at the device's end, with the receive interval at 1 ms.
//
// Usage: serial_flood_harness [flood seconds = 3] [round trips = 300]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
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
#include "transport/serial/serial_transport.h"

namespace {

using flood::Clock;
using flood::RunLoopUntil;
using kestrin::TerminalState;

constexpr int kPeriod = 251;           // the pattern repeats every 251 bytes
constexpr std::size_t kChunk = 65536;  // one write of the device's end

// Byte i of the stream.
std::vector<std::uint8_t> MakeTable() {
  std::vector<std::uint8_t> t(static_cast<std::size_t>(kPeriod) + kChunk);
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::uint8_t>((i * 131 + 7) % kPeriod);
  return t;
}

// ---- the device's end ------------------------------------------------------------

struct PtyPair {
  int master = -1;
  int slave = -1;  // held so that the terminal end outlives the port's close
  QString path;
  PtyPair() {
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
    path = QString::fromLocal8Bit(name);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  ~PtyPair() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
};

// Writes all of it, waiting at most 5 s for room each time.
bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    pollfd pfd{fd, POLLOUT, 0};
    if (::poll(&pfd, 1, 5000) <= 0) return false;
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EAGAIN) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Reads exactly n bytes within ms.
bool ReadAll(int fd, std::uint8_t* p, std::size_t n, int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (n > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    pollfd pfd{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&pfd, 1, static_cast<int>(left)) <= 0) return false;
    const ssize_t r = ::read(fd, p, n);
    if (r < 0 && errno == EAGAIN) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

// ---- what reached ProcessRecvData --------------------------------------------

struct FloodChecker {
  std::vector<std::uint8_t> table = MakeTable();
  std::uint64_t bytes = 0;  // in order so far
  std::uint64_t blocks = 0;
  std::uint64_t strayBlocks = 0;
  int maxBlock = 0;
  Clock::time_point first{}, end{};
  std::vector<std::uint8_t> last;

  void Block(const std::uint8_t* data, int n) {
    if (blocks == 0) first = Clock::now();
    ++blocks;
    maxBlock = std::max(maxBlock, n);
    if (strayBlocks == 0 && std::memcmp(data, table.data() + bytes % kPeriod, static_cast<std::size_t>(n)) == 0)
      bytes += static_cast<std::uint64_t>(n);
    else
      ++strayBlocks;
    last.assign(data, data + n);
  }
};

using MeasuredWindow = flood::MeasuredWindow<FloodChecker>;

// The log lines of the transport alone go to stderr.
struct CheckingHost : flood::CheckingHost<FloodChecker> {
  using flood::CheckingHost<FloodChecker>::CheckingHost;
  void AppendLogLine(const QString& line) override { std::fprintf(stderr, "log: %s\n", qPrintable(line)); }
};

// ---- flood ---------------------------------------------------------------------

struct FloodResult {
  std::uint64_t written = 0;
  std::uint64_t received = 0;
  std::uint64_t blocks = 0;
  int maxBlock = 0;
  double seconds = 0;     // first block to the return of the last one
  double drainMs = 0;     // last byte written to the last block handled
  double drawMs = 0;      // drawing what was still pending at the end
  double lateMedianMs = 0, lateMaxMs = 0;  // a 10 ms timer's lateness during the flood
  bool ok = false;
  std::string detail;
};

// The writer floods the device's end for `seconds`; this thread runs the
// event loop until every byte was handled (at most 10 s more).
void DriveFlood(int master, double seconds, FloodChecker& checker, FloodResult& r) {
  std::atomic<bool> writing{true};
  std::atomic<std::uint64_t> written{0};
  Clock::time_point writeEnd{};
  bool writeFailed = false;
  std::thread writer([&] {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    std::uint64_t pos = 0;
    while (Clock::now() < end) {
      if (!WriteAll(master, checker.table.data() + pos % kPeriod, kChunk)) {
        writeFailed = true;
        break;
      }
      pos += kChunk;
      written = pos;
    }
    writeEnd = Clock::now();
    writing = false;
  });

  // How late a 10 ms timer fires while the data pour in.
  std::vector<double> late;
  QTimer tick;
  auto expected = Clock::now() + std::chrono::milliseconds(10);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const auto now = Clock::now();
    if (writing) late.push_back(std::max(0.0, std::chrono::duration<double, std::milli>(now - expected).count()));
    expected = now + std::chrono::milliseconds(10);
  });
  tick.start(10);
  const bool done = RunLoopUntil([&] { return !writing && (checker.bytes >= written.load() || checker.strayBlocks > 0); },
                                 static_cast<int>(seconds * 1000) + 10000);
  tick.stop();
  writer.join();
  r.written = written;
  r.blocks = checker.blocks;
  r.maxBlock = checker.maxBlock;
  r.seconds = std::chrono::duration<double>(checker.end - checker.first).count();
  r.drainMs = std::chrono::duration<double, std::milli>(checker.end - writeEnd).count();
  if (!late.empty()) {
    std::sort(late.begin(), late.end());
    r.lateMedianMs = late[late.size() / 2];
    r.lateMaxMs = late.back();
  }
  r.ok = done && !writeFailed && checker.strayBlocks == 0 && checker.bytes == r.written &&
         r.maxBlock <= kestrin::SerialPort::kReadBlock;
  if (!r.ok) {
    char text[200];
    std::snprintf(text, sizeof text, "done=%d write failed=%d written=%llu in order=%llu stray blocks=%llu", done,
                  writeFailed, static_cast<unsigned long long>(r.written),
                  static_cast<unsigned long long>(checker.bytes), static_cast<unsigned long long>(checker.strayBlocks));
    r.detail = text;
  }
}

FloodResult WindowFlood(double seconds, bool gridView) {
  FloodResult r;
  PtyPair pty;
  if (pty.master < 0) {
    r.detail = "no pseudo-terminal";
    return r;
  }
  FloodChecker checker;
  NullServices services;
  kestrin::SerialTransport transport;
  MeasuredWindow window(kestrin::BuildProfile::Line(), &transport, services, &checker);
  transport.comm32().SetCommName(pty.path);
  transport.comm32().SetBaudRate(115200);
  transport.ShowSettings();
  window.ShowAt1280x800(gridView);
  window.Act(QStringLiteral("B_com"))->trigger();
  if (!transport.comm32().Opened()) {
    r.detail = "the window could not open " + pty.path.toStdString();
    return r;
  }
  DriveFlood(pty.master, seconds, checker, r);
  const auto t0 = Clock::now();
  window.FlushRecvDisplay();
  r.drawMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  r.received = window.RecvEngineState().ByteCount();
  if (r.ok && (r.received != r.written || window.RecvEngineState().BlockCount() != checker.blocks)) {
    r.ok = false;
    r.detail = "the engine counted other bytes or blocks than arrived";
  }
  if (r.ok && !gridView) {
    // The newest log line is the newest block (the log shows long lines in pieces).
    std::string expected(3 * checker.last.size() + 1, '\0');
    expected.resize(kestrin::FormatHexLine(checker.last.data(), checker.last.size(), expected.data()));
    const QString log = window.RichEdit_Recv->toPlainText();
    QString tail = log.right(static_cast<int>(expected.size()) + 8);
    tail.remove(QLatin1Char('\n'));
    if (!tail.endsWith(QString::fromStdString(expected).remove(QLatin1Char('\n')))) {
      r.ok = false;
      r.detail = "the newest log line is not the newest block";
    } else {
      r.detail = "log holds " + std::to_string(window.RichEdit_Recv->document()->blockCount()) +
                 " lines; newest line = newest block";
    }
  }
  if (services.messages.shown > 0) {
    r.ok = false;
    r.detail += " (a message box was asked for)";
  }
  window.Act(QStringLiteral("B_com"))->trigger();
  return r;
}

FloodResult TransportOnlyFlood(double seconds) {
  FloodResult r;
  PtyPair pty;
  FloodChecker checker;
  CheckingHost host(&checker);
  kestrin::SerialTransport transport;
  host.Attach(transport);
  transport.comm32().SetCommName(pty.path);
  host.state.PortOpen = true;
  transport.Open();
  if (!transport.comm32().Opened()) {
    r.detail = "cannot open " + pty.path.toStdString();
    return r;
  }
  DriveFlood(pty.master, seconds, checker, r);
  r.received = checker.bytes;
  host.Action_closecom();
  return r;
}

// Reference only: a thread that reads the terminal end in raw mode with
// plain blocking reads and checks the bytes; no port class, no window.
FloodResult BarePtyFlood(double seconds) {
  FloodResult r;
  PtyPair pty;
  FloodChecker checker;
  termios t{};
  ::tcgetattr(pty.slave, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(pty.slave, TCSANOW, &t);
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> seen{0};
  std::thread reader([&] {
    std::uint8_t buf[4096];
    while (!stop) {
      pollfd pfd{pty.slave, POLLIN, 0};
      if (::poll(&pfd, 1, 50) <= 0) continue;
      const ssize_t n = ::read(pty.slave, buf, sizeof buf);
      if (n <= 0) break;
      checker.Block(buf, static_cast<int>(n));
      checker.end = Clock::now();
      seen = checker.bytes + checker.strayBlocks;
    }
  });
  std::uint64_t written = 0;
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end && WriteAll(pty.master, checker.table.data() + written % kPeriod, kChunk)) written += kChunk;
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (seen < written && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stop = true;
  reader.join();
  r.written = written;
  r.received = checker.bytes;
  r.blocks = checker.blocks;
  r.maxBlock = checker.maxBlock;
  r.seconds = std::chrono::duration<double>(checker.end - checker.first).count();
  r.ok = checker.strayBlocks == 0 && checker.bytes == written;
  return r;
}

void PrintFlood(const char* name, double seconds, const FloodResult& f) {
  const double mb = static_cast<double>(f.received) / 1e6;
  std::printf("%-34s %.1f s of 64 KiB writes: %7.1f MB in %.2f s = %6.1f MB/s (%llu blocks, avg %.0f B, max %d B)\n"
              "%-34s drained %.0f ms after the last write; pending drawn in %.0f ms; 10 ms timer late by median "
              "%.1f ms, max %.1f ms; every byte arrived in order: %s",
              name, seconds, mb, f.seconds, f.seconds > 0 ? mb / f.seconds : 0.0,
              static_cast<unsigned long long>(f.blocks),
              f.blocks ? static_cast<double>(f.received) / static_cast<double>(f.blocks) : 0.0, f.maxBlock, "",
              f.drainMs, f.drawMs, f.lateMedianMs, f.lateMaxMs, f.ok ? "yes" : "NO");
  if (!f.detail.empty()) std::printf("  [%s]", f.detail.c_str());
  std::printf("\n");
  std::fflush(stdout);
}

// ---- answer after a flood ----------------------------------------------------------

struct Answers {
  std::vector<double> micros;
  bool ok = false;
  std::string why;
};

// Floods the window for a second, then times n trigger answers with the
// receive interval at 1 ms.
Answers TriggerAnswersAfterFlood(int n) {
  Answers a;
  PtyPair pty;
  FloodChecker checker;
  NullServices services;
  kestrin::SerialTransport transport;
  MeasuredWindow window(kestrin::BuildProfile::Line(), &transport, services, &checker);
  transport.comm32().SetCommName(pty.path);
  transport.ShowSettings();
  window.ShowAt1280x800(false);
  window.Act(QStringLiteral("B_com"))->trigger();
  if (!transport.comm32().Opened()) {
    a.why = "cannot open the port";
    return a;
  }
  FloodResult flood;
  DriveFlood(pty.master, 1.0, checker, flood);
  if (!flood.ok) {
    a.why = "the flood before: " + flood.detail;
    return a;
  }

  // An IEC 60870-5-104 TESTFR act answered by its con.
  const std::vector<std::uint8_t> frame = {0x68, 0x04, 0x43, 0x00, 0x00, 0x00};
  const std::vector<std::uint8_t> reply = {0x68, 0x04, 0x83, 0x00, 0x00, 0x00};
  flood::SetFirstTrigger(window, frame, reply);
  transport.comm32().SetReadIntervalTimeout(1);

  std::atomic<bool> done{false};
  std::thread device([&] {
    std::vector<std::uint8_t> got(reply.size());
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) {
      const auto t0 = Clock::now();
      ok = WriteAll(pty.master, frame.data(), frame.size()) && ReadAll(pty.master, got.data(), got.size(), 5000) &&
           got == reply;
      if (ok) a.micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(3));  // a gap between frames
    }
    a.ok = ok && static_cast<int>(a.micros.size()) == n;
    done = true;
  });
  RunLoopUntil([&] { return done.load(); }, 120000, 5);
  device.join();
  if (services.messages.shown > 0) {
    a.ok = false;
    a.why = "a message box was asked for";
  }
  window.Act(QStringLiteral("B_com"))->trigger();
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  flood::UseQuietOffscreen();
  QApplication app(argc, argv);
  const double seconds = argc > 1 ? std::clamp(std::atof(argv[1]), 0.5, 60.0) : 3.0;
  const int trips = argc > 2 ? std::clamp(std::atoi(argv[2]), 10, 100000) : 300;
  bool ok = true;

  std::printf("== flood through a pseudo-terminal, rate that reached Tf_main::ProcessRecvData ==\n");
  const FloodResult hex = WindowFlood(seconds, false);
  PrintFlood("window, hex log", seconds, hex);
  const FloodResult grid = WindowFlood(seconds, true);
  PrintFlood("window, byte grid", seconds, grid);
  const FloodResult bare = TransportOnlyFlood(seconds);
  PrintFlood("reference: transport alone", seconds, bare);
  const FloodResult raw = BarePtyFlood(seconds);
  PrintFlood("reference: bare blocking reader", seconds, raw);
  ok = hex.ok && grid.ok && bare.ok && raw.ok;

  std::printf("== answer after a 1 s flood: trigger frame in, reply out, receive interval 1 ms ==\n");
  const Answers a = TriggerAnswersAfterFlood(trips);
  if (a.micros.empty()) {
    std::printf("FAILED %s\n", a.why.c_str());
    ok = false;
  } else {
    const flood::Spread t = flood::SpreadOf(a.micros);
    std::printf("window trigger answer: n=%zu  median %.0f us  p99 %.0f us  max %.0f us  mean %.0f us  %s%s%s\n", t.n,
                t.median, t.p99, t.max, t.mean, a.ok ? "ok" : "FAILED", a.why.empty() ? "" : ": ", a.why.c_str());
    ok = ok && a.ok;
  }
  return ok ? 0 : 1;
}
