// Start-up from and shutdown into the INI file, through the real window in a
// temporary current directory.
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "../engine/file_test_support.h"
#include "gui/program_main.h"
#include "gui/status_panels.h"
#include "gui/text_codec.h"
#include "window_fixture.h"

namespace kestrin::test {
namespace {

// A transport that records the order of the seam calls and writes its own
// keys at shutdown.
struct SequenceTransport : RecordingTransport {
  std::vector<std::string> calls;
  int keysAttempted = 0;
  void ReadSettings(IniFile& ini) override {
    calls.push_back("read:" + ini.ReadString("TCPServer", "Port", "none"));
  }
  void WriteSettings(IniFile& ini) override {
    calls.push_back("write");
    for (const char* key : {"Port", "Address", "IS IT A TCP SERVER?"}) {
      ++keysAttempted;
      ini.WriteString("TCPServer", key, "1");
    }
  }
  void ShowSettings() override {
    calls.push_back("show");
    host->SetSettingsStatusText(QStringLiteral("settings text"));
  }
  void Close() override {
    calls.push_back("close");
    RecordingTransport::Close();
  }
};

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    old_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
  }
  void TearDown() override {
    window_.reset();
    QDir::setCurrent(old_);
  }

  Tf_main& Start(const BuildProfile& profile = BuildProfile::Net()) {
    window_ = std::make_unique<Tf_main>(profile, &transport_, WindowServices{&messages_, &click_, nullptr});
    window_->FormCreate();
    return *window_;
  }
  // The user closes the window; then it is destroyed.
  void Stop() {
    window_->close();
    window_->FormDestroy();
    window_.reset();
  }

  std::string IniPath(const QString& name = QStringLiteral("KestrinNet.ini")) const {
    return QDir(dir_.path()).filePath(name).toStdString();
  }
  void PutIni(const std::string& content) { std::ofstream(IniPath(), std::ios::binary) << content; }
  std::string GetIni() const {
    std::ifstream in(IniPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  QTemporaryDir dir_;
  QString old_;
  SequenceTransport transport_;
  RecordingMessages messages_;
  CountingClick click_;
  std::unique_ptr<Tf_main> window_;
};

TEST_F(StartupTest, FirstStartShowsTheStartStateAndLinesSurviveARestart) {
  Tf_main& w = Start();
  const TerminalState& s = w.State();
  EXPECT_EQ(w.RichEdit_Send->LineCount(), 0);
  EXPECT_EQ(w.RichEdit_Recv->LineCount(), 0);
  EXPECT_EQ(s.SendMode, 1);
  EXPECT_FALSE(s.SendAscii || s.RecvAscii || s.ShowRecvTime || s.RecvBufMode || s.AllInOne || s.PortOpen ||
               s.RecvViewPaused || s.AutoSaving || s.Connected);
  EXPECT_EQ(s.FramesPerSend, 1);
  EXPECT_EQ(s.GridCols, 32);
  EXPECT_EQ(s.GridRow, 1);
  EXPECT_EQ(s.GridCol, 0);
  EXPECT_EQ(w.Act(QStringLiteral("B_com"))->property("glyph").toString(), QStringLiteral("IDB_GO"));
  EXPECT_EQ(w.Act(QStringLiteral("N_actcom"))->text(), QStringLiteral("开始监听"));
  EXPECT_FALSE(w.Act(QStringLiteral("Button_Send"))->isEnabled());
  EXPECT_TRUE(w.Act(QStringLiteral("B_setupcom"))->isEnabled());
  EXPECT_EQ(w.StatusBar1->PanelText(0), QStringLiteral("settings text"));
  EXPECT_EQ(w.StatusBar1->PanelText(2), QStringLiteral("HEX,HEX"));
  EXPECT_EQ(transport_.calls, (std::vector<std::string>{"read:none", "show", "close"}));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(IniPath())));
  EXPECT_EQ(click_.clicks, 0);

