// KestrinCast's window with the UDP transport: start-up and shutdown with the
// INI file, sending from the send pane, the send timer and the trigger
// replies over sends that fail, and the settings dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cerrno>

#include "engine/ini_file.h"
#include "gui/status_panels.h"
#include "gui/tf_main.h"
#include "gui/tf_trigger.h"
#include "gui/ts_rich_edit.h"
#include "transport/udp/tf_csn.h"
#include "udp_test_support.h"

namespace kestrin::test {
namespace {

// Drives the real main window and UDP transport end to end from a temporary working directory:
// what start-up reads from the INI file and shutdown writes to it, what the send pane and send
// timer put on the wire, how trigger replies and the timer behave when every send fails, and how
// the port dialog checks and stores its fields. Each test calls Start, which builds the transport,
// then the window on it, runs FormCreate and takes the transport's dialog. Message boxes, clicks
// and launches go to recording fakes so expectations can count them. Looping tests reset window
// and transport themselves before the next Start.
const QString kDefaultStatus = QStringLiteral("接收端口:1888, 信宿地址:127.0.0.1 1889");
const QString kBadRecvPort = QStringLiteral("接收端口请输入正整数(1-65535)!");
const QString kBadSendPort = QStringLiteral("发送端口请输入正整数(1-65535)!");
const QString kBadDest = QStringLiteral("信宿IP地址存在格式错误,请修改!");
const QString kBadGroup = QStringLiteral("组播的组IP地址存在格式错误,请修改!");

// The real window with the KestrinCast profile, started in a temporary
// current directory (where its INI file lives).
class UdpWindowTest : public ::testing::Test {
 protected:
  // The current directory must be switched before any window exists, because the INI file is
  // looked up relative to it; an invalid temporary directory stops the test here.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    oldDir = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
  }
  void TearDown() override {
    // The window goes before the transport because it holds a raw pointer to it; the old directory
    // comes back last so nothing later writes into the removed temporary one.
    window.reset();
    transport.reset();
    QDir::setCurrent(oldDir);
  }
  // The sender's errors go to the recorded plain box, or with boxes given,
  // to the window's box as in the program, and the window's box is that one.
  void Start(MessageService* boxes = nullptr) {
    UdpTransport::Options options;
    // Only without given boxes does the transport get this hook; with boxes the option stays
    // unset, so its errors travel through the window to the given service.
    if (!boxes) options.plainMessageBox = [this](const QString& text) { plainBoxes << text; };
    transport = std::make_unique<UdpTransport>(options);
    window = std::make_unique<Tf_main>(BuildProfile::Cast(), transport.get(),
                                       WindowServices{boxes ? boxes : &messages, &click, &launcher});
    window->FormCreate();
    dialog = transport->F_csn();
  }
  // Panel 0 carries the receive port and destination, so reading it shows whether stored settings
  // reached the window.
  QString Panel0() const { return window->StatusBar1->PanelText(0); }
  QString IniPath() const { return dir.filePath(QStringLiteral("KestrinCast.ini")); }

  QTemporaryDir dir;
  QString oldDir;
  RecordingMessages messages;
  CountingClick click;
  RecordingLauncher launcher;
  QStringList plainBoxes;
  std::unique_ptr<UdpTransport> transport;
  std::unique_ptr<Tf_main> window;
  // Borrowed from the transport and not owned here; it stays null until Start.
  udp::TF_csn* dialog = nullptr;
};

TEST_F(UdpWindowTest, FirstStartShowsTheDefaultsAndShutdownWritesTheFiveKeysInOrder) {
  Start();
  EXPECT_EQ(Panel0(), kDefaultStatus);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("KestrinCast-工业以太网通讯UDP调试工具（V1.11版)"));
  EXPECT_FALSE(window->State().PortOpen);
  EXPECT_FALSE(transport->UDPServer1()->IsListening());
  EXPECT_TRUE(window->Act(QStringLiteral("Button_Send"))->isEnabled());
  EXPECT_TRUE(window->Act(QStringLiteral("N_Send"))->isEnabled());
  EXPECT_TRUE(messages.shown.empty());

