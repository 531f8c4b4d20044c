// Recording doubles for the window's services and the transport seam.
#pragma once

#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/terminal_state.h"
#include "gui/services.h"
#include "gui/transport_seam.h"

namespace kestrin::test {

struct RecordingMessages : MessageService {
  struct Shown { Icon icon; QString text; };
  std::vector<Shown> shown;
  std::vector<QString> questions;
  bool answer = true;
  void Show(Icon icon, const QString& text) override { shown.push_back({icon, text}); }
  bool AskYesNo(const QString& text) override { questions.push_back(text); return answer; }
  QString last() const { return shown.empty() ? QString() : shown.back().text; }
};

// A box that, like the real one, runs an event loop of its own until the
// user has read it (after waitMs); socket and timer events go on inside it.
struct BoxWithItsOwnLoop : MessageService {
  int open = 0;
  int mostOpen = 0;
  int waitMs = 0;
  std::vector<QString> shown;
  std::function<void()> whileOpen;  // runs inside the box's loop
  void Show(Icon, const QString& text) override {
    shown.push_back(text);
    mostOpen = std::max(mostOpen, ++open);
    QEventLoop loop;
    if (whileOpen) QTimer::singleShot(0, &loop, whileOpen);
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    loop.exec();
    --open;
  }
  bool AskYesNo(const QString&) override { return true; }
};

// A trigger row "01 **": every block of two or more bytes that starts with
// first is answered by the byte reply.
inline void AnswerBlocksStartingWith(TriggerRow& row, std::uint8_t first, std::uint8_t reply) {
  row.enabled = true;
  row.frameLength = 2;
  row.frame[0] = first;
  row.anyRunPos = 2;
  row.replyLength = 1;
  row.reply[0] = reply;
}

// The hexadecimal log line of a numbered block {01, n >> 8, n & FF}.
inline QString NumberedBlockLine(int n) {
  return QStringLiteral("01 %1 %2").arg(n >> 8, 2, 16, QLatin1Char('0')).arg(n & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

struct CountingClick : ClickService {
  int clicks = 0;
  void PlayClick() override { ++clicks; }
};

struct RecordingLauncher : LauncherService {
  std::vector<std::pair<QString, QStringList>> launched;
  bool result = true;
  // The text editor this desktop would offer; none when empty.
  QString editor = QStringLiteral("/usr/bin/texteditor");
  std::optional<LaunchCommand> TextEditorFor(const QString& file) override {
    if (editor.isEmpty()) return std::nullopt;
    return LaunchCommand{editor, {file}};
  }
  bool Launch(const QString& program, const QStringList& arguments) override {
    launched.emplace_back(program, arguments);
    return result;
  }
};

// A transport that records what the window asks of it.
struct RecordingTransport : Transport {
  TransportHost* host = nullptr;
  int opens = 0;
  int closes = 0;
  std::vector<std::string> sent;  // one entry per SendBytes call
  std::function<void()> onOpen;
  void SetHost(TransportHost* h) override { host = h; }
  void Open() override { ++opens; if (onOpen) onOpen(); }
  void Close() override { ++closes; }
  void SendBytes(const std::uint8_t* bytes, int count) override {
    if (count > 65536) return;
    sent.emplace_back(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
  }
  void ReadSettings(IniFile&) override {}
  void WriteSettings(IniFile&) override {}
  void ShowSettings() override {}
  void ShowSettingsDialog() override {}
};

}  // namespace kestrin::test
