#include "transport/serial/tf_csn.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "gui/tf_dialog_panel.h"
#include "gui/transport_seam.h"
#include "transport/serial/serial_transport.h"

namespace kestrin::serial {
namespace {

const QColor kPaneColour(248, 231, 223);

// One radio: its caption, where it stands, and the value it carries.
struct RadioSpec {
  const char* name;
  QString caption;
  int x, y;
  QString hint;  // port name or speed
  int tag;
};

void AddRadios(QGroupBox* group, std::initializer_list<RadioSpec> specs, int width) {
  for (const RadioSpec& s : specs) {
    auto* r = PlaceChild<QRadioButton>(group, s.name, s.caption, s.x, s.y, width, 17);
    r->setProperty("Hint", s.hint);
    r->setProperty("Tag", s.tag);
  }
}

}  // namespace

TF_csn::TF_csn(SerialTransport& transport, TransportHost& host, QWidget* parent)
    : TransportSettingsDialog(host, QStringLiteral("串口配置"), parent), transport_(transport) {
  QFont font(QStringLiteral("宋体"));
  font.setPixelSize(12);
  setFont(font);
  Panel1 = CoverWithPanel(this, 473, 229, kPaneColour);

  // Ports in two columns (COM1-COM4, COM5-COM8); the child order is the form's.
  GroupBox1 = PlaceChild<QGroupBox>(Panel1, "GroupBox1", QStringLiteral("串口选择"), 8, 8, 133, 124);
  const int px[2] = {8, 72};
  const int py[4] = {22, 47, 72, 97};
  AddRadios(GroupBox1,
            {{"Radio_COM1", "COM1", px[0], py[0], "COM1", 0},
             {"Radio_COM2", "COM2", px[0], py[1], "COM2", 0},
             {"Radio_COM3", "COM3", px[0], py[2], "COM3", 0},
             {"Radio_COM5", "COM5", px[1], py[0], "COM5", 0},
             {"Radio_COM4", "COM4", px[0], py[3], "COM4", 0},
             {"Radio_COM7", "COM7", px[1], py[2], "COM7", 0},
             {"Radio_COM8", "COM8", px[1], py[3], "COM8", 0},
             {"Radio_COM6", "COM6", px[1], py[1], "COM6", 0}},
            56);
  // The tool tip shows the device a port name stands for.
  for (QRadioButton* r : Radios(GroupBox1)) {
    const QString name = r->property("Hint").toString();
    r->setToolTip(name + QStringLiteral(" = ") + SerialDevicePath(name));
  }

  // Speeds in three columns of four, ascending.
  GroupBox2 = PlaceChild<QGroupBox>(Panel1, "GroupBox2", QStringLiteral("波特率(bps)"), 144, 8, 193, 124);
  const int sx[3] = {10, 70, 130};
  AddRadios(GroupBox2,
            {{"Radio_300", "300", sx[0], py[0], "300", 0},
             {"Radio_4800", "4.8k", sx[1], py[0], "4800", 0},
             {"Radio_600", "600", sx[0], py[1], "600", 0},
             {"Radio_9600", "9.6k", sx[1], py[1], "9600", 0},
             {"Radio_1200", "1.2k", sx[0], py[2], "1200", 0},
             {"Radio_19200", "19.2k", sx[1], py[2], "19200", 0},
             {"Radio_2400", "2.4k", sx[0], py[3], "2400", 0},
             {"Radio_38400", "38.4k", sx[1], py[3], "38400", 0},
             {"Radio_57600", "57.6k", sx[2], py[0], "57600", 0},
             {"Radio_76800", "76.8k", sx[2], py[1], "76800", 0},
             {"Radio_115200", "115.2k", sx[2], py[2], "115200", 0},
             {"Radio_153600", "153.6k", sx[2], py[3], "153600", 0}},
            60);

  GroupBox3 = PlaceChild<QGroupBox>(Panel1, "GroupBox3", QStringLiteral("停止位"), 344, 8, 121, 60);
  AddRadios(GroupBox3,
            {{"Radio_Stop1", QStringLiteral("1位"), 10, 20, {}, 0},
             {"Radio_Stop15", QStringLiteral("1.5位"), 58, 20, {}, 0},
             {"Radio_Stop2", QStringLiteral("2位"), 10, 39, {}, 0}},
            52);

  // Data bits in two columns (5, 6; 7, 8).
  GroupBox4 = PlaceChild<QGroupBox>(Panel1, "GroupBox4", QStringLiteral("字节长度"), 344, 72, 121, 60);
  AddRadios(GroupBox4,
            {{"Radio_byte5", "5", 10, 20, {}, 0},
             {"Radio_byte7", "7", 62, 20, {}, 2},
             {"Radio_byte6", "6", 10, 39, {}, 1},
             {"Radio_byte8", "8", 62, 39, {}, 3}},
            44);

  // Parities in two columns (无, 奇, 偶; 恒1, 恒0).
  GroupBox5 = PlaceChild<QGroupBox>(Panel1, "GroupBox5", QStringLiteral("校验方式"), 8, 138, 129, 83);
  AddRadios(GroupBox5,
            {{"Radio_Mark", QStringLiteral("恒1"), 68, 20, {}, 3},
             {"Radio_None", QStringLiteral("无"), 10, 20, {}, 0},
             {"Radio_Odd", QStringLiteral("奇"), 10, 40, {}, 1},
             {"Radio_Space", QStringLiteral("恒0"), 68, 40, {}, 4},
             {"Radio_Even", QStringLiteral("偶"), 10, 60, {}, 2}},
            52);

  GroupBox6 = PlaceChild<QGroupBox>(Panel1, "GroupBox6", QStringLiteral("接收间隔超时时间"), 144, 138, 193, 48);
  Edit_TimeOut = PlaceChild<QSpinBox>(GroupBox6, "Edit_TimeOut", 10, 18, 70, 21);
  Edit_TimeOut->setRange(1, 100);
  Edit_TimeOut->setSingleStep(1);
  Edit_TimeOut->setValue(20);
  // Only the buttons and the keys step the value; nothing can be typed,
  // pasted or deleted.
  if (auto* text = Edit_TimeOut->findChild<QLineEdit*>()) text->setReadOnly(true);
  SeSkinLabel1 = PlaceChild<QLabel>(GroupBox6, "SeSkinLabel1", QStringLiteral("毫秒"), 88, 21, 40, 15);

  Check_Parity = PlaceChild<QCheckBox>(Panel1, "Check_Parity", 152, 190, 185, 34);

  QPushButton* ok = nullptr;
  QPushButton* cancel = nullptr;
  QBoxLayout* buttons = OkCancelButtons(Panel1, Qt::Vertical, "Button_OK", "Button_Cancel", ok, cancel);
  Button_OK = ok;
  Button_Cancel = cancel;
  Button_Cancel->setText(QStringLiteral("Cancel"));
  auto* buttonArea = PlaceChild<QWidget>(Panel1, "ButtonArea", 350, 140, 110, 82);
  buttonArea->setLayout(buttons);

  // Each radio's click handler plays the click; a radio that the program
  // checks runs it too (when it was not checked before).
  for (QGroupBox* g : {GroupBox1, GroupBox2, GroupBox3, GroupBox4, GroupBox5})
    for (QRadioButton* r : Radios(g))
      connect(r, &QRadioButton::toggled, this, [this](bool on) { if (on) RadioClick(); });
  connect(Check_Parity, &QCheckBox::toggled, this, [this] { RadioClick(); });
  connect(Button_OK, &QPushButton::clicked, this, [this] { Button_OKClick(); });
  connect(Button_Cancel, &QPushButton::clicked, this, [this] { Button_CancelClick(); });

  // Checked when the form is made: COM1, 2.4k, one stop bit, 8 bits, none;
  // no click plays for these.
  for (QRadioButton* r : findChildren<QRadioButton*>()) r->blockSignals(true);
  findChild<QRadioButton*>(QStringLiteral("Radio_COM1"))->setChecked(true);
  findChild<QRadioButton*>(QStringLiteral("Radio_2400"))->setChecked(true);
  findChild<QRadioButton*>(QStringLiteral("Radio_Stop1"))->setChecked(true);
  findChild<QRadioButton*>(QStringLiteral("Radio_byte8"))->setChecked(true);
  findChild<QRadioButton*>(QStringLiteral("Radio_None"))->setChecked(true);
  for (QRadioButton* r : findChildren<QRadioButton*>()) r->blockSignals(false);
}

QList<QRadioButton*> TF_csn::Radios(QGroupBox* group) {
  return group->findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly);
}