  // FormDestroy writes the file; only the first seven non-empty lines are compared, so keys
  // written after them do not fail the test.
  window->FormDestroy();
  const QList<QByteArray> lines = NonEmptyLines(IniPath());
  const QList<QByteArray> expected = {"[UDPServer]", "Server Port=1888", "Join Multicast Group?=0",
                                      "Server Multicast Group=236.8.8.8", "[UDPClient]", "Client Host=127.0.0.1",
                                      "Client Port=1889"};
  // Stops before the comparison when the file has fewer lines than expected, instead of comparing
  // a truncated list.
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(lines.mid(0, expected.size()), expected);
}

TEST_F(UdpWindowTest, StoredValuesComeBackUncheckedAndReachTheStatusPanel) {
  {
    // The block ends this IniFile before Start reads the same path.
    IniFile ini(IniPath().toStdString());
    ini.WriteString("UDPServer", "Server Port", "70000");  // edited by hand: not checked at start-up
    ini.WriteBool("UDPServer", "Join Multicast Group?", true);
    ini.WriteString("UDPServer", "Server Multicast Group", "239.1.2.3");
    ini.WriteString("UDPClient", "Client Host", "10.0.0.7");
    ini.WriteString("UDPClient", "Client Port", "5000");
  }
  Start();
  // 70000 is out of port range yet comes back as text and reaches the panel, so loading does no
  // range check.
  EXPECT_EQ(transport->UdpRecvPort, QStringLiteral("70000"));
  EXPECT_TRUE(transport->UdpJoinMulticast);
  EXPECT_EQ(transport->UdpMulticastGroup, QStringLiteral("239.1.2.3"));
  EXPECT_EQ(transport->UdpDestAddr, QStringLiteral("10.0.0.7"));
  EXPECT_EQ(transport->UdpSendPort, QStringLiteral("5000"));
  EXPECT_EQ(Panel0(), QStringLiteral("接收端口:70000, 信宿地址:10.0.0.7 5000"));
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(UdpWindowTest, TheSendButtonSendsWithTheLinkClosedAndStaysEnabledAcrossOpenAndClose) {
  Start();
  UdpPeer peer;
  transport->UdpSendPort = peer.Port();
  // Port 0 lets the system choose a free receive port when the link opens, so the test cannot
  // clash with 1888.
  transport->UdpRecvPort = QStringLiteral("0");
  // Only 01 02 0A FF reach the peer, so the trailing // text is dropped when the pane is parsed.
  window->RichEdit_Send->setPlainText(QStringLiteral("01 02 0A FF // comment"));
  window->Button_SendClick();
  ASSERT_TRUE(WaitFor([&] { return peer.datagrams.size() == 1; }));
  EXPECT_EQ(peer.datagrams[0], QByteArray::fromHex("01020AFF"));

  // B_com toggles the link: this trigger opens it and the one below closes it again.
  window->Act(QStringLiteral("B_com"))->trigger();
  EXPECT_TRUE(window->State().PortOpen);
  EXPECT_TRUE(transport->UDPServer1()->IsListening());
  EXPECT_TRUE(window->Act(QStringLiteral("Button_Send"))->isEnabled());
  window->Act(QStringLiteral("B_com"))->trigger();
  EXPECT_FALSE(transport->UDPServer1()->IsListening());
  EXPECT_TRUE(window->Act(QStringLiteral("Button_Send"))->isEnabled());
  window->Button_SendClick();
  ASSERT_TRUE(WaitFor([&] { return peer.datagrams.size() == 2; }));
  EXPECT_TRUE(plainBoxes.isEmpty());
}

TEST_F(UdpWindowTest, AReceivedDatagramReachesTheLogAndATriggerAnswersIt) {
  Start();
  transport->UdpRecvPort = QStringLiteral("0");
  window->Act(QStringLiteral("B_com"))->trigger();
  ASSERT_TRUE(transport->UDPServer1()->IsListening());
  UdpPeer peer;
  transport->UdpSendPort = peer.Port();
  // Row 0 matches the two-byte frame 68 04 and answers with the single byte E5, sent to
  // UdpSendPort on the default destination.
  TriggerRow& row = window->State().Triggers[0];
  row.enabled = true;
  row.frameLength = 2;
  row.frame[0] = 0x68;
  row.frame[1] = 0x04;
  row.replyLength = 1;
  row.reply[0] = 0xE5;
  // Sent to the port the system actually chose, since the configured port is 0.
  ASSERT_TRUE(SendDatagram("127.0.0.1", transport->UDPServer1()->LocalPort(), std::string("\x68\x04", 2)));
  ASSERT_TRUE(WaitFor([&] { return peer.datagrams.size() == 1; }));
  EXPECT_EQ(peer.datagrams[0], QByteArray("\xE5", 1));
  // The log is read only after flushing, so the received bytes are already in the edit.
  window->FlushRecvDisplay();
  EXPECT_TRUE(window->RichEdit_Recv->toPlainText().contains(QStringLiteral("68 04")));
}

TEST_F(UdpWindowTest, TriggerRepliesThatCannotBeSentOpenOneBoxAtATimeAndEveryBlockIsShownInOrder) {
  BoxWithItsOwnLoop boxes;
  boxes.waitMs = 40;
  Start(&boxes);
  // The three-part address makes every send fail with the reason "Host not found".
  transport->UdpDestAddr = QStringLiteral("1.2.3");  // as hand-edited in the INI file: every send fails
  transport->UdpRecvPort = QStringLiteral("0");
  window->Act(QStringLiteral("B_com"))->trigger();
  ASSERT_TRUE(transport->UDPServer1()->IsListening());
  AnswerBlocksStartingWith(window->State().Triggers[0], 0x01, 0x02);

  // A peer sends a numbered block every millisecond.
  constexpr int kBlocks = 400;
  const quint16 port = transport->UDPServer1()->LocalPort();
  int sent = 0;
  QTimer peer;
  QObject::connect(&peer, &QTimer::timeout, [&] {
    // Stops after exactly kBlocks sends; returning the void stop call ends the tick.
    if (sent == kBlocks) return peer.stop();
    // Each block is 01 followed by the index's high and low bytes; index 300 (0x12C) gives 01 01
    // 2C.
    const std::string block{'\x01', static_cast<char>(sent >> 8), static_cast<char>(sent & 0xFF)};
    ASSERT_TRUE(SendDatagram("127.0.0.1", port, block));
    ++sent;
  });
  peer.start(1);
  const auto logLines = [&] {
    window->FlushRecvDisplay();
    QStringList lines = window->RichEdit_Recv->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& line : lines) line = line.trimmed();
    return lines;
  };
  // Waits up to 60 s until all blocks are sent and the log has at least as many lines.
  ASSERT_TRUE(WaitFor([&] { return sent == kBlocks && logLines().size() >= kBlocks; }, 60000));
  QTest::qWait(100);  // the last boxes asked for are shown

  // Although each box runs its own loop for 40 ms while blocks keep arriving, no second box ever
  // opens on top of one.
  EXPECT_EQ(boxes.mostOpen, 1);
  ASSERT_FALSE(boxes.shown.empty());
  // One failed send, one box: the reason, never a second box for the same send.
  EXPECT_EQ(std::count(boxes.shown.begin(), boxes.shown.end(), QStringLiteral("Host not found")),
            static_cast<std::ptrdiff_t>(boxes.shown.size()));
  QStringList expected;
  for (int i = 0; i < kBlocks; ++i) expected << NumberedBlockLine(i);
  // The log must hold exactly the 400 numbered lines in order, so nothing is lost or reordered
  // while boxes are up.
  EXPECT_EQ(logLines(), expected);
}

