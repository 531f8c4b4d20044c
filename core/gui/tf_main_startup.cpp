// Start-up, the INI file, the close query and shutdown of the main window.
#include <QCloseEvent>
#include <QFile>
#include <QTextCursor>
#include <QTextDocument>

#include "engine/check_codes.h"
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

void RestorePane(const IniFile& ini, const char* section, const char* countKey, TSRichEdit* pane) {
  const int count = ini.ReadInteger(section, countKey, 0);
  for (int i = 0; i < count; ++i) pane->AppendLine(FromGbk(ini.ReadString(section, LineKey(i), "")));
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

}  // namespace

void Tf_main::FormCreate() {
  // Qt fonts carry every character set, so the pane fonts need no switch to
  // the default one.
  Ini = std::make_unique<IniFile>(
      IniPathInCurrentDirectory(QFile::encodeName(profile_.iniFileName).toStdString()));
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

bool Tf_main::FormCloseQuery() {
  FlushRecvDisplay();
  SavedSendLineCount = KeepLines(RichEdit_Send, SavedSendLines);
  SavedRecvLineCount = KeepLines(RichEdit_Recv, SavedRecvLines);
  CloseQueryDone = true;
  return true;
}

void Tf_main::closeEvent(QCloseEvent* event) {
  if (FormCloseQuery()) event->accept();
  else event->ignore();
}

void Tf_main::FormDestroy() {
  // The lines are taken here too when the window was never closed (the
  // program ended some other way), so that the file keeps the panes.
  if (!CloseQueryDone) FormCloseQuery();
  if (Ini) {
    // A refused write is reported once; the remaining keys are still tried
    // and a running recording is still closed below.
    bool reported = false;
    Ini->SetWriteErrorHandler([this, &reported](const IniWriteError& e) {
      if (!reported) messages_->Error(QStringLiteral("Unable to write to %1").arg(QFile::decodeName(e.path().c_str())));
      reported = true;
    });
    if (transport_) transport_->WriteSettings(*Ini);
    auto writePane = [this](const char* section, const char* countKey, int count,
                            const std::array<std::string, kSavedPaneLines>& lines) {
      Ini->WriteInteger(section, countKey, count);
      for (int i = 0; i < count; ++i) Ini->WriteString(section, LineKey(i), lines[static_cast<std::size_t>(i)]);
    };
    writePane(kSendSection, kSendCountKey, SavedSendLineCount, SavedSendLines);
    writePane(kRecvSection, kRecvCountKey, SavedRecvLineCount, SavedRecvLines);
    Ini.reset();
  }
  if (state_.AutoSaving) AutoSaveFile.Close(nullptr);
}

}  // namespace kestrin
