// Saving and loading the panes through the window's menu commands and its
// real file dialogs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "../engine/file_test_support.h"
#include "dialog_fixture.h"
#include "engine/codepage.h"
#include "engine/pane_files.h"
#include "engine/rtf.h"
#include "engine/send_text.h"
#include "gui/caption_panel.h"
#include "gui/grid_recv.h"
#include "gui/text_codec.h"
#include "gui/ts_rich_edit.h"

namespace kestrin::test {
namespace {

using Icon = MessageService::Icon;

class PaneFilesTest : public DialogTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    DialogTest::SetUp();
  }
  QString Path(const QString& name) const { return dir.filePath(name); }
  QByteArray FileBytes(const QString& name) const {
    QFile f(Path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  void WriteFile(const QString& name, const QByteArray& bytes) {
    QFile f(Path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }

  // Types a name into the file name box of the dialog, in the test's folder.
  void Type(QFileDialog* dialog, const QString& name) {
    dialog->setDirectory(dir.path());
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
  }
  // Runs `command`, which must show `dialog`; chooses `name` in the test's
  // folder and confirms. A question to replace a file is answered with
  // `replace`. Returns whether the dialog stayed open.
  bool Choose(QFileDialog* dialog, const std::function<void()>& command, const QString& name, bool replace = true) {
    replaceAsked = false;
    return RunModal(dialog, command, [&] {
      Type(dialog, name);
      QTimer answer;
      QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          replaceAsked = true;
          box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
        }
      });
      answer.start(5);
      static_cast<QDialog*>(dialog)->accept();  // the dialog's own accept, as its button
    });
  }
  // Runs a command that must not show any dialog.
  void WithoutDialog(const std::function<void()>& command) {
    bool shown = false;
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        shown = true;
        static_cast<QDialog*>(modal)->reject();
      }
    });
    guard.start(0);
    command();
    EXPECT_FALSE(shown) << "a dialog was shown";
  }
  void Feed(const char* hex) {
    const std::vector<std::uint8_t> bytes = HexBodyBytes(hex);
    window->ProcessRecvData(bytes.data(), static_cast<int>(bytes.size()));
  }
  QString SendCaption() const { return window->Pa_Send->Caption(); }
  QString RecvCaption() const { return window->Pa_recv->Caption(); }

  QTemporaryDir dir;
  bool replaceAsked = false;
};

TEST_F(PaneFilesTest, SendPaneRoundTripThroughRtf) {
  const QString text = QStringLiteral("68 04 43 00 00 00 // 测试帧 {1}\n10 5B 01 5C 16 //召唤二级数据\\n\n\t€\n");
  window->RichEdit_Send->setPlainText(text);
  QFileDialog* save = window->SaveSendDialog();
  EXPECT_EQ(save->nameFilters(), (QStringList{"*.snd (*.snd)", "*.txt (*.txt)", "*.dat (*.dat)", "*.* (*)"}));
  EXPECT_TRUE(save->testOption(QFileDialog::HideNameFilterDetails));
  EXPECT_EQ(save->defaultSuffix(), QStringLiteral("snd"));
  EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);

  // No name yet: the dialog; a name without extension gets ".snd".
  Choose(save, [&] { window->Act("N_savesend")->trigger(); }, QStringLiteral("frames"));
  const QString file = Path(QStringLiteral("frames.snd"));
  EXPECT_TRUE(LooksLikeRtf(FileBytes(QStringLiteral("frames.snd")).toStdString()));
  EXPECT_EQ(SendCaption(), QStringLiteral("  发送报文 - [") + file + QLatin1Char(']'));
  EXPECT_EQ(window->State().SendPaneFileName, file.toStdString());
  EXPECT_EQ(click.clicks, 0);

  // Again: the same file, without a dialog or a question.
  window->RichEdit_Send->setPlainText(text + QStringLiteral("01"));
  WithoutDialog([&] { window->Act("N_savesend")->trigger(); });
  window->RichEdit_Send->setPlainText(QStringLiteral("other"));
  window->Pa_Send->SetCaption(QStringLiteral("  发送报文"));
  Choose(window->OpenSendDialog(), [&] { window->Act("N_loadsend")->trigger(); }, QStringLiteral("frames.snd"));
  EXPECT_EQ(window->RichEdit_Send->toPlainText(), text + QStringLiteral("01"));
  EXPECT_EQ(SendCaption(), QStringLiteral("  发送报文 - [") + file + QLatin1Char(']'));
  EXPECT_TRUE(messages.shown.empty());

  // Save as: the dialog offers the name chosen last in it; under "*.txt" a
  // name without an extension gets ".txt".
  RunModal(save, [&] { window->Act("N_SaveSendAs")->trigger(); }, [&] {
    EXPECT_EQ(save->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(), QStringLiteral("frames.snd"));
    auto* types = save->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    QTest::keyClick(types, Qt::Key_Down);  // as the user picks the second filter
    EXPECT_EQ(save->selectedNameFilter(), QStringLiteral("*.txt"));
    Type(save, QStringLiteral("list"));
    static_cast<QDialog*>(save)->accept();
  });
  EXPECT_EQ(RtfToText(FileBytes(QStringLiteral("list.txt")).toStdString()), ToGbk(text + QStringLiteral("01")));
  EXPECT_EQ(SendCaption(), QStringLiteral("  发送报文 - [") + Path(QStringLiteral("list.txt")) + QLatin1Char(']'));
}

