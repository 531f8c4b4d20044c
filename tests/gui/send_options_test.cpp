// The page "发送设置": its controls, their handlers, the apply and the timer.
#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <climits>
#include <set>

#include "send_fixture.h"

namespace kestrin::test {
namespace {

// A fresh window's send page: the radio and group texts, each control's text, hidden and enabled
// state from the table, all three boxes unticked, a one-second timer that is not running, the page
// in the profile's pane color, and the click counter still at zero.
TEST_F(SendTest, PageStartsAsDesigned) {
  EXPECT_EQ(window->Radio_SingleLine->text(), QStringLiteral("单行"));
  EXPECT_EQ(window->Radio_Block->text(), QStringLiteral("循环"));
  EXPECT_EQ(window->Radio_RandomLine->text(), QStringLiteral("随机"));
  EXPECT_TRUE(window->Radio_SingleLine->isChecked());
  EXPECT_EQ(window->Group_SendStyle->title(), QStringLiteral("发送方式"));
  EXPECT_EQ(window->Group_SendOption->title(), QStringLiteral("可选方式"));
  struct Text { QWidget* w; QString text; bool hidden; bool enabled; };
  // Buttons and line edits give their own text; any other widget is cast to a label, the only
  // other kind the table below holds.
  auto textOf = [](QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    return qobject_cast<QLabel*>(w)->text();
  };
  // At the start the period and range controls are hidden, the copies edit and its label stay
  // disabled until their box is ticked, and the range edits are both hidden and disabled.
  const std::vector<Text> controls = {
      {window->Check_TimeEnabled, "定时", false, true},
      {window->Edit_Time, "1", true, true},
      {window->Label1, "秒", true, true},
      {window->Check_FrameNumEnabled, "一次", false, true},
      {window->Edit_FrameNum, "1", false, false},
      {window->Label4, "帧", false, false},
      {window->Check_RangeEnabled, "从第", true, true},
      {window->Edit_BeginFramePos, "1", true, false},
      {window->Label2, "行至第 ", true, false},
      {window->Edit_EndFramePos, "1", true, false},
      {window->Label3, "行", true, false},
      {window->Button_SendSetup, "确认", false, true},
  };
  for (const Text& c : controls) {
    SCOPED_TRACE(c.w->objectName().toStdString());
    EXPECT_EQ(textOf(c.w), c.text);
    EXPECT_EQ(c.w->isHidden(), c.hidden);
    EXPECT_EQ(c.w->isEnabled(), c.enabled);
  }
  EXPECT_FALSE(window->Check_TimeEnabled->isChecked());
  EXPECT_FALSE(window->Check_FrameNumEnabled->isChecked());
  EXPECT_FALSE(window->Check_RangeEnabled->isChecked());
  EXPECT_EQ(window->Timer_Send->interval(), 1000);
  EXPECT_FALSE(window->Timer_Send->isActive());
  EXPECT_EQ(window->Pa_SendSetup->palette().color(QPalette::Window), window->Profile().paneColor);
  EXPECT_EQ(click.clicks, 0);
}

TEST_F(SendTest, ModeRadiosShowAndHideTheRange) {
  // Loop mode shows the whole range row as well as the period.
  window->Radio_Block->click();
  // Loop mode ticks the timer box, whose handling shows the period.
  EXPECT_TRUE(window->Check_TimeEnabled->isChecked());
  EXPECT_FALSE(window->Edit_Time->isHidden());
  EXPECT_FALSE(window->Label1->isHidden());
  for (QWidget* w : {static_cast<QWidget*>(window->Check_RangeEnabled), static_cast<QWidget*>(window->Edit_BeginFramePos),
                     static_cast<QWidget*>(window->Edit_EndFramePos), static_cast<QWidget*>(window->Label2),
                     static_cast<QWidget*>(window->Label3)}) {
    EXPECT_FALSE(w->isHidden()) << w->objectName().toStdString();
  }
  // Two counts: one for the radio and one for the timer box it ticked.
  EXPECT_EQ(click.clicks, 2);

  // In loop mode the timer box cannot be unticked: two clicks, still ticked.
  window->Check_TimeEnabled->click();
  EXPECT_TRUE(window->Check_TimeEnabled->isChecked());
  EXPECT_FALSE(window->Edit_Time->isHidden());
  EXPECT_EQ(click.clicks, 4);

  // Ticking the range box enables its edits and labels, and the counter reaches 5.
  window->Check_RangeEnabled->click();
  EXPECT_TRUE(window->Edit_BeginFramePos->isEnabled());
  EXPECT_TRUE(window->Label3->isEnabled());
  window->Radio_SingleLine->click();
  EXPECT_TRUE(window->Check_RangeEnabled->isHidden());
  EXPECT_TRUE(window->Label2->isHidden());
  EXPECT_TRUE(window->Check_RangeEnabled->isChecked());  // hiding keeps the tick
  // Six: the four so far, the range box and the single-line radio.
  EXPECT_EQ(click.clicks, 6);

  // Out of loop mode the timer box can be unticked; the period hides.
  window->Check_TimeEnabled->click();
  EXPECT_FALSE(window->Check_TimeEnabled->isChecked());
  EXPECT_TRUE(window->Edit_Time->isHidden());

  window->Radio_RandomLine->click();
  EXPECT_FALSE(window->Check_RangeEnabled->isHidden());
  EXPECT_FALSE(window->Check_TimeEnabled->isChecked());  // random mode leaves the timer box

  // The copies box works in any mode: ticking it enables its edit and label.
  window->Check_FrameNumEnabled->click();
  EXPECT_TRUE(window->Edit_FrameNum->isEnabled());
  EXPECT_TRUE(window->Label4->isEnabled());
  // Setting a box to the state it has runs nothing.
  const int before = click.clicks;
  window->Check_FrameNumEnabled->setChecked(true);
  window->Radio_RandomLine->setChecked(true);
  EXPECT_EQ(click.clicks, before);
}

TEST_F(SendTest, PeriodEditAcceptsNonNegativeRealNumbers) {
  // Empty text, letters, a sign, two points, a comma or a leading blank are refused; plain digits,
  // a leading point, zero and an exponent are kept as typed.
  for (const QString bad : {"", "abc", "-1", "-0.5", "1.2.3", "1,5", " 1"}) {
    messages.shown.clear();
    window->Edit_Time->setText(bad);
    SCOPED_TRACE(bad.toStdString());
    // setText alone, with no apply, raises the box: the check runs as the text changes, and each
    // refused text raises exactly one.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].icon, MessageService::Icon::Error);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("请输入正实数!"));
    EXPECT_EQ(window->Edit_Time->text(), QStringLiteral("1"));
    // The edit falls back to 1 and selects it, so the next key typed replaces it.
    EXPECT_EQ(window->Edit_Time->selectedText(), QStringLiteral("1"));
  }
  for (const QString good : {"0", "0.5", "2", "4.35", ".25", "1e1"}) {
    messages.shown.clear();
    window->Edit_Time->setText(good);
    EXPECT_TRUE(messages.shown.empty()) << good.toStdString();
    EXPECT_EQ(window->Edit_Time->text(), good);
  }
}

TEST_F(SendTest, RangeEditsAreCheckedInEveryProgram) {
  // The same checks hold in each of the three build profiles.
  for (const BuildProfile& profile : {BuildProfile::Net(), BuildProfile::Cast(), BuildProfile::Line()}) {
    Open(profile);
    for (QLineEdit* edit : {window->Edit_FrameNum, window->Edit_BeginFramePos, window->Edit_EndFramePos}) {
      messages.shown.clear();
      // Zero is refused with the 1 to 32767 range text, the empty text with the plain integer
      // text; either way the edit goes back to 1.
      edit->setText(QStringLiteral("0"));
      ASSERT_EQ(messages.shown.size(), 1u) << edit->objectName().toStdString();
      EXPECT_EQ(messages.last(), QStringLiteral("请输入正整数1-32767范围内!"));
      edit->setText(QString());
      EXPECT_EQ(messages.last(), QStringLiteral("请输入正整数!"));
      EXPECT_EQ(edit->text(), QStringLiteral("1"));
    }
  }
}

TEST_F(SendTest, ApplyReadsThePage) {
  SetSendText(QStringLiteral("a\nb\nc\n"));
  window->Button_SendSetup->click();
  EXPECT_EQ(click.clicks, 1);
  // SendMode 1 is single line; the loop radio gives 0, as the send path tests check.
  EXPECT_EQ(window->State().SendMode, 1);
  EXPECT_EQ(window->State().FramesPerSend, 1);
  EXPECT_EQ(window->State().SendRangeBegin, 0);
  EXPECT_EQ(window->State().SendRangeEnd, 2);  // the empty last line is not counted
  EXPECT_FALSE(window->SendTimerOn());

  // The copies edit counts only while its box is ticked.
  window->Check_FrameNumEnabled->click();
  // Tick, type 7, untick, apply: with the box unticked the apply keeps one copy.
  window->Edit_FrameNum->setText(QStringLiteral("7"));
  window->Check_FrameNumEnabled->click();
  window->Button_SendSetup->click();
  EXPECT_EQ(window->State().FramesPerSend, 1);

  // A ticked range is read also while hidden.
  window->Radio_Block->click();
  window->Check_RangeEnabled->click();
  // Begin 5 and end 2 are stored zero-based as 4 and 1 without being put in order, and the next
  // line to send starts at the begin.
  window->Edit_BeginFramePos->setText(QStringLiteral("5"));
  window->Edit_EndFramePos->setText(QStringLiteral("2"));
  window->Radio_SingleLine->click();
  window->Button_SendSetup->click();
  EXPECT_EQ(window->State().SendRangeBegin, 4);
  EXPECT_EQ(window->State().SendRangeEnd, 1);
  EXPECT_EQ(window->State().SendRangeNext, 4);

  SetSendText(QString());
  window->Check_RangeEnabled->setChecked(false);
  // With the range unticked the end is the pane's line count minus one: three lines gave 2 above,
  // an empty pane gives -1.
  window->Button_SendSetup->click();
  EXPECT_EQ(window->State().SendRangeEnd, -1);
}

TEST_F(SendTest, TimerPeriodFromSeconds) {
  // The period is seconds times 1000 with the fraction dropped: 0.0015 gives 1 ms and 0.0009 gives
  // 0, where rounding would give 2 and 1; 1e10 seconds saturates at INT_MAX.
  struct Case { QString seconds; int ms; bool ticks; };
  const std::vector<Case> cases = {
      {"1", 1000, true}, {"0.5", 500, true}, {"4.35", 4350, true}, {"0.0015", 1, true},
      {"0", 0, false}, {"0.0009", 0, false}, {"1e10", INT_MAX, true},
  };
  SetTick(window->Check_TimeEnabled, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds.toStdString());
    window->Edit_Time->setText(c.seconds);
    window->Button_SendSetup->click();
    EXPECT_EQ(window->Timer_Send->interval(), c.ms);
    EXPECT_TRUE(window->SendTimerOn());
    // A 0 ms period leaves the send flag on while the timer itself does not run.
    EXPECT_EQ(window->Timer_Send->isActive(), c.ticks);
  }
  SetTick(window->Check_TimeEnabled, false);
  window->Button_SendSetup->click();
  EXPECT_FALSE(window->SendTimerOn());
  EXPECT_FALSE(window->Timer_Send->isActive());
}

// Each value as a one-byte string, the form the transport records for a one-byte hex line.
std::vector<std::string> Bytes(std::initializer_list<int> values) {
  std::vector<std::string> out;
  for (int v : values) out.emplace_back(1, static_cast<char>(v));
  return out;
}

TEST_F(SendTest, LoopTicksWrapInsideTheRange) {
  SetSendText(QStringLiteral("01\n02\n03\n04\n05"));
  // Range 2 to 4 of five lines: the ticks send 02, 03, 04, then wrap to 02, 03.
  ApplyMode(window->Radio_Block, 2, 4);
  EXPECT_TRUE(window->Timer_Send->isActive());
  for (int i = 0; i < 5; ++i) window->Timer_SendTimer();
  EXPECT_EQ(transport.sent, Bytes({2, 3, 4, 2, 3}));
  // Loop radio, timer box ticked by it, range box, apply: ticks play none.
  EXPECT_EQ(click.clicks, 4);

  // End before begin: every tick sends the begin line.
  transport.sent.clear();
  ApplyMode(window->Radio_Block, 5, 2);
  for (int i = 0; i < 3; ++i) window->Timer_SendTimer();
  EXPECT_EQ(transport.sent, Bytes({5, 5, 5}));

  // Lines beyond the pane send and show nothing.
  transport.sent.clear();
  ApplyMode(window->Radio_Block, 4, 7);
  for (int i = 0; i < 5; ++i) window->Timer_SendTimer();
  EXPECT_EQ(transport.sent, Bytes({4, 5, 4}));
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SendTest, MalformedLineStopsTheLoopAndApplyRestartsSingle) {
  // The third line is not hex: two ticks send, the third raises the format warning, stops the
  // timer and checks the single-line radio.
  SetSendText(QStringLiteral("01\n02\nzz\n04"));
  ApplyMode(window->Radio_Block, 1, 4);
  for (int i = 0; i < 3; ++i) window->Timer_SendTimer();
  EXPECT_EQ(transport.sent, Bytes({1, 2}));
  EXPECT_EQ(messages.last(), QStringLiteral("第3行发报报文存在格式错误,请修改!"));
  EXPECT_FALSE(window->Timer_Send->isActive());
  EXPECT_TRUE(window->Radio_SingleLine->isChecked());
  EXPECT_EQ(window->State().SendRangeNext, 3);  // the advance happened all the same

  // "定时" stayed ticked: an apply starts the timer in single-line mode.
  Select(window->RichEdit_Send, PosOf(window->RichEdit_Send, 3, 0), PosOf(window->RichEdit_Send, 3, 0));
  window->Button_SendSetup->click();
  EXPECT_TRUE(window->Timer_Send->isActive());
  EXPECT_EQ(window->State().SendMode, 1);
  window->Timer_SendTimer();
  EXPECT_EQ(transport.sent.back(), std::string("\x04"));
}

TEST_F(SendTest, SingleModeFollowsTheCaret) {
  SetSendText(QStringLiteral("01\n02\n03"));
  ApplyMode(window->Radio_SingleLine);
  TSRichEdit* pane = window->RichEdit_Send;
  Select(pane, PosOf(pane, 0, 1), PosOf(pane, 0, 1));
  window->Timer_SendTimer();
  Select(pane, PosOf(pane, 2, 0), PosOf(pane, 2, 0));
  window->Timer_SendTimer();
  EXPECT_EQ(transport.sent, Bytes({1, 3}));
}

TEST_F(SendTest, RandomTicksPickInsideTheRange) {
  SetSendText(QStringLiteral("01\n02\n03\n04\n05\n06\n07\n08"));
  std::vector<int> uppers;
  std::vector<int> picks = {0, 3, 1, 2};
  std::size_t next = 0;
  // SendRandom is replaced to record each upper bound and return the picks in turn; a tick sends
  // the range's first line plus the pick.
  window->SendRandom = [&](int upper) {
    uppers.push_back(upper);
    return picks[next++ % picks.size()];
  };
  ApplyMode(window->Radio_RandomLine, 3, 6);
  for (int i = 0; i < 4; ++i) window->Timer_SendTimer();
  EXPECT_EQ(transport.sent, Bytes({3, 6, 4, 5}));
  EXPECT_EQ(uppers, (std::vector<int>{3, 3, 3, 3}));

  // End before begin: between the two, whichever is first.
  transport.sent.clear();
  ApplyMode(window->Radio_RandomLine, 6, 3);
  for (int i = 0; i < 4; ++i) window->Timer_SendTimer();
  EXPECT_EQ(transport.sent, Bytes({3, 6, 4, 5}));

  // Range unticked: all lines the pane held at the apply.
  uppers.clear();
  ApplyMode(window->Radio_RandomLine);
  SetSendText(QStringLiteral("01\n02\n03\n04\n05\n06\n07\n08\n09\n10"));
  window->Timer_SendTimer();
  // Bound 7 is the last index of the eight lines held at the apply; the two lines added afterwards
  // are not counted.
  EXPECT_EQ(uppers, (std::vector<int>{7}));
}

TEST_F(SendTest, TheBuiltInRandomSourceStaysInRange) {
  SetSendText(QStringLiteral("01\n02\n03\n04\n05\n06\n07\n08"));
  ApplyMode(window->Radio_RandomLine, 3, 6);
  std::set<std::string> seen;
  // 400 ticks through the built-in source reach each line from 3 to 6 and no other.
  for (int i = 0; i < 400; ++i) window->Timer_SendTimer();
  for (const std::string& s : transport.sent) seen.insert(s);
  EXPECT_EQ(seen, (std::set<std::string>{"\x03", "\x04", "\x05", "\x06"}));
}

TEST_F(SendTest, TimerTicksThroughTheEventLoop) {
  SetSendText(QStringLiteral("01"));
  SetTick(window->Check_TimeEnabled, true);
  // A 10 ms period; the wait ends as soon as two sends arrive, or fails after 5 seconds.
  window->Edit_Time->setText(QStringLiteral("0.01"));
  window->Button_SendSetup->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return transport.sent.size() >= 2; }, 5000));
  EXPECT_EQ(transport.sent[0], std::string("\x01"));
}

}  // namespace
}  // namespace kestrin::test
