/*
 * Builds the TCP settings dialog at fixed pixel positions, refills its edits from the transport
 * each time it is activated, checks the port edits as they change and writes all three texts back
 * to the transport on confirm. Only the current role's widgets are enabled, but both roles' values
 * are stored on confirm. A rejected destination address keeps the dialog open and stores nothing.
 */
#include "transport/tcp/tf_csn.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "engine/dotted_ip.h"
#include "gui/services.h"
#include "gui/text_codec.h"
#include "gui/transport_seam.h"
#include "transport/tcp/tcp_socket.h"
#include "transport/tcp/tcp_transport.h"

namespace kestrin {
namespace {

const QString kPortFallback = QStringLiteral("2404");

// Only the validity matters; the parsed number is discarded.
bool IsPort(const QLineEdit* edit) {
  quint16 port = 0;
  return ParsePortText(edit->text(), &port);
}

}  // namespace

TF_csn::TF_csn(TcpTransport& transport, TransportHost& host, QWidget* parent)
    : TransportSettingsDialog(host, QStringLiteral("TCP端口配置"), parent), transport_(transport) {
  setFixedSize(432, 195);

  Panel1 = PlaceChild<QFrame>(this, "Panel1", 0, 0, 432, 195);
  QPalette pal = Panel1->palette();
  pal.setColor(QPalette::Window, QColor(255, 255, 179));
  Panel1->setPalette(pal);
  Panel1->setAutoFillBackground(true);

  Group_Server = PlaceChild<QGroupBox>(Panel1, "Group_Server", 16, 26, 153, 93);
  Group_Server->setTitle(QStringLiteral("TCP服务器设置"));
  Label2 = PlaceChild<QLabel>(Group_Server, "Label2", 19, 32, 54, 13);
  Label2->setText(QStringLiteral("监听端口"));
  Edit_ServerPort = PlaceChild<QLineEdit>(Group_Server, "Edit_ServerPort", 80, 27, 49, 20);
  Edit_ServerPort->setText(QStringLiteral("1888"));

  Group_Client = PlaceChild<QGroupBox>(Panel1, "Group_Client", 184, 26, 225, 91);
  Group_Client->setTitle(QStringLiteral("TCP客户端设置"));
  // The client group starts disabled; FormActivate enables whichever role is current.
  Group_Client->setEnabled(false);
  Label1 = PlaceChild<QLabel>(Group_Client, "Label1", 10, 34, 95, 13);
  Label1->setText(QStringLiteral("目标服务器地址"));
  Label3 = PlaceChild<QLabel>(Group_Client, "Label3", 12, 64, 85, 13);
  Label3->setText(QStringLiteral("端         口"));
  Edit_DestAddr = PlaceChild<QLineEdit>(Group_Client, "Edit_DestAddr", 120, 32, 89, 20);
  Edit_DestAddr->setText(QStringLiteral("127.0.0.1"));
  Edit_DestPort = PlaceChild<QLineEdit>(Group_Client, "Edit_DestPort", 120, 59, 57, 20);
  Edit_DestPort->setText(QStringLiteral("2404"));

  Button_OK = PlaceChild<QPushButton>(Panel1, "Button_OK", 192, 144, 75, 25);
  Button_OK->setText(QStringLiteral("确认"));
  Button_OK->setDefault(true);
  Button_Cancel = PlaceChild<QPushButton>(Panel1, "Button_Cancel", 288, 144, 75, 25);
  Button_Cancel->setText(QStringLiteral("取消"));
  Button_Cancel->setAutoDefault(true);  // Enter on the focused cancel button cancels

  connect(Edit_ServerPort, &QLineEdit::textChanged, this, [this] { Edit_ServerPortChange(); });
  connect(Edit_DestPort, &QLineEdit::textChanged, this, [this] { Edit_DestPortChange(); });
  connect(Button_OK, &QPushButton::clicked, this, [this] { Button_OKClick(); });
  connect(Button_Cancel, &QPushButton::clicked, this, [this] { Button_CancelClick(); });
}

void TF_csn::FormActivate() {
  // Every activation overwrites the edits, so text left by a cancelled session does not carry
  // over.
  Edit_ServerPort->setText(transport_.TcpListenPort);
  Edit_DestAddr->setText(transport_.TcpDestAddr);
  Edit_DestPort->setText(transport_.TcpDestPort);
  const bool server = transport_.TcpServerMode;
  for (QWidget* w : {static_cast<QWidget*>(Group_Server), static_cast<QWidget*>(Label2),
                     static_cast<QWidget*>(Edit_ServerPort)})
    w->setEnabled(server);
  for (QWidget* w : {static_cast<QWidget*>(Group_Client), static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label3),
                     static_cast<QWidget*>(Edit_DestAddr), static_cast<QWidget*>(Edit_DestPort)})
    w->setEnabled(!server);
}

void TF_csn::Edit_ServerPortChange() {
  // Runs on every text change, including the setText calls in FormActivate.
  CheckPortEdit(Edit_ServerPort, IsPort(Edit_ServerPort), QStringLiteral("接收端口请输入正整数(1-65535)!"),
                kPortFallback);
}

void TF_csn::Edit_DestPortChange() {
  CheckPortEdit(Edit_DestPort, IsPort(Edit_DestPort), QStringLiteral("发送端口请输入正整数(1-65535)!"), kPortFallback);
}

void TF_csn::Button_OKClick() {
  host_.PlayClick();
  // The destination address is checked in either role; IsDottedIP is given the GBK bytes of the
  // text.
  if (!IsDottedIP(ToGbk(Edit_DestAddr->text()))) {
    host_.Messages().Warning(QStringLiteral("信宿IP地址存在格式错误,请修改!"));
    return;
  }
  // The ports are stored as text exactly as typed.
  transport_.TcpListenPort = Edit_ServerPort->text();
  transport_.TcpDestAddr = Edit_DestAddr->text();
  transport_.TcpDestPort = Edit_DestPort->text();
  // Only the status text is refreshed; the caption is left as it is.
  host_.SetSettingsStatusText(transport_.TcpStatusText());
  accept();
}

}  // namespace kestrin