TEST_F(UdpWindowTest, ATriggerReplyThatCannotBeSentSwitchesTheRepliesOffAndOneOkTurnsThemOnAgain) {
  struct Case {
    const char* what;
    QString dest;
    QString box;
  };
  const Case cases[] = {
      {"destination that is no address", QStringLiteral("1.2.3"), QStringLiteral("Host not found")},
      {"broadcast the system refuses", QStringLiteral("127.255.255.255"), QStringLiteral("Permission denied")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoxWithItsOwnLoop boxes;
    boxes.waitMs = 50;  // the user reads the box
    Start(&boxes);
    transport->UdpDestAddr = c.dest;
    transport->UdpRecvPort = QStringLiteral("0");
    window->Act(QStringLiteral("B_com"))->trigger();
    ASSERT_TRUE(transport->UDPServer1()->IsListening());
    QAction* button = window->Act(QStringLiteral("B_trigger"));
    QAction* item = window->Act(QStringLiteral("N_trigger"));

    // The row "01" answered by "02", stored by the dialog's OK.
    Tf_trigger* dialog = window->f_trigger();
    // The click ticks row 1; the edits fill its frame and reply.
    dialog->CheckBox[0]->click();
    dialog->FrameEdit[0]->setText(QStringLiteral("01"));
    dialog->ReplyEdit[0]->setText(QStringLiteral("02"));

    // A device polls with 01 every few milliseconds and goes on.
    const quint16 port = transport->UDPServer1()->LocalPort();
    int polls = 0;
    QTimer device;
    QObject::connect(&device, &QTimer::timeout, [&] {
      ASSERT_TRUE(SendDatagram("127.0.0.1", port, "\x01"));
      ++polls;
    });
    device.start(5);

    // Two rounds prove that each OK turns the replies back on after a failure turned them off.
    for (std::size_t ok = 1; ok <= 2; ++ok) {
      dialog->SeSkinButton2->click();
      // Right after the click the row is on, and both the button and the menu item show the on
      // state.
      ASSERT_TRUE(window->State().Triggers[0].enabled);
      EXPECT_EQ(button->property("glyph").toString(), QStringLiteral("IDB_TRIGGERON"));
      EXPECT_EQ(item->property("imageIndex").toInt(), 14);

      // One box for the OK, then many polls that bring no other.
      ASSERT_TRUE(WaitFor([&] { return boxes.shown.size() >= ok && boxes.open == 0; }));
      const int pollsBefore = polls;
      ASSERT_TRUE(WaitFor([&] { return polls >= pollsBefore + 20; }));
      // Exactly one box per OK so far: after the second round, two copies of the reason.
      EXPECT_EQ(boxes.shown, std::vector<QString>(ok, c.box));
      EXPECT_EQ(boxes.mostOpen, 1);
      // Off, as after an OK with no row on; the dialog's row as it was.
      EXPECT_FALSE(window->State().Triggers[0].enabled);
      EXPECT_EQ(button->property("glyph").toString(), QStringLiteral("IDB_TRIGGEROFF"));
      EXPECT_EQ(item->property("imageIndex").toInt(), 13);
      // The dialog keeps its row as typed, which is what lets the next OK turn it on again.
      EXPECT_TRUE(dialog->CheckBox[0]->isChecked());
      EXPECT_EQ(dialog->FrameEdit[0]->text(), QStringLiteral("01"));
      EXPECT_EQ(dialog->ReplyEdit[0]->text(), QStringLiteral("02"));
    }
    device.stop();
    window.reset();
    transport.reset();
  }
}

TEST_F(UdpWindowTest, AReplyFailingBehindARefusedRowsBoxLeavesNoRowOfThatOkAnsweringInSilence) {
  const QString kEmpty = QStringLiteral("不能为空串");
  const QString kSingle = QStringLiteral("不能单字节表示16进制，如\"1\"应表示为\"01\"");
  const QString kDenied = QStringLiteral("Permission denied");
  struct Row {
    QString frame;
    QString reply;
  };
  struct Case {
    const char* what;
    std::vector<Row> rows;       // ticked rows 1..n
    std::vector<QString> boxes;  // of one OK
  };
  // In both cases row 1 answers 68 ** 16 and fails with the refused broadcast, row 2 is empty and
  // refused, and row 3 is good; the second case adds row 4 with the one-digit frame 1.
  const Case cases[] = {
      {"a good row after the failure",
       {{QStringLiteral("68 ** 16"), QStringLiteral("AA BB")},
        {},
        {QStringLiteral("68 ** 16"), QStringLiteral("CC DD")}},
       {kEmpty, kDenied}},
      {"a good row, then a refused one, after the failure",
       {{QStringLiteral("68 ** 16"), QStringLiteral("AA BB")},
        {},
        {QStringLiteral("68 ** 16"), QStringLiteral("CC DD")},
        {QStringLiteral("1"), QStringLiteral("EE")}},
       {kEmpty, kDenied, kSingle}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoxWithItsOwnLoop boxes;
    // At 400 ms about four peer frames arrive while each box is up.
    boxes.waitMs = 400;  // several frames of the peer come while a box is up
    Start(&boxes);
    transport->UdpDestAddr = QStringLiteral("127.255.255.255");  // the system refuses every send
    transport->UdpRecvPort = QStringLiteral("0");
    int failedSends = 0;
    // Wraps the real non-blocking send, with SIGPIPE suppressed, and counts every failed call, so
    // silent failures show up.
    transport->UDPClient1()->SetSystemSend([&failedSends](int fd, const std::uint8_t* bytes, std::size_t count,
                                                          const sockaddr_in& to) -> ssize_t {
      const ssize_t n =
          ::sendto(fd, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
      if (n < 0) ++failedSends;
      return n;
    });
    window->Act(QStringLiteral("B_com"))->trigger();
    ASSERT_TRUE(transport->UDPServer1()->IsListening());
    QAction* button = window->Act(QStringLiteral("B_trigger"));
    QAction* item = window->Act(QStringLiteral("N_trigger"));
    Tf_trigger* dialog = window->f_trigger();
    // An empty Row ticks the row but leaves both of its edits empty.
    for (std::size_t r = 0; r < c.rows.size(); ++r) {
      dialog->CheckBox[r]->click();
      dialog->FrameEdit[r]->setText(c.rows[r].frame);
      dialog->ReplyEdit[r]->setText(c.rows[r].reply);
    }

    // A peer sends 68 01 02 16 every 100 ms.
    const quint16 port = transport->UDPServer1()->LocalPort();
    QTimer peer;
    QObject::connect(&peer, &QTimer::timeout,
                     [&] { ASSERT_TRUE(SendDatagram("127.0.0.1", port, "\x68\x01\x02\x16")); });
    peer.start(100);

    std::vector<QString> expected;
    for (int ok = 1; ok <= 2; ++ok) {
      SCOPED_TRACE(ok);
      // Row 2's box is up when row 1 answers a frame and fails: one box for
      // that, every row off; what the OK parses after it stays off.
      dialog->SeSkinButton2->click();
      // The expected list grows by one OK's boxes each round; in the first case, after two OKs it
      // is empty, denied, empty, denied.
      expected.insert(expected.end(), c.boxes.begin(), c.boxes.end());
      ASSERT_TRUE(WaitFor([&] { return boxes.shown.size() >= expected.size() && boxes.open == 0; }));
      const int failedBefore = failedSends;
      QTest::qWait(600);  // six more frames
      EXPECT_EQ(boxes.shown, expected);
      // No failed send during the 600 ms wait shows that no row, including row 3 parsed after the
      // failure, kept answering without a box.
      EXPECT_EQ(failedSends, failedBefore) << "replies failed without a box";
      for (const TriggerRow& row : window->State().Triggers) EXPECT_FALSE(row.enabled);
      EXPECT_EQ(button->property("glyph").toString(), QStringLiteral("IDB_TRIGGEROFF"));
      EXPECT_EQ(item->property("imageIndex").toInt(), 13);
      // Row 3 stays ticked in the dialog although every row is off in the window.
      EXPECT_TRUE(dialog->CheckBox[2]->isChecked());
    }
    peer.stop();
    window.reset();
    transport.reset();
  }
}

TEST_F(UdpWindowTest, ATimerWhoseSendsFailStopsAtItsFirstBoxAndOneApplyStartsItAgain) {
  struct Case {
    const char* what;
    QString dest;
    bool refusedAfterWaiting;
    QString box;
  };
  const Case cases[] = {
      {"destination that is no address", QStringLiteral("1.2.3"), false, QStringLiteral("Host not found")},
      {"broadcast the system refuses", QStringLiteral("127.255.255.255"), false, QStringLiteral("Permission denied")},
      // Found after the tick: the system first asks to be asked again.
      {"refused after waiting", QStringLiteral("127.0.0.1"), true, QStringLiteral("Permission denied")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoxWithItsOwnLoop boxes;
    boxes.waitMs = 30;
    Start(&boxes);
    transport->UdpDestAddr = c.dest;
    if (c.refusedAfterWaiting) {
      // Shared so that every copy of the lambda kept by SetSystemSend counts on the same integer.
      auto calls = std::make_shared<int>(0);
      transport->UDPClient1()->SetSystemSend(
          [calls](int, const std::uint8_t*, std::size_t, const sockaddr_in&) -> ssize_t {
            // Calls alternate: even-numbered calls fail with EAGAIN, odd ones with EACCES, and the
            // case expects "Permission denied" as its box.
            errno = (*calls)++ % 2 == 0 ? EAGAIN : EACCES;
            return -1;
          });
    }
    window->RichEdit_Send->setPlainText(QStringLiteral("01"));
    window->Check_TimeEnabled->setChecked(true);
    window->Edit_Time->setText(QStringLiteral("0.001"));
    // The first click applies the ticked timer with its period and starts it.
    window->Button_SendSetup->click();
    for (std::size_t applied = 1; applied <= 2; ++applied) {
      // The second round: "确认" alone starts the timer again.
      if (applied == 2) window->Button_SendSetup->click();
      ASSERT_TRUE(window->Timer_Send->isActive());
      ASSERT_TRUE(WaitFor([&] { return boxes.shown.size() >= applied && boxes.open == 0; }));
      QTest::qWait(60);  // many periods
      // Exactly one box per apply, with the case's reason.
      EXPECT_EQ(boxes.shown, std::vector<QString>(applied, c.box));
      EXPECT_EQ(boxes.mostOpen, 1);
      // The first box has stopped the timer, yet the check stays ticked, so a second apply alone
      // restarts it.
      EXPECT_FALSE(window->Timer_Send->isActive());
      EXPECT_TRUE(window->Check_TimeEnabled->isChecked());
    }
    window.reset();
    transport.reset();
  }
}

TEST_F(UdpWindowTest, DialogFillsFromTheSettingsInOrderAndShowsTheGroupOnlyWhenTicked) {
  Start();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("UDP端口配置"));
  EXPECT_EQ(dialog->objectName(), QStringLiteral("F_csn"));
  EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(dialog->size(), QSize(473, 229));
  EXPECT_EQ(dialog->Check_MultiCast->text(), QStringLiteral("支持组播"));
  EXPECT_EQ(dialog->Edit_MultiAddr->text(), QStringLiteral("236.8.8.8"));
  EXPECT_TRUE(dialog->Edit_MultiAddr->isHidden());
  EXPECT_TRUE(dialog->Label4->isHidden());

  // A receive port that is no number: corrected at activation.
  transport->UdpRecvPort = QStringLiteral("abc");
  transport->UdpJoinMulticast = true;
  transport->UdpMulticastGroup = QStringLiteral("239.9.9.9");
  click.clicks = 0;
  dialog->show();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].icon, MessageService::Icon::Error);
  EXPECT_EQ(messages.shown[0].text, kBadRecvPort);
  EXPECT_EQ(dialog->Edit_RecvPort->text(), QStringLiteral("1888"));
  EXPECT_EQ(dialog->Edit_RecvPort->selectedText(), QStringLiteral("1888"));
  EXPECT_TRUE(dialog->Check_MultiCast->isChecked());
  // One click, because showing the dialog changed the box from unticked to ticked.
  EXPECT_EQ(click.clicks, 1);  // the box changed state
  EXPECT_FALSE(dialog->Edit_MultiAddr->isHidden());
  EXPECT_FALSE(dialog->Label4->isHidden());
  EXPECT_EQ(dialog->Edit_MultiAddr->text(), QStringLiteral("239.9.9.9"));
  dialog->Button_OK->click();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(transport->UdpRecvPort, QStringLiteral("1888"));
  // The panel is back to the default text because OK stored 1888 and nothing else changed.
  EXPECT_EQ(Panel0(), kDefaultStatus);

  // Stored off: ticking, cancelling and reopening unticks again (with a
  // click) and hides the group; the edit keeps what it showed.
  transport->UdpJoinMulticast = false;
  dialog->show();
  EXPECT_FALSE(dialog->Check_MultiCast->isChecked());
  dialog->Check_MultiCast->click();
  dialog->Edit_MultiAddr->setText(QStringLiteral("239.7.7.7"));
  dialog->Button_Cancel->click();
  EXPECT_FALSE(transport->UdpJoinMulticast);
  EXPECT_EQ(transport->UdpMulticastGroup, QStringLiteral("239.9.9.9"));
  click.clicks = 0;
  dialog->show();
  EXPECT_FALSE(dialog->Check_MultiCast->isChecked());
  EXPECT_EQ(click.clicks, 1);
  EXPECT_TRUE(dialog->Edit_MultiAddr->isHidden());
  EXPECT_TRUE(dialog->Label4->isHidden());
  EXPECT_EQ(dialog->Edit_MultiAddr->text(), QStringLiteral("239.7.7.7"));
  dialog->reject();
}

TEST_F(UdpWindowTest, PortEditsPutTheirDefaultBackForWhatIsNotAPort) {
  Start();
  dialog->show();
  const struct {
    const char* text;
    bool valid;
  } cases[] = {{"", false}, {"0", false}, {"65536", false}, {"abc", false}, {"-1", false},
               {"1", true}, {"65535", true}, {"02404", true}};
  // Both port edits run the same cases, each with its own message and default.
  for (auto [edit, message, fallback] :
       {std::tuple{dialog->Edit_RecvPort, kBadRecvPort, QStringLiteral("1888")},
        std::tuple{dialog->Edit_SendPort, kBadSendPort, QStringLiteral("1889")}}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.text);
      messages.shown.clear();
      // Setting 1234 first makes every case a real change of text, for example "" after an edit
      // already left empty.
      edit->setText(QStringLiteral("1234"));
      edit->setText(QString::fromLatin1(c.text));
      if (c.valid) {
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.text));
      } else {
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].icon, MessageService::Icon::Error);
        EXPECT_EQ(messages.shown[0].text, message);
        EXPECT_EQ(edit->text(), fallback);
        EXPECT_EQ(edit->selectedText(), fallback);
      }
    }
  }
  dialog->reject();
}

