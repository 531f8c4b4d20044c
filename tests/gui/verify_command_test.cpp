// The check-code command through the window: page, button, menu keys, Esc.
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include "window_fixture.h"

namespace kestrin::test {
namespace {

class VerifyTest : public WindowTest {
 protected:
  // Puts an empty selection at the given line and column of the send pane, so the command sees a
  // caret and not a selected range.
  void CaretOn(int line, int column = 0) {
    TSRichEdit* pane = window->RichEdit_Send;
    Select(pane, PosOf(pane, line, column), PosOf(pane, line, column));
  }
  // Keyboard shortcuts only fire in an active window, so the key tests show the window and wait
  // until it is active before sending keys.
  void ShowActive() {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
};

TEST_F(VerifyTest, PageAndMenuItemsAsDesigned) {
  EXPECT_EQ(window->Page_Send->tabText(2), QStringLiteral("添加校验"));
  EXPECT_EQ(window->Group_Verify->title(), QStringLiteral("添加校验码类别"));
  EXPECT_EQ(window->B_AddVerify->text(), QStringLiteral("添加"));
  EXPECT_TRUE(window->Radio_VerifySum->isChecked());
  // Each row ties a kind's radio button to its caption, its menu action's object name, that
  // action's caption and its shortcut. The Modbus radio and its menu item differ in case ("Modbus"
  // against "ModBus"), and SC1801 takes F7, outside the F8–F12 run.
  struct Item { QRadioButton* radio; QString caption; const char* menu; QString menuCaption; Qt::Key key; };
  const std::vector<Item> items = {
      {window->Radio_VerifySum, "单字节求和", "N_VerifySum", "单字节求和", Qt::Key_F8},
      {window->Radio_Verify101, "IEC101报文", "N_Verify101", "IEC101报文", Qt::Key_F9},
      {window->Radio_VerifyCDT, "CDT校验码", "N_VerifyCDT", "CDT校验码", Qt::Key_F10},
      {window->Radio_VerifyModBus, "Modbus", "N_VerifyModbus", "ModBus", Qt::Key_F11},
      {window->Radio_VerifyDNP, "DNP3.0", "N_VerifyDNP", "DNP3.0", Qt::Key_F12},
      {window->Radio_VerifySC1801, "SC1801", "N_VerifySC1801", "SC1801", Qt::Key_F7},
  };
  for (const Item& item : items) {
    EXPECT_EQ(item.radio->text(), item.caption);
    // Finds the menu action by its object name.
    QAction* action = window->Act(QString::fromLatin1(item.menu));
    EXPECT_EQ(action->text(), item.menuCaption);
    EXPECT_EQ(action->shortcut(), QKeySequence(item.key));
  }
}

TEST_F(VerifyTest, EachKindRewritesOnlyTheCaretLine) {
  struct Case { QRadioButton* radio; QString line; QString after; };
  const std::vector<Case> cases = {
      {window->Radio_VerifySum, "0a 0b//注释", "0a 0b 15//注释"},
      {window->Radio_Verify101, "01 02 03", "68 03 03 68 01 02 03 06 16"},
      {window->Radio_VerifyCDT, "71 61 00 00 01 //ctl", "71 61 00 00 01 47//ctl"},
      {window->Radio_VerifyModBus, "01 03 00 00 00 0A", "01 03 00 00 00 0A C5 CD"},
      {window->Radio_VerifyDNP, "c0 01 00 00 04 //reset", "05 64 05 C0 01 00 00 04 E9 21//reset"},
      {window->Radio_VerifySC1801, "01 02 04", "01 02 04 F8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    SetSendText(QStringLiteral("first\n") + c.line + QStringLiteral("\nlast"));
    // The caret sits in the middle line, so the first and last lines show whether anything outside
    // the caret's line changed.
    CaretOn(1, 3);
    c.radio->click();
    // Selecting the radio button also counts as a click, so the count is reset here. That way only
    // the Add button's click is checked.
    click.clicks = 0;
    window->B_AddVerify->click();
    EXPECT_EQ(click.clicks, 1);
    EXPECT_TRUE(messages.shown.empty());
    // Worked sums: for the single-byte sum, 0a + 0b = 15. For IEC101, three user bytes give length
    // 03 and 01 + 02 + 03 = 06, framed by 68 … 16. Any trailing "//" comment stays after the new
    // bytes.
    EXPECT_EQ(window->RichEdit_Send->Lines(), (QStringList{"first", c.after, "last"}));
    // The caret ends behind the new text.
    EXPECT_EQ(window->RichEdit_Send->textCursor().position(), PosOf(window->RichEdit_Send, 1, c.after.size()));
    // Adding a check code edits the pane only and puts nothing on the transport.
    EXPECT_TRUE(transport.sent.empty());
  }
}

TEST_F(VerifyTest, RefusalsLeaveTheLineAndWarn) {
  struct Case { QRadioButton* radio; QString line; QString warning; };
  QStringList b256;
  for (int i = 0; i < 256; ++i) b256 << QStringLiteral("00");
  // Refusal sizes: 7 bytes is not a multiple of 5 for CDT, and 4 bytes is below DNP's minimum of
  // 5. The 256 "00" bytes are one more than IEC101's 255 data bytes. The 257 repeats give
  // 2·256·257 = 131584 hex digits, or 65792 bytes, which is over 65535.
  const std::vector<Case> cases = {
      {window->Radio_VerifySum, "01 2G", "发报报文存在格式错误,请修改!"},
      {window->Radio_VerifyCDT, "01 02 03 04 05 06 07", "CDT规约帧长（除校验码外）应为5的倍数,请修改!"},
      {window->Radio_VerifyDNP, "C0 01 00 00", "长度不够,帧长至少为5,才能添加CRC校验码!"},
      {window->Radio_Verify101, b256.join(' '), "IEC101报文用户数据长度超过255,请修改!"},
      {window->Radio_VerifySum, b256.join(' ').repeated(257), "待转换的16进制报文长度超过65535,请修改!"},
      // Nothing to do: no message.
      {window->Radio_VerifyModBus, "//only", ""},
      {window->Radio_VerifyModBus, "7", ""},
      {window->Radio_VerifyModBus, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning.toStdString());
    messages.shown.clear();
    SetSendText(c.line);
    c.radio->click();
    click.clicks = 0;
    // The handler is called directly rather than through the button, and the test still expects it
    // to record one click.
    window->B_AddVerifyClick();
    EXPECT_EQ(click.clicks, 1);
    if (c.warning.isEmpty()) {
      EXPECT_TRUE(messages.shown.empty());
    } else {
      ASSERT_EQ(messages.shown.size(), 1u);
      EXPECT_EQ(messages.shown[0].icon, MessageService::Icon::Warning);
      EXPECT_EQ(messages.shown[0].text, c.warning);
    }
    // A refusal, or a line with nothing to check, must leave the pane text exactly as it was.
    EXPECT_EQ(window->RichEdit_Send->toPlainText(), c.line);
  }
}

TEST_F(VerifyTest, MenuKeysSelectTheKindAndRunTheCommand) {
  ShowActive();
  SetSendText(QStringLiteral("C0 01 00 00 04"));
  window->RichEdit_Send->setFocus();
  // F12 while the sum is selected: the DNP3 radio clicks, then the command.
  QTest::keyClick(window->RichEdit_Send, Qt::Key_F12);
  EXPECT_TRUE(window->Radio_VerifyDNP->isChecked());
  EXPECT_FALSE(window->Radio_VerifySum->isChecked());
  EXPECT_EQ(click.clicks, 2);
  EXPECT_EQ(window->RichEdit_Send->Line(0), QStringLiteral("05 64 05 C0 01 00 00 04 E9 21"));

  // The kind already checked: only the command's click. Works from any tab.
  ASSERT_NE(window->Page_Send->currentWidget(), window->Page_Verify);
  SetSendText(QStringLiteral("01 02 03"));
  click.clicks = 0;
  window->Radio_VerifySum->setChecked(true);
  // setChecked presses nothing. The count is reset after it so only the F8 key's click is counted.
  click.clicks = 0;
  QTest::keyClick(window->RichEdit_Send, Qt::Key_F8);
  EXPECT_EQ(click.clicks, 1);
  EXPECT_EQ(window->RichEdit_Send->Line(0), QStringLiteral("01 02 03 06"));
  // F7 switches the kind to SC1801 and adds to the line that already has a sum. Both SC1801
  // results agree with the inverted XOR of the bytes: 01^02^04 = 07 gives F8, and 01^02^03^06 = 06
  // gives F9.
  QTest::keyClick(window->RichEdit_Send, Qt::Key_F7);
  EXPECT_EQ(window->RichEdit_Send->Line(0), QStringLiteral("01 02 03 06 F9"));
  EXPECT_TRUE(window->Radio_VerifySC1801->isChecked());
}

TEST_F(VerifyTest, EscRunsTheCommandOnlyWhileItsTabShows) {
  ShowActive();
  SetSendText(QStringLiteral("01 02 03"));
  window->RichEdit_Send->setFocus();
  // With the first tab showing, Esc must neither change the line nor click.
  QTest::keyClick(window->RichEdit_Send, Qt::Key_Escape);
  EXPECT_EQ(window->RichEdit_Send->Line(0), QStringLiteral("01 02 03"));
  EXPECT_EQ(click.clicks, 0);

  window->Page_Send->setCurrentWidget(window->Page_Verify);
  window->RichEdit_Send->setFocus();
  QTest::keyClick(window->RichEdit_Send, Qt::Key_Escape);
  EXPECT_EQ(window->RichEdit_Send->Line(0), QStringLiteral("01 02 03 06"));
  EXPECT_EQ(click.clicks, 1);
  // Esc with a modifier is not the cancel key.
  QTest::keyClick(window->RichEdit_Send, Qt::Key_Escape, Qt::ShiftModifier);
  EXPECT_EQ(window->RichEdit_Send->Line(0), QStringLiteral("01 02 03 06"));

  // Any other tab turns Esc off again, even after it worked on the Verify tab.
  window->Page_Send->setCurrentWidget(window->Page_Code);
  QTest::keyClick(window->RichEdit_Send, Qt::Key_Escape);
  EXPECT_EQ(window->RichEdit_Send->Line(0), QStringLiteral("01 02 03 06"));
}

}  // namespace
}  // namespace kestrin::test
