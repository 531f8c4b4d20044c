// The pane files of the main window (save, save as and open for the send
// pane and the receive side) and the auto-save recording of the hexadecimal
// receive log (start, stop by command or by the timer).
#include <QAbstractItemView>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>

#include "engine/file_io.h"
#include "engine/pane_files.h"
#include "engine/rtf.h"
#include "gui/caption_panel.h"
#include "gui/long_timer.h"
#include "gui/status_panels.h"
#include "gui/text_codec.h"
#include "gui/tf_main.h"
#include "gui/tf_saverecv.h"
#include "gui/ts_rich_edit.h"

namespace kestrin {
namespace {

constexpr int kSendPaneMaxLines = 500;
constexpr int kRecvLogMaxLoadedLines = 2000;
const QString kRecordingStatus = QStringLiteral("正处于自动保存状态,保存的文件名为");

enum DialogIndex { kSaveSend, kOpenSend, kSaveRecv, kOpenRecv };

std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The system's file errors, in the words of its file routines.
QString CreateErrorText(const QString& path, const FileError& e) {
  return QStringLiteral("Cannot create file \"%1\". %2").arg(path, QString::fromLocal8Bit(e.reason.c_str()));
}
QString OpenErrorText(const QString& path, const FileError& e) {
  return QStringLiteral("Cannot open file \"%1\". %2").arg(path, QString::fromLocal8Bit(e.reason.c_str()));
}

// A file dialog of the window: its own extension first, then "*.txt",
// "*.dat" and "*.*" (every file), each shown by its pattern. A name typed
// without an extension gets the one of the chosen filter, or the dialog's own
// under "*.*".
QFileDialog* MakeFileDialog(QWidget* parent, const char* name, const QString& ext, bool save, bool askReplace) {
  auto* dialog = new QFileDialog(parent);
  dialog->setObjectName(QString::fromLatin1(name));
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setOption(QFileDialog::HideNameFilterDetails);
  dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (save && !askReplace) dialog->setOption(QFileDialog::DontConfirmOverwrite);
  const QString own = QStringLiteral("*.") + ext;
  dialog->setNameFilters({own + QStringLiteral(" (") + own + QLatin1Char(')'), QStringLiteral("*.txt (*.txt)"),
                          QStringLiteral("*.dat (*.dat)"), QStringLiteral("*.* (*)")});
  dialog->selectNameFilter(dialog->nameFilters().first());
  dialog->setDefaultSuffix(ext);
  QObject::connect(dialog, &QFileDialog::filterSelected, dialog, [dialog, ext](const QString& filter) {
    const QString pattern = filter.section(QLatin1Char(' '), 0, 0);
    dialog->setDefaultSuffix(pattern == QLatin1String("*.*") ? ext : pattern.mid(2));
  });
  dialog->setSizeGripEnabled(true);
  // Enter on the list of matching names under the name box closes the dialog
  // from inside the list's own key handling, which hides the list only once
  // the box has lost the focus. On a desktop the focus moves later, when the
  // window manager answers, so the list would stay up over the main window
  // and take the next keys and the next click. Whatever list a box of the
  // dialog shows goes with the dialog.
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog] {
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) {
      if (QCompleter* completer = edit->completer(); completer && completer->popup()->isVisible()) {
        completer->popup()->hide();
      }
    }
  });
  return dialog;
}

}  // namespace

void Tf_main::ConnectFileCommands() {
  Timer_SaveRecv = new LongTimer(this);
  Timer_SaveRecv->setObjectName(QStringLiteral("Timer_SaveRecv"));
  connect(Timer_SaveRecv, &LongTimer::Timeout, this, [this] { Timer_SaveRecvTimer(); });
  const std::pair<const char*, void (Tf_main::*)()> commands[] = {
      {"N_savesend", &Tf_main::N_savesendClick},     {"N_SaveSendAs", &Tf_main::PN_SaveSendAsClick},
      {"N_loadsend", &Tf_main::N_loadsendClick},     {"N_saverecv", &Tf_main::N_saverecvClick},
      {"N_SaveRecvAs", &Tf_main::PN_SaveRecvAsClick}, {"N_loadrecv", &Tf_main::N_loadrecvClick},
      {"B_SaveRecv", &Tf_main::B_SaveRecvClick},     {"N_Recvsave", &Tf_main::B_SaveRecvClick},
      {"B_PauseSave", &Tf_main::B_PauseSaveClick},   {"N_PauseSave", &Tf_main::B_PauseSaveClick},
  };
  for (const auto& [name, run] : commands) {
    connect(Act(QString::fromLatin1(name)), &QAction::triggered, this, [this, run = run] { (this->*run)(); });
  }
}