  w.RichEdit_Send->setPlainText(QStringLiteral("68 04 07 // 测试\n\n  leading blanks "));
  w.RichEdit_Recv->setPlainText(QStringLiteral("10:20:30  68 04\nConnected"));
  Stop();
  EXPECT_TRUE(messages_.shown.empty());
  const std::string ini = GetIni();
  EXPECT_NE(ini.find("[SendFrame]\r\nSendLinesNum=3\r\nLine0=68 04 07 // " + ToGbk(QStringLiteral("测试")) + "\r\n"),
            std::string::npos);
  EXPECT_NE(ini.find("[RecvFrame]\r\nRecvLinesNum=2\r\n"), std::string::npos);

  Tf_main& again = Start();
  EXPECT_EQ(again.RichEdit_Send->Lines(),
            (QStringList{QStringLiteral("68 04 07 // 测试"), QString(), QStringLiteral("  leading blanks ")}));
  EXPECT_EQ(again.RichEdit_Recv->Lines(), (QStringList{QStringLiteral("10:20:30  68 04"), QStringLiteral("Connected")}));
  // The caret stands on the first frame: the send command sends it.
  EXPECT_EQ(again.RichEdit_Send->CaretLine(), 0);
  transport_.sent.clear();
  again.Button_SendClick();
  EXPECT_EQ(transport_.sent, (std::vector<std::string>{"\x68\x04\x07"}));
  // Undo right after the start has nothing to take back.
  const QString restored = again.RichEdit_Send->toPlainText();
  for (int i = 0; i < 8; ++i) again.RichEdit_Send->undo();
  EXPECT_EQ(again.RichEdit_Send->toPlainText(), restored);
}

// lines, followed by empty lines up to count.
QStringList Padded(QStringList lines, int count) {
  while (lines.size() < count) lines << QString();
  return lines;
}

TEST_F(StartupTest, StoredCountsAndLinesAsRead) {
  struct Case {
    std::string section;
    QStringList expected;
  };
  std::string sixteen = "SendLinesNum=0x10\r\n";
  QStringList sixteenLines;
  for (int i = 0; i < 16; ++i) {
    sixteen += "Line" + std::to_string(i) + "=L" + std::to_string(i) + "\r\n";
    sixteenLines << QStringLiteral("L%1").arg(i);
  }
  const std::vector<Case> cases = {
      {"SendLinesNum=3\r\nLine0=68\r\n", {QStringLiteral("68"), QString(), QString()}},
      {"SendLinesNum=-2\r\nLine0=68\r\n", {}},
      {"SendLinesNum=abc\r\nLine0=68\r\n", {}},
      {sixteen, sixteenLines},
      {"sendlinesnum=1\r\nLINE0=" + std::string(3000, '6') + "\r\n", {QString(2047, QLatin1Char('6'))}},
      // Hand-edited counts beyond what the program writes read no further
      // than the last line the file holds (and at least the 201 lines a
      // count of the program's own could ask for).
      {"SendLinesNum=2147483647\r\nLine0=68\r\nLine2=16\r\n", Padded({QStringLiteral("68"), QString(), QStringLiteral("16")}, 201)},
      {"SendLinesNum=0x7FFFFFFF\r\nLine0=68\r\nline250=16\r\nLine0260=x\r\n;Line300=y\r\n",
       Padded({QStringLiteral("68")}, 250) << QStringLiteral("16")},
      {"SendLinesNum=230\r\nLine0=68\r\nLine500=16\r\n", Padded({QStringLiteral("68")}, 230)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section.substr(0, 20));
    PutIni("[SendFrame]\r\n" + c.section);
    Tf_main& w = Start();
    EXPECT_EQ(w.RichEdit_Send->Lines(), c.expected);
    window_.reset();
  }
}

