// Message boxes asked for while received data is processed: they open once
// the processing has returned, one at a time, one per kind of failure, and
// their loops never run the processing again inside itself. Boxes asked for
// during a tick of the send timer or a trigger reply turn that sender off
// first.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include "doubles.h"
#include "gui/message_gate.h"
#include "gui/tf_main.h"
#include "gui/ts_rich_edit.h"

namespace kestrin::test {
namespace {

TEST(MessageGate, OutsideDataAtOnceInsideAfterwardsOnePerKindOneAtATime) {
  BoxWithItsOwnLoop boxes;
  MessageGate gate(boxes);

  // A user command's box opens at once, as before.
  gate.Error(QStringLiteral("请输入正整数!"));
  EXPECT_EQ(boxes.shown, std::vector<QString>{QStringLiteral("请输入正整数!")});
  EXPECT_TRUE(gate.AskYesNo(QStringLiteral("存在同名文件,是否替换?")));

  // Inside a data event: nothing opens until it has returned to the loop;
  // repeats of a waiting box are dropped, other kinds wait their turn.
  boxes.shown.clear();
  {
    MessageGate::DataEvent data(gate);
    gate.Show(MessageService::Icon::None, QStringLiteral("Host not found"));
    {
      MessageGate::DataEvent nested(gate);
      gate.Show(MessageService::Icon::None, QStringLiteral("Host not found"));
    }
    gate.Show(MessageService::Icon::Error, QStringLiteral("写自动保存文件出错: File too large"));
    gate.Show(MessageService::Icon::None, QStringLiteral("Host not found"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.shown.empty());
  }
  EXPECT_TRUE(boxes.shown.empty());
  // While the first box is open, more of the same are dropped and a new
  // kind waits for it to close.
  boxes.whileOpen = [&] {
    if (boxes.shown.size() != 1) return;
    MessageGate::DataEvent data(gate);
    gate.Show(MessageService::Icon::None, QStringLiteral("Host not found"));
    gate.Show(MessageService::Icon::None, QStringLiteral("Permission denied"));
  };
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(boxes.shown, (std::vector<QString>{QStringLiteral("Host not found"),
                                               QStringLiteral("写自动保存文件出错: File too large"),
                                               QStringLiteral("Permission denied")}));
  EXPECT_EQ(boxes.mostOpen, 1);
  EXPECT_EQ(gate.Waiting(), 0u);

  // However many kinds a flood of failures brings, only so many wait.
  boxes.shown.clear();
  boxes.whileOpen = nullptr;
  {
    MessageGate::DataEvent data(gate);
    for (int i = 0; i < 1000; ++i) gate.Warning(QString::number(i));
    EXPECT_EQ(gate.Waiting(), MessageGate::kMaxWaiting);
  }
  QCoreApplication::processEvents();
  ASSERT_EQ(boxes.shown.size(), MessageGate::kMaxWaiting);
  EXPECT_EQ(boxes.shown.front(), QStringLiteral("0"));
}

TEST(MessageGate, ABoxDuringARepeatingEventStopsItFirstAndOnce) {
  BoxWithItsOwnLoop boxes;
  MessageGate gate(boxes);
  std::vector<std::string> order;
  boxes.whileOpen = [&] {
    order.push_back("open: " + boxes.shown.back().toStdString());
    if (boxes.shown.size() != 1) return;
    // Inside the first box: the same failure again, from another round.
    MessageGate::RepeatingEvent next(gate, [&] { order.push_back("stop"); });
    gate.Show(MessageService::Icon::None, QStringLiteral("Permission denied"));
  };
  {
    MessageGate::RepeatingEvent tick(gate, [&] { order.push_back("stop"); });
    gate.Show(MessageService::Icon::None, QStringLiteral("Permission denied"));
    gate.Show(MessageService::Icon::None, QStringLiteral("Network is down"));
  }
  // Stopped once, before the first box; the repeat inside it is dropped,
  // but still stops its round.
  EXPECT_EQ(order, (std::vector<std::string>{"stop", "open: Permission denied", "stop", "open: Network is down"}));
  EXPECT_EQ(boxes.shown, (std::vector<QString>{QStringLiteral("Permission denied"), QStringLiteral("Network is down")}));
  EXPECT_EQ(boxes.mostOpen, 1);

  // Outside the event nothing is stopped.
  order.clear();
  boxes.whileOpen = nullptr;
  gate.Error(QStringLiteral("请输入正整数!"));
  EXPECT_TRUE(order.empty());
}

// A link whose sends fail the way KestrinCast's do: the box during the send.
// Every block fails unless `fails` picks some.
struct FailingTransport : RecordingTransport {
  BoxWithItsOwnLoop* boxes = nullptr;
  int boxesDuringSend = 0;
  std::function<bool(const std::string& block)> fails;
  void SendBytes(const std::uint8_t* bytes, int count) override {
    RecordingTransport::SendBytes(bytes, count);
    if (fails && !fails(sent.back())) return;
    const std::size_t before = boxes->shown.size();
    host->Messages().Show(MessageService::Icon::None, QStringLiteral("Host not found"));
    if (boxes->shown.size() != before) ++boxesDuringSend;
  }
};

// KestrinCast's window over a FailingTransport, with boxes that stay open a
// while, as a user takes to read them.
class FailingSendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    boxes.waitMs = 30;
    transport.boxes = &boxes;
    window = std::make_unique<Tf_main>(BuildProfile::Cast(), &transport, WindowServices{&boxes, &click, &launcher});
  }
  static void SetTick(QCheckBox* box, bool on) {
    if (box->isChecked() != on) box->click();
  }
  // The mode, "定时" with the shortest period that ticks, "确认".
  void ApplyTimer(QRadioButton* mode) {
    mode->click();
    SetTick(window->Check_TimeEnabled, true);
    window->Edit_Time->setText(QStringLiteral("0.001"));
    window->Button_SendSetup->click();
  }
  // Waits until `count` boxes have been shown and answered, then long
  // enough for many ticks.
  ::testing::AssertionResult BoxesAnswered(std::size_t count) {
    if (!QTest::qWaitFor([&] { return boxes.shown.size() >= count && boxes.open == 0; }, 5000))
      return ::testing::AssertionFailure() << boxes.shown.size() << " boxes shown, " << boxes.open << " open";
    QTest::qWait(60);
    return ::testing::AssertionSuccess();
  }