// ---- file dialogs ---------------------------------------------------------------

QFileDialog* Tf_main::SaveSendDialog() {
  QFileDialog*& d = fileDialogs_[kSaveSend];
  if (!d) d = MakeFileDialog(this, "SaveSendDialog", QStringLiteral("snd"), true, false);
  return d;
}

QFileDialog* Tf_main::OpenSendDialog() {
  QFileDialog*& d = fileDialogs_[kOpenSend];
  if (!d) d = MakeFileDialog(this, "OpenSendDialog", QStringLiteral("snd"), false, false);
  return d;
}

QFileDialog* Tf_main::SaveRecvDialog() {
  QFileDialog*& d = fileDialogs_[kSaveRecv];
  if (!d) d = MakeFileDialog(this, "SaveRecvDialog", QStringLiteral("rcv"), true, true);
  return d;
}

QFileDialog* Tf_main::OpenRecvDialog() {
  QFileDialog*& d = fileDialogs_[kOpenRecv];
  if (!d) d = MakeFileDialog(this, "OpenRecvDialog", QStringLiteral("rcv"), false, false);
  return d;
}

QString Tf_main::RunFileDialog(QFileDialog* dialog) {
  // Each dialog offers the name chosen last in it.
  const QString last = dialog->property("lastChosen").toString();
  if (!last.isEmpty()) dialog->selectFile(last);
  if (dialog->exec() != QDialog::Accepted) return {};
  const QStringList files = dialog->selectedFiles();
  if (files.isEmpty() || files.first().isEmpty()) return {};
  dialog->setProperty("lastChosen", files.first());
  return files.first();
}

bool Tf_main::SaveFile(const QString& path, std::string_view bytes) {
  FileError error;
  if (ReplaceFileContents(LocalPath(path), bytes, &error)) return true;
  messages_->Error(CreateErrorText(path, error));
  return false;
}

// ---- send pane ------------------------------------------------------------------

void Tf_main::N_savesendClick() {
  if (!state_.SendPaneFileName.empty()) {
    SaveFile(QFile::decodeName(state_.SendPaneFileName.c_str()), TextToRtf(ToGbk(RichEdit_Send->toPlainText())));
    return;
  }
  PN_SaveSendAsClick();
}

void Tf_main::PN_SaveSendAsClick() {
  const QString path = RunFileDialog(SaveSendDialog());
  if (path.isEmpty()) return;
  if (!SaveFile(path, TextToRtf(ToGbk(RichEdit_Send->toPlainText())))) return;
  state_.SendPaneFileName = LocalPath(path);
  Pa_Send->SetCaption(QStringLiteral("  发送报文 - [") + path + QLatin1Char(']'));
}

bool Tf_main::ReadChosenFile(QFileDialog* dialog, PaneFileReader read, int maxLines, QString& path, std::string& text) {
  path = RunFileDialog(dialog);
  if (path.isEmpty()) return false;
  FileError error;
  if (read(LocalPath(path), maxLines, text, &error)) return true;
  messages_->Error(OpenErrorText(path, error));  // the pane stays as it was
  return false;
}

void Tf_main::N_loadsendClick() {
  QString path;
  std::string text;
  // An RTF document, or else plain text.
  if (!ReadChosenFile(OpenSendDialog(), &ReadSendPaneFile, kSendPaneMaxLines, path, text)) return;
  RichEdit_Send->setPlainText(FromGbk(text));
  state_.SendPaneFileName = LocalPath(path);
  Pa_Send->SetCaption(QStringLiteral("  发送报文 - [") + path + QLatin1Char(']'));
}

// ---- receive side ---------------------------------------------------------------

void Tf_main::N_saverecvClick() {
  if (state_.RecvPaneFileName.empty()) {
    PN_SaveRecvAsClick();
    return;
  }
  const QString path = QFile::decodeName(state_.RecvPaneFileName.c_str());
  if (state_.RecvBufMode) {
    SaveFile(path, GridFileText(RecvEngineState().Grid()));
  } else {
    FlushRecvDisplay();
    SaveFile(path, PaneTextToCrLf(ToGbk(RichEdit_Recv->toPlainText())));
  }
}

