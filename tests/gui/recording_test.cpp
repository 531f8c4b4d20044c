// The auto-save recording through the real window and its dialog.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <climits>
#include <cstdio>

#include "../engine/file_test_support.h"
#include "dialog_fixture.h"
#include "engine/file_io.h"
#include "engine/process_signals.h"
#include "engine/send_text.h"
#include "gui/long_timer.h"
#include "gui/status_panels.h"
#include "gui/tf_saverecv.h"
#include "gui/ts_rich_edit.h"

namespace kestrin::test {
namespace {

using Icon = MessageService::Icon;

const QString kStatus = QStringLiteral("正处于自动保存状态,保存的文件名为");

class RecordingTest : public DialogTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    DialogTest::SetUp();
    dlg = window->f_saverecv();
    window->SetRecvClock([] { return TimeOfDay{9, 8, 7}; });
  }
  void TearDown() override {
    window.reset();
    ::chdir(QFile::encodeName(oldCwd).constData());
  }
  QString Path(const QString& name = QStringLiteral("recvdata.dat")) const { return dir.filePath(name); }
  std::string FileText(const QString& name = QStringLiteral("recvdata.dat")) const {
    QFile f(Path(name));
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll().toStdString();
  }
  void Feed(const char* hex) {
    const std::vector<std::uint8_t> bytes = HexBodyBytes(hex);
    window->ProcessRecvData(bytes.data(), static_cast<int>(bytes.size()));
  }
  // Opens the dialog from the menu and presses OK inside; returns whether the
  // dialog stayed open.
  bool StartFromMenu(const std::function<void()>& before = {}) {
    return RunModal(dlg, [&] { window->Act("N_Recvsave")->trigger(); }, [&] {
      if (before) before();
      dlg->Button_OK->click();
    });
  }
  bool Enabled(const char* name) { return window->Act(QString::fromLatin1(name))->isEnabled(); }
  void ExpectIdle() {
    EXPECT_FALSE(window->State().AutoSaving);
    EXPECT_FALSE(window->AutoSaveFile.IsOpen());
    EXPECT_TRUE(Enabled("B_SaveRecv"));
    EXPECT_TRUE(Enabled("N_Recvsave"));
    EXPECT_FALSE(Enabled("B_PauseSave"));
    EXPECT_FALSE(Enabled("N_PauseSave"));
    EXPECT_FALSE(window->Timer_SaveRecv->IsActive());
    EXPECT_EQ(window->StatusBar1->PanelText(3), QString());
  }
  void ExpectRecording(const QString& shownName, qint64 minutes) {
    EXPECT_TRUE(window->State().AutoSaving);
    EXPECT_TRUE(window->AutoSaveFile.IsOpen());
    EXPECT_FALSE(Enabled("B_SaveRecv"));
    EXPECT_FALSE(Enabled("N_Recvsave"));
    EXPECT_TRUE(Enabled("B_PauseSave"));
    EXPECT_TRUE(Enabled("N_PauseSave"));
    EXPECT_TRUE(window->Timer_SaveRecv->IsActive());
    EXPECT_EQ(window->Timer_SaveRecv->IntervalMs(), minutes * 60000);
    EXPECT_EQ(window->StatusBar1->PanelText(3), kStatus + shownName);
  }

  // Puts a pipe whose reader has gone in place of the running recording's
  // descriptor.
  bool TurnRecordingIntoBrokenPipe() const {
    const std::string file = QFile::encodeName(Path()).toStdString();
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return false;
    int target = -1;
    while (dirent* e = ::readdir(fds)) {
      char link[PATH_MAX] = {};
      const std::string name = std::string("/proc/self/fd/") + e->d_name;
      const ssize_t n = ::readlink(name.c_str(), link, sizeof link - 1);
      if (n > 0 && std::string(link, static_cast<std::size_t>(n)) == file) target = std::atoi(e->d_name);
    }
    ::closedir(fds);
    int pipe[2];
    if (target < 0 || ::pipe(pipe) != 0) return false;
    const bool done = ::dup2(pipe[1], target) == target;
    ::close(pipe[0]);
    ::close(pipe[1]);
    return done;
  }

