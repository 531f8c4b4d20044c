// The page "编码方式": coding radios and the two conversions.
#include <QPushButton>
#include <QRadioButton>

#include "gui/status_panels.h"
#include "window_fixture.h"

namespace kestrin::test {
namespace {

TEST_F(WindowTest, CodingRadiosSetSendAsciiAndPanelTwo) {
  EXPECT_TRUE(window->Radio_Code16->isChecked());
  EXPECT_FALSE(window->State().SendAscii);
  // Clicking the ASCII radio counts one click; with RecvAscii still false, panel 2 reads
  // "ASCII,HEX". Only SendAscii follows the radios.
  window->Radio_CodeASC->click();
  EXPECT_TRUE(window->State().SendAscii);
  EXPECT_EQ(window->StatusBar1->PanelText(2), QStringLiteral("ASCII,HEX"));
  EXPECT_EQ(click.clicks, 1);
  window->Radio_Code16->click();
  EXPECT_FALSE(window->State().SendAscii);
  EXPECT_EQ(window->StatusBar1->PanelText(2), QStringLiteral("HEX,Hex"));

  // RecvAscii is set directly here, so it changes only the second half of panel 2, and that shows
  // only once a radio's handling runs again.
  window->State().RecvAscii = true;
  window->Radio_CodeASC->setChecked(true);  // set by the program: runs the handling too
  EXPECT_EQ(window->StatusBar1->PanelText(2), QStringLiteral("ASCII,ASCII"));
  window->Radio_Code16->setChecked(true);
  EXPECT_EQ(window->StatusBar1->PanelText(2), QStringLiteral("HEX,ASCII"));
  // Four clicks in all: the two user clicks and the two setChecked calls, so a change made by the
  // program is counted like a click.
  EXPECT_EQ(click.clicks, 4);
}

TEST_F(WindowTest, ConvertToAsciiRewritesTheSelectedLines) {
  SetSendText(QStringLiteral("41 42 4\n43 44//c\n45\n46"));
  TSRichEdit* pane = window->RichEdit_Send;
  // From inside line 0 to inside line 2: two breaks, lines 0 and 1.
  Select(pane, PosOf(pane, 0, 1), PosOf(pane, 2, 1));
  window->Button_ConvertASC->click();
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(pane->Lines(), (QStringList{"AB", "CD//c", "45", "46"}));
  EXPECT_EQ(click.clicks, 1);

  // Back to hexadecimal: a partial token was dropped on the way.
  Select(pane, 0, PosOf(pane, 2, 0));
  window->Button_Convert16->click();
  EXPECT_EQ(pane->Lines(), (QStringList{"41 42", "43 44//c", "45", "46"}));
}

TEST_F(WindowTest, ConvertToAsciiChecksEveryLineFirst) {
  struct Case { QString text; QString warning; };
  // 65536 tokens of "41" joined by blanks, one token more than the 65535 the warning names.
  const QString longBody = [] {
    QStringList tokens;
    for (int i = 0; i < 65536; ++i) tokens << QStringLiteral("41");
    return tokens.join(' ');
  }();
  const std::vector<Case> cases = {
      {QStringLiteral("41 42\n4142\n"), QStringLiteral("发报报文存在格式错误,请修改!")},
      {QStringLiteral("41\n") + longBody + QStringLiteral("\n"), QStringLiteral("待转换的16进制报文长度超过65535,请修改!")},
  };
  for (const Case& c : cases) {
    messages.shown.clear();
    SetSendText(c.text);
    TSRichEdit* pane = window->RichEdit_Send;
    Select(pane, 0, PosOf(pane, 2, 0));
    const QString before = pane->toPlainText();
    window->Button_ConvertASCClick();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].icon, MessageService::Icon::Warning);
    EXPECT_EQ(messages.shown[0].text, c.warning);
    EXPECT_EQ(pane->toPlainText(), before);  // nothing rewritten
  }
}