void Tf_main::PN_SaveRecvAsClick() {
  const QString path = RunFileDialog(SaveRecvDialog());
  if (path.isEmpty()) return;
  // The grid is written while it is shown; the caption keeps the grid's.
  if (state_.RecvBufMode) {
    if (SaveFile(path, GridFileText(RecvEngineState().Grid()))) state_.RecvPaneFileName = LocalPath(path);
    return;
  }
  FlushRecvDisplay();
  if (!SaveFile(path, PaneTextToCrLf(ToGbk(RichEdit_Recv->toPlainText())))) return;
  state_.RecvPaneFileName = LocalPath(path);
  Pa_recv->SetCaption(QStringLiteral("  接收报文 - [") + path + QLatin1Char(']'));
}

void Tf_main::N_loadrecvClick() {
  QString path;
  std::string text;
  if (!ReadChosenFile(OpenRecvDialog(), &ReadLastLines, kRecvLogMaxLoadedLines, path, text)) return;
  // The file's text replaces the log, also while the grid is shown.
  ClearRecvLog();
  RichEdit_Recv->setPlainText(FromGbk(text));
  state_.RecvPaneFileName = LocalPath(path);
  Pa_recv->SetCaption(QStringLiteral("  接收报文 - [") + path + QLatin1Char(']'));
}

// ---- auto-save recording --------------------------------------------------------

Tf_saverecv* Tf_main::f_saverecv() {
  if (!saverecvForm_) saverecvForm_ = new Tf_saverecv(*this);
  return saverecvForm_;
}

void Tf_main::B_SaveRecvClick() {
  PlayClick();
  f_saverecv()->exec();
}

std::string Tf_main::RecordingPath(const QString& name) {
  // From the directory's own bytes, which need not be text in any encoding
  // (a folder unpacked from an archive made elsewhere).
  return PathInCurrentDirectory(LocalPath(name));
}

bool Tf_main::StartRecording(const QString& name, qint64 minutes, QString* error) {
  const std::string path = RecordingPath(name);
  const QString shownPath = QFile::decodeName(path.c_str());
  FileError e;
  if (!AutoSaveFile.Create(path, &e)) {
    if (error) *error = CreateErrorText(shownPath, e);
    return false;
  }
  AutoSaveOpenName = LocalPath(shownPath) == path ? shownPath : QStringLiteral("./") + name;
  state_.AutoSaving = true;
  Act(QStringLiteral("B_SaveRecv"))->setEnabled(false);
  Act(QStringLiteral("N_Recvsave"))->setEnabled(false);
  Act(QStringLiteral("B_PauseSave"))->setEnabled(true);
  Act(QStringLiteral("N_PauseSave"))->setEnabled(true);
  Timer_SaveRecv->Start(minutes * 60000);
  StatusBar1->SetPanelText(3, kRecordingStatus + name);
  return true;
}

void Tf_main::EndRecording() {
  FileError error;
  const bool closed = AutoSaveFile.Close(&error);
  Act(QStringLiteral("B_SaveRecv"))->setEnabled(true);
  Act(QStringLiteral("N_Recvsave"))->setEnabled(true);
  Act(QStringLiteral("B_PauseSave"))->setEnabled(false);
  Act(QStringLiteral("N_PauseSave"))->setEnabled(false);
  state_.AutoSaving = false;
  StatusBar1->SetPanelText(3, QString());
  Timer_SaveRecv->Stop();
  if (!closed) messages_->Error(QStringLiteral("写自动保存文件出错: ") + QString::fromLocal8Bit(error.reason.c_str()));
}

void Tf_main::B_PauseSaveClick() {
  PlayClick();
  if (!state_.AutoSaving) return;
  EndRecording();
  // The recorded file in the desktop's text editor, by its full path (or its
  // path from the current directory, which the editor inherits) in an
  // argument list: no name can turn into an option or a command. Nothing is
  // said when no editor is installed.
  if (std::optional<LaunchCommand> editor = launcher_->TextEditorFor(AutoSaveOpenName)) {
    launcher_->Launch(editor->program, editor->arguments);
  }
}

void Tf_main::Timer_SaveRecvTimer() {
  if (state_.AutoSaving) EndRecording();
}

}  // namespace kestrin