TEST_F(UdpWindowTest, ConfirmationChecksTheDestinationThenTheGroupAndStoresAllOrNothing) {
  Start();
  struct Case {
    const char* what;
    QString dest;
    bool multicast;
    QString group;
    // An empty warning marks a case whose fields must be stored and the dialog closed.
    QString warning;  // empty: stored
  };
  const std::vector<Case> cases = {
      {"three numbers", QStringLiteral("192.168.1"), false, QStringLiteral("236.8.8.8"), kBadDest},
      {"bad group while ticked", QStringLiteral("10.0.0.2"), true, QStringLiteral("236.8.8"), kBadGroup},
      {"both bad: the destination is named", QStringLiteral("1.2.3.256"), true, QStringLiteral("x"), kBadDest},
      {"bad group unticked is stored unchecked", QStringLiteral("10.0.0.3"), false, QStringLiteral("no group"), {}},
      {"all good, ticked", QStringLiteral(" 10.0.0.4"), true, QStringLiteral("239.0.0.1"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    transport->UdpRecvPort = QStringLiteral("1888");
    transport->UdpDestAddr = QStringLiteral("127.0.0.1");
    transport->UdpSendPort = QStringLiteral("1889");
    transport->UdpJoinMulticast = false;
    transport->UdpMulticastGroup = QStringLiteral("236.8.8.8");
    // A marker text proves that a rejected OK leaves the panel untouched.
    window->SetSettingsStatusText(QStringLiteral("before"));
    messages.shown.clear();
    click.clicks = 0;
    dialog->show();
    dialog->Edit_RecvPort->setText(QStringLiteral("3000"));
    dialog->Edit_SendPort->setText(QStringLiteral("3001"));
    dialog->Edit_DestAddr->setText(c.dest);
    dialog->Check_MultiCast->setChecked(c.multicast);
    dialog->Edit_MultiAddr->setText(c.group);
    const int clicksBefore = click.clicks;
    dialog->Button_OK->click();
    // OK adds exactly one click whether or not the fields are stored.
    EXPECT_EQ(click.clicks, clicksBefore + 1);
    if (!c.warning.isEmpty()) {
      ASSERT_EQ(messages.shown.size(), 1u);
      EXPECT_EQ(messages.shown[0].icon, MessageService::Icon::Warning);
      EXPECT_EQ(messages.shown[0].text, c.warning);
      EXPECT_TRUE(dialog->isVisible());
      EXPECT_EQ(transport->UdpRecvPort, QStringLiteral("1888"));
      EXPECT_EQ(transport->UdpDestAddr, QStringLiteral("127.0.0.1"));
      EXPECT_EQ(transport->UdpSendPort, QStringLiteral("1889"));
      EXPECT_FALSE(transport->UdpJoinMulticast);
      EXPECT_EQ(transport->UdpMulticastGroup, QStringLiteral("236.8.8.8"));
      // After a warning nothing is stored, not even the valid ports 3000 and 3001.
      EXPECT_EQ(Panel0(), QStringLiteral("before"));
      dialog->reject();
    } else {
      EXPECT_TRUE(messages.shown.empty());
      EXPECT_FALSE(dialog->isVisible());
      EXPECT_EQ(transport->UdpRecvPort, QStringLiteral("3000"));
      EXPECT_EQ(transport->UdpDestAddr, c.dest);
      EXPECT_EQ(transport->UdpSendPort, QStringLiteral("3001"));
      EXPECT_EQ(transport->UdpJoinMulticast, c.multicast);
      EXPECT_EQ(transport->UdpMulticastGroup, c.group);
      EXPECT_EQ(Panel0(), QStringLiteral("接收端口:3000, 信宿地址:") + c.dest + QStringLiteral(" 3001"));
    }
  }
}

TEST_F(UdpWindowTest, CancelEscAndTheCloseBoxStoreNothing) {
  Start();
  struct Case {
    const char* what;
    std::function<void()> close;
    int clicks;
  };
  const std::vector<Case> cases = {
      {"cancel", [this] { dialog->Button_Cancel->click(); }, 1},
      {"Esc", [this] { QTest::keyClick(dialog->Edit_DestAddr, Qt::Key_Escape); }, 1},
      {"close box", [this] { dialog->close(); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialog->show();
    dialog->Edit_DestAddr->setText(QStringLiteral("10.9.9.9"));
    dialog->Edit_RecvPort->setText(QStringLiteral("4000"));
    click.clicks = 0;
    c.close();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(click.clicks, c.clicks);
    // Each way of leaving discards both the typed destination and the typed port.
    EXPECT_EQ(transport->UdpDestAddr, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(transport->UdpRecvPort, QStringLiteral("1888"));
    EXPECT_EQ(Panel0(), kDefaultStatus);
  }
}

}  // namespace
}  // namespace kestrin::test
