// The check codes: page "添加校验" and the menu "发报添加校验".
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#include "engine/check_codes.h"
#include "gui/text_codec.h"
#include "gui/tf_main.h"
#include "gui/ts_rich_edit.h"

namespace kestrin {
namespace {

// Pairs a menu action's object name with the kind of check code it adds. The index of an entry
// must match the index of its radio in the radio arrays built in N_VerifySumClick and
// B_AddVerifyClick, because both look the radio up by position.
struct VerifyItem {
  const char* menuName;
  CheckCodeKind kind;
};

// In the order of the menu and of the radios' tab order.
constexpr VerifyItem kVerifyItems[] = {
    {"N_VerifySum", CheckCodeKind::Sum},   {"N_Verify101", CheckCodeKind::Iec101},
    {"N_VerifyCDT", CheckCodeKind::Cdt},   {"N_VerifyModbus", CheckCodeKind::Modbus},
    {"N_VerifyDNP", CheckCodeKind::Dnp},   {"N_VerifySC1801", CheckCodeKind::Sc1801},
};

// Gives the warning for a refused line. Done and NoCompleteByte give an empty string, and
// B_AddVerifyClick shows nothing for an empty string, so a line without a complete byte is left
// alone with no message.
QString RefusalText(CheckCodeResult::Status status) {
  using S = CheckCodeResult::Status;
  switch (status) {
    case S::FormatError: return QStringLiteral("发报报文存在格式错误,请修改!");
    case S::TooLong: return QStringLiteral("待转换的16进制报文长度超过65535,请修改!");
    case S::CdtNotWhole: return QStringLiteral("CDT规约帧长（除校验码外）应为5的倍数,请修改!");
    case S::DnpTooShort: return QStringLiteral("长度不够,帧长至少为5,才能添加CRC校验码!");
    case S::Iec101TooLong: return QStringLiteral("IEC101报文用户数据长度超过255,请修改!");
    case S::CdtTooLong: return QStringLiteral("CDT规约帧长（含校验码）超过65536,请修改!");
    case S::Done:
    case S::NoCompleteByte: break;
  }
  return {};
}

}  // namespace

// Builds the page: six radios in a grid of three rows and two columns, with Sum checked at first
// and the add button in the third column. The radios share one group box, so checking one unchecks
// the others.
void Tf_main::BuildVerifyPage(QWidget* page) {
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(4, 2, 4, 2);
  Group_Verify = new QGroupBox(QStringLiteral("添加校验码类别"), page);
  Group_Verify->setObjectName(QStringLiteral("Group_Verify"));
  outer->addWidget(Group_Verify);

  auto* grid = new QGridLayout(Group_Verify);
  grid->setContentsMargins(6, 2, 6, 2);
  grid->setVerticalSpacing(0);
  auto radio = [this](const QString& caption, const char* name) {
    auto* r = new QRadioButton(caption, Group_Verify);
    r->setObjectName(QString::fromLatin1(name));
    return r;
  };
  Radio_VerifySum = radio(QStringLiteral("单字节求和"), "Radio_VerifySum");
  Radio_Verify101 = radio(QStringLiteral("IEC101报文"), "Radio_Verify101");
  Radio_VerifyCDT = radio(QStringLiteral("CDT校验码"), "Radio_VerifyCDT");
  Radio_VerifyModBus = radio(QStringLiteral("Modbus"), "Radio_VerifyModBus");
  Radio_VerifyDNP = radio(QStringLiteral("DNP3.0"), "Radio_VerifyDNP");
  Radio_VerifySC1801 = radio(QStringLiteral("SC1801"), "Radio_VerifySC1801");
  Radio_VerifySum->setChecked(true);
  grid->addWidget(Radio_VerifySum, 0, 0);
  grid->addWidget(Radio_Verify101, 1, 0);
  grid->addWidget(Radio_VerifyCDT, 2, 0);
  grid->addWidget(Radio_VerifyModBus, 0, 1);
  grid->addWidget(Radio_VerifyDNP, 1, 1);
  grid->addWidget(Radio_VerifySC1801, 2, 1);
  B_AddVerify = new QPushButton(QStringLiteral("添加"), Group_Verify);
  B_AddVerify->setObjectName(QStringLiteral("B_AddVerify"));
  grid->addWidget(B_AddVerify, 1, 2);
  // The empty fourth column takes the spare width, so the radios and the button keep their size at
  // the left.
  grid->setColumnStretch(3, 1);

  const std::pair<QRadioButton*, void (Tf_main::*)()> radios[] = {
      {Radio_VerifySum, &Tf_main::Radio_VerifySumClick},   {Radio_Verify101, &Tf_main::Radio_Verify101Click},
      {Radio_VerifyCDT, &Tf_main::Radio_VerifyCDTClick},   {Radio_VerifyModBus, &Tf_main::Radio_VerifyModBusClick},
      {Radio_VerifyDNP, &Tf_main::Radio_VerifyDNPClick},   {Radio_VerifySC1801, &Tf_main::Radio_VerifySC1801Click},
  };
  // toggled fires both for the radio that turns on and for the one that turns off. Running the
  // handler only for `on` gives one click per change of choice.
  for (const auto& [button, handler] : radios) {
    connect(button, &QRadioButton::toggled, this, [this, handler](bool on) { if (on) (this->*handler)(); });
  }
  connect(B_AddVerify, &QPushButton::clicked, this, [this] { B_AddVerifyClick(); });

  // B_AddVerify is the window's cancel button: Esc alone runs it while its
  // tab is the one shown. The shortcut is off on the other tabs, so it does
  // not take Esc from anything else there.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setObjectName(QStringLiteral("B_AddVerifyEscape"));
  escape->setContext(Qt::WindowShortcut);
  // The shortcut is switched on and off only by Page_Send's currentChanged signal below.
  escape->setEnabled(false);
  connect(Page_Send, &QTabWidget::currentChanged, escape,
          [this, escape](int) { escape->setEnabled(Page_Send->currentWidget() == Page_Verify); });
  connect(escape, &QShortcut::activated, this, [this] {
    // isVisible is true only while the button's page is shown in a visible window.
    if (B_AddVerify->isVisible()) B_AddVerify->click();
  });

  // Adding each action to the window lets its key work while its menu is closed.
  for (const VerifyItem& item : kVerifyItems) {
    // Captions and keys (F7-F12) come with the menus.
    QAction* action = Act(QString::fromLatin1(item.menuName));
    // All six actions share one handler, which tells them apart by the action's object name.
    connect(action, &QAction::triggered, this, [this, action] { N_VerifySumClick(action); });
    addAction(action);
  }
}

void Tf_main::Radio_VerifySumClick() { PlayClick(); }
void Tf_main::Radio_Verify101Click() { PlayClick(); }
void Tf_main::Radio_VerifyCDTClick() { PlayClick(); }
void Tf_main::Radio_VerifyModBusClick() { PlayClick(); }
void Tf_main::Radio_VerifyDNPClick() { PlayClick(); }
void Tf_main::Radio_VerifySC1801Click() { PlayClick(); }

// Finds the entry whose menuName matches the sender and checks the radio at the same index. For
// example, N_VerifyCDT is at index 2, so it checks Radio_VerifyCDT. A null or unknown sender
// leaves the current choice as it is.
void Tf_main::N_VerifySumClick(QAction* sender) {
  QRadioButton* const radios[] = {Radio_VerifySum, Radio_Verify101, Radio_VerifyCDT,
                                  Radio_VerifyModBus, Radio_VerifyDNP, Radio_VerifySC1801};
  const QString name = sender ? sender->objectName() : QString();
  for (std::size_t i = 0; i < std::size(kVerifyItems); ++i) {
    if (name == QLatin1String(kVerifyItems[i].menuName)) {
      // Checking a radio that was not checked runs its click handling.
      radios[i]->setChecked(true);
      break;
    }
  }
  // Clicking the button runs B_AddVerifyClick, which reads the kind back from the radios.
  B_AddVerify->click();
}

// Only the send pane's line at the caret is processed. On success that line alone is replaced with
// the result; on a refusal the pane is unchanged and a warning may be shown.
void Tf_main::B_AddVerifyClick() {
  PlayClick();
  CheckCodeKind kind = CheckCodeKind::Sum;
  QRadioButton* const radios[] = {Radio_VerifySum, Radio_Verify101, Radio_VerifyCDT,
                                  Radio_VerifyModBus, Radio_VerifyDNP, Radio_VerifySC1801};
  for (std::size_t i = 0; i < std::size(kVerifyItems); ++i) {
    // There is no break, so if no radio is checked the kind stays Sum.
    if (radios[i]->isChecked()) kind = kVerifyItems[i].kind;
  }
  const int caret = RichEdit_Send->CaretLine();
  const CheckCodeResult result = AddCheckCode(kind, ToGbk(RichEdit_Send->Line(caret)));
  if (result.ok()) {
    // The result's bytes go back through FromRawBytes, not FromGbk.
    RichEdit_Send->ReplaceLine(caret, FromRawBytes(result.line));
    return;
  }
  const QString refusal = RefusalText(result.status);
  if (!refusal.isEmpty()) messages_->Warning(refusal);
}

}  // namespace kestrin
