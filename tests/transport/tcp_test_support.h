// A recording TransportHost and loopback helpers for the TCP transport tests.
// Every socket here is on 127.0.0.1; waits are bounded.
#pragma once

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/terminal_state.h"
#include "gui/doubles.h"
#include "gui/transport_seam.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace kestrin::test {

// Records what a transport does to its window, in one ordered list of
// events: "block:<bytes>", "log:<line>", "send:on", "send:off", "close".
struct RecordingHost : TransportHost {
  TerminalState state;
  Transport* transport = nullptr;
  std::vector<std::string> events;
  std::vector<std::string> blocks;
  QStringList log;
  bool sendEnabled = false;
  int closeActions = 0;
  QString status;
  QString caption;
  RecordingMessages messages;
  int clicks = 0;
  std::function<void(const std::string&)> onBlock;

  TerminalState& State() override { return state; }
  void ProcessRecvData(const std::uint8_t* bytes, int count) override {
    std::string block(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
    blocks.push_back(block);
    events.push_back("block:" + block);
    if (onBlock) onBlock(block);
  }
  void AppendLogLine(const QString& line) override {
    log << line;
    events.push_back("log:" + line.toStdString());
  }
  // The window's close action as the TCP program has it.
  void Action_closecom() override {
    ++closeActions;
    events.emplace_back("close");
    state.PortOpen = false;
    SetSendCommandsEnabled(false);
    state.Connected = false;
    if (transport) transport->Close();
  }
  // The window's open action: marks the link open and opens the transport.
  void Action_opencom() {
    state.PortOpen = true;
    if (transport) transport->Open();
  }
  void SetSendCommandsEnabled(bool enabled) override {
    sendEnabled = enabled;
    events.emplace_back(enabled ? "send:on" : "send:off");
  }
  void SetSettingsStatusText(const QString& text) override { status = text; }
  void SetWindowCaption(const QString& text) override { caption = text; }
  QWidget* HostWindow() override { return nullptr; }
  MessageService& Messages() override { return messages; }
  void PlayClick() override { ++clicks; }
  // The runs as the window keeps them: the run handing its block over, and
  // a failure reported once per run.
  SendRun runUnderWay;
  std::vector<SendRun> failedRuns;
  SendRun SendRunUnderWay() const override { return runUnderWay; }
  bool SendRunFailed(SendRun run) override {
    const char* sender = run.sender == SendRun::Sender::SendTimer ? "timer" : "trigger";
    events.push_back(std::string(sender) + " failed:" + std::to_string(run.run));
    const bool first = std::find(failedRuns.begin(), failedRuns.end(), run) == failedRuns.end();
    failedRuns.push_back(run);
    return first;
  }

  // All received bytes, joined.
  std::string Received() const {
    std::string all;
    for (const auto& b : blocks) all += b;
    return all;
  }
  int LogCount(const QString& prefix) const {
    int n = 0;
    for (const auto& l : log) n += l.startsWith(prefix) ? 1 : 0;
    return n;
  }
};

// The lines of a file (an INI file the transport wrote) that hold anything,
// trimmed; none for a file that cannot be read.
inline QList<QByteArray> NonEmptyLines(const QString& path) {
  QFile f(path);
  QList<QByteArray> lines;
  if (!f.open(QIODevice::ReadOnly)) return lines;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (!line.trimmed().isEmpty()) lines << line.trimmed();
  return lines;
}

// A port on 127.0.0.1 that was free a moment ago.
inline quint16 FreePort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

// Runs the event loop until pred holds or the time is up.
inline bool WaitFor(const std::function<bool()>& pred, int ms = 5000) {
  return QTest::qWaitFor(pred, ms);
}

// A peer client on 127.0.0.1 that keeps everything it receives.
struct Peer {
  QTcpSocket socket;
  QByteArray received;
  bool gone = false;
  Peer() {
    QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [this] { gone = true; });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError) {
      if (socket.state() == QAbstractSocket::UnconnectedState) gone = true;
    });
  }
  bool ConnectTo(quint16 port) {
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(5000);
  }
  void Write(const QByteArray& bytes) {
    socket.write(bytes);
    socket.flush();
  }
};

}  // namespace kestrin::test
