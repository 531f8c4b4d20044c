// The TCP settings dialog "TCP端口配置": the listening port of the server
// role and the destination address and port of the client role.
#pragma once

#include "gui/transport_settings_dialog.h"

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrin {

class TcpTransport;

class TF_csn : public TransportSettingsDialog {
  Q_OBJECT
 public:
  TF_csn(TcpTransport& transport, TransportHost& host, QWidget* parent = nullptr);

  QFrame* Panel1 = nullptr;
  QGroupBox* Group_Server = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* Edit_ServerPort = nullptr;
  QGroupBox* Group_Client = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label3 = nullptr;
  QLineEdit* Edit_DestAddr = nullptr;
  QLineEdit* Edit_DestPort = nullptr;
  QPushButton* Button_OK = nullptr;
  QPushButton* Button_Cancel = nullptr;

  // Refills the edits from the settings and enables the current role's group.
  void FormActivate() override;
  void Edit_ServerPortChange();
  void Edit_DestPortChange();
  void Button_OKClick();

 private:
  TcpTransport& transport_;
};

}  // namespace kestrin