TEST_F(WindowTest, ConvertEdgeLines) {
  TSRichEdit* pane = window->RichEdit_Send;
  // A line that holds only a "//" comment comes back unchanged.
  SetSendText(QStringLiteral("//only"));
  window->Button_ConvertASCClick();
  EXPECT_EQ(pane->Line(0), QStringLiteral("//only"));
  SetSendText(QString());
  window->Button_Convert16Click();
  EXPECT_EQ(pane->toPlainText(), QString());
  // Characters to hexadecimal: escapes are not interpreted, Chinese is GBK.
  SetSendText(QStringLiteral("\\r发//x"));
  window->Button_Convert16Click();
  // The backslash and "r" become 5C and 72, the one Chinese character becomes the two bytes B7 A2,
  // and the "//x" tail is kept.
  EXPECT_EQ(pane->Line(0), QStringLiteral("5C 72 B7 A2//x"));
  // Control bytes stay inside their line and convert back unchanged.
  SetSendText(QStringLiteral("41 0D 0A 00 42"));
  window->Button_ConvertASCClick();
  // The 0D and 0A bytes are written into the pane as characters but do not split the line, so the
  // round trip keeps it as one line.
  EXPECT_EQ(pane->LineCount(), 1);
  window->Button_Convert16Click();
  EXPECT_EQ(pane->Line(0), QStringLiteral("41 0D 0A 00 42"));
}

TEST_F(WindowTest, ConvertToHexRefusesOverlongLines) {
  // 65536 characters, one more than the limit; the refused line keeps all of them.
  SetSendText(QString(65536, QLatin1Char('a')));
  window->Button_Convert16Click();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.last(), QStringLiteral("待转换的ASCII报文长度超过65535,请修改!"));
  EXPECT_EQ(window->RichEdit_Send->Line(0).size(), 65536);
}

TEST_F(WindowTest, SendEscapedTextSendsCopiesInOneCall) {
  // The literal holds four characters: a, backslash, r, backslash. "\r" becomes a carriage return,
  // the lone trailing backslash stays a backslash, and three copies go out in a single transport
  // call.
  window->SendEscapedText("a\\r\\", 3);
  ASSERT_EQ(transport.sent.size(), 1u);
  EXPECT_EQ(transport.sent[0], std::string("a\r\\a\r\\a\r\\"));
  // Empty text makes no transport call at all, not even an empty one.
  window->SendEscapedText("", 3);
  EXPECT_EQ(transport.sent.size(), 1u);
}

}  // namespace
}  // namespace kestrin::test

#include <QLineEdit>

namespace kestrin::test {
namespace {

TEST_F(WindowTest, FrameNumberEditValidation) {
  struct Case { QString text; MessageService::Icon icon; QString message; };
  // Text that is not an integer gets an Error icon, while integers outside 1..32767 (0, 32768 and
  // -3) get a Warning. In every case the edit is reset to "1" and that "1" is selected.
  const std::vector<Case> cases = {
      {"", MessageService::Icon::Error, "请输入正整数!"},
      {"1.5", MessageService::Icon::Error, "请输入正整数!"},
      {"abc", MessageService::Icon::Error, "请输入正整数!"},
      {"0", MessageService::Icon::Warning, "请输入正整数1-32767范围内!"},
      {"32768", MessageService::Icon::Warning, "请输入正整数1-32767范围内!"},
      {"-3", MessageService::Icon::Warning, "请输入正整数1-32767范围内!"},
  };
  QLineEdit edit;
  for (const Case& c : cases) {
    messages.shown.clear();
    edit.setText(c.text);
    window->Edit_FrameNumChange(&edit);
    ASSERT_EQ(messages.shown.size(), 1u) << c.text.toStdString();
    EXPECT_EQ(messages.shown[0].icon, c.icon);
    EXPECT_EQ(messages.shown[0].text, c.message);
    EXPECT_EQ(edit.text(), QStringLiteral("1"));
    EXPECT_EQ(edit.selectedText(), QStringLiteral("1"));
  }
  for (const QString ok : {"1", "32767", "250"}) {
    messages.shown.clear();
    edit.setText(ok);
    window->Edit_FrameNumChange(&edit);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(edit.text(), ok);
  }
}

}  // namespace
}  // namespace kestrin::test
