// The send path: send options page, send command and send timer.
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QVBoxLayout>
#include <chrono>
#include <climits>
#include <cmath>
#include <memory>
#include <random>

#include "engine/send_text.h"
#include "gui/text_codec.h"
#include "gui/tf_main.h"
#include "gui/ts_rich_edit.h"

namespace kestrin {
namespace {

// A whole number as the user may type it: optional sign, decimal digits,
// within the 32-bit range.
bool ParseWholeNumber(const QString& text, long long& value) {
  bool ok = false;
  const QString t = text.trimmed();
  if (t.isEmpty() || t.size() != text.size()) return false;
  value = t.toLongLong(&ok, 10);
  return ok && value >= INT32_MIN && value <= INT32_MAX;
}

// A real number as the user may type it: optional sign, decimal digits with
// an optional point and fraction, an optional exponent.
bool ParseRealNumber(const QString& text, double& value) {
  static const QRegularExpression pattern(
      QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
  if (!pattern.match(text).hasMatch()) return false;
  bool ok = false;
  value = text.toDouble(&ok);
  return ok && std::isfinite(value);
}

// Seconds as whole milliseconds, truncated; a value typed in decimal such as
// 4.35 is not cut to 4349 by the binary rounding of the product.
int SecondsToMilliseconds(double seconds) {
  const double ms = std::floor(seconds * 1000.0 + 1e-7);
  if (ms <= 0) return 0;
  if (ms >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(ms);
}

const QColor kSendEcho(RgbRed(kSendLabelColor), RgbGreen(kSendLabelColor), RgbBlue(kSendLabelColor));

}  // namespace

void Tf_main::Edit_FrameNumChange(QLineEdit* sender) {
  long long value = 0;
  const bool whole = ParseWholeNumber(sender->text(), value);
  if (whole && value >= 1 && value <= 32767) return;
  if (!whole) messages_->Error(QStringLiteral("请输入正整数!"));
  else messages_->Warning(QStringLiteral("请输入正整数1-32767范围内!"));
  // Writing "1" runs the check again, which passes without a message.
  sender->setText(QStringLiteral("1"));
  sender->selectAll();
}

void Tf_main::Edit_TimeChange() {
  double value = 0;
  if (ParseRealNumber(Edit_Time->text(), value) && value >= 0) return;
  messages_->Error(QStringLiteral("请输入正实数!"));
  Edit_Time->setText(QStringLiteral("1"));
  Edit_Time->selectAll();
}

void Tf_main::BuildSendSetupPage(QWidget* page) {
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  Pa_SendSetup = new QFrame(page);
  Pa_SendSetup->setObjectName(QStringLiteral("Pa_SendSetup"));
  QPalette pal = Pa_SendSetup->palette();
  pal.setColor(QPalette::Window, profile_.paneColor);
  Pa_SendSetup->setPalette(pal);
  Pa_SendSetup->setAutoFillBackground(true);
  outer->addWidget(Pa_SendSetup);

  auto named = [](QWidget* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
  };
  auto* row = new QHBoxLayout(Pa_SendSetup);
  row->setContentsMargins(4, 2, 4, 2);
  row->setSpacing(4);

  Group_SendStyle = new QGroupBox(QStringLiteral("发送方式"), Pa_SendSetup);
  named(Group_SendStyle, "Group_SendStyle");
  auto* style = new QVBoxLayout(Group_SendStyle);
  style->setContentsMargins(4, 2, 4, 2);
  style->setSpacing(0);
  Radio_SingleLine = new QRadioButton(QStringLiteral("单行"), Group_SendStyle);
  Radio_Block = new QRadioButton(QStringLiteral("循环"), Group_SendStyle);
  Radio_RandomLine = new QRadioButton(QStringLiteral("随机"), Group_SendStyle);
  named(Radio_SingleLine, "Radio_SingleLine");
  named(Radio_Block, "Radio_Block");
  named(Radio_RandomLine, "Radio_RandomLine");
  Radio_SingleLine->setChecked(true);
  for (QRadioButton* r : {Radio_SingleLine, Radio_Block, Radio_RandomLine}) style->addWidget(r);
  row->addWidget(Group_SendStyle);

  Group_SendOption = new QGroupBox(QStringLiteral("可选方式"), Pa_SendSetup);
  named(Group_SendOption, "Group_SendOption");
  auto* grid = new QGridLayout(Group_SendOption);
  grid->setContentsMargins(4, 2, 4, 2);
  grid->setHorizontalSpacing(3);
  grid->setVerticalSpacing(1);
  auto edit = [this](const char* name) {
    auto* e = new QLineEdit(QStringLiteral("1"), Group_SendOption);
    e->setObjectName(QString::fromLatin1(name));
    e->setFixedWidth(44);
    return e;
  };
  auto label = [this](const QString& text, const char* name) {
    auto* l = new QLabel(text, Group_SendOption);
    l->setObjectName(QString::fromLatin1(name));
    return l;
  };
  Check_TimeEnabled = new QCheckBox(QStringLiteral("定时"), Group_SendOption);
  named(Check_TimeEnabled, "Check_TimeEnabled");
  Edit_Time = edit("Edit_Time");
  Label1 = label(QStringLiteral("秒"), "Label1");
  Button_SendSetup = new QPushButton(QStringLiteral("确认"), Group_SendOption);
  named(Button_SendSetup, "Button_SendSetup");
  Check_FrameNumEnabled = new QCheckBox(QStringLiteral("一次"), Group_SendOption);
  named(Check_FrameNumEnabled, "Check_FrameNumEnabled");
  Edit_FrameNum = edit("Edit_FrameNum");
  Label4 = label(QStringLiteral("帧"), "Label4");
  Check_RangeEnabled = new QCheckBox(QStringLiteral("从第"), Group_SendOption);
  named(Check_RangeEnabled, "Check_RangeEnabled");
  Edit_BeginFramePos = edit("Edit_BeginFramePos");
  Label2 = label(QStringLiteral("行至第 "), "Label2");
  Edit_EndFramePos = edit("Edit_EndFramePos");
  Label3 = label(QStringLiteral("行"), "Label3");

  grid->addWidget(Check_TimeEnabled, 0, 0);
  grid->addWidget(Edit_Time, 0, 1);
  grid->addWidget(Label1, 0, 2);
  grid->addWidget(Button_SendSetup, 0, 3, 1, 2);
  grid->addWidget(Check_FrameNumEnabled, 1, 0);
  grid->addWidget(Edit_FrameNum, 1, 1);
  grid->addWidget(Label4, 1, 2);
  grid->addWidget(Check_RangeEnabled, 2, 0);
  grid->addWidget(Edit_BeginFramePos, 2, 1);
  grid->addWidget(Label2, 2, 2);
  grid->addWidget(Edit_EndFramePos, 2, 3);
  grid->addWidget(Label3, 2, 4);
  grid->setColumnStretch(5, 1);
  row->addWidget(Group_SendOption, 1);

  // Hidden controls keep their place, so the rows do not move.
  for (QWidget* w : std::initializer_list<QWidget*>{Edit_Time, Label1, Check_RangeEnabled, Edit_BeginFramePos,
                                                    Label2, Edit_EndFramePos, Label3}) {
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
    w->hide();
  }
  for (QWidget* w : std::initializer_list<QWidget*>{Edit_FrameNum, Label4, Edit_BeginFramePos, Label2,
                                                    Edit_EndFramePos, Label3}) {
    w->setEnabled(false);
  }

  Timer_Send = new QTimer(this);
  Timer_Send->setObjectName(QStringLiteral("Timer_Send"));
  Timer_Send->setInterval(1000);
  connect(Timer_Send, &QTimer::timeout, this, [this] { Timer_SendTimer(); });

  auto generator = std::make_shared<std::mt19937>(
      static_cast<std::uint32_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
  SendRandom = [generator](int upper) {
    return std::uniform_int_distribution<int>(0, upper)(*generator);
  };

  // Radios run their handling when they become checked, check boxes on every
  // change of state: also when the program sets them.
  connect(Radio_SingleLine, &QRadioButton::toggled, this, [this](bool on) { if (on) Radio_SingleLineClick(); });
  connect(Radio_Block, &QRadioButton::toggled, this, [this](bool on) { if (on) Radio_BlockClick(); });
  connect(Radio_RandomLine, &QRadioButton::toggled, this, [this](bool on) { if (on) Radio_RandomLineClick(); });
  connect(Check_TimeEnabled, &QCheckBox::toggled, this, [this] { Check_TimeEnabledClick(); });
  connect(Check_FrameNumEnabled, &QCheckBox::toggled, this, [this] { Check_FrameNumEnabledClick(); });
  connect(Check_RangeEnabled, &QCheckBox::toggled, this, [this] { Check_RangeEnabledClick(); });
  connect(Edit_Time, &QLineEdit::textChanged, this, [this] { Edit_TimeChange(); });
  for (QLineEdit* e : {Edit_FrameNum, Edit_BeginFramePos, Edit_EndFramePos}) {
    connect(e, &QLineEdit::textChanged, this, [this, e] { Edit_FrameNumChange(e); });
  }
  connect(Button_SendSetup, &QPushButton::clicked, this, [this] { Button_SendSetupClick(); });

  // The send command: tool button and menu item (F2; captions and key come
  // with the menus). Their enabling is the build's; the window holds the
  // actions so the key works without a menu.
  for (QAction* a : {Act(QStringLiteral("Button_Send")), Act(QStringLiteral("N_Send"))}) {
    connect(a, &QAction::triggered, this, [this] { Button_SendClick(); });
    addAction(a);
  }
}

// ---- visibility and enabling ---------------------------------------------

void Tf_main::Radio_SingleLineClick() {
  PlayClick();
  for (QWidget* w : std::initializer_list<QWidget*>{Check_RangeEnabled, Edit_BeginFramePos, Edit_EndFramePos,
                                                    Label2, Label3}) {
    w->hide();
  }
}

void Tf_main::Radio_BlockClick() {
  PlayClick();
  Check_TimeEnabled->setChecked(true);
  for (QWidget* w : std::initializer_list<QWidget*>{Check_RangeEnabled, Edit_BeginFramePos, Edit_EndFramePos,
                                                    Label2, Label3}) {
    w->show();
  }
}

void Tf_main::Radio_RandomLineClick() {
  PlayClick();
  for (QWidget* w : std::initializer_list<QWidget*>{Check_RangeEnabled, Edit_BeginFramePos, Edit_EndFramePos,
                                                    Label2, Label3}) {
    w->show();
  }
}

void Tf_main::Check_TimeEnabledClick() {
  PlayClick();
  const bool on = Check_TimeEnabled->isChecked();
  Edit_Time->setVisible(on);
  Label1->setVisible(on);
  // In loop mode the timer cannot be switched off.
  if (!on && Radio_Block->isChecked()) Check_TimeEnabled->setChecked(true);
}

void Tf_main::Check_FrameNumEnabledClick() {
  PlayClick();
  const bool on = Check_FrameNumEnabled->isChecked();
  Edit_FrameNum->setEnabled(on);
  Label4->setEnabled(on);
}

void Tf_main::Check_RangeEnabledClick() {
  PlayClick();
  const bool on = Check_RangeEnabled->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{Edit_BeginFramePos, Edit_EndFramePos, Label2, Label3}) {
    w->setEnabled(on);
  }
}

// ---- apply ------------------------------------------------------------------

void Tf_main::SetSendTimerOn(bool on) {
  if (on) ++sendTimerRun_;
  sendTimerOn_ = on;
  if (on && Timer_Send->interval() > 0) Timer_Send->start();
  else Timer_Send->stop();
}

void Tf_main::Button_SendSetupClick() {
  PlayClick();
  if (Radio_SingleLine->isChecked()) state_.SendMode = 1;
  else if (Radio_Block->isChecked()) state_.SendMode = 0;
  else if (Radio_RandomLine->isChecked()) state_.SendMode = 2;

  long long copies = 1;
  if (!Check_FrameNumEnabled->isChecked() || !ParseWholeNumber(Edit_FrameNum->text(), copies) || copies < 1 ||
      copies > 32767) {
    copies = 1;
  }
  state_.FramesPerSend = static_cast<std::int32_t>(copies);

  if (Check_TimeEnabled->isChecked()) {
    double seconds = 1;
    if (!ParseRealNumber(Edit_Time->text(), seconds) || seconds < 0) seconds = 1;
    Timer_Send->setInterval(SecondsToMilliseconds(seconds));
    SetSendTimerOn(true);
  } else {
    SetSendTimerOn(false);
  }

  if (Check_RangeEnabled->isChecked()) {
    long long begin = 1, end = 1;
    if (!ParseWholeNumber(Edit_BeginFramePos->text(), begin)) begin = 1;
    if (!ParseWholeNumber(Edit_EndFramePos->text(), end)) end = 1;
    state_.SendRangeBegin = static_cast<std::int32_t>(begin - 1);
    state_.SendRangeEnd = static_cast<std::int32_t>(end - 1);
  } else {
    state_.SendRangeBegin = 0;
    state_.SendRangeEnd = RichEdit_Send->LineCount() - 1;
  }
  state_.SendRangeNext = state_.SendRangeBegin;
}

// ---- sending ------------------------------------------------------------------

void Tf_main::SendModeReset() {
  Radio_SingleLine->setChecked(true);
  state_.SendMode = 1;
  SetSendTimerOn(false);
}

void Tf_main::SendCopiesReset() {
  SendModeReset();
  Check_FrameNumEnabled->setChecked(false);
  state_.FramesPerSend = 1;
}

void Tf_main::SendLine(int index) {
  const std::string line = ToGbk(RichEdit_Send->Line(index));
  if (line.empty()) return;
  const std::string body(StripLineComment(line));
  const std::int64_t copies = state_.FramesPerSend;
  const QString tooManyCopies = QStringLiteral("一次发送帧数太大，总报文长度超过65536,请修改!");

  if (state_.SendAscii) {
    if (static_cast<std::int64_t>(body.size()) * copies > kMaxSendTotal) {
      SendCopiesReset();
      messages_->Warning(tooManyCopies);
      return;
    }
    SendEscapedText(body, state_.FramesPerSend);
  } else {
    const HexCheck check = CheckHexText(body);
    const QString number = QString::number(static_cast<long long>(index) + 1);
    switch (check.kind) {
      case HexCheck::Kind::FormatError:
        SendModeReset();
        messages_->Warning(QStringLiteral("第") + number + QStringLiteral("行发报报文存在格式错误,请修改!"));
        return;
      case HexCheck::Kind::TooLong:
        SendModeReset();
        messages_->Warning(QStringLiteral("第") + number + QStringLiteral("行发送报文长度超过65536,请修改!"));
        return;
      case HexCheck::Kind::NoCompleteByte:
        return;
      case HexCheck::Kind::Count:
        break;
    }
    if (check.count * copies > kMaxSendTotal) {
      SendCopiesReset();
      messages_->Warning(tooManyCopies);
      return;
    }
    SendLineStrToByte(body);
    SendBytes(SendBuffer.data(), static_cast<int>(check.count * copies));
  }

  if (state_.AllInOne) {
    std::string echo;
    echo.reserve((body.size() + 1) * static_cast<std::size_t>(copies));
    echo = body;
    for (std::int64_t c = 1; c < copies; ++c) {
      echo.push_back(' ');
      echo += body;
    }
    AppendRecvLog(QStringLiteral("Send: "), kSendEcho);
    AppendRecvLog(FromRawBytes(echo), kSendEcho, !state_.SendAscii);
  }
}

void Tf_main::Button_SendClick() {
  PlayClick();
  SendLine(RichEdit_Send->CaretLine());
}

bool Tf_main::SendRunFailed(SendRun run) {
  switch (run.sender) {
    case SendRun::Sender::None:
      return true;
    case SendRun::Sender::SendTimer:
      if (run.run == failedSendTimerRun_) return false;
      failedSendTimerRun_ = run.run;
      // The page stays as it is: "定时" ticked and the mode kept, so that
      // one apply starts the timer again.
      if (run.run == sendTimerRun_) SetSendTimerOn(false);
      return true;
    case SendRun::Sender::TriggerReplies:
      if (run.run == failedTriggerRun_) return false;
      failedTriggerRun_ = run.run;
      if (run.run == triggerRun_) TriggerRepliesOff();
      return true;
  }
  return true;
}

void Tf_main::SendTriggerReply(const std::uint8_t* bytes, int count) {
  // A box asked for during the reply (one that cannot be sent) switches the
  // replies off before it opens. With a peer that goes on sending, each box
  // would otherwise bring the next one, and the user could never reach the
  // dialog, the close command or the window's close box.
  const SendRun run{SendRun::Sender::TriggerReplies, triggerRun_};
  MessageGate::RepeatingEvent reply(*gate_, [this, run] { SendRunFailed(run); });
  const QScopedValueRollback<SendRun> marking(runUnderWay_, run);
  SendBytes(bytes, count);
}

void Tf_main::Timer_SendTimer() {
  // A box asked for during the tick (a send that fails, a refused line)
  // turns the timer off before it opens. Were the next tick to come behind
  // the box, a send that fails at every tick would follow each box with the
  // next one, and the user could never reach "定时" or "确认" again.
  const SendRun run{SendRun::Sender::SendTimer, sendTimerRun_};
  MessageGate::RepeatingEvent tick(*gate_, [this, run] { SendRunFailed(run); });
  const QScopedValueRollback<SendRun> marking(runUnderWay_, run);
  switch (state_.SendMode) {
    case 0:
      SendLine(state_.SendRangeNext);
      ++state_.SendRangeNext;
      if (state_.SendRangeNext > state_.SendRangeEnd) state_.SendRangeNext = state_.SendRangeBegin;
      break;
    case 1:
      SendLine(RichEdit_Send->CaretLine());
      break;
    case 2: {
      // The range edits are not ordered; pick between the two ends.
      const int low = std::min(state_.SendRangeBegin, state_.SendRangeEnd);
      const int high = std::max(state_.SendRangeBegin, state_.SendRangeEnd);
      SendLine(low + SendRandom(high - low));
      break;
    }
    default:
      break;
  }
}

}  // namespace kestrin