  BoxWithItsOwnLoop boxes;
  FailingTransport transport;
  CountingClick click;
  RecordingLauncher launcher;
  std::unique_ptr<Tf_main> window;
};

TEST_F(FailingSendTest, ATimerWhoseSendsFailStopsAtItsFirstBoxAndOneApplyStartsItAgain) {
  struct Mode {
    const char* name;
    QRadioButton* Tf_main::*radio;
    int sendMode;
  };
  const Mode modes[] = {{"single", &Tf_main::Radio_SingleLine, 1},
                        {"loop", &Tf_main::Radio_Block, 0},
                        {"random", &Tf_main::Radio_RandomLine, 2}};
  window->RichEdit_Send->setPlainText(QStringLiteral("01"));
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.name);
    boxes.shown.clear();
    transport.sent.clear();
    QRadioButton* radio = (*window).*m.radio;
    ApplyTimer(radio);
    ASSERT_TRUE(window->Timer_Send->isActive());

    // One failed send, one box; no tick came behind it.
    ASSERT_TRUE(BoxesAnswered(1));
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(boxes.mostOpen, 1);
    EXPECT_FALSE(window->Timer_Send->isActive());
    EXPECT_FALSE(window->SendTimerOn());
    // The page as the user left it: "定时" ticked, the mode kept.
    EXPECT_TRUE(window->Check_TimeEnabled->isChecked());
    EXPECT_TRUE(radio->isChecked());
    EXPECT_EQ(window->State().SendMode, m.sendMode);

    // "确认" alone starts the timer again, and its failure stops it again.
    window->Button_SendSetup->click();
    EXPECT_TRUE(window->Timer_Send->isActive());
    ASSERT_TRUE(BoxesAnswered(2));
    EXPECT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(transport.sent.size(), 2u);
    EXPECT_FALSE(window->Timer_Send->isActive());

