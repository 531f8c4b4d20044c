// The send path: limits, refusals and their resets, the echo, F2.
#include <QRegularExpression>
#include <QTest>

#include "send_fixture.h"

namespace kestrin::test {
namespace {

// The warning for copies whose bytes together pass the limit of one send.
const QString kTooManyCopies = QStringLiteral("一次发送帧数太大，总报文长度超过65536,请修改!");

TEST_F(SendTest, CopiesAtTheLimitOfOneSend) {
  struct Case {
    QString line;
    bool ascii;
    int copies;
    int expectedBytes;  // 0: refused with the copies reset
    std::string one;    // the bytes of one copy
  };
  const std::string escapes = "\r\n\t\r\n";
  // Five bytes times 13107 is 65535 and goes out, times 13108 is 65540 and is refused; 1365 bytes
  // pass at 48 copies, 65520, and fail at 49, 66885; the //x comment adds no bytes.
  const std::vector<Case> cases = {
      {QStringLiteral("01 02 03 04 05"), false, 13107, 65535, std::string("\x01\x02\x03\x04\x05")},
      {QStringLiteral("01 02 03 04 05"), false, 13108, 0, {}},
      {HexLine(1365), false, 48, 65520, HexBytes(1365)},
      {HexLine(1365), false, 49, 0, {}},
      {HexLine(256) + QStringLiteral("//x"), false, 1, 256, HexBytes(256)},
      // Escapes count as two characters against the limit.
      {QStringLiteral("\\r\\n\\t\\r\\n"), true, 6553, 32765, escapes},
      {QStringLiteral("\\r\\n\\t\\r\\n"), true, 6554, 0, {}},
  };
  // Each escape counts two characters but sends one byte: ten characters a copy, so 6553 copies
  // count 65530 and send 32765 bytes, while 6554 count 65540 and are refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.left(20).toStdString() + " x" + std::to_string(c.copies));
    transport.sent.clear();
    messages.shown.clear();
    (c.ascii ? window->Radio_CodeASC : window->Radio_Code16)->click();
    SetSendText(c.line);
    ApplyCopies(c.copies);
    window->Button_SendClick();
    if (c.expectedBytes) {
      ASSERT_EQ(transport.sent.size(), 1u);
      EXPECT_EQ(transport.sent[0].size(), static_cast<std::size_t>(c.expectedBytes));
      EXPECT_EQ(transport.sent[0], Repeat(c.one, c.copies));
      EXPECT_TRUE(messages.shown.empty());
    } else {
      EXPECT_TRUE(transport.sent.empty());
      ASSERT_EQ(messages.shown.size(), 1u);
      EXPECT_EQ(messages.shown[0].icon, MessageService::Icon::Warning);
      EXPECT_EQ(messages.shown[0].text, kTooManyCopies);
      // A refusal unticks the copies box, disables its edit and falls back to one copy.
      EXPECT_FALSE(window->Check_FrameNumEnabled->isChecked());
      EXPECT_FALSE(window->Edit_FrameNum->isEnabled());
      EXPECT_EQ(window->Edit_FrameNum->text(), QString::number(c.copies));  // the edit keeps its text
      EXPECT_EQ(window->State().FramesPerSend, 1);
    }
  }
}

TEST_F(SendTest, MalformedAndOverlongLinesResetTheMode) {
  struct Case { QString text; int line; QString warning; };
  const QString overlong = HexLine(65537);
  const std::vector<Case> cases = {
      {QStringLiteral("01 02\n03\n01  02\n"), 2, QStringLiteral("第3行发报报文存在格式错误,请修改!")},
      {QStringLiteral("0G"), 0, QStringLiteral("第1行发报报文存在格式错误,请修改!")},
      {QStringLiteral("01\n") + overlong, 1, QStringLiteral("第2行发送报文长度超过65536,请修改!")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning.toStdString());
    messages.shown.clear();
    SetSendText(c.text);
    // Each case starts in loop mode, SendMode 0, with three copies and the timer running.
    ApplyCopies(3);
    ApplyMode(window->Radio_Block);
    ASSERT_TRUE(window->Timer_Send->isActive());
    ASSERT_EQ(window->State().SendMode, 0);
    window->SendLine(c.line);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].icon, MessageService::Icon::Warning);
    EXPECT_EQ(messages.shown[0].text, c.warning);
    EXPECT_TRUE(transport.sent.empty());
    // The mode reset: single line, timer off; copies and boxes stay.
    EXPECT_TRUE(window->Radio_SingleLine->isChecked());
    EXPECT_TRUE(window->Check_RangeEnabled->isHidden());
    EXPECT_EQ(window->State().SendMode, 1);
    EXPECT_FALSE(window->Timer_Send->isActive());
    EXPECT_FALSE(window->SendTimerOn());
    EXPECT_TRUE(window->Check_TimeEnabled->isChecked());
    EXPECT_TRUE(window->Check_FrameNumEnabled->isChecked());
    EXPECT_EQ(window->State().FramesPerSend, 3);
  }
}