  QTemporaryDir dir;
  QString oldCwd;
  Tf_saverecv* dlg = nullptr;
};

TEST_F(RecordingTest, DialogAtStart) {
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("收报自动保存"));
  EXPECT_EQ(dlg->Panel2->text(), QStringLiteral("保存文件缺省为可执行文件所在目录下"));
  EXPECT_EQ(dlg->Edit_savefilename->text(), QStringLiteral("recvdata.dat"));
  EXPECT_EQ(dlg->Edit_Savetime->text(), QStringLiteral("30"));
  EXPECT_EQ(dlg->Edit_Savetime->maxLength(), 5);
  EXPECT_EQ(dlg->UpDown1->Min(), 1);
  EXPECT_EQ(dlg->UpDown1->Max(), 7200);
  EXPECT_EQ(dlg->UpDown1->Position(), 30);
  EXPECT_EQ(dlg->Button_OK->text(), QStringLiteral("确认"));
  EXPECT_TRUE(dlg->Button_OK->isDefault());
  EXPECT_EQ(dlg->Button_Cancel->text(), QStringLiteral("取消"));
  EXPECT_FALSE(dlg->isSizeGripEnabled());
  EXPECT_EQ(dlg->minimumSize(), dlg->maximumSize());
  ExpectIdle();
  // Start-up creates it in the form order.
  EXPECT_EQ(window->CreateForm(QStringLiteral("Tf_saverecv")), dlg);
}

// Records before the filters and with the time prefix; nothing in character
// mode or in the grid view; the timer's tick ends it without the editor.
TEST_F(RecordingTest, RecordsTheHexLogUntilTheTimerEndsIt) {
  EXPECT_FALSE(StartFromMenu());
  EXPECT_EQ(click.clicks, 2);  // the command and OK
  EXPECT_EQ(FileText(), "");
  ExpectRecording(QStringLiteral("recvdata.dat"), 30);

  FilterRow& f = window->State().Filters[0];
  f.enabled = true;
  f.rule = {"1", "68"};
  Feed("68 04 07");
  Feed("10 49 01");  // hidden by the filter, recorded all the same
  window->N_ShowRecvTimeClick();
  Feed("68 01");
  window->Action_RecvASCEnabled();
  Feed("41 42");
  window->Action_RecvASCDisabled();
  window->N_RecvShowModeClick();  // grid view
  Feed("AA");
  window->N_RecvShowModeClick();
  Feed("68 02");

  window->Timer_SaveRecvTimer();  // the tick
  ExpectIdle();
  Feed("68 03");
  EXPECT_EQ(FileText(), "68 04 07\r\n10 49 01\r\n09:08:07  68 01\r\n09:08:07  68 02\r\n");
  EXPECT_TRUE(launcher.launched.empty());
  window->FlushRecvDisplay();
  EXPECT_EQ(window->RichEdit_Recv->Lines(),
            (QStringList{"68 04 07", "09:08:07  68 01", "09:08:07  AB", "09:08:07  68 02", "09:08:07  68 03"}));
}

