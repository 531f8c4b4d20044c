// Message boxes asked for while received data is processed: they open once
// the processing has returned, one at a time, one per kind of failure, and
// their loops never run the processing again inside itself.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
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

// A link whose every send fails the way KestrinCast's does: the box during
// the send.
struct FailingTransport : RecordingTransport {
  BoxWithItsOwnLoop* boxes = nullptr;
  int boxesDuringSend = 0;
  void SendBytes(const std::uint8_t* bytes, int count) override {
    RecordingTransport::SendBytes(bytes, count);
    const std::size_t before = boxes->shown.size();
    host->Messages().Show(MessageService::Icon::None, QStringLiteral("Host not found"));
    if (boxes->shown.size() != before) ++boxesDuringSend;
  }
};

TEST(BoxesFromData, TriggerRepliesThatFailNeverOpenABoxInsideTheProcessing) {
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

  EXPECT_EQ(transport.sent.size(), static_cast<std::size_t>(kBlocks));  // every block answered
  EXPECT_EQ(transport.boxesDuringSend, 0);
  EXPECT_GE(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.mostOpen, 1);
  window.FlushRecvDisplay();
  QStringList lines = window.RichEdit_Recv->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (QString& line : lines) line = line.trimmed();
  QStringList expected;
  for (int i = 0; i < kBlocks; ++i) expected << NumberedBlockLine(i);
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace kestrin::test
