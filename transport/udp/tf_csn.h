// The UDP settings dialog "UDP端口配置": the receive port, the destination
// address and port, and the multicast option with its group.
#pragma once

#include "gui/transport_settings_dialog.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrin {

class UdpTransport;

namespace udp {

class TF_csn : public TransportSettingsDialog {
  Q_OBJECT
 public:
  TF_csn(UdpTransport& transport, TransportHost& host, QWidget* parent = nullptr);

  QFrame* Panel1 = nullptr;
  QGroupBox* GroupBox2 = nullptr;  // "接收设置"
  QLabel* Label2 = nullptr;
  QLineEdit* Edit_RecvPort = nullptr;
  QGroupBox* GroupBox1 = nullptr;  // "发送设置"
  QLabel* Label1 = nullptr;
  QLineEdit* Edit_DestAddr = nullptr;
  QLabel* Label3 = nullptr;
  QLineEdit* Edit_SendPort = nullptr;
  QGroupBox* GroupBox3 = nullptr;  // "组播设定"
  QCheckBox* Check_MultiCast = nullptr;
  QLabel* Label4 = nullptr;
  QLineEdit* Edit_MultiAddr = nullptr;
  QPushButton* Button_OK = nullptr;
  QPushButton* Button_Cancel = nullptr;

  // Refills the controls from the settings, in the order the change
  // handlers expect (a stored port that is no port is corrected at once).
  void FormActivate() override;
  void Edit_RecvPortChange();
  void Edit_SendPortChange();
  void Check_MultiCastClick();
  void Button_OKClick();

 private:
  UdpTransport& transport_;
};

}  // namespace udp
}  // namespace kestrin