TEST_F(StartupTest, StartFromALargeFileReadsItAboutOnce) {
  if (test::BytesReadSoFar() < 0) GTEST_SKIP() << "no count of the bytes read in /proc/self/io";
  // About 2 MB of receive-log lines under a count edited by hand: each line
  // is a read of its own.
  constexpr int kLines = 4000;
  std::string content = "[RecvFrame]\r\nRecvLinesNum=" + std::to_string(kLines) + "\r\n";
  for (int i = 0; i < kLines; ++i)
    content += "Line" + std::to_string(i) + "=10:20:30  " + std::string(480, static_cast<char>('A' + i % 26)) + "\r\n";
  PutIni(content);
  // Written a while before, as a file left by an earlier run: a file just
  // changed is read again until its times lie 50 ms in the past, 2.1 s where
  // files keep whole seconds. Its change time cannot be set, only waited for.
  const bool subSecond = test::KeepsSubSecondTimes(dir_.path().toStdString());
  ASSERT_TRUE(test::WaitUntilFileTimesLieBehind(IniPath(), std::chrono::milliseconds(subSecond ? 100 : 2200)));
  const long long before = test::BytesReadSoFar();
  Tf_main& w = Start();
  const long long read = test::BytesReadSoFar() - before;
  ASSERT_EQ(w.RichEdit_Recv->LineCount(), kLines);
  EXPECT_EQ(w.RichEdit_Recv->Line(kLines - 1),
            QStringLiteral("10:20:30  ") + QString(480, QLatin1Char('A' + (kLines - 1) % 26)));
  EXPECT_LT(read, 2 * static_cast<long long>(content.size()));
}

TEST_F(StartupTest, ShutdownKeepsAtMost201LinesAndLeavesOtherLinesAlone) {
  std::string before =
      "; written by hand\r\n"
      "[Foreign]\n"
      "Any = thing \n"
      "[SendFrame]\r\n"
      "SendLinesNum=250\r\n";
  for (int i = 0; i < 250; ++i) before += "Line" + std::to_string(i) + "=old" + std::to_string(i) + "\r\n";
  before += "[RecvFrame]\r\nRecvLinesNum=1\r\nLine0=kept from before\r\n";
  PutIni(before);

  Tf_main& w = Start();
  ASSERT_EQ(w.RichEdit_Send->LineCount(), 250);
  QStringList lines;
  for (int i = 0; i < 250; ++i) lines << QStringLiteral("new%1").arg(i);
  w.RichEdit_Send->setPlainText(lines.join(QLatin1Char('\n')));
  w.RichEdit_Recv->clear();
  Stop();

  IniFile ini(IniPath());
  EXPECT_EQ(ini.ReadInteger("SendFrame", "SendLinesNum", -1), 201);
  EXPECT_EQ(ini.ReadString("SendFrame", "Line0", ""), "new0");
  EXPECT_EQ(ini.ReadString("SendFrame", "Line200", ""), "new200");
  EXPECT_EQ(ini.ReadString("SendFrame", "Line201", ""), "old201");  // left, never read
  EXPECT_EQ(ini.ReadString("SendFrame", "Line249", ""), "old249");
  // An empty log writes 0 and touches no Line key.
  EXPECT_EQ(ini.ReadInteger("RecvFrame", "RecvLinesNum", -1), 0);
  EXPECT_EQ(ini.ReadString("RecvFrame", "Line0", ""), "kept from before");
  const std::string after = GetIni();
  EXPECT_EQ(after.rfind("; written by hand\r\n[Foreign]\n", 0), 0u);
  EXPECT_NE(after.find("[Foreign]\nAny = thing \n[SendFrame]\r\n"), std::string::npos);

  Tf_main& again = Start();
  EXPECT_EQ(again.RichEdit_Send->LineCount(), 201);
  EXPECT_EQ(again.RichEdit_Recv->LineCount(), 0);
}

TEST_F(StartupTest, TheFileReadAtStartIsTheFileWrittenAtShutdown) {
  Tf_main& w = Start(BuildProfile::Line());
  w.RichEdit_Send->setPlainText(QStringLiteral("01 03"));
  QTemporaryDir elsewhere;
  ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
  Stop();
  EXPECT_FALSE(QFile::exists(QDir(elsewhere.path()).filePath(QStringLiteral("KestrinLine.ini"))));
  IniFile ini(IniPath(QStringLiteral("KestrinLine.ini")));
  EXPECT_EQ(ini.ReadString("SendFrame", "Line0", ""), "01 03");
}

