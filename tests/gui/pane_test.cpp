// The pane control: caret queries, line reads and replacement, scroll events.
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>

#include "window_fixture.h"

namespace kestrin::test {
namespace {

TEST_F(WindowTest, CaretLineAndColumn) {
  TSRichEdit* pane = window->RichEdit_Send;
  EXPECT_EQ(pane->CaretLine(), 0);  // empty pane
  EXPECT_EQ(pane->CaretColumn(), 0);
  EXPECT_EQ(pane->LineCount(), 0);

  SetSendText(QStringLiteral("abc\nhello\n"));
  struct Case { int anchor, position, line, column; };
  const std::vector<Case> cases = {
      {0, 0, 0, 0},
      {3, 3, 0, 3},                      // after the last character of a line
      {4, 4, 1, 0},                      // start of a line
      {10, 10, 2, 0},                    // the empty line behind the last break
      {PosOf(pane, 1, 4), PosOf(pane, 0, 1), 0, 1},  // right to left
      {PosOf(pane, 0, 1), PosOf(pane, 1, 4), 0, 1},  // left to right
  };
  for (const Case& c : cases) {
    Select(pane, c.anchor, c.position);
    EXPECT_EQ(pane->CaretLine(), c.line) << c.anchor << "->" << c.position;
    EXPECT_EQ(pane->CaretColumn(), c.column) << c.anchor << "->" << c.position;
  }
  EXPECT_EQ(pane->LineCount(), 2);
}

TEST_F(WindowTest, LinesAreReadWholeAndReplaced) {
  TSRichEdit* pane = window->RichEdit_Send;
  const QString longLine(5000, QLatin1Char('A'));
  SetSendText(QStringLiteral("first\n") + longLine + QStringLiteral("\nlast"));
  EXPECT_EQ(pane->Line(1).size(), 5000);  // no 4096-character cut
  EXPECT_EQ(pane->Line(7), QString());
  pane->ReplaceLine(0, QStringLiteral("new"));
  EXPECT_EQ(pane->toPlainText(), QStringLiteral("new\n") + longLine + QStringLiteral("\nlast"));
  EXPECT_EQ(pane->textCursor().position(), 3);  // caret behind the new text
}

TEST_F(WindowTest, AppendedLinesKeepEmptyLines) {
  TSRichEdit* log = window->RichEdit_Recv;
  log->AppendLine(QStringLiteral("a"));
  log->AppendLine(QString());
  log->AppendLine(QStringLiteral("b"), QColor(0, 128, 0));
  EXPECT_EQ(log->Lines(), (QStringList{"a", "", "b"}));
}

TEST_F(WindowTest, ReceivePaneTakesAtMost1024CharactersFromTheUser) {
  TSRichEdit* log = window->RichEdit_Recv;
  EXPECT_EQ(window->RichEdit_Send->MaxLength(), 0);
  struct Case {
    int filled;      // characters in the pane before, caret at the end
    int selected;    // characters selected before the caret
    QString typed;   // typed key by key ("\n" is Enter)
    QString pasted;  // then pasted
    int length;      // characters afterwards
    QString tail;    // how the text ends
  };
  const std::vector<Case> cases = {
      {1020, 0, QStringLiteral("abcdefg"), {}, 1024, QStringLiteral("abcd")},
      {1024, 0, QStringLiteral("a\n"), {}, 1024, QStringLiteral("xxxx")},
      {1024, 3, QStringLiteral("yz"), {}, 1023, QStringLiteral("xyz")},
      {1020, 0, {}, QStringLiteral("0123\r\n456"), 1024, QStringLiteral("x0123")},
      {1024, 0, {}, QStringLiteral("0"), 1024, QStringLiteral("xxxx")},
      {10, 0, QStringLiteral("ab\ncd"), QStringLiteral("ef"), 17, QStringLiteral("ab\ncdef")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filled);
    log->setPlainText(QString(c.filled, QLatin1Char('x')));
    Select(log, c.filled - c.selected, c.filled);
    for (QChar ch : c.typed) {
      if (ch == QLatin1Char('\n')) QTest::keyClick(log, Qt::Key_Return);
      else QTest::keyClicks(log, QString(ch));
    }
    if (!c.pasted.isEmpty()) {
      QApplication::clipboard()->setText(c.pasted);
      log->paste();
    }
    EXPECT_EQ(log->document()->characterCount() - 1, c.length);
    EXPECT_TRUE(log->toPlainText().endsWith(c.tail)) << log->toPlainText().right(8).toStdString();
  }
  // Lines the program writes are not held back by the limit.
  log->AppendLine(QStringLiteral("68 04 07"));
  EXPECT_EQ(log->Lines().last(), QStringLiteral("68 04 07"));
  // Nor is the send pane.
  window->RichEdit_Send->setPlainText(QString(2000, QLatin1Char('x')));
  window->RichEdit_Send->moveCursor(QTextCursor::End);
  QTest::keyClicks(window->RichEdit_Send, QStringLiteral("ab"));
  EXPECT_EQ(window->RichEdit_Send->toPlainText().size(), 2002);
}

TEST_F(WindowTest, SoftBreaksBecomeLineBreaks) {
  // Shift+Enter and pasted separators start new lines, so every line the eye
  // sees is a line of the pane (and of the send path).
  TSRichEdit* pane = window->RichEdit_Send;
  pane->setFocus();
  QTest::keyClicks(pane, QStringLiteral("01"));
  QTest::keyClick(pane, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(pane, QStringLiteral("02"));
  QApplication::clipboard()->setText(QStringLiteral("\n03") + QChar(QChar::LineSeparator) + QStringLiteral("04\r05") +
                                     QChar(QChar::ParagraphSeparator) + QStringLiteral("06"));
  pane->paste();
  EXPECT_EQ(pane->Lines(), (QStringList{"01", "02", "03", "04", "05", "06"}));
}

TEST_F(WindowTest, ScrollCallbacksRunAfterTheBarMoved) {
  TSRichEdit* pane = window->RichEdit_Send;
  window->resize(800, 600);
  window->show();
  QStringList many;
  for (int i = 0; i < 300; ++i) many << QStringLiteral("line %1").arg(i);
  SetSendText(many.join('\n'));
  QScrollBar* bar = pane->verticalScrollBar();
  bar->setValue(0);

  // Unassigned: nothing happens.
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  QCoreApplication::processEvents();

  int calls = 0;
  int seenValue = -1;
  pane->OnVScroll = [&](TSRichEdit* sender) {
    EXPECT_EQ(sender, pane);
    ++calls;
    seenValue = bar->value();
  };
  const int before = bar->value();
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1);
  EXPECT_GT(seenValue, before);  // the text had already moved
  int hcalls = 0;
  pane->OnHScroll = [&](TSRichEdit*) { ++hcalls; };
  pane->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  QCoreApplication::processEvents();
  EXPECT_EQ(hcalls, 1);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace kestrin::test