void TF_csn::FormShow() { Check_Parity->setText(QStringLiteral("是否对接收帧\n进行奇偶校验")); }

void TF_csn::FormActivate() {
  const SerialPort& port = transport_.comm32();
  // In each group the first radio (in child order) that matches is checked;
  // a group with no match keeps what it showed.
  auto pick = [](QGroupBox* group, const auto& matches) {
    const QList<QRadioButton*> radios = Radios(group);
    for (int i = 0; i < radios.size(); ++i) {
      if (matches(radios[i], i)) {
        radios[i]->setChecked(true);
        return true;
      }
    }
    return false;
  };
  // Except the port: a name that no radio offers (a path, a by-id name)
  // shows no port radio at all, so that confirming keeps it.
  if (!pick(GroupBox1, [&](QRadioButton* r, int) { return r->property("Hint").toString() == port.CommName(); })) {
    for (QRadioButton* r : Radios(GroupBox1)) {
      if (!r->isChecked()) continue;
      // An exclusive radio cannot be unchecked on its own.
      r->setAutoExclusive(false);
      r->setChecked(false);
      r->setAutoExclusive(true);
    }
  }
  pick(GroupBox2, [&](QRadioButton* r, int) { return r->property("Hint").toString().toUInt() == port.BaudRate(); });
  pick(GroupBox3, [&](QRadioButton*, int i) { return i == port.StopBits(); });
  pick(GroupBox4, [&](QRadioButton* r, int) { return r->property("Tag").toInt() == port.ByteSize(); });
  pick(GroupBox5, [&](QRadioButton* r, int) { return r->property("Tag").toInt() == port.Parity(); });
}

