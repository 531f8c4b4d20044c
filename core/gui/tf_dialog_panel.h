// Pieces shared by the keyword, filter and trigger dialogs.
#pragma once

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <limits>

namespace kestrin {

// Fixes the dialog's client size and covers it with a panel in the pane
// colour; the dialog's contents go onto the returned panel.
inline QFrame* CoverWithPanel(QDialog* dialog, int width, int height, const QColor& colour) {
  dialog->setFixedSize(width, height);
  auto* outer = new QVBoxLayout(dialog);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* panel = new QFrame(dialog);
  panel->setObjectName(QStringLiteral("Panel1"));
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, colour);
  panel->setPalette(pal);
  panel->setAutoFillBackground(true);
  outer->addWidget(panel);
  return panel;
}

// A hint line in green text.
inline QLabel* HintLine(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QStringLiteral("Panel2"));
  label->setTextFormat(Qt::PlainText);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, QColor(0, 128, 0));
  label->setPalette(pal);
  return label;
}

// An edit that takes a text of any length (a line edit otherwise stops at
// 32767 characters and would cut a pasted text short without a word).
inline QLineEdit* UnlimitedEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setMaxLength(std::numeric_limits<int>::max());
  return edit;
}

// The "确认" / "取消" pair, centred in a row (or a column). OK is the
// default button; Enter on the focused cancel button cancels.
inline QBoxLayout* OkCancelButtons(QWidget* panel, Qt::Orientation orientation, const char* okName,
                                   const char* cancelName, QPushButton*& ok, QPushButton*& cancel) {
  ok = new QPushButton(QStringLiteral("确认"), panel);
  ok->setObjectName(QString::fromLatin1(okName));
  ok->setDefault(true);
  cancel = new QPushButton(QStringLiteral("取消"), panel);
  cancel->setObjectName(QString::fromLatin1(cancelName));
  cancel->setAutoDefault(true);
  QBoxLayout* box = orientation == Qt::Horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout)
                                                  : static_cast<QBoxLayout*>(new QVBoxLayout);
  box->addStretch(1);
  box->addWidget(ok);
  box->addWidget(cancel);
  box->addStretch(1);
  return box;
}

}  // namespace kestrin
