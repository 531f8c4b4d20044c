#include "gui/tf_saverecv.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/file_io.h"
#include "gui/tf_dialog_panel.h"
#include "gui/tf_main.h"

namespace kestrin {
namespace {

const QString kDefaultMinutes = QStringLiteral("30");

// A whole number as typed: optional sign and decimal digits, nothing else.
bool WholeMinutes(const QString& text, long long& value) {
  if (text.isEmpty() || text.trimmed().size() != text.size()) return false;
  bool ok = false;
  value = text.toLongLong(&ok, 10);
  return ok;
}

}  // namespace

UpDown::UpDown(QLineEdit* associate, int min, int max, int position, QWidget* parent)
    : QWidget(parent), associate_(associate), min_(min), max_(max), position_(position) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  UpButton = new QToolButton(this);
  UpButton->setArrowType(Qt::UpArrow);
  DownButton = new QToolButton(this);
  DownButton->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {UpButton, DownButton}) {
    b->setAutoRepeat(true);
    b->setFixedSize(16, 11);
    b->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(b);
  }
  connect(UpButton, &QToolButton::clicked, this, [this] { Step(1); });
  connect(DownButton, &QToolButton::clicked, this, [this] { Step(-1); });
}

void UpDown::Step(int delta) {
  // The arrows go on from the number in the edit, kept within the range.
  long long typed = 0;
  if (WholeMinutes(associate_->text(), typed)) position_ = static_cast<int>(std::clamp<long long>(typed, min_, max_));
  position_ = std::clamp(position_ + delta, min_, max_);
  associate_->setText(QString::number(position_));
}

Tf_saverecv::Tf_saverecv(Tf_main& window)
    : EscDialog([&window] { window.PlayClick(); }, &window), window_(window) {
  setObjectName(QStringLiteral("Tf_saverecv"));
  setWindowTitle(QStringLiteral("收报自动保存"));
  QFrame* panel = CoverWithPanel(this, 300, 150, window.Profile().paneColor);

  auto* layout = new QVBoxLayout(panel);
  Panel2 = HintLine(QStringLiteral("保存文件缺省为可执行文件所在目录下"), panel);
  layout->addWidget(Panel2);

  auto* grid = new QGridLayout;
  auto* nameLabel = new QLabel(QStringLiteral("保存文件名:"), panel);
  nameLabel->setObjectName(QStringLiteral("Label1"));
  Edit_savefilename = new QLineEdit(QStringLiteral("recvdata.dat"), panel);
  Edit_savefilename->setObjectName(QStringLiteral("Edit_savefilename"));
  grid->addWidget(nameLabel, 0, 0);
  grid->addWidget(Edit_savefilename, 0, 1, 1, 3);

  auto* timeLabel = new QLabel(QStringLiteral("保存时间为:"), panel);
  timeLabel->setObjectName(QStringLiteral("Label2"));
  Edit_Savetime = new QLineEdit(kDefaultMinutes, panel);
  Edit_Savetime->setObjectName(QStringLiteral("Edit_Savetime"));
  Edit_Savetime->setMaxLength(5);
  UpDown1 = new UpDown(Edit_Savetime, 1, 7200, 30, panel);
  UpDown1->setObjectName(QStringLiteral("UpDown1"));
  auto* minutesLabel = new QLabel(QStringLiteral("分钟"), panel);
  minutesLabel->setObjectName(QStringLiteral("Label3"));
  grid->addWidget(timeLabel, 1, 0);
  grid->addWidget(Edit_Savetime, 1, 1);
  grid->addWidget(UpDown1, 1, 2);
  grid->addWidget(minutesLabel, 1, 3);
  layout->addLayout(grid);
  layout->addStretch(1);

  layout->addLayout(OkCancelButtons(panel, Qt::Horizontal, "Button_OK", "Button_Cancel", Button_OK, Button_Cancel));
  connect(Button_OK, &QPushButton::clicked, this, [this] { Button_OKClick(); });
  // The cancel button closes without a handler and without the click.
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Edit_Savetime, &QLineEdit::textChanged, this, [this] { Edit_SavetimeChange(); });
}

void Tf_saverecv::Edit_SavetimeChange() {
  long long minutes = 0;
  if (WholeMinutes(Edit_Savetime->text(), minutes) && minutes >= 1) return;
  window_.Messages().Error(QStringLiteral("接收端口请输入正整数!"));
  // Writing "30" runs the check again, which passes.
  Edit_Savetime->setText(kDefaultMinutes);
  Edit_Savetime->selectAll();
}

void Tf_saverecv::Button_OKClick() {
  window_.PlayClick();
  if (window_.State().AutoSaving) {
    accept();
    return;
  }
  const QString name = Edit_savefilename->text();
  // A folder of that name (an empty name is the folder itself) is no file to
  // replace: creating the file fails below with the system's reason. A link
  // counts as a file, also one that leads nowhere.
  if (NameIsTaken(Tf_main::RecordingPath(name)) &&
      !window_.Messages().AskYesNo(QStringLiteral("存在同名文件,是否替换?"))) {
    Edit_savefilename->setFocus();
    Edit_savefilename->selectAll();
    return;
  }
  long long minutes = 0;
  if (!WholeMinutes(Edit_Savetime->text(), minutes) || minutes < 1) minutes = kDefaultMinutes.toLongLong();
  QString error;
  if (!window_.StartRecording(name, minutes, &error)) {
    window_.Messages().Error(error);  // the dialog stays open, nothing started
    return;
  }
  accept();
}

}  // namespace kestrin
