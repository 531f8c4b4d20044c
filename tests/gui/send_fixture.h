// Helpers for the send path tests: drive the page "发送设置" as a user would.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>

#include "window_fixture.h"

namespace kestrin::test {

class SendTest : public WindowTest {
 protected:
  // Ticks or unticks a box as a click would, only when its state differs.
  static void SetTick(QCheckBox* box, bool on) {
    if (box->isChecked() != on) box->click();
  }
  void ApplyCopies(int copies) {
    SetTick(window->Check_FrameNumEnabled, true);
    window->Edit_FrameNum->setText(QString::number(copies));
    window->Button_SendSetup->click();
    ASSERT_EQ(window->State().FramesPerSend, copies);
  }
  // Mode radio, timer and range as the page shows them, then "确认".
  void ApplyMode(QRadioButton* mode, int begin = 0, int end = 0) {
    mode->click();
    SetTick(window->Check_TimeEnabled, true);
    SetTick(window->Check_RangeEnabled, begin > 0);
    if (begin > 0) {
      window->Edit_BeginFramePos->setText(QString::number(begin));
      window->Edit_EndFramePos->setText(QString::number(end));
    }
    window->Button_SendSetup->click();
  }
  // Line i of the pane as bytes: the hexadecimal text of the sends.
  std::vector<std::string> Sent() const { return transport.sent; }
  // The receive log as drawn, once the pending lines are out.
  QStringList RecvLog() {
    window->FlushRecvDisplay();
    return window->RichEdit_Recv->Lines();
  }
  static QColor LineColor(TSRichEdit* pane, int line) {
    const QTextBlock block = pane->document()->findBlockByNumber(line);
    if (!block.isValid() || block.text().isEmpty()) return QColor();  // no fragment to read
    return block.begin().fragment().charFormat().foreground().color();
  }
  static std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  }
  static QString HexLine(int bytes) {
    QStringList tokens;
    for (int i = 0; i < bytes; ++i) tokens << QStringLiteral("%1").arg(i & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    return tokens.join(' ');
  }
  static std::string HexBytes(int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(i & 0xFF));
    return out;
  }
};

}  // namespace kestrin::test