TEST_F(SendTest, LinesWithoutBytesSendAndShowNothing) {
  // AllInOne is on, so any send would also be echoed into the receive log.
  window->State().AllInOne = true;
  ApplyCopies(3);
  SetSendText(QStringLiteral("\n7\n//only\n01 02"));
  // An empty line, a lone digit, a comment-only line, an index past the four lines and a negative
  // index: before the switch to ASCII none of them sends, warns or echoes.
  for (int line : {0, 1, 2, 4, 99, -1}) window->SendLine(line);
  EXPECT_TRUE(transport.sent.empty());
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(RecvLog().size(), 0);

  // In ASCII a comment-only line sends nothing but is still echoed: a line
  // of copies - 1 blanks.
  window->Radio_CodeASC->click();
  window->SendLine(2);
  EXPECT_TRUE(transport.sent.empty());
  EXPECT_EQ(RecvLog(), (QStringList{"Send: ", "  "}));
}

TEST_F(SendTest, EchoShowsTheBodyAsWrittenOncePerCopy) {
  ApplyCopies(2);
  SetSendText(QStringLiteral("0a 0b 1//c\n"));
  // With two copies only 0A 0B goes out twice; the lone 1 adds no byte.
  window->SendLine(0);
  EXPECT_EQ(RecvLog().size(), 0);  // AllInOne off: no echo
  ASSERT_EQ(transport.sent.size(), 1u);
  EXPECT_EQ(transport.sent[0], std::string("\x0A\x0B\x0A\x0B"));

  window->State().AllInOne = true;
  window->AppendRecvLog(QStringLiteral("Recv: "));
  // The echo writes a Send header and the body as typed, copies joined by a blank, both in purple,
  // below what the log already held.
  window->SendLine(0);
  EXPECT_EQ(RecvLog(), (QStringList{"Recv: ", "Send: ", "0a 0b 1 0a 0b 1"}));
  EXPECT_EQ(LineColor(window->RichEdit_Recv, 1), QColor(128, 0, 128));
  EXPECT_EQ(LineColor(window->RichEdit_Recv, 2), QColor(128, 0, 128));

  // ASCII: escapes stay as two characters, Chinese as typed.
  window->ClearRecvLog();
  window->Radio_CodeASC->click();
  SetSendText(QStringLiteral("发a\\r//x"));
  transport.sent.clear();
  window->SendLine(0);
  ASSERT_EQ(transport.sent.size(), 1u);
  // The escape leaves as one byte and the Chinese character as the two bytes given; the comment is
  // cut from both the send and the echo.
  EXPECT_EQ(transport.sent[0], std::string("\xB7\xA2" "a\r\xB7\xA2" "a\r"));
  EXPECT_EQ(RecvLog(), (QStringList{"Send: ", QStringLiteral("发a\\r 发a\\r")}));
}

TEST_F(SendTest, LongEchoIsShownInPiecesThatBeginOnAPair) {
  // A line that ends in a blank joins its copies with two blanks, which puts
  // the pairs off the 3-character grid of a plain line: the cut must still
  // fall behind a blank and before a pair.
  struct Case { int bytes; int copies; };
  // Each case's echo must split into two or more pieces behind the header.
  for (const Case c : {Case{1000, 3}, Case{1365, 2}}) {
    window->ClearRecvLog();
    window->State().AllInOne = true;
    ApplyCopies(c.copies);
    const QString body = HexLine(c.bytes) + QLatin1Char(' ');
    SetSendText(body);
    window->SendLine(0);
    QStringList log = RecvLog();
    ASSERT_GE(log.size(), 3) << c.bytes;
    ASSERT_EQ(log.takeFirst(), QStringLiteral("Send: "));
    QStringList copies;
    for (int i = 0; i < c.copies; ++i) copies << body;
    // Pieces joined with nothing must give back the copies joined by one blank: the cut only
    // splits, dropping and adding no character.
    EXPECT_EQ(log.join(QString()), copies.join(QLatin1Char(' '))) << "nothing lost or added";
    const QRegularExpression pair(QStringLiteral("^[0-9A-F]{2}( |$)"));
    for (const QString& piece : log) {
      // Every piece fits kRecvLogLineChars and opens on two hex digits followed by a blank or its
      // end.
      EXPECT_LE(piece.size(), Tf_main::kRecvLogLineChars);
      EXPECT_TRUE(pair.match(piece).hasMatch()) << c.bytes << " piece begins \"" << piece.left(8).toStdString() << "\"";
    }
  }
}

