// What the flood harnesses share: the offscreen start, the bounded event
// loop, the window and the host double that show each received block to a
// checker, and the spread of a set of timings.
//
// A checker has Block(data, n), called before the block is handled; if it has
// a time point `end`, that is set when the block's handling returned; if it
// has Log(line), it sees every log line too.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <numeric>
#include <vector>

#include "engine/terminal_state.h"
#include "gui/tf_main.h"
#include "gui/transport_seam.h"
#include "null_services.h"

namespace flood {

using Clock = std::chrono::steady_clock;

// Before the QApplication: the offscreen platform unless one is set, without
// the note it prints at every showing of a window.
inline void UseQuietOffscreen() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!text.contains(QStringLiteral("propagateSizeHints"))) previous(type, context, text);
  });
}

// Runs the event loop, as the program does, until done() holds (looked at
// every pollMs) or timeoutMs have passed; returns done().
inline bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs, int pollMs = 10) {
  if (done()) return true;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start(pollMs);
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}

// Shows a block to the checker, has it handled, and marks when that returned.
template <class Checker, class Handle>
void CheckBlock(Checker* checker, const std::uint8_t* data, int n, Handle&& handle) {
  if (checker) checker->Block(data, n);
  handle();
  if constexpr (requires { checker->end = Clock::now(); }) {
    if (checker) checker->end = Clock::now();
  }
}

template <class Checker>
void CheckLog(Checker* checker, const QString& line) {
  if constexpr (requires { checker->Log(line); }) {
    if (checker) checker->Log(line);
  }
}

// The real window of a program; the checker (if any) looks at each block on
// its way in.
template <class Checker>
class MeasuredWindow : public kestrin::Tf_main {
 public:
  MeasuredWindow(const kestrin::BuildProfile& profile, kestrin::Transport* transport, NullServices& services,
                 Checker* checker)
      : Tf_main(profile, transport, services.Window()), checker_(checker) {}
  void ProcessRecvData(const std::uint8_t* bytes, int count) override {
    CheckBlock(checker_, bytes, count, [&] { Tf_main::ProcessRecvData(bytes, count); });
  }
  void AppendLogLine(const QString& line) override {
    CheckLog(checker_, line);
    Tf_main::AppendLogLine(line);
  }
  // Shown at a fixed size, with the hexadecimal log or the byte grid.
  void ShowAt1280x800(bool gridView) {
    resize(1280, 800);
    show();
    if (gridView) Act(QStringLiteral("B_RecvBufMode"))->trigger();
  }

 private:
  Checker* checker_;
};

// Reference only: the transport with a host that does nothing but check.
template <class Checker>
struct CheckingHost : kestrin::TransportHost {
  explicit CheckingHost(Checker* c) : checker(c) {}
  // Becomes the transport's host.
  void Attach(kestrin::Transport& t) {
    transport = &t;
    t.SetHost(this);
  }
  Checker* checker;
  kestrin::TerminalState state;
  kestrin::Transport* transport = nullptr;
  NullMessages messages;
  kestrin::TerminalState& State() override { return state; }
  void ProcessRecvData(const std::uint8_t* data, int count) override { CheckBlock(checker, data, count, [] {}); }
  void AppendLogLine(const QString& line) override { CheckLog(checker, line); }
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
  kestrin::SendRun SendRunUnderWay() const override { return {}; }
  bool SendRunFailed(kestrin::SendRun) override { return true; }
};

// Turns trigger row 0 on: frame (with "**" at anyRunPos, 0 for none)
// answered by reply.
inline void SetFirstTrigger(kestrin::Tf_main& window, const std::vector<std::uint8_t>& frame,
                            const std::vector<std::uint8_t>& reply, int anyRunPos = 0) {
  kestrin::TriggerRow& row = window.State().Triggers[0];
  row.enabled = true;
  row.frameLength = static_cast<std::uint8_t>(frame.size());
  std::copy(frame.begin(), frame.end(), row.frame.begin());
  row.anyRunPos = static_cast<std::uint8_t>(anyRunPos);
  row.replyLength = static_cast<std::uint8_t>(reply.size());
  std::copy(reply.begin(), reply.end(), row.reply.begin());
}

// Median, 99th percentile, largest and mean of a set of timings.
struct Spread {
  std::size_t n = 0;
  double median = 0, p99 = 0, max = 0, mean = 0;
};
inline Spread SpreadOf(std::vector<double> v) {
  Spread s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  auto pct = [&](double p) { return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))]; };
  s.n = v.size();
  s.median = pct(0.5);
  s.p99 = pct(0.99);
  s.max = v.back();
  s.mean = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
  return s;
}

// How late a 10 ms timer of this thread fires while it runs: how long the
// event loop left a timer (or a posted event) waiting.
class LateTimer {
 public:
  LateTimer() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const Clock::time_point now = Clock::now();
      late_.push_back(std::max(0.0, std::chrono::duration<double, std::milli>(now - due_).count()));
      due_ = now + kPeriod;
    });
  }
  void Start() {
    late_.clear();
    due_ = Clock::now() + kPeriod;
    timer_.start(kPeriod);
  }
  void Stop() { timer_.stop(); }
  Spread Late() const { return SpreadOf(late_); }

 private:
  static constexpr std::chrono::milliseconds kPeriod{10};
  QTimer timer_;
  Clock::time_point due_{};
  std::vector<double> late_;
};

// After a flood: the event loop runs, as in the program, while the window
// draws the log lines still pending (at most timeoutMs); how long that took
// and how late a 10 ms timer fired meanwhile.
struct Backlog {
  double drawMs = 0;
  Spread late;
  bool drawn = false;
};
inline Backlog DrawBacklog(kestrin::Tf_main& window, int timeoutMs = 20000) {
  Backlog b;
  LateTimer probe;
  probe.Start();
  const Clock::time_point start = Clock::now();
  b.drawn = RunLoopUntil([&] { return window.RecvLogDrawn(); }, timeoutMs, 5);
  b.drawMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  probe.Stop();
  b.late = probe.Late();
  return b;
}

}  // namespace flood
