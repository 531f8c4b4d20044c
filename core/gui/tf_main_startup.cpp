// Start-up, the INI file, the close query and shutdown of the main window.
#include <QCloseEvent>
#include <QFile>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <limits>
#include <string_view>

#include "engine/check_codes.h"
#include "engine/file_io.h"
#include "gui/tf_ascii.h"
#include "gui/tf_main.h"
#include "gui/tf_saverecv.h"
#include "gui/text_codec.h"
#include "gui/ts_rich_edit.h"

namespace kestrin {
namespace {

const char kSendSection[] = "SendFrame";
const char kSendCountKey[] = "SendLinesNum";
const char kRecvSection[] = "RecvFrame";
const char kRecvCountKey[] = "RecvLinesNum";

std::string LineKey(int i) { return "Line" + std::to_string(i); }

// i for a key that reads back as "Line" + i (any case, no leading zeros),
// -1 for any other key.
int LineKeyIndex(std::string_view key) {
  if (key.size() < 5 || key.size() > 14) return -1;
  for (std::size_t i = 0; i < 4; ++i) {
    if ((key[i] | 0x20) != "line"[i]) return -1;
  }
  const std::string_view digits = key.substr(4);
  if (digits.size() > 1 && digits.front() == '0') return -1;
  long long value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value <= std::numeric_limits<int>::max() ? static_cast<int>(value) : -1;
}

// How many lines a stored count restores. A count the program could have
// written keeps the rule that missing lines read as empty ones; a larger,
// hand-edited one reads no further than the last line the file holds, so
// that the time of the start does not grow with the count.
int LinesToRestore(const IniFile& ini, const char* section, int count) {
  if (count <= kSavedPaneLines) return count;
  int held = 0;
  for (const std::string& key : ini.ReadKeys(section)) held = std::max(held, LineKeyIndex(key) + 1);
  return std::min(count, std::max(kSavedPaneLines, held));
}

void RestorePane(const IniFile& ini, const char* section, const char* countKey, TSRichEdit* pane) {
  const int count = LinesToRestore(ini, section, ini.ReadInteger(section, countKey, 0));
  QStringList lines;
  lines.reserve(count);
  for (int i = 0; i < count; ++i) lines << FromGbk(ini.ReadString(section, LineKey(i), ""));
  pane->AppendLines(lines);
  // The restored lines are where the pane starts, not an edit the user can
  // undo line by line.
  pane->document()->clearUndoRedoStacks();
}

// Copies the first lines of a pane, at most as many as the array holds.
int KeepLines(const TSRichEdit* pane, std::array<std::string, kSavedPaneLines>& kept) {
  const int count = std::min(pane->LineCount(), kSavedPaneLines);
  for (int i = 0; i < count; ++i) kept[static_cast<std::size_t>(i)] = ToGbk(pane->Line(i));
  return count;
}

QString UnableToWrite(const std::string& path) {
  return QStringLiteral("Unable to write to %1").arg(QFile::decodeName(path.c_str()));
}

}  // namespace

void Tf_main::FormCreate() {
  // Qt fonts carry every character set, so the pane fonts need no switch to
  // the default one.
  Ini = std::make_unique<IniFile>(
      PathInCurrentDirectory(QFile::encodeName(profile_.iniFileName).toStdString()));
  if (transport_) transport_->ReadSettings(*Ini);

  RestorePane(*Ini, kSendSection, kSendCountKey, RichEdit_Send);
  RestorePane(*Ini, kRecvSection, kRecvCountKey, RichEdit_Recv);
  // F2 and the send timer start from the first frame, not the last line.
  RichEdit_Send->moveCursor(QTextCursor::Start);

  state_.SendMode = 1;
  state_.SendAscii = false;
  state_.RecvAscii = false;
  state_.ShowRecvTime = false;
  state_.RecvBufMode = false;
  state_.AllInOne = false;
  state_.PortOpen = false;
  state_.RecvViewPaused = false;
  state_.AutoSaving = false;
  state_.FramesPerSend = 1;
  state_.RecvPaneFileName.clear();
  state_.SendPaneFileName.clear();

  BuildDnpCrcTable();

  state_.GridCols = 32;
  state_.GridRow = 1;
  state_.GridCol = 0;
  state_.LastFrameEndRow = 0;
  state_.LastFrameEndCol = 0;
  state_.LastFrameLen = 0;
  for (KeywordRow& row : state_.Keywords) {
    row.enabled = false;
    row.pauseRecv = false;
  }
  for (FilterRow& row : state_.Filters) row.enabled = false;

  if (transport_) transport_->ShowSettings();
  if (profile_.hasConnectedFlag) state_.Connected = false;
  Action_closecom();
}

QWidget* Tf_main::CreateForm(const QString& name) {
  if (name == QLatin1String("Tf_main")) return this;
  if (name == QLatin1String("Tf_saverecv")) return f_saverecv();
  if (name == QLatin1String("Tf_ascii")) return f_ascii();
  // Each dialog of the start-up order is created there, hidden, once.
  return CreateDialogForm(name);
}

void Tf_main::KeepPaneLines() {
  FlushRecvDisplay();
  SavedSendLineCount = KeepLines(RichEdit_Send, SavedSendLines);
  SavedRecvLineCount = KeepLines(RichEdit_Recv, SavedRecvLines);
}

bool Tf_main::FormCloseQuery() {
  KeepPaneLines();
  CloseQueryDone = true;
  return true;
}

void Tf_main::closeEvent(QCloseEvent* event) {
  if (FormCloseQuery()) event->accept();
  else event->ignore();
}

void Tf_main::StoreIniFile(const std::function<bool()>& allowBox) {
  // The lines as they are now; the shutdown takes them again.
  KeepPaneLines();
  const std::string refused = WriteIniFile();
  if (refused.empty()) return;
  // Asking may itself talk to the session manager: only with an error.
  if (allowBox && allowBox()) messages_->Error(UnableToWrite(refused));
  else WriteToStandardError(UnableToWrite(refused));
}

std::string Tf_main::WriteIniFile() {
  if (!Ini) return {};
  // Every key goes to the disk in one update: the old file stays whole
  // until the new one has been written completely. A refused write is
  // reported once, by the caller when the update is over, so that another
  // store from inside the box starts afresh.
  std::string refused;
  Ini->SetWriteErrorHandler([&refused](const IniWriteError& e) {
    if (refused.empty()) refused = e.path();
  });
  Ini->BeginUpdate();
  if (transport_) transport_->WriteSettings(*Ini);
  auto writePane = [this](const char* section, const char* countKey, int count,
                          const std::array<std::string, kSavedPaneLines>& lines) {
    Ini->WriteInteger(section, countKey, count);
    for (int i = 0; i < count; ++i) Ini->WriteString(section, LineKey(i), lines[static_cast<std::size_t>(i)]);
  };
  writePane(kSendSection, kSendCountKey, SavedSendLineCount, SavedSendLines);
  writePane(kRecvSection, kRecvCountKey, SavedRecvLineCount, SavedRecvLines);
  Ini->EndUpdate();
  Ini->SetWriteErrorHandler({});
  return refused;
}

void Tf_main::FormDestroy() {
  // The lines are taken here too when the window was never closed (the
  // program ended some other way), so that the file keeps the panes.
  if (!CloseQueryDone) FormCloseQuery();
  // A refused write does not keep a running recording from being closed.
  if (const std::string refused = WriteIniFile(); !refused.empty()) messages_->Error(UnableToWrite(refused));
  Ini.reset();
  if (state_.AutoSaving) AutoSaveFile.Close(nullptr);
}

}  // namespace kestrin