TEST_F(PaneFilesTest, OnlyTheReceiveSideAsksBeforeReplacing) {
  WriteFile(QStringLiteral("old.snd"), "old");
  WriteFile(QStringLiteral("old.rcv"), "old");
  window->RichEdit_Send->setPlainText(QStringLiteral("68"));
  Choose(window->SaveSendDialog(), [&] { window->Act("N_SaveSendAs")->trigger(); }, QStringLiteral("old.snd"));
  EXPECT_FALSE(replaceAsked);
  EXPECT_EQ(RtfToText(FileBytes(QStringLiteral("old.snd")).toStdString()), "68");

  Feed("01 02");
  EXPECT_TRUE(Choose(window->SaveRecvDialog(), [&] { window->Act("N_SaveRecvAs")->trigger(); },
                     QStringLiteral("old.rcv"), false));
  EXPECT_TRUE(replaceAsked);
  EXPECT_EQ(FileBytes(QStringLiteral("old.rcv")), QByteArray("old"));
  EXPECT_TRUE(window->State().RecvPaneFileName.empty());
  EXPECT_EQ(RecvCaption(), QStringLiteral("  接收报文"));

  Choose(window->SaveRecvDialog(), [&] { window->Act("N_SaveRecvAs")->trigger(); }, QStringLiteral("old.rcv"), true);
  EXPECT_TRUE(replaceAsked);
  EXPECT_EQ(FileBytes(QStringLiteral("old.rcv")), QByteArray("01 02\r\n"));
  EXPECT_EQ(RecvCaption(), QStringLiteral("  接收报文 - [") + Path(QStringLiteral("old.rcv")) + QLatin1Char(']'));
}

// Send files of other programs: RTF in their styles, plain text, and a file
// that only looks like RTF (read as the plain text it is).
TEST_F(PaneFilesTest, SendFilesOfOtherKinds) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QString text;
  };
  const std::vector<Case> cases = {
      {"wp.snd",
       "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}\r\n"
       "{\\colortbl ;\\red0\\green0\\blue255;}\\viewkind4\\uc1\\pard\\cf1\\f0\\fs18 68 04 // \\'d6\\'d0\\u25991?\\par\r\n"
       "16\\par\r\n}\r\n",
       QStringLiteral("68 04 // 中文\n16\n")},
      {"plain.txt", QByteArray::fromStdString(Utf8ToGbk("68 04 // 总召唤\r\n10 49 01 4A 16\r\n")),
       QStringLiteral("68 04 // 总召唤\n10 49 01 4A 16\n")},
      {"broken.dat", "{\\rtf1 {\\b 68 04\r\n16", QStringLiteral("{\\rtf1 {\\b 68 04\n16")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(QString::fromLatin1(c.name), c.bytes);
    Choose(window->OpenSendDialog(), [&] { window->N_loadsendClick(); }, QString::fromLatin1(c.name));
    EXPECT_EQ(window->RichEdit_Send->toPlainText(), c.text);
  }
}