TEST_F(RecordingTest, StopCommandOpensTheFileInTheTextEditor) {
  dlg->Edit_savefilename->setText(QStringLiteral("-rf 记录.dat"));
  dlg->Edit_Savetime->setText(QStringLiteral("2"));
  StartFromMenu();
  ExpectRecording(QStringLiteral("-rf 记录.dat"), 2);
  Feed("01 02");
  click.clicks = 0;
  window->Act("B_PauseSave")->trigger();
  EXPECT_EQ(click.clicks, 1);
  ExpectIdle();
  EXPECT_EQ(FileText(QStringLiteral("-rf 记录.dat")), "01 02\r\n");
  // The full path: the name cannot pass for an option of the editor.
  ASSERT_EQ(launcher.launched.size(), 1u);
  EXPECT_EQ(launcher.launched[0].first, QStringLiteral("/usr/bin/texteditor"));
  EXPECT_EQ(launcher.launched[0].second, QStringList{Path(QStringLiteral("-rf 记录.dat"))});

  // Without an editor on the machine nothing is started and nothing said.
  launcher.editor.clear();
  dlg->Edit_savefilename->setText(QStringLiteral("b.dat"));
  StartFromMenu();
  window->Act("N_PauseSave")->trigger();
  ExpectIdle();
  EXPECT_EQ(launcher.launched.size(), 1u);
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(RecordingTest, AnExistingFileIsReplacedOnlyAfterYes) {
  {
    QFile old(Path());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old lines\r\n");
  }
  messages.answer = false;
  EXPECT_TRUE(StartFromMenu([&] { dlg->Edit_savefilename->setFocus(); dlg->Edit_savefilename->deselect(); }));
  ASSERT_EQ(messages.questions.size(), 1u);
  EXPECT_EQ(messages.questions[0], QStringLiteral("存在同名文件,是否替换?"));
  EXPECT_EQ(FileText(), "old lines\r\n");
  EXPECT_EQ(dlg->Edit_savefilename->selectedText(), QStringLiteral("recvdata.dat"));
  ExpectIdle();

  messages.answer = true;
  EXPECT_FALSE(StartFromMenu());
  EXPECT_EQ(messages.questions.size(), 2u);
  EXPECT_EQ(FileText(), "");
  ExpectRecording(QStringLiteral("recvdata.dat"), 30);
}

TEST_F(RecordingTest, AFileThatCannotBeCreatedKeepsTheDialogOpen) {
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
  // A folder is no file of the same name: nothing to replace, no question.
  for (const char* name : {"no/such/folder.dat", "folder", ""}) {
    SCOPED_TRACE(name);
    messages.shown.clear();
    messages.questions.clear();
    dlg->Edit_savefilename->setText(QString::fromLatin1(name));
    EXPECT_TRUE(StartFromMenu());
    EXPECT_TRUE(messages.questions.empty());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].icon, Icon::Error);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("Cannot create file \"") + Path(QString::fromLatin1(name))));
    ExpectIdle();
  }
}

// A FIFO, with a reader or without one: after Yes to the replace question
// the create box names it, at once; nothing is started and nothing reaches
// the reader.
TEST_F(RecordingTest, APipeIsRefusedAtOnceWithOrWithoutAReader) {
  const std::string fifo = QFile::encodeName(Path(QStringLiteral("pipe.dat"))).toStdString();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  dlg->Edit_savefilename->setText(QStringLiteral("pipe.dat"));
  for (const bool reader : {false, true}) {
    SCOPED_TRACE(reader ? "with a reader" : "without a reader");
    const int fd = reader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    messages.shown.clear();
    messages.questions.clear();
    messages.answer = true;
    EXPECT_TRUE(WithoutBlocking([&] { return StartFromMenu(); }, "starting a recording on a FIFO did not end"));
    EXPECT_EQ(messages.questions.size(), 1u);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].icon, Icon::Error);
    EXPECT_EQ(messages.shown[0].text,
              QStringLiteral("Cannot create file \"") + Path(QStringLiteral("pipe.dat")) + QStringLiteral("\". ") +
                  QString::fromLatin1(kNotARegularFile));
    ExpectIdle();
    if (fd >= 0) {
      char byte;
      EXPECT_LE(::read(fd, &byte, 1), 0);
      ::close(fd);
    }
  }
}

