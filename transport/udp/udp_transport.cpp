#include "transport/udp/udp_transport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include "engine/ini_file.h"
#include "gui/services.h"
#include "gui/text_codec.h"
#include "transport/udp/tf_csn.h"

namespace kestrin {
namespace {

constexpr char kSectionServer[] = "UDPServer";
constexpr char kKeyRecvPort[] = "Server Port";
constexpr char kKeyJoin[] = "Join Multicast Group?";
constexpr char kKeyGroup[] = "Server Multicast Group";
constexpr char kSectionClient[] = "UDPClient";
constexpr char kKeyDestAddr[] = "Client Host";
constexpr char kKeyDestPort[] = "Client Port";

// One data event reads at most this long before it lets the window have its
// turn; the socket raises the event again for what is left.
constexpr qint64 kReadSliceMs = 8;

}  // namespace

UdpTransport::UdpTransport(Options options)
    : server_(std::make_unique<UdpReceiveSocket>()),
      client_(std::make_unique<UdpSender>(options.sendBacklogLimit)),
      plainBox_(std::move(options.plainMessageBox)) {
  server_->SetReceiveBufferSize(options.receiveBufferBytes);
  UdpReceiveSocket* srv = server_.get();
  QObject::connect(srv, &UdpReceiveSocket::DataAvailable, srv, [this] { UDPServer1DataAvailable(); });
  QObject::connect(srv, &UdpReceiveSocket::Error, srv, [this](int) { UDPServer1Error(); });
  UdpSender* cli = client_.get();
  QObject::connect(cli, &UdpSender::Error, cli, [this](int) { UDPClient1Error(); });
  QObject::connect(cli, &UdpSender::BacklogLine, cli, [this](const QString& line) {
    if (host_) host_->AppendLogLine(line);
  });
}

UdpTransport::~UdpTransport() {
  host_.Reset(nullptr);
  server_.reset();
  client_.reset();
  if (csn_ && !csn_->parent()) delete csn_.data();
}

void UdpTransport::SetHost(TransportHost* host) {
  QWidget* window = host_.Reset(host);
  if (host_ && !csn_) csn_ = new udp::TF_csn(*this, *host_, window);
}

// ---- settings -------------------------------------------------------------------

void UdpTransport::ReadSettings(IniFile& ini) {
  UdpRecvPort = FromGbk(ini.ReadString(kSectionServer, kKeyRecvPort, "1888"));
  UdpJoinMulticast = ini.ReadBool(kSectionServer, kKeyJoin, false);
  UdpMulticastGroup = FromGbk(ini.ReadString(kSectionServer, kKeyGroup, "236.8.8.8"));
  UdpDestAddr = FromGbk(ini.ReadString(kSectionClient, kKeyDestAddr, "127.0.0.1"));
  UdpSendPort = FromGbk(ini.ReadString(kSectionClient, kKeyDestPort, "1889"));
}

void UdpTransport::WriteSettings(IniFile& ini) {
  ini.WriteString(kSectionServer, kKeyRecvPort, ToGbk(UdpRecvPort));
  ini.WriteBool(kSectionServer, kKeyJoin, UdpJoinMulticast);
  ini.WriteString(kSectionServer, kKeyGroup, ToGbk(UdpMulticastGroup));
  ini.WriteString(kSectionClient, kKeyDestAddr, ToGbk(UdpDestAddr));
  ini.WriteString(kSectionClient, kKeyDestPort, ToGbk(UdpSendPort));
}

QString UdpTransport::UdpStatusText() const {
  return QStringLiteral("接收端口:") + UdpRecvPort + QStringLiteral(", 信宿地址:") + UdpDestAddr + QLatin1Char(' ') +
         UdpSendPort;
}

void UdpTransport::ShowSettings() {
  if (host_) host_->SetSettingsStatusText(UdpStatusText());
}

void UdpTransport::ShowSettingsDialog() {
  if (csn_) csn_->exec();
}

// ---- link -----------------------------------------------------------------------------

void UdpTransport::OpenUdp() {
  // The stored group is joined only while the option is on. A failure
  // reaches UDPServer1Error during the call, which closes again.
  server_->Listen(ListenAddr, UdpRecvPort, UdpJoinMulticast ? UdpMulticastGroup : QString());
}

void UdpTransport::CloseUdp() { server_->Close(); }

void UdpTransport::SendBytes(const std::uint8_t* bytes, int count) {
  if (count > kMaxBlock || count <= 0 || !bytes) return;
  // Independent of the receive socket: sent whether it listens or not. A
  // block of the send timer or of a trigger reply carries its run, for a
  // failure found later.
  client_->Send(UdpDestAddr, UdpSendPort, bytes, count, host_ ? host_->SendRunUnderWay() : SendRun{});
}

// ---- socket events ------------------------------------------------------------------------

void UdpTransport::UDPServer1DataAvailable() {
  // Each datagram is read into the handler's own stack buffer and processed
  // before the next one is read into it.
  std::uint8_t buffer[kMaxBlock];
  QElapsedTimer slice;
  slice.start();
  UdpReceiveSocket* srv = server_.get();
  for (;;) {
    const int length = srv->ReceiveDatagram(buffer, kMaxBlock);
    if (length < 0) return;  // nothing more waiting
    if (length > 0 && host_ && !host_->State().RecvViewPaused) host_->ProcessRecvData(buffer, length);
    // A handler may have closed the socket (the close action).
    if (!srv->IsListening()) return;
    // The clock is read between batches fetched from the system.
    if (srv->Fetched() == 0 && slice.elapsed() >= kReadSliceMs) return;
  }
}

void UdpTransport::UDPServer1Error() {
  if (!host_) return;
  QString text;
  switch (server_->LastError()) {
    case wsa::kAddressInUse: text = QStringLiteral("接收端口正被另一应用程序监听，请关闭该应用程序！"); break;
    case wsa::kNetworkDown: text = QStringLiteral("网络已关闭！"); break;
    case wsa::kNetworkUnreachable: text = QStringLiteral("网络不可到达！"); break;
    default: text = QStringLiteral("网络未连接或其他错误!"); break;
  }
  host_->Messages().Error(text);
  host_->Action_closecom();
}

void UdpTransport::UDPClient1Error() {
  // A block of the send timer or of a trigger reply may fail after its
  // handover has returned (it waited for the system, or behind an open
  // box): its sender goes off before the box as for a failure during the
  // handover, and a run whose failure has been reported gets no further box.
  const SendRun run = client_->LastErrorTag();
  if (run.sender != SendRun::Sender::None && host_ && !host_->SendRunFailed(run)) return;
  const QString text = SocketErrorText(client_->LastError());
  if (plainBox_) plainBox_(text);
  else if (host_) host_->Messages().Show(MessageService::Icon::None, text);
}

}  // namespace kestrin