TEST_F(PaneFilesTest, LoadingKeepsTheLastLines) {
  struct Case {
    bool send;
    int lines;
    int kept;
  };
  for (const Case& c : {Case{true, 501, 500}, Case{true, 500, 500}, Case{false, 2001, 2000}, Case{false, 5000, 2000}}) {
    SCOPED_TRACE(std::to_string(c.lines));
    QByteArray bytes;
    for (int i = 1; i <= c.lines; ++i) bytes += "L" + QByteArray::number(i) + "\r\n";
    WriteFile(QStringLiteral("lines.txt"), bytes);
    TSRichEdit* pane = c.send ? window->RichEdit_Send : window->RichEdit_Recv;
    if (c.send) Choose(window->OpenSendDialog(), [&] { window->N_loadsendClick(); }, QStringLiteral("lines.txt"));
    else Choose(window->OpenRecvDialog(), [&] { window->N_loadrecvClick(); }, QStringLiteral("lines.txt"));
    ASSERT_EQ(pane->LineCount(), c.kept);
    EXPECT_EQ(pane->Line(0), QStringLiteral("L%1").arg(c.lines - c.kept + 1));
    EXPECT_EQ(pane->Line(c.kept - 1), QStringLiteral("L%1").arg(c.lines));
  }
}

TEST_F(PaneFilesTest, GridFileWhileTheGridIsShownThenTheLogUnderTheSameName) {
  window->N_RecvShowModeClick();
  Feed("68 04 07 00 00 00 16");
  Choose(window->SaveRecvDialog(), [&] { window->N_saverecvClick(); }, QStringLiteral("grid"));
  const QString file = Path(QStringLiteral("grid.rcv"));
  const QByteArray grid = FileBytes(QStringLiteral("grid.rcv"));
  EXPECT_EQ(grid.toStdString(), GridFileText(window->RecvEngineState().Grid()));
  const QList<QByteArray> lines = grid.split('\n');
  ASSERT_EQ(lines.size(), 130);  // 129 lines, each ended by CR LF
  EXPECT_TRUE(lines[0].startsWith("\t+0\t+1\t"));
  EXPECT_EQ(lines[1], "0000\t68\t04\t07\t00\t00\t00\t16\t" + QByteArray(25, '\t') + "\r");
  EXPECT_EQ(lines[128], "0FE0" + QByteArray(33, '\t') + "\r");
  EXPECT_EQ(window->State().RecvPaneFileName, file.toStdString());
  EXPECT_EQ(RecvCaption(), QStringLiteral("  接收报文缓冲区"));

  // The log view: the plain save writes the log over the grid file.
  window->N_RecvShowModeClick();
  Feed("16");
  WithoutDialog([&] { window->N_saverecvClick(); });
  EXPECT_EQ(FileBytes(QStringLiteral("grid.rcv")), QByteArray("16\r\n"));
  EXPECT_EQ(RecvCaption(), QStringLiteral("  接收报文"));
}

TEST_F(PaneFilesTest, LoadingALogWhileTheGridIsShown) {
  window->RichEdit_Recv->setPlainText(QStringLiteral("before"));
  window->N_RecvShowModeClick();
  Feed("AA BB");
  WriteFile(QStringLiteral("log.rcv"), QByteArray::fromStdString(Utf8ToGbk("14:05:09  68 04\r\n连接\r\n")));
  Choose(window->OpenRecvDialog(), [&] { window->Act("N_loadrecv")->trigger(); }, QStringLiteral("log.rcv"));
  EXPECT_EQ(window->RichEdit_Recv->Lines(), (QStringList{"14:05:09  68 04", "连接"}));
  EXPECT_EQ(RecvCaption(), QStringLiteral("  接收报文 - [") + Path(QStringLiteral("log.rcv")) + QLatin1Char(']'));
  EXPECT_EQ(window->RecvEngineState().Grid().CellText(1, 2), "BB");
  EXPECT_TRUE(window->Grid_Recv->isVisibleTo(window.get()));
}