void TF_csn::Button_OKClick() {
  host_.PlayClick();
  SerialPort& port = transport_.comm32();
  auto checked = [](QGroupBox* group) -> std::pair<QRadioButton*, int> {
    const QList<QRadioButton*> radios = Radios(group);
    for (int i = 0; i < radios.size(); ++i)
      if (radios[i]->isChecked()) return {radios[i], i};
    return {radios.first(), 0};  // these groups always have one checked
  };
  // In this order: the setters of an open port re-apply what changed at once.
  // No port radio checked: the port name is one the dialog does not offer
  // and stays as it is.
  for (QRadioButton* r : Radios(GroupBox1))
    if (r->isChecked()) port.SetCommName(r->property("Hint").toString());
  port.SetBaudRate(checked(GroupBox2).first->property("Hint").toString().toUInt());
  port.SetStopBits(checked(GroupBox3).second);
  port.SetByteSize(checked(GroupBox4).first->property("Tag").toInt());
  port.SetParity(checked(GroupBox5).first->property("Tag").toInt());
  port.SetReadIntervalTimeout(static_cast<std::uint32_t>(Edit_TimeOut->value()));
  port.SetParityCheck(Check_Parity->isChecked());
  host_.SetSettingsStatusText(transport_.StatusPanelText());
  accept();
}

void TF_csn::RadioClick() { host_.PlayClick(); }

}  // namespace kestrin::serial