// A working folder whose name is no text (bytes of another encoding): the
// recording is made there all the same, and the editor finds it from there.
TEST_F(RecordingTest, AFolderWhoseNameIsNotTextTakesTheRecording) {
  const std::string folder = QFile::encodeName(dir.path()).toStdString() + "/gbk-\xC4\xE3\xBA\xC3";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(::chdir(folder.c_str()), 0);
  dlg->Edit_savefilename->setText(QStringLiteral("rec.dat"));
  StartFromMenu();
  ExpectRecording(QStringLiteral("rec.dat"), 30);
  Feed("68 04 07");
  Feed("16");
  window->Act("B_PauseSave")->trigger();
  ExpectIdle();
  EXPECT_TRUE(messages.shown.empty());
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(folder + "/rec.dat", bytes, nullptr));
  EXPECT_EQ(bytes, "68 04 07\r\n16\r\n");
  ASSERT_EQ(launcher.launched.size(), 1u);
  EXPECT_EQ(launcher.launched[0].second, QStringList{QStringLiteral("./rec.dat")});
  // Qt cannot name the folder to remove it.
  ASSERT_EQ(::chdir(QFile::encodeName(dir.path()).constData()), 0);
  EXPECT_EQ(::unlink((folder + "/rec.dat").c_str()), 0);
  EXPECT_EQ(::rmdir(folder.c_str()), 0);
}

TEST_F(RecordingTest, MinutesAreCheckedWhileTyping) {
  for (const char* bad : {"0", "-5", "a", "", "1.5", " 7"}) {
    SCOPED_TRACE(bad);
    messages.shown.clear();
    dlg->Edit_Savetime->setText(QStringLiteral("12"));
    dlg->Edit_Savetime->setText(QString::fromLatin1(bad));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].icon, Icon::Error);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("接收端口请输入正整数!"));
    EXPECT_EQ(dlg->Edit_Savetime->text(), QStringLiteral("30"));
    EXPECT_EQ(dlg->Edit_Savetime->selectedText(), QStringLiteral("30"));
  }
  messages.shown.clear();
  dlg->Edit_Savetime->setText(QStringLiteral("99999"));  // beyond the spin control, still taken
  EXPECT_TRUE(messages.shown.empty());
  // The arrows go on from the number typed, within 1..7200.
  dlg->UpDown1->UpButton->click();
  EXPECT_EQ(dlg->Edit_Savetime->text(), QStringLiteral("7200"));
  dlg->Edit_Savetime->setText(QStringLiteral("1"));
  dlg->UpDown1->DownButton->click();
  EXPECT_EQ(dlg->Edit_Savetime->text(), QStringLiteral("1"));
  dlg->UpDown1->UpButton->click();
  EXPECT_EQ(dlg->Edit_Savetime->text(), QStringLiteral("2"));
}

TEST_F(RecordingTest, EscAndCancelStartNothing) {
  EXPECT_FALSE(RunModal(dlg, [&] { window->B_SaveRecvClick(); }, [&] {
    click.clicks = 0;
    QTest::keyClick(dlg->Edit_Savetime, Qt::Key_Escape);
  }));
  EXPECT_EQ(click.clicks, 1);
  EXPECT_FALSE(RunModal(dlg, [&] { window->B_SaveRecvClick(); }, [&] {
    click.clicks = 0;
    dlg->Button_Cancel->click();
  }));
  EXPECT_EQ(click.clicks, 0);
  ExpectIdle();
  EXPECT_FALSE(QFile::exists(Path()));
}

TEST_F(RecordingTest, ARecordingLongerThanTheTimerCanHoldIsTimedWhole) {
  dlg->Edit_Savetime->setText(QStringLiteral("99999"));
  StartFromMenu();
  ExpectRecording(QStringLiteral("recvdata.dat"), 99999);
  EXPECT_GT(window->Timer_SaveRecv->RemainingMs(), static_cast<qint64>(INT_MAX));

  // The steps of a long wait do not end it early.
  LongTimer timer(nullptr, 20);
  QSignalSpy fired(&timer, &LongTimer::Timeout);
  QElapsedTimer clock;
  clock.start();
  timer.Start(90);
  ASSERT_TRUE(fired.wait(2000));
  EXPECT_GE(clock.elapsed(), 89);
  QTest::qWait(60);
  EXPECT_EQ(fired.count(), 1);
  EXPECT_FALSE(timer.IsActive());
}

