// The text control of both panes: a plain text editor without word wrap, with
// the caret queries the terminal works with and callbacks after the control
// was scrolled by its scroll bars. Lines are counted from 0 and every display
// line is one line of text.
#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <functional>

namespace kestrin {

class TSRichEdit : public QPlainTextEdit {
  Q_OBJECT
 public:
  using ScrollEvent = std::function<void(TSRichEdit*)>;

  explicit TSRichEdit(QWidget* parent = nullptr);

  // 0-based line holding the start of the selection (the caret when nothing
  // is selected), whatever direction the selection was made in.
  int CaretLine() const;
  // 0-based distance from the start of that line to the selection start.
  int CaretColumn() const;

  // Called after the control scrolled through its scroll bars.
  ScrollEvent OnHScroll;
  ScrollEvent OnVScroll;

  // Number of lines; a last empty line behind the final line break is not
  // counted, so an empty pane holds 0 lines and "a\nb\n" holds 2.
  int LineCount() const;
  // Line i without its line break, whole (no length cut); empty when i is out
  // of range.
  QString Line(int i) const;
  // Replaces line i: selects the whole old line and puts the text in its
  // place, the caret ending behind the new text.
  void ReplaceLine(int i, const QString& text);
  // Appends one line at the end; with a valid colour the line is drawn in it.
  void AppendLine(const QString& text, const QColor& color = QColor());
  // AppendLine for each of lines, in one edit.
  void AppendLines(const QStringList& lines, const QColor& color = QColor());
  // All lines, as LineCount() counts them.
  QStringList Lines() const;

  // The selected text with each line break as "\r\n".
  QString SelectedTextCrLf() const;

  // Text limit in characters (a line break counts one) for what the user
  // types, pastes or drops; 0 sets none. What is typed beyond it is refused,
  // a paste is cut to the room left. Lines the program appends or replaces
  // are not limited.
  void SetMaxLength(int chars) { maxLength_ = chars; }
  int MaxLength() const { return maxLength_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  void WatchScrollBar(class QScrollBar* bar, bool horizontal);
  // Characters the user may still insert in place of the selection.
  int RoomForInput() const;
  int maxLength_ = 0;
};

}  // namespace kestrin