// Cancel changes nothing; a file that cannot be read or written is reported
// and leaves the pane, the remembered name and the caption as they were.
TEST_F(PaneFilesTest, FailuresChangeNothing) {
  window->RichEdit_Send->setPlainText(QStringLiteral("68 04"));
  RunModal(window->SaveSendDialog(), [&] { window->N_savesendClick(); },
           [&] { window->SaveSendDialog()->reject(); });
  EXPECT_TRUE(window->State().SendPaneFileName.empty());
  EXPECT_EQ(SendCaption(), QStringLiteral("  发送报文"));

  // The file is gone by the time it is read.
  WriteFile(QStringLiteral("gone.snd"), "16");
  RunModal(window->OpenSendDialog(), [&] { window->N_loadsendClick(); }, [&] {
    Type(window->OpenSendDialog(), QStringLiteral("gone.snd"));
    static_cast<QDialog*>(window->OpenSendDialog())->accept();
    QFile::remove(Path(QStringLiteral("gone.snd")));
  });
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].icon, Icon::Error);
  EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("Cannot open file \"") + Path("gone.snd")));
  EXPECT_EQ(window->RichEdit_Send->toPlainText(), QStringLiteral("68 04"));
  EXPECT_TRUE(window->State().SendPaneFileName.empty());

  // A remembered name whose folder is gone.
  window->State().SendPaneFileName = Path(QStringLiteral("no/frames.snd")).toStdString();
  window->N_savesendClick();
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_TRUE(messages.shown[1].text.startsWith(QStringLiteral("Cannot create file \"") + Path("no/frames.snd")));
  EXPECT_EQ(SendCaption(), QStringLiteral("  发送报文"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// A FIFO, a link to a device and an RTF document too large to be read whole
// are refused at once with their reason; the pane, the remembered name and
// the caption stay as they were.
TEST_F(PaneFilesTest, WhatIsNoOrdinaryFileIsRefused) {
  const std::string pipe = Path(QStringLiteral("pipe.snd")).toStdString();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), Path(QStringLiteral("zero.rcv"))));
  {
    QFile big(Path(QStringLiteral("big.snd")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write("{\\rtf1 ");
    ASSERT_TRUE(big.resize(static_cast<qint64>(kMaxFileBytes) + 1));  // the rest takes no room
  }
  window->RichEdit_Send->setPlainText(QStringLiteral("68 04"));
  window->RichEdit_Recv->setPlainText(QStringLiteral("16"));
  struct Case {
    bool send;
    const char* name;
    const char* reason;
  };
  for (const Case& c : {Case{true, "pipe.snd", kNotARegularFile}, Case{false, "pipe.snd", kNotARegularFile},
                        Case{true, "zero.rcv", kNotARegularFile}, Case{false, "zero.rcv", kNotARegularFile},
                        Case{true, "big.snd", "File too large"}}) {
    SCOPED_TRACE(c.name);
    Watchdog watchdog(std::string("loading ") + c.name + " did not end");
    const std::size_t before = messages.shown.size();
    if (c.send)
      Choose(
          window->OpenSendDialog(), [&] { window->N_loadsendClick(); }, QString::fromLatin1(c.name));
    else
      Choose(
          window->OpenRecvDialog(), [&] { window->N_loadrecvClick(); }, QString::fromLatin1(c.name));
    ASSERT_EQ(messages.shown.size(), before + 1);
    EXPECT_EQ(messages.shown.back().icon, Icon::Error);
    EXPECT_EQ(messages.shown.back().text, QStringLiteral("Cannot open file \"%1\". %2")
                                              .arg(Path(QString::fromLatin1(c.name)), QString::fromLatin1(c.reason)));
  }
  EXPECT_EQ(window->RichEdit_Send->toPlainText(), QStringLiteral("68 04"));
  EXPECT_EQ(window->RichEdit_Recv->toPlainText(), QStringLiteral("16"));
  EXPECT_TRUE(window->State().SendPaneFileName.empty());
  EXPECT_TRUE(window->State().RecvPaneFileName.empty());
  EXPECT_EQ(SendCaption(), QStringLiteral("  发送报文"));
  EXPECT_EQ(RecvCaption(), QStringLiteral("  接收报文"));
}

// A save onto a FIFO, or through a link to one, is refused with the save's
// error box: the FIFO stays, and the remembered names and the captions stay
// those of the last save that was written.
TEST_F(PaneFilesTest, SavingOverAFifoIsRefused) {
  const std::string pipe = Path(QStringLiteral("pipe.rcv")).toStdString();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  ASSERT_TRUE(QFile::link(QStringLiteral("pipe.rcv"), Path(QStringLiteral("pipe-link.snd"))));
  window->RichEdit_Send->setPlainText(QStringLiteral("68 04"));
  Choose(window->SaveSendDialog(), [&] { window->Act("N_SaveSendAs")->trigger(); }, QStringLiteral("frames.snd"));
  Feed("01 02");
  Choose(window->SaveRecvDialog(), [&] { window->Act("N_SaveRecvAs")->trigger(); }, QStringLiteral("log.rcv"));
  ASSERT_TRUE(messages.shown.empty());
  const std::string sendName = Path(QStringLiteral("frames.snd")).toStdString();
  const std::string recvName = Path(QStringLiteral("log.rcv")).toStdString();
  ASSERT_EQ(window->State().SendPaneFileName, sendName);
  ASSERT_EQ(window->State().RecvPaneFileName, recvName);
  const QString sendCaption = SendCaption();
  const QString recvCaption = RecvCaption();

  struct Case {
    const char* what;
    bool send;
    bool grid;
    const char* name;
  };
  for (const Case& c : {Case{"send pane", true, false, "pipe-link.snd"}, Case{"receive log", false, false, "pipe.rcv"},
                        Case{"grid", false, true, "pipe.rcv"}}) {
    SCOPED_TRACE(c.what);
    if (c.grid != window->State().RecvBufMode) window->N_RecvShowModeClick();
    const std::size_t before = messages.shown.size();
    if (c.send)
      Choose(window->SaveSendDialog(), [&] { window->Act("N_SaveSendAs")->trigger(); }, QString::fromLatin1(c.name));
    else
      Choose(window->SaveRecvDialog(), [&] { window->Act("N_SaveRecvAs")->trigger(); }, QString::fromLatin1(c.name),
             true);
    ASSERT_EQ(messages.shown.size(), before + 1);
    EXPECT_EQ(messages.shown.back().icon, Icon::Error);
    EXPECT_EQ(messages.shown.back().text, QStringLiteral("Cannot create file \"%1\". %2")
                                              .arg(Path(QString::fromLatin1(c.name)), QString::fromLatin1(kNotARegularFile)));
    EXPECT_EQ(window->State().SendPaneFileName, sendName);
    EXPECT_EQ(window->State().RecvPaneFileName, recvName);
    EXPECT_EQ(SendCaption(), sendCaption);
    if (!c.grid) {
      EXPECT_EQ(RecvCaption(), recvCaption);
    }
  }
  struct stat st {};
  ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            (QStringList{"frames.snd", "log.rcv", "pipe-link.snd", "pipe.rcv"}));
}