TEST_F(RecordingTest, ShutdownDuringARecordingClosesACompleteFile) {
  StartFromMenu();
  Feed("68 04 07");
  Feed("16");
  window->FormDestroy();
  EXPECT_FALSE(window->AutoSaveFile.IsOpen());
  EXPECT_EQ(FileText(), "68 04 07\r\n16\r\n");
}

// A recording whose writes fail goes on with the link: the reply of a
// trigger is sent while a port is open.
void ArmTriggerAndOpen(Tf_main& window) {
  TriggerRow& t = window.State().Triggers[0];
  t.enabled = true;
  t.frameLength = 1;
  t.anyRunPos = 1;
  t.replyLength = 1;
  t.reply[0] = 0x55;
  window.Action_opencom();
}

// Where the records stop going: the file size limit reached, or the reader
// of what the file turned out to be gone (the recording's descriptor made a
// pipe without a reader). Each is reported once, the recording ends with
// every whole line kept, the block still reaches the log and the triggers,
// the link stays and the program goes on, as it catches the write's signal.
// In a child process, so that the limit and the signal stay there; the
// child's failures are printed as the test's own and fail it through its
// exit code.
TEST_F(RecordingTest, AFailingWriteEndsTheRecordingAndTheBlockGoesOn) {
  const std::string line = "01 02 03 04 05 06 07 08 09 0A\r\n";
  const struct {
    const char* name;
    std::function<bool()> fault;  // false when it could not be set up
    int wholeLines;
  } cases[] = {
      // A file system that takes 100 bytes of this file: three records of 31.
      {"file size limit", [] { const rlimit small{100, 100}; return ::setrlimit(RLIMIT_FSIZE, &small) == 0; }, 3},
      {"reader gone", [this] { return TurnRecordingIntoBrokenPipe(); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.shown.clear();
    transport.sent.clear();
    window->RichEdit_Recv->clear();
    if (!window->State().PortOpen) ArmTriggerAndOpen(*window);
    StartFromMenu();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      CatchWriteFailureSignals();  // as the programs do at start-up
      EXPECT_TRUE(c.fault());
      for (int i = 0; i < 5; ++i) Feed("01 02 03 04 05 06 07 08 09 0A");
      ExpectIdle();
      EXPECT_TRUE(window->State().PortOpen);
      EXPECT_EQ(transport.sent.size(), 5u);
      window->FlushRecvDisplay();
      EXPECT_EQ(window->RichEdit_Recv->LineCount(), 5);
      QCoreApplication::processEvents();
      EXPECT_EQ(messages.shown.size(), 1u);
      if (!messages.shown.empty()) {
        EXPECT_EQ(messages.shown[0].icon, Icon::Error);
        EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("写自动保存文件出错: ")));
      }
      std::fflush(stdout);
      ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child failed (above)";
    std::string whole;
    for (int i = 0; i < c.wholeLines; ++i) whole += line;
    EXPECT_EQ(FileText(), whole);
    window->Act("B_PauseSave")->trigger();
  }
}

// A device that takes nothing at all, behind the name typed: the same.
TEST_F(RecordingTest, AFullDeviceEndsTheRecordingAndTheBlockGoesOn) {
  if (!QFile::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full";
  ArmTriggerAndOpen(*window);
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), Path(QStringLiteral("full.dat"))));
  dlg->Edit_savefilename->setText(QStringLiteral("full.dat"));
  StartFromMenu();
  ExpectRecording(QStringLiteral("full.dat"), 30);
  Feed("68");
  Feed("16");
  QCoreApplication::processEvents();
  ExpectIdle();
  EXPECT_TRUE(window->State().PortOpen);
  EXPECT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(transport.sent.size(), 2u);
}

}  // namespace
}  // namespace kestrin::test
