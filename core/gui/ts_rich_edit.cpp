/*
 * Extends QPlainTextEdit with line-based access and a limit on user input. Wrapping is off, so
 * each QTextDocument block is exactly one line, and the line queries and edits work on blocks by
 * number. AppendLine keeps the document ending in an empty block, which LineCount and Lines leave
 * out. The key, input method and paste handlers all measure against RoomForInput: a typed key that
 * does not fit is refused whole, while composed and pasted text is cut to the room left. Scroll
 * bar actions reach OnHScroll and OnVScroll through a queued connection.
 */
#include "gui/ts_rich_edit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace kestrin {

TSRichEdit::TSRichEdit(QWidget* parent) : QPlainTextEdit(parent) {
  // Both wrap settings are off, so a display line is never part of a longer text line and block
  // numbers match the lines the terminal counts.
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
    // A callback left empty is skipped.
    const ScrollEvent& event = horizontal ? OnHScroll : OnVScroll;
    if (event) event(this);
  }, Qt::QueuedConnection);
}

int TSRichEdit::CaretLine() const {
  const int start = textCursor().selectionStart();
  // selectionStart keeps the result the same whether the selection was dragged forwards or
  // backwards.
  return document()->findBlock(start).blockNumber();
}

int TSRichEdit::CaretColumn() const {
  const int start = textCursor().selectionStart();
  // The column is counted in QChar units from the block's start position.
  return start - document()->findBlock(start).position();
}

int TSRichEdit::LineCount() const {
  const QTextDocument* doc = document();
  int count = doc->blockCount();
  // An empty document still has one empty block, so it counts 0; "a\nb\n" has blocks "a", "b" and
  // "", giving 2.
  if (doc->lastBlock().text().isEmpty()) --count;
  return count;
}

QString TSRichEdit::Line(int i) const {
  if (i < 0) return {};
  // findBlockByNumber returns an invalid block past the end, which gives the empty result.
  const QTextBlock block = document()->findBlockByNumber(i);
  return block.isValid() ? block.text() : QString();
}

QStringList TSRichEdit::Lines() const {
  QStringList lines;
  const int n = LineCount();
  lines.reserve(n);
  QTextBlock block = document()->firstBlock();
  // The block.isValid test also ends the loop if the document holds fewer blocks than n.
  for (int i = 0; i < n && block.isValid(); ++i, block = block.next()) lines << block.text();
  return lines;
}

void TSRichEdit::ReplaceLine(int i, const QString& text) {
  const QTextBlock block = document()->findBlockByNumber(i);
  if (!block.isValid()) return;
  // The cursor starts at the block's start; KeepAnchor to EndOfBlock selects the line without its
  // break, so the insert keeps the line count.
  QTextCursor cursor(block);
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  cursor.insertText(text);
  // An out-of-range i returns above without moving the caret.
  setTextCursor(cursor);
}

void TSRichEdit::AppendLine(const QString& text, const QColor& color) {
  // Like adding a line to the line list: the line goes behind the last line
  // and is ended by a line break, so the pane always ends on an empty line.
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  QTextCharFormat format;
  // An invalid colour falls back to the palette's text colour rather than an unset foreground.
  format.setForeground(color.isValid() ? color : palette().color(QPalette::Text));
  // If the last line is unfinished (typed text with no break after it, as "a"), a break goes in
  // first, so "a" becomes "a\ntext\n" instead of "atext\n".
  if (!document()->lastBlock().text().isEmpty()) cursor.insertBlock();
  cursor.insertText(text, format);
  cursor.insertBlock();
}

void TSRichEdit::AppendLines(const QStringList& lines, const QColor& color) {
  // Without this an empty list would append one empty line, since joining nothing gives "".
  if (lines.isEmpty()) return;
  // Every line break of the joined text ends a block as AppendLine's does.
  AppendLine(lines.join(QLatin1Char('\n')), color);
}

int TSRichEdit::RoomForInput() const {
  const QTextCursor cursor = textCursor();
  // characterCount includes the closing paragraph separator of the document, which is not text,
  // hence the minus one.
  const int length = document()->characterCount() - 1;
  // The selection is replaced by the input, so its length is given back: a limit of 10 with 8
  // characters and 3 selected leaves 10 - (8 - 3) = 5. The result is negative when appended lines
  // have taken the text past the limit.
  return maxLength_ - (length - (cursor.selectionEnd() - cursor.selectionStart()));
}

void TSRichEdit::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && (event->modifiers() & Qt::ShiftModifier)) {
    // Shift+Enter would put a soft break inside the line: every break of a
    // pane starts a new line.
    QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
                    event->isAutoRepeat(), static_cast<ushort>(event->count()));
    // The stripped copy goes through this same handler, so a Shift+Enter is counted against the
    // limit like a plain Enter.
    keyPressEvent(&plain);
    event->setAccepted(plain.isAccepted());
    return;
  }
  if (maxLength_ > 0 && !isReadOnly()) {
    int typed = 0;
    if (enter) {
      // Enter inserts one line break, which counts as one character.
      typed = 1;
    } else if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
      const QString text = event->text();
      // Only printable text or a tab counts; Backspace, Delete and arrows give no printable text
      // and pass through, even when the pane is full.
      if (!text.isEmpty() && (text.at(0).isPrint() || text.at(0) == QLatin1Char('\t'))) typed = static_cast<int>(text.size());
    }
    if (typed > 0 && typed > RoomForInput()) {
      // Accepting the refused key keeps it from reaching the parent widget.
      event->accept();
      return;
    }
  }
  QPlainTextEdit::keyPressEvent(event);
}

void TSRichEdit::inputMethodEvent(QInputMethodEvent* event) {
  const int room = RoomForInput();
  // A negative room is clamped to 0, so nothing of the committed text goes in.
  if (maxLength_ > 0 && event->commitString().size() > std::max(room, 0)) {
    // The pre-edit string and attributes are kept; only the commit string is shortened.
    QInputMethodEvent cut(event->preeditString(), event->attributes());
    cut.setCommitString(event->commitString().left(std::max(room, 0)), event->replacementStart(),
                        event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&cut);
    event->accept();
    return;
  }
  QPlainTextEdit::inputMethodEvent(event);
}

void TSRichEdit::insertFromMimeData(const QMimeData* source) {
  // Without text the base class handles the data as it is.
  if (!source || !source->hasText()) {
    QPlainTextEdit::insertFromMimeData(source);
    return;
  }
  // Pasted text keeps its lines: CR LF, CR and the Unicode line and paragraph
  // separators all become line breaks.
  QString text = source->text();
  // CR LF is replaced before a lone CR, so that each CR LF gives one break, not two.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  if (maxLength_ > 0) {
    const int room = RoomForInput();
    // When there is no room the paste is dropped entirely.
    if (room <= 0) return;
    text = text.left(room);
  }
  // A fresh object carries only the normalised text, so any other formats of the source are not
  // inserted.
  QMimeData plain;
  plain.setText(text);
  QPlainTextEdit::insertFromMimeData(&plain);
}

QString TSRichEdit::SelectedTextCrLf() const {
  QString text = textCursor().selectedText();
  // selectedText marks block breaks with U+2029; both separator kinds become CR LF for text handed
  // outside the control.
  text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
  text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
  return text;
}

}  // namespace kestrin
