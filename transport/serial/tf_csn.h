// The serial settings dialog "串口配置": port, speed, stop bits, data bits,
// parity, receive interval and parity check. It edits the port's settings
// directly and keeps no copy of them.
#pragma once

#include <QList>

#include "gui/transport_settings_dialog.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace kestrin {

class SerialTransport;

namespace serial {

class TF_csn : public TransportSettingsDialog {
  Q_OBJECT
 public:
  TF_csn(SerialTransport& transport, TransportHost& host, QWidget* parent = nullptr);

  QFrame* Panel1 = nullptr;
  QGroupBox* GroupBox1 = nullptr;  // "串口选择": the value is the radio's "Hint"
  QGroupBox* GroupBox2 = nullptr;  // "波特率(bps)": "Hint" read as a number
  QGroupBox* GroupBox3 = nullptr;  // "停止位": position in the group
  QGroupBox* GroupBox4 = nullptr;  // "字节长度": "Tag"
  QGroupBox* GroupBox5 = nullptr;  // "校验方式": "Tag"
  QGroupBox* GroupBox6 = nullptr;  // "接收间隔超时时间"
  QSpinBox* Edit_TimeOut = nullptr;
  QLabel* SeSkinLabel1 = nullptr;
  QCheckBox* Check_Parity = nullptr;
  QPushButton* Button_OK = nullptr;
  QPushButton* Button_Cancel = nullptr;

  // The radios of a group in the group's child order.
  static QList<QRadioButton*> Radios(QGroupBox* group);

  void FormShow() override;
  // Checks the radio of each group that matches the port's settings.
  void FormActivate() override;
  void Button_OKClick();
  // The click handler of every radio and of the check box: the click sound.
  void RadioClick();

 private:
  SerialTransport& transport_;
};

}  // namespace serial
}  // namespace kestrin