TEST_F(StartupTest, ARefusedWriteIsReportedOnceAndTheRecordingIsStillClosed) {
  // A directory where the file should be: every write is refused.
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("KestrinNet.ini")));
  Tf_main& w = Start();
  w.RichEdit_Send->setPlainText(QStringLiteral("68\n16"));
  const std::string recording = QDir(dir_.path()).filePath(QStringLiteral("recvdata.dat")).toStdString();
  ASSERT_TRUE(w.AutoSaveFile.Create(recording, nullptr));
  w.AutoSaveFile.Append("10:20:30  68 04 07\r\n", nullptr);
  w.State().AutoSaving = true;
  Stop();

  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].icon, MessageService::Icon::Error);
  EXPECT_EQ(messages_.shown[0].text, QStringLiteral("Unable to write to ") + QString::fromStdString(IniPath()));
  EXPECT_EQ(transport_.keysAttempted, 3);  // the transport's keys were all tried
  std::ifstream in(recording, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "10:20:30  68 04 07\r\n");
}

TEST_F(StartupTest, AnIniFileThatIsNoFileGivesTheDefaultsAtOnceAndRefusesTheWrite) {
  struct Case {
    const char* what;
    std::function<bool(const std::string&)> make;
  };
  const std::vector<Case> cases = {
      {"FIFO", [](const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; }},
      {"link to /dev/zero", [](const std::string& path) { return ::symlink("/dev/zero", path.c_str()) == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = IniPath();
    ASSERT_TRUE(c.make(path));
    struct stat before{};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);
    transport_.calls.clear();
    messages_.shown.clear();
    // A start that waits on the FIFO or reads the device without end fails
    // the test program instead of hanging it.
    WithoutBlocking(
        [&] {
          Tf_main& w = Start();
          w.showMaximized();
          QCoreApplication::processEvents();
          EXPECT_TRUE(w.isVisible());
          EXPECT_EQ(transport_.calls, (std::vector<std::string>{"read:none", "show", "close"}));
          EXPECT_EQ(w.RichEdit_Send->LineCount(), 0);
          EXPECT_EQ(w.RichEdit_Recv->LineCount(), 0);
          EXPECT_EQ(w.State().SendMode, 1);
          w.RichEdit_Send->setPlainText(QStringLiteral("68 04"));
          Stop();
        },
        (std::string("start-up or shutdown with the INI file a ") + c.what + " did not end").c_str());

    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].icon, MessageService::Icon::Error);
    EXPECT_EQ(messages_.shown[0].text, QStringLiteral("Unable to write to ") + QString::fromStdString(path));
    struct stat after{};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    ASSERT_TRUE(QFile::remove(QString::fromStdString(path)));
  }
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

TEST_F(StartupTest, ShutdownWithoutACloseStillKeepsThePaneLines) {
  Tf_main& w = Start(BuildProfile::Cast());
  w.RichEdit_Recv->setPlainText(QStringLiteral("a\nb"));
  w.FormDestroy();  // the program ended without the close box
  IniFile ini(IniPath(QStringLiteral("KestrinCast.ini")));
  EXPECT_EQ(ini.ReadInteger("RecvFrame", "RecvLinesNum", -1), 2);
  EXPECT_EQ(ini.ReadString("RecvFrame", "Line1", ""), "b");
  EXPECT_TRUE(w.Act(QStringLiteral("Button_Send"))->isEnabled());  // KestrinCast sends while closed
}