TEST_F(SendTest, EchoDoesNotDependOnTheLink) {
  // No transport behind the window: nothing leaves, the echo is still written.
  window = std::make_unique<Tf_main>(BuildProfile::Net(), nullptr, WindowServices{&messages, &click, &launcher});
  window->State().AllInOne = true;
  SetSendText(QStringLiteral("01"));
  window->SendLine(0);
  EXPECT_EQ(RecvLog(), (QStringList{"Send: ", "01"}));
}

// A message box that notes whether the send timer still ran when it opened.
struct TimerWatchingMessages : RecordingMessages {
  Tf_main* window = nullptr;
  std::vector<bool> timerRunning;
  void Show(Icon icon, const QString& text) override {
    // Either the running timer or the send flag counts, read at the moment the box opens and
    // before it is recorded.
    timerRunning.push_back(window->Timer_Send->isActive() || window->SendTimerOn());
    RecordingMessages::Show(icon, text);
  }
};

TEST_F(SendTest, TheTimerIsOffBeforeAnyBoxOpens) {
  TimerWatchingMessages watching;
  window = std::make_unique<Tf_main>(BuildProfile::Net(), &transport, WindowServices{&watching, &click, &launcher});
  watching.window = window.get();
  SetSendText(QStringLiteral("01 02 03 04 05\nxx"));
  for (int line : {1, 0}) {
    // Copies and random mode are applied anew each round, restarting the timer the previous
    // refusal stopped.
    ApplyCopies(20000);
    ApplyMode(window->Radio_RandomLine);
    ASSERT_TRUE(window->Timer_Send->isActive());
    window->SendLine(line);
  }
  ASSERT_EQ(watching.timerRunning.size(), 2u);
  // Both boxes saw the timer off: each refusal stops it before the warning.
  EXPECT_EQ(watching.timerRunning, (std::vector<bool>{false, false}));
}

TEST_F(SendTest, SendCommandSendsTheCaretLine) {
  SetSendText(QStringLiteral("01\n02 03\n04"));
  Select(window->RichEdit_Send, PosOf(window->RichEdit_Send, 1, 2), PosOf(window->RichEdit_Send, 1, 2));
  window->Act(QStringLiteral("Button_Send"))->trigger();
  window->Act(QStringLiteral("N_Send"))->trigger();
  EXPECT_EQ(transport.sent, (std::vector<std::string>{"\x02\x03", "\x02\x03"}));
  EXPECT_EQ(click.clicks, 2);
  EXPECT_EQ(window->Act(QStringLiteral("N_Send"))->text(), QStringLiteral("立即发报"));
  EXPECT_EQ(window->Act(QStringLiteral("Button_Send"))->toolTip(), QStringLiteral("立即发报"));
}

TEST_F(SendTest, F2SendsThroughTheWindowWhileTheCommandIsEnabled) {
  window->show();
  // The window must be shown and active before the key reaches the send pane.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  SetSendText(QStringLiteral("0A 0B"));
  window->RichEdit_Send->setFocus();
  window->SetSendCommandsEnabled(true);
  QTest::keyClick(window->RichEdit_Send, Qt::Key_F2);
  EXPECT_EQ(transport.sent, (std::vector<std::string>{"\x0A\x0B"}));
  // With the send commands disabled, F2 sends nothing more.
  window->SetSendCommandsEnabled(false);
  QTest::keyClick(window->RichEdit_Send, Qt::Key_F2);
  EXPECT_EQ(transport.sent.size(), 1u);
}

}  // namespace
}  // namespace kestrin::test
