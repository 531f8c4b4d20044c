/*
 * Builds the UDP settings dialog: receive port, destination address and send port, and a multicast
 * group that is shown only while its check box is ticked. Each activation refills the controls
 * from the transport. The port edits are checked as they change, and OK checks both addresses
 * before writing every value back and refreshing the status text.
 */
#include "transport/udp/tf_csn.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "engine/dotted_ip.h"
#include "gui/services.h"
#include "gui/text_codec.h"
#include "gui/tf_dialog_panel.h"
#include "gui/transport_seam.h"
#include "transport/udp/udp_socket.h"
#include "transport/udp/udp_transport.h"

namespace kestrin::udp {
namespace {

const QColor kPaneColour(216, 228, 248);

}  // namespace

TF_csn::TF_csn(UdpTransport& transport, TransportHost& host, QWidget* parent)
    : TransportSettingsDialog(host, QStringLiteral("UDP端口配置"), parent), transport_(transport) {
  // The panel covers the whole 473 by 229 dialog in kPaneColour.
  Panel1 = CoverWithPanel(this, 473, 229, kPaneColour);

  GroupBox2 = PlaceChild<QGroupBox>(Panel1, "GroupBox2", QStringLiteral("接收设置"), 16, 16, 150, 96);
  Label2 = PlaceChild<QLabel>(GroupBox2, "Label2", QStringLiteral("接收端口"), 14, 42, 56, 16);
  Edit_RecvPort = PlaceChild<QLineEdit>(GroupBox2, "Edit_RecvPort", QStringLiteral("1888"), 76, 39, 56, 22);

  GroupBox1 = PlaceChild<QGroupBox>(Panel1, "GroupBox1", QStringLiteral("发送设置"), 180, 16, 277, 96);
  Label1 = PlaceChild<QLabel>(GroupBox1, "Label1", QStringLiteral("信宿地址"), 14, 30, 56, 16);
  Edit_DestAddr = PlaceChild<QLineEdit>(GroupBox1, "Edit_DestAddr", QStringLiteral("127.0.0.1"), 76, 27, 120, 22);
  Label3 = PlaceChild<QLabel>(GroupBox1, "Label3", QStringLiteral("发送端口"), 14, 62, 56, 16);
  Edit_SendPort = PlaceChild<QLineEdit>(GroupBox1, "Edit_SendPort", QStringLiteral("1889"), 76, 59, 56, 22);

  GroupBox3 = PlaceChild<QGroupBox>(Panel1, "GroupBox3", QStringLiteral("组播设定"), 16, 120, 441, 56);
  Check_MultiCast = PlaceChild<QCheckBox>(GroupBox3, "Check_MultiCast", QStringLiteral("支持组播"), 14, 24, 96, 22);
  Label4 = PlaceChild<QLabel>(GroupBox3, "Label4", QStringLiteral("加入组播组:"), 150, 27, 80, 16);
  Edit_MultiAddr = PlaceChild<QLineEdit>(GroupBox3, "Edit_MultiAddr", QStringLiteral("236.8.8.8"), 236, 24, 120, 22);
  // The group label and edit stay hidden until multicast is ticked.
  Label4->setVisible(false);
  Edit_MultiAddr->setVisible(false);

  auto* buttons = new QWidget(Panel1);
  buttons->setGeometry(0, 186, 473, 36);
  buttons->setLayout(OkCancelButtons(buttons, Qt::Horizontal, "Button_OK", "Button_Cancel", Button_OK, Button_Cancel));

  connect(Edit_RecvPort, &QLineEdit::textChanged, this, [this] { Edit_RecvPortChange(); });
  connect(Edit_SendPort, &QLineEdit::textChanged, this, [this] { Edit_SendPortChange(); });
  // A change of state by the program counts as a click too.
  connect(Check_MultiCast, &QCheckBox::toggled, this, [this] { Check_MultiCastClick(); });
  connect(Button_OK, &QPushButton::clicked, this, [this] { Button_OKClick(); });
  connect(Button_Cancel, &QPushButton::clicked, this, [this] { Button_CancelClick(); });
}

void TF_csn::FormActivate() {
  Edit_RecvPort->setText(transport_.UdpRecvPort);
  // setChecked raises toggled only when the state actually changes, so the group widgets'
  // visibility is updated only then.
  Check_MultiCast->setChecked(transport_.UdpJoinMulticast);
  Edit_DestAddr->setText(transport_.UdpDestAddr);
  Edit_SendPort->setText(transport_.UdpSendPort);
  // Unticked, the group edit keeps what it showed last.
  if (Check_MultiCast->isChecked()) Edit_MultiAddr->setText(transport_.UdpMulticastGroup);
}

void TF_csn::Edit_RecvPortChange() {
  // An empty optional from UdpPortNumber marks the text invalid; the receive fallback is 1888 and
  // the send fallback below is 1889.
  CheckPortEdit(Edit_RecvPort, UdpPortNumber(Edit_RecvPort->text()).has_value(),
                QStringLiteral("接收端口请输入正整数(1-65535)!"), QStringLiteral("1888"));
}

void TF_csn::Edit_SendPortChange() {
  CheckPortEdit(Edit_SendPort, UdpPortNumber(Edit_SendPort->text()).has_value(),
                QStringLiteral("发送端口请输入正整数(1-65535)!"), QStringLiteral("1889"));
}

void TF_csn::Check_MultiCastClick() {
  // Because toggled drives this, a change of state made by FormActivate also plays the click.
  host_.PlayClick();
  const bool on = Check_MultiCast->isChecked();
  Label4->setVisible(on);
  Edit_MultiAddr->setVisible(on);
}

void TF_csn::Button_OKClick() {
  host_.PlayClick();
  if (!IsDottedIP(ToGbk(Edit_DestAddr->text()))) {
    host_.Messages().Warning(QStringLiteral("信宿IP地址存在格式错误,请修改!"));
    return;
  }
  // The group address is checked only while multicast is ticked.
  if (Check_MultiCast->isChecked() && !IsDottedIP(ToGbk(Edit_MultiAddr->text()))) {
    host_.Messages().Warning(QStringLiteral("组播的组IP地址存在格式错误,请修改!"));
    return;
  }
  transport_.UdpRecvPort = Edit_RecvPort->text();
  transport_.UdpDestAddr = Edit_DestAddr->text();
  transport_.UdpSendPort = Edit_SendPort->text();
  transport_.UdpJoinMulticast = Check_MultiCast->isChecked();
  // The group text is stored even when multicast is off.
  transport_.UdpMulticastGroup = Edit_MultiAddr->text();
  host_.SetSettingsStatusText(transport_.UdpStatusText());
  accept();
}

}  // namespace kestrin::udp
