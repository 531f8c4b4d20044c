#include "gui/tf_trigger.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>

#include "engine/trigger_parser.h"
#include "gui/dialog_placement.h"
#include "gui/text_codec.h"
#include "gui/tf_dialog_panel.h"
#include "gui/tf_main.h"

namespace kestrin {

Tf_trigger::Tf_trigger(Tf_main& window)
    : EscDialog([&window] { window.PlayClick(); }, &window), window_(window) {
  setObjectName(QStringLiteral("Tf_trigger"));
  setWindowTitle(QStringLiteral("触发器"));
  const BuildProfile& profile = window.Profile();
  QFrame* panel = CoverWithPanel(this, 539, 318, profile.paneColor);
  OpenAtScreenPoint(this, QPoint(277, 247));

  auto* layout = new QVBoxLayout(panel);
  Memo1 = new QPlainTextEdit(panel);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setPlainText(QStringLiteral(
      "提示：报文格式为16进制，用空格隔开，如：\"68 0A 0A 68 30...\",支持\n"
      "模糊匹配符**和??，\"**\"表示多字节模糊匹配，\"??\"表示单字节模糊匹配\n"
      "，每条触发报文仅支持一个匹配符，报文长度最大为255;注意触发逻辑，\n"
      "避免嵌套触发，否则程序将进入死循环，造成无响应"));
  {
    QPalette pal = Memo1->palette();
    pal.setColor(QPalette::Base, profile.paneColor);
    if (profile.kind != BuildProfile::Kind::Net) pal.setColor(QPalette::Text, QColor(0, 128, 0));
    Memo1->setPalette(pal);
  }
  // Tall enough for its four lines as they are laid out (the Chinese text
  // comes from a fallback font with lines of its own height), so that no
  // scroll bar shows while they fit its width.
  qreal linesHeight = 0;
  for (const QString& text : Memo1->toPlainText().split(QLatin1Char('\n'))) {
    QTextLayout layout(text, Memo1->font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    layout.endLayout();
    linesHeight += line.height();
  }
  Memo1->setFixedHeight(static_cast<int>(std::ceil(linesHeight + 2 * Memo1->document()->documentMargin())) +
                        2 * Memo1->frameWidth() + 2);
  layout->addWidget(Memo1);

  auto* middle = new QHBoxLayout;
  GroupBox1 = new QGroupBox(QStringLiteral("触发报文"), panel);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  auto* grid = new QGridLayout(GroupBox1);
  grid->setVerticalSpacing(2);
  for (int r = 0; r < 4; ++r) {
    const std::size_t i = static_cast<std::size_t>(r);
    CheckBox[i] = new QCheckBox(QStringLiteral("当接收报文"), GroupBox1);
    CheckBox[i]->setObjectName(r == 0 ? QStringLiteral("checkbox1") : QStringLiteral("CheckBox%1").arg(r + 1));
    {
      QPalette pal = CheckBox[i]->palette();
      pal.setColor(QPalette::WindowText, pal.color(QPalette::Highlight));
      CheckBox[i]->setPalette(pal);
    }
    FrameEdit[i] = UnlimitedEdit(GroupBox1);
    FrameEdit[i]->setObjectName(QStringLiteral("Edit%1").arg(2 * r + 1));
    Label[i] = new QLabel(QStringLiteral("触发发送报文"), GroupBox1);
    Label[i]->setObjectName(QStringLiteral("Label%1").arg(r + 1));
    ReplyEdit[i] = UnlimitedEdit(GroupBox1);
    ReplyEdit[i]->setObjectName(QStringLiteral("Edit%1").arg(2 * r + 2));
    for (QWidget* w : {static_cast<QWidget*>(FrameEdit[i]), static_cast<QWidget*>(Label[i]),
                       static_cast<QWidget*>(ReplyEdit[i])}) {
      w->setEnabled(false);
    }
    grid->addWidget(CheckBox[i], 2 * r, 0);
    grid->addWidget(FrameEdit[i], 2 * r, 1);
    grid->addWidget(Label[i], 2 * r + 1, 0);
    grid->addWidget(ReplyEdit[i], 2 * r + 1, 1);
    connect(CheckBox[i], &QCheckBox::toggled, this, [this, r] { CheckBoxClick(r); });
  }
  middle->addWidget(GroupBox1, 1);

  middle->addLayout(
      OkCancelButtons(panel, Qt::Vertical, "SeSkinButton2", "SeSkinButton1", SeSkinButton2, SeSkinButton1));
  layout->addLayout(middle, 1);

  connect(SeSkinButton2, &QPushButton::clicked, this, [this] { SeSkinButton2Click(); });
  connect(SeSkinButton1, &QPushButton::clicked, this, [this] { SeSkinButton1Click(); });
}

void Tf_trigger::CheckBoxClick(int r) {
  window_.PlayClick();
  const std::size_t i = static_cast<std::size_t>(r);
  const bool on = CheckBox[i]->isChecked();
  FrameEdit[i]->setEnabled(on);
  Label[i]->setEnabled(on);
  ReplyEdit[i]->setEnabled(on);
}

bool Tf_trigger::ParseTrigger(int slot, const QString& frame, const QString& reply) {
  TriggerRow& row = window_.State().Triggers[static_cast<std::size_t>(slot)];
  const TriggerParseError error = kestrin::ParseTrigger(row, ToGbk(frame), ToGbk(reply));
  if (error == TriggerParseError::None) return true;
  // The refused row stops answering before its message runs the event loop.
  row.enabled = false;
  const std::string_view text = TriggerParseMessage(error);
  window_.Messages().Error(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  return false;
}

void Tf_trigger::SeSkinButton2Click() {
  TerminalState& state = window_.State();
  // What this OK turns on is a new run: the first reply of it that cannot
  // be sent has its box again.
  window_.StartTriggerRun();
  bool failed = false;
  for (std::size_t i = 0; i < 4; ++i) {
    if (CheckBox[i]->isChecked()) {
      const bool ok = ParseTrigger(static_cast<int>(i), FrameEdit[i]->text(), ReplyEdit[i]->text());
      // A reply of this run that failed behind an earlier row's box has
      // switched the replies off with its box: no later row goes on under
      // that run, where its failures would get no box.
      state.Triggers[i].enabled = ok && !window_.TriggerRunFailed();
      if (!ok) failed = true;
    } else {
      state.Triggers[i].enabled = false;
    }
  }
  bool any = false;
  for (const TriggerRow& row : state.Triggers) any = any || row.enabled;
  window_.SetTriggerGlyph(any);
  if (!failed) done(QDialog::Rejected);
  window_.PlayClick();
}

void Tf_trigger::SeSkinButton1Click() {
  // Only KestrinLine gives this button a handler with the click.
  if (window_.Profile().kind == BuildProfile::Kind::Line) window_.PlayClick();
  reject();
}

}  // namespace kestrin
