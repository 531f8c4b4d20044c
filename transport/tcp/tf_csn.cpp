#include "transport/tcp/tf_csn.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "engine/dotted_ip.h"
#include "gui/services.h"
#include "gui/text_codec.h"
#include "gui/transport_seam.h"
#include "transport/tcp/tcp_socket.h"
#include "transport/tcp/tcp_transport.h"

namespace kestrin {
namespace {

template <class W>
W* Make(QWidget* parent, const char* name, int x, int y, int w, int h) {
  auto* widget = new W(parent);
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(x, y, w, h);
  return widget;
}

}  // namespace

TF_csn::TF_csn(TcpTransport& transport, TransportHost& host, QWidget* parent)
    : EscDialog([&host] { host.PlayClick(); }, parent), transport_(transport), host_(host) {
  setObjectName(QStringLiteral("F_csn"));
  setWindowTitle(QStringLiteral("TCP端口配置"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFixedSize(432, 195);

  Panel1 = Make<QFrame>(this, "Panel1", 0, 0, 432, 195);
  QPalette pal = Panel1->palette();
  pal.setColor(QPalette::Window, QColor(255, 255, 179));
  Panel1->setPalette(pal);
  Panel1->setAutoFillBackground(true);

  Group_Server = Make<QGroupBox>(Panel1, "Group_Server", 16, 26, 153, 93);
  Group_Server->setTitle(QStringLiteral("TCP服务器设置"));
  Label2 = Make<QLabel>(Group_Server, "Label2", 19, 32, 54, 13);
  Label2->setText(QStringLiteral("监听端口"));
  Edit_ServerPort = Make<QLineEdit>(Group_Server, "Edit_ServerPort", 80, 27, 49, 20);
  Edit_ServerPort->setText(QStringLiteral("1888"));

  Group_Client = Make<QGroupBox>(Panel1, "Group_Client", 184, 26, 225, 91);
  Group_Client->setTitle(QStringLiteral("TCP客户端设置"));
  Group_Client->setEnabled(false);
  Label1 = Make<QLabel>(Group_Client, "Label1", 10, 34, 95, 13);
  Label1->setText(QStringLiteral("目标服务器地址"));
  Label3 = Make<QLabel>(Group_Client, "Label3", 12, 64, 85, 13);
  Label3->setText(QStringLiteral("端         口"));
  Edit_DestAddr = Make<QLineEdit>(Group_Client, "Edit_DestAddr", 120, 32, 89, 20);
  Edit_DestAddr->setText(QStringLiteral("127.0.0.1"));
  Edit_DestPort = Make<QLineEdit>(Group_Client, "Edit_DestPort", 120, 59, 57, 20);
  Edit_DestPort->setText(QStringLiteral("2404"));

  Button_OK = Make<QPushButton>(Panel1, "Button_OK", 192, 144, 75, 25);
  Button_OK->setText(QStringLiteral("确认"));
  Button_OK->setDefault(true);
  Button_Cancel = Make<QPushButton>(Panel1, "Button_Cancel", 288, 144, 75, 25);
  Button_Cancel->setText(QStringLiteral("取消"));
  Button_Cancel->setAutoDefault(true);  // Enter on the focused cancel button cancels

  connect(Edit_ServerPort, &QLineEdit::textChanged, this, [this] { Edit_ServerPortChange(); });
  connect(Edit_DestPort, &QLineEdit::textChanged, this, [this] { Edit_DestPortChange(); });
  connect(Button_OK, &QPushButton::clicked, this, [this] { Button_OKClick(); });
  connect(Button_Cancel, &QPushButton::clicked, this, [this] { Button_CancelClick(); });
}

void TF_csn::showEvent(QShowEvent* event) {
  EscDialog::showEvent(event);  // the Esc hook
  if (!event->spontaneous()) FormActivate();
}

void TF_csn::FormActivate() {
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

void TF_csn::CheckPort(QLineEdit* edit, const QString& message) {
  quint16 port = 0;
  if (ParsePortText(edit->text(), &port)) return;  // left as typed
  host_.Messages().Error(message);
  edit->setText(QStringLiteral("2404"));
  edit->selectAll();
}

void TF_csn::Edit_ServerPortChange() {
  CheckPort(Edit_ServerPort, QStringLiteral("接收端口请输入正整数(1-65535)!"));
}

void TF_csn::Edit_DestPortChange() {
  CheckPort(Edit_DestPort, QStringLiteral("发送端口请输入正整数(1-65535)!"));
}

void TF_csn::Button_OKClick() {
  host_.PlayClick();
  if (!IsDottedIP(ToGbk(Edit_DestAddr->text()))) {
    host_.Messages().Warning(QStringLiteral("信宿IP地址存在格式错误,请修改!"));
    return;
  }
  transport_.TcpListenPort = Edit_ServerPort->text();
  transport_.TcpDestAddr = Edit_DestAddr->text();
  transport_.TcpDestPort = Edit_DestPort->text();
  host_.SetSettingsStatusText(transport_.TcpStatusText());
  accept();
}

void TF_csn::Button_CancelClick() {
  host_.PlayClick();
  reject();
}

}  // namespace kestrin