    // The user stops it for good: no box, nothing more sent.
    window->Radio_SingleLine->click();
    SetTick(window->Check_TimeEnabled, false);
    window->Button_SendSetup->click();
    QTest::qWait(20);
    EXPECT_FALSE(window->Timer_Send->isActive());
    EXPECT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(transport.sent.size(), 2u);
  }
}

TEST_F(FailingSendTest, OnlyTheTimersOwnFailedSendsStopIt) {
  // The timer sends line 1, which goes out; line 2 ("02") always fails.
  transport.fails = [](const std::string& block) { return block == "\x02"; };
  window->RichEdit_Send->setPlainText(QStringLiteral("01\n02"));
  SetTick(window->Check_RangeEnabled, true);
  window->Edit_BeginFramePos->setText(QStringLiteral("1"));
  window->Edit_EndFramePos->setText(QStringLiteral("1"));
  ApplyTimer(window->Radio_Block);
  // A trigger answers a received 05 with 02.
  AnswerBlocksStartingWith(window->State().Triggers[0], 0x05, 0x02);

  // The send command on line 2, and a trigger reply: their boxes open with
  // the timer running, and it goes on ticking behind them.
  const std::function<void()> failures[] = {
      [&] {
        QTextCursor caret = window->RichEdit_Send->textCursor();
        caret.movePosition(QTextCursor::End);
        window->RichEdit_Send->setTextCursor(caret);
        window->Button_SendClick();
      },
      [&] {
        const std::uint8_t block[2] = {0x05, 0x00};
        window->ProcessRecvData(block, 2);
      },
  };
  for (std::size_t i = 0; i < std::size(failures); ++i) {
    const std::size_t sentBefore = transport.sent.size();
    failures[i]();
    ASSERT_TRUE(BoxesAnswered(i + 1));
    EXPECT_TRUE(window->Timer_Send->isActive());
    // The trigger replies go off at their own failure only.
    EXPECT_EQ(window->State().Triggers[0].enabled, i == 0);
    EXPECT_GT(std::count(transport.sent.begin() + static_cast<std::ptrdiff_t>(sentBefore), transport.sent.end(),
                         std::string("\x01")),
              1);
  }
  EXPECT_EQ(boxes.shown.size(), 2u);
}

TEST(BoxesFromData, ATriggerReplyThatFailsOpensItsBoxAfterTheProcessingAndSwitchesTheRepliesOff) {
  BoxWithItsOwnLoop boxes;
  boxes.waitMs = 5;
  FailingTransport transport;
  transport.boxes = &boxes;
  CountingClick click;
  RecordingLauncher launcher;
  Tf_main window(BuildProfile::Cast(), &transport, WindowServices{&boxes, &click, &launcher});
  AnswerBlocksStartingWith(window.State().Triggers[0], 0x01, 0x02);

  // The link hands over a numbered block at every turn of the event loop,
  // inside open boxes too.
  constexpr int kBlocks = 300;
  int delivered = 0;
  QTimer link;
  QObject::connect(&link, &QTimer::timeout, [&] {
    if (delivered == kBlocks) return link.stop();
    const std::uint8_t block[3] = {0x01, static_cast<std::uint8_t>(delivered >> 8),
                                   static_cast<std::uint8_t>(delivered & 0xFF)};
    ++delivered;
    window.ProcessRecvData(block, 3);
  });
  link.start(0);
  QEventLoop until;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (delivered == kBlocks) until.quit();
  });
  poll.start(1);
  until.exec();
  QCoreApplication::processEvents();  // the last boxes asked for

  // The first reply's box switched the replies off: no block after it was
  // answered, and its box opened once the processing had returned.
  EXPECT_EQ(transport.sent.size(), 1u);
  EXPECT_EQ(transport.boxesDuringSend, 0);
  EXPECT_EQ(boxes.shown.size(), 1u);
  EXPECT_FALSE(window.State().Triggers[0].enabled);
  window.FlushRecvDisplay();
  QStringList lines = window.RichEdit_Recv->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (QString& line : lines) line = line.trimmed();
  QStringList expected;
  for (int i = 0; i < kBlocks; ++i) expected << NumberedBlockLine(i);
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace kestrin::test
