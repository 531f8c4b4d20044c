#include "gui/ts_rich_edit.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace kestrin {

TSRichEdit::TSRichEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setWordWrapMode(QTextOption::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFrameShape(QFrame::NoFrame);
  setContentsMargins(2, 2, 2, 2);
  WatchScrollBar(horizontalScrollBar(), true);
  WatchScrollBar(verticalScrollBar(), false);
}

void TSRichEdit::WatchScrollBar(QScrollBar* bar, bool horizontal) {
  // actionTriggered comes before the bar moves; queue the callback so that
  // it runs once the text has scrolled.
  connect(bar, &QAbstractSlider::actionTriggered, this, [this, horizontal](int) {
    const ScrollEvent& event = horizontal ? OnHScroll : OnVScroll;
    if (event) event(this);
  }, Qt::QueuedConnection);
}

int TSRichEdit::CaretLine() const {
  const int start = textCursor().selectionStart();
  return document()->findBlock(start).blockNumber();
}

int TSRichEdit::CaretColumn() const {
  const int start = textCursor().selectionStart();
  return start - document()->findBlock(start).position();
}

int TSRichEdit::LineCount() const {
  const QTextDocument* doc = document();
  int count = doc->blockCount();
  if (doc->lastBlock().text().isEmpty()) --count;
  return count;
}

QString TSRichEdit::Line(int i) const {
  if (i < 0) return {};
  const QTextBlock block = document()->findBlockByNumber(i);
  return block.isValid() ? block.text() : QString();
}

QStringList TSRichEdit::Lines() const {
  QStringList lines;
  const int n = LineCount();
  lines.reserve(n);
  QTextBlock block = document()->firstBlock();
  for (int i = 0; i < n && block.isValid(); ++i, block = block.next()) lines << block.text();
  return lines;
}

void TSRichEdit::ReplaceLine(int i, const QString& text) {
  const QTextBlock block = document()->findBlockByNumber(i);
  if (!block.isValid()) return;
  QTextCursor cursor(block);
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  cursor.insertText(text);
  setTextCursor(cursor);
}

void TSRichEdit::AppendLine(const QString& text, const QColor& color) {
  // Like adding a line to the line list: the line goes behind the last line
  // and is ended by a line break, so the pane always ends on an empty line.
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  QTextCharFormat format;
  format.setForeground(color.isValid() ? color : palette().color(QPalette::Text));
  if (!document()->lastBlock().text().isEmpty()) cursor.insertBlock();
  cursor.insertText(text, format);
  cursor.insertBlock();
}

QString TSRichEdit::SelectedTextCrLf() const {
  QString text = textCursor().selectedText();
  text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
  text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
  return text;
}

}  // namespace kestrin