// The desktop session's request to save writes the INI file as the shutdown
// does, and the program runs on: its event loop goes on, boxes still open, a
// recording goes on. An end after it takes the panes as they are then.
TEST_F(StartupTest, TheSessionsSaveRequestStoresAndTheProgramRunsOn) {
  Tf_main& w = Start();
  w.showMaximized();
  w.RichEdit_Send->setPlainText(QStringLiteral("68 04\n16"));
  w.RichEdit_Recv->setPlainText(QStringLiteral("10:20:30  68 04"));
  QString error;
  ASSERT_TRUE(w.StartRecording(QStringLiteral("rec.dat"), 30, &error)) << error.toStdString();

  int asked = 0;
  QEventLoop loop;
  QTimer::singleShot(0, &w, [&] { StoreForSession(w, [&asked] { return ++asked > 0; }); });
  QTimer::singleShot(100, &loop, [&] { loop.exit(7); });
  EXPECT_EQ(loop.exec(), 7) << "the save request ended the event loop";
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(asked, 0) << "the session manager was asked for leave without an error to show";
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_EQ(transport_.calls, (std::vector<std::string>{"read:none", "show", "close", "write"}));
  EXPECT_NE(GetIni().find("[SendFrame]\r\nSendLinesNum=2\r\nLine0=68 04\r\nLine1=16\r\n"
                          "[RecvFrame]\r\nRecvLinesNum=1\r\nLine0=10:20:30  68 04\r\n"),
            std::string::npos)
      << GetIni();

  w.Messages().Warning(QStringLiteral("still shown"));
  EXPECT_EQ(messages_.last().toStdString(), "still shown");
  const std::uint8_t block[] = {0x68, 0x04};
  w.ProcessRecvData(block, sizeof block);
  EXPECT_TRUE(w.State().AutoSaving);

  w.RichEdit_Send->setPlainText(QStringLiteral("01"));
  w.FormDestroy();  // ended without a close, as by a signal
  IniFile ini(IniPath());
  EXPECT_EQ(ini.ReadInteger("SendFrame", "SendLinesNum", -1), 1);
  EXPECT_EQ(ini.ReadString("SendFrame", "Line0", ""), "01");
  std::ifstream in(QDir(dir_.path()).filePath(QStringLiteral("rec.dat")).toStdString(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "68 04\r\n");
}

// A refused write (a folder in the INI file's place) in the session's save
// request: the session manager is asked once whether the program may show
// an error, and the box opens only when it may; else the reason goes to the
// standard error output. The shutdown's write tries again and shows its box
// as ever.
TEST_F(StartupTest, ARefusedSaveForTheSessionOpensTheBoxOnlyWithLeave) {
  const std::string path = IniPath();
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  const QString text = QStringLiteral("Unable to write to ") + QString::fromStdString(path);
  for (const bool granted : {false, true}) {
    SCOPED_TRACE(granted ? "interaction granted" : "no interaction granted");
    Tf_main& w = Start();
    messages_.shown.clear();
    int asked = 0;
    testing::internal::CaptureStderr();
    StoreForSession(w, [&] {
      ++asked;
      return granted;
    });
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(asked, 1);
    if (granted) {
      ASSERT_EQ(messages_.shown.size(), 1u);
      EXPECT_EQ(messages_.shown[0].icon, MessageService::Icon::Error);
      EXPECT_EQ(messages_.shown[0].text, text);
      EXPECT_EQ(errors, "");
    } else {
      EXPECT_TRUE(messages_.shown.empty());
      EXPECT_NE(errors.find(": " + text.toStdString() + "\n"), std::string::npos) << errors;
    }

    messages_.shown.clear();
    Stop();
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].text, text);
  }
}

TEST_F(StartupTest, TheProgramEndsWhenItsWindowIsClosedAndOnlyThen) {
  Tf_main& w = Start();
  int quits = 0;
  QuitWhenClosed(&w, [&] { ++quits; });
  w.showMaximized();
  QCoreApplication::processEvents();

  // Keeping the window on top re-creates it: hidden and shown again.
  w.Act(QStringLiteral("N_Top"))->trigger();
  QCoreApplication::processEvents();
  w.Act(QStringLiteral("N_Top"))->trigger();
  QCoreApplication::processEvents();
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(quits, 0);

  w.close();
  QCoreApplication::processEvents();
  EXPECT_EQ(quits, 1);
  EXPECT_TRUE(w.CloseQueryDone);
}

}  // namespace
}  // namespace kestrin::test
