/*
 * Builds the filter dialog of three rows, each an enable box, a byte-position edit and a
 * two-character hexadecimal value edit, and writes the rows into the main window's terminal state
 * on OK. Ticking a row's box enables its other four widgets. On every text change, the main
 * window's Edit_FrameNumChange checks the position edits and CheckHexByteEdit checks the value
 * edits. OK stores the complete ticked rows, switches the others off, sets the filter glyph and
 * closes; Cancel only closes. Both buttons play the click.
 */
#include "gui/tf_filter.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "engine/send_text.h"
#include "gui/text_codec.h"
#include "gui/tf_dialog_panel.h"
#include "gui/tf_main.h"

namespace kestrin {
namespace {

// Characters at or above 0x80 are refused before the cast to char, so a wider code unit cannot be
// cut down to one that HexDigitValue accepts.
bool IsHexDigit(QChar c) { return c.unicode() < 0x80 && HexDigitValue(static_cast<char>(c.unicode())) >= 0; }

}  // namespace

Tf_filter::Tf_filter(Tf_main& window)
    : EscDialog([&window] { window.PlayClick(); }, &window), window_(window) {
  setObjectName(QStringLiteral("Tf_filter"));
  setWindowTitle(QStringLiteral("过滤报文"));
  // The client area is fixed at 368x210 and all widgets are placed on the returned pane-coloured
  // panel.
  QFrame* panel = CoverWithPanel(this, 368, 210, window.Profile().paneColor);

  auto* layout = new QVBoxLayout(panel);
  Panel2 = HintLine(QStringLiteral("字节数为10进制，报文为16进制,如“第11个字节为0A\""), panel);
  layout->addWidget(Panel2);

  auto* grid = new QGridLayout;
  for (int i = 0; i < 3; ++i) {
    const std::size_t r = static_cast<std::size_t>(i);
    CheckBox[r] = new QCheckBox(QStringLiteral("只显示第"), panel);
    CheckBox[r]->setObjectName(i == 0 ? QStringLiteral("checkbox1") : QStringLiteral("CheckBox%1").arg(i + 1));
    PosEdit[r] = new QLineEdit(panel);
    PosEdit[r]->setObjectName(QStringLiteral("Edit%1").arg(2 * i + 1));
    PosLabel[r] = new QLabel(QStringLiteral("个字节为"), panel);
    PosLabel[r]->setObjectName(QStringLiteral("Label%1").arg(2 * i + 1));
    ValueEdit[r] = new QLineEdit(panel);
    ValueEdit[r]->setObjectName(QStringLiteral("Edit%1").arg(2 * i + 2));
    // Two characters hold one byte, as in "0A"; a single digit is padded on OK.
    ValueEdit[r]->setMaxLength(2);
    ValueLabel[r] = new QLabel(QStringLiteral("的报文"), panel);
    ValueLabel[r]->setObjectName(QStringLiteral("Label%1").arg(2 * i + 2));
    for (QWidget* w : {static_cast<QWidget*>(PosEdit[r]), static_cast<QWidget*>(PosLabel[r]),
                       static_cast<QWidget*>(ValueEdit[r]), static_cast<QWidget*>(ValueLabel[r])}) {
      // The boxes start unticked, so the rows stay disabled until CheckBoxClick enables them.
      w->setEnabled(false);
    }
    grid->addWidget(CheckBox[r], i, 0);
    grid->addWidget(PosEdit[r], i, 1);
    grid->addWidget(PosLabel[r], i, 2);
    grid->addWidget(ValueEdit[r], i, 3);
    grid->addWidget(ValueLabel[r], i, 4);

    // The row index is captured by value, so each lambda keeps its own row.
    connect(CheckBox[r], &QCheckBox::toggled, this, [this, i] { CheckBoxClick(i); });
    // The checks run on every change of the text, also one the program makes.
    QLineEdit* pos = PosEdit[r];
    QLineEdit* value = ValueEdit[r];
    // The edit itself is passed, so one handler serves all three rows.
    connect(pos, &QLineEdit::textChanged, this, [this, pos] { Edit1Change(pos); });
    connect(value, &QLineEdit::textChanged, this, [this, value] { Edit2Change(value); });
  }
  layout->addLayout(grid);
  layout->addStretch(1);

  layout->addLayout(OkCancelButtons(panel, Qt::Horizontal, "Button_OK", "Button_Cancel", Button_OK, Button_Cancel));
  connect(Button_OK, &QPushButton::clicked, this, [this] { Button_OKClick(); });
  connect(Button_Cancel, &QPushButton::clicked, this, [this] { Button_CancelClick(); });
}

void Tf_filter::CheckBoxClick(int i) {
  window_.PlayClick();
  const std::size_t r = static_cast<std::size_t>(i);
  const bool on = CheckBox[r]->isChecked();
  PosEdit[r]->setEnabled(on);
  PosLabel[r]->setEnabled(on);
  ValueEdit[r]->setEnabled(on);
  ValueLabel[r]->setEnabled(on);
}

void Tf_filter::Edit1Change(QLineEdit* edit) { window_.Edit_FrameNumChange(edit); }

void Tf_filter::Edit2Change(QLineEdit* edit) { CheckHexByteEdit(edit); }

void Tf_filter::CheckHexByteEdit(QLineEdit* edit) {
  const QString text = edit->text();
  // Empty text fails too: clearing a value edit shows the error and puts back "00".
  if (!text.isEmpty() && std::all_of(text.begin(), text.end(), IsHexDigit)) return;
  window_.Messages().Error(QStringLiteral("请输入正16进制整数!"));
  // Writing "00" runs the check again, which passes.
  edit->setText(QStringLiteral("00"));
  // The selection lets the next keystrokes replace the "00".
  edit->selectAll();
}

void Tf_filter::Button_OKClick() {
  TerminalState& state = window_.State();
  bool any = false;
  for (std::size_t r = 0; r < 3; ++r) {
    FilterRow& row = state.Filters[r];
    const QString pos = PosEdit[r]->text();
    const QString value = ValueEdit[r]->text();
    // A row is switched off when it is unticked or either field is empty; only its enabled flag
    // changes, and its old rule stays.
    if (!CheckBox[r]->isChecked() || pos.isEmpty() || value.isEmpty()) {
      row.enabled = false;
      continue;
    }
    // A single digit stands for the byte with a leading zero: "5" is 05.
    FilterRow stored;
    stored.enabled = true;
    stored.rule.bytePos = ToGbk(pos);
    // "5" becomes "05" and "A" becomes "0A", while "0A" stays as it is.
    stored.rule.byteValue = ToGbk(value.size() == 1 ? QLatin1Char('0') + value : value);
    row = std::move(stored);
    any = true;
  }
  // The glyph is shown when at least one row was stored.
  window_.SetFilterGlyph(any);
  // OK also ends with QDialog::Rejected, because the outcome is already written to State(); the
  // click plays after the dialog closes.
  done(QDialog::Rejected);
  window_.PlayClick();
}

void Tf_filter::Button_CancelClick() {
  window_.PlayClick();
  reject();
}

}  // namespace kestrin