// A name typed beside a file of that name brings up the dialog's list of
// matching names; Enter while the list is up chooses the name and closes the
// dialog, and nothing of the dialog stays on screen to take the next keys and
// the next click. (The receive side's save asks before replacing: its
// question closes the list itself.)
TEST_F(PaneFilesTest, EnterOnTheListOfNamesLeavesNoPopupBehind) {
  WriteFile(QStringLiteral("x1.snd"), "16");
  WriteFile(QStringLiteral("x1.rcv"), "16");
  window->show();
  struct Case {
    const char* command;
    QFileDialog* dialog;
    bool send;
    const char* chosen;
  };
  for (const Case& c : {Case{"N_SaveSendAs", window->SaveSendDialog(), true, "x1.snd"},
                        Case{"N_loadsend", window->OpenSendDialog(), true, "x1.snd"},
                        Case{"N_SaveRecvAs", window->SaveRecvDialog(), false, "x1.rcv"},
                        Case{"N_loadrecv", window->OpenRecvDialog(), false, "x1.rcv"}}) {
    SCOPED_TRACE(c.command);
    window->State().SendPaneFileName.clear();
    window->State().RecvPaneFileName.clear();
    bool listShown = false;
    const bool leftOpen = RunModal(c.dialog, [&] { window->Act(c.command)->trigger(); }, [&] {
      c.dialog->setDirectory(dir.path());
      auto* edit = c.dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(edit, nullptr);
      // The name box has the focus in the active dialog, as on a desktop;
      // the focus leaves it only after the dialog has gone.
      c.dialog->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(c.dialog));
      edit->setFocus();
      QTest::keyClicks(edit, QStringLiteral("x1"));
      listShown = QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000);
      if (!listShown) return;
      QTimer answer;
      QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
          box->button(QMessageBox::Yes)->click();
      });
      answer.start(5);
      // While the list is up, keys go to it.
      QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
    });
    ASSERT_TRUE(listShown) << "no list of names came up";
    EXPECT_FALSE(leftOpen);
    EXPECT_EQ(c.send ? window->State().SendPaneFileName : window->State().RecvPaneFileName,
              Path(QString::fromLatin1(c.chosen)).toStdString());
    QWidget* stray = QApplication::activePopupWidget();
    EXPECT_EQ(stray, nullptr) << "left on screen: " << (stray ? stray->metaObject()->className() : "");
    if (stray) stray->hide();
  }
}

}  // namespace
}  // namespace kestrin::test
