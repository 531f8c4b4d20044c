/*
 * Implements the TCP transport: a client socket and a listening server socket are both built at
 * construction with the same send limit, and their signals are wired to handlers that log through
 * the host, switch sending on or off and hand received blocks on. TcpServerMode decides which
 * socket OpenTcp, CloseTcp and SendBytes act on. In the server role every accepted connection's
 * data is shown, but only the first accepted connection is sent to or closed by CloseTcp. Settings
 * move between the INI file and the members with GBK conversion. Most handlers return early while
 * no host is set.
 */
#include "transport/tcp/tcp_transport.h"

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <array>

#include "engine/ini_file.h"
#include "engine/terminal_state.h"
#include "gui/services.h"
#include "gui/text_codec.h"
#include "transport/tcp/tcp_duration.h"
#include "transport/tcp/tf_csn.h"

namespace kestrin {
namespace {

constexpr char kSectionRole[] = "TCPServerEnabled";
constexpr char kKeyRole[] = "IS IT A TCP SERVER?";
constexpr char kSectionServer[] = "TCPServer";
constexpr char kKeyListenPort[] = "Server Port";
constexpr char kSectionDest[] = "TCPDestServer";
constexpr char kKeyDestAddr[] = "TCP Destination Server IP Address";
constexpr char kKeyDestPort[] = "TCP Destination Server Port";

}  // namespace

// The factory lambda captures sendLimit by value, so each accepted connection gets the same bound
// as the client socket long after the constructor has returned.
TcpTransport::TcpTransport(std::int64_t sendLimit)
    : cli_(std::make_unique<TcpClientSocket>()), srv_(std::make_unique<TcpServerSocket>()) {
  cli_->SetSendLimit(sendLimit);
  srv_->clientFactory = [sendLimit] {
    auto* client = new TTcpSrvClient;
    client->SetSendLimit(sendLimit);
    return client;
  };

  TcpClientSocket* cli = cli_.get();
  // Each connection uses the socket itself as context object, so it is removed when that socket is
  // freed and no handler runs on a destroyed socket.
  QObject::connect(cli, &TcpClientSocket::DnsLookupDone, cli, [this](int e) { CliWSocketDnsLookupDone(e); });
  QObject::connect(cli, &TcpClientSocket::SessionConnected, cli, [this](int e) { CliWSocketSessionConnected(e); });
  QObject::connect(cli, &TcpStream::DataAvailable, cli, [this] { CliWSocketDataAvailable(); });
  QObject::connect(cli, &TcpClientSocket::SessionClosed, cli, [this](int e) { CliWSocketSessionClosed(e); });

  TcpServerSocket* srv = srv_.get();
  QObject::connect(srv, &TcpServerSocket::ClientConnect, srv, [this](TcpServerConnection* c) { SrvWSocketClientConnect(c); });
  QObject::connect(srv, &TcpServerSocket::ClientDisconnect, srv,
                   [this](TcpServerConnection* c, int e) { SrvWSocketClientDisconnect(c, e); });
  QObject::connect(srv, &TcpServerSocket::Error, srv, [this](int) { SrvWSocketError(); });
  QObject::connect(srv, &TcpServerSocket::BgException, srv,
                   [this](const HandlerFailure& f, bool* canClose) { SrvWSocketBgException(f, canClose); });
}

// The host is cleared first, so the handlers that check host_ do nothing while the sockets are
// torn down.
TcpTransport::~TcpTransport() {
  // Open connections end without events.
  host_.Reset(nullptr);
  srv_.reset();
  cli_.reset();
  // A dialog with a parent is left to its parent; the QPointer is null if it has already been
  // freed.
  if (csn_ && !csn_->parent()) delete csn_.data();
}

void TcpTransport::SetHost(TransportHost* host) {
  host_.Reset(host);
  if (host_) CreateUi();
}

// Called only from SetHost after host_ was checked, so host_ is non-null here.
void TcpTransport::CreateUi() {
  QWidget* window = host_->HostWindow();
  CreateRoleActions(window);
  // The dialog is made once, on the first host set; later calls keep it.
  if (!csn_) csn_ = new TF_csn(*this, *host_, window);
}

void TcpTransport::CreateRoleActions(QObject* parent) {
  // Without a window the actions hang on ownUi_, which the transport frees with itself.
  if (!parent) {
    if (!ownUi_) ownUi_ = std::make_unique<QObject>();
    parent = ownUi_.get();
  }
  // The QPointer turns null if the parent freed the action, so a new one is made on the next call.
  if (!nServer_) {
    nServer_ = new QAction(QStringLiteral("服务器"), parent);
    nServer_->setObjectName(QStringLiteral("N_Server"));
    nServer_->setShortcut(QKeySequence(Qt::Key_F5));
    nServer_->setCheckable(true);
    nServer_->setChecked(TcpServerMode);
    QObject::connect(nServer_, &QAction::triggered, nServer_, [this] { N_ServerClick(); });
  }
  if (!nClient_) {
    nClient_ = new QAction(QStringLiteral("客户端"), parent);
    nClient_->setObjectName(QStringLiteral("N_Client"));
    nClient_->setShortcut(QKeySequence(Qt::Key_F6));
    nClient_->setCheckable(true);
    nClient_->setChecked(!TcpServerMode);
    QObject::connect(nClient_, &QAction::triggered, nClient_, [this] { N_ClientClick(); });
  }
}

// ---- settings -------------------------------------------------------------------

void TcpTransport::ReadSettings(IniFile& ini) {
  // The defaults match the member initializers, so a missing key leaves the same values as a fresh
  // transport.
  TcpServerMode = ini.ReadBool(kSectionRole, kKeyRole, true);
  TcpListenPort = FromGbk(ini.ReadString(kSectionServer, kKeyListenPort, "2404"));
  TcpDestAddr = FromGbk(ini.ReadString(kSectionDest, kKeyDestAddr, "127.0.0.1"));
  TcpDestPort = FromGbk(ini.ReadString(kSectionDest, kKeyDestPort, "2404"));
}

void TcpTransport::WriteSettings(IniFile& ini) {
  ini.WriteBool(kSectionRole, kKeyRole, TcpServerMode);
  ini.WriteString(kSectionServer, kKeyListenPort, ToGbk(TcpListenPort));
  ini.WriteString(kSectionDest, kKeyDestAddr, ToGbk(TcpDestAddr));
  ini.WriteString(kSectionDest, kKeyDestPort, ToGbk(TcpDestPort));
}

// The stored text is appended as it is: server mode with port "2404" gives the server prefix
// followed by 2404.
QString TcpTransport::TcpStatusText() const {
  if (TcpServerMode) return QStringLiteral("TCP服务器, 监听端口:") + TcpListenPort;
  return QStringLiteral("TCP客户端, 目标服务器地址:") + TcpDestAddr + QStringLiteral(", 端口:") + TcpDestPort;
}

QString TcpTransport::RoleCaption() const {
  return TcpServerMode ? QStringLiteral("KestrinNet-工业以太网通讯TCP调试工具（V1.1版) -服务器")
                       : QStringLiteral("KestrinNet-工业以太网通讯TCP调试工具（V1.1版) -客户端");
}

void TcpTransport::ShowRole() {
  if (nServer_) nServer_->setChecked(TcpServerMode);
  if (nClient_) nClient_->setChecked(!TcpServerMode);
  if (!host_) return;
  host_->SetWindowCaption(RoleCaption());
  host_->SetSettingsStatusText(TcpStatusText());
}

void TcpTransport::ShowSettings() { ShowRole(); }

void TcpTransport::AddLinkMenuItems(QMenu* menu) {
  // The window may build its menus before it hands itself to the transport.
  if (!menu) return;
  // Actions are created only on the first call; later menus receive the same two actions.
  CreateRoleActions(menu->window());
  menu->addAction(nServer_);
  menu->addAction(nClient_);
}

void TcpTransport::ShowSettingsDialog() {
  if (csn_) csn_->exec();
}

// ---- role commands ------------------------------------------------------------------

void TcpTransport::N_ServerClick() {
  // The close is asked for while TcpServerMode still names the old role.
  if (host_) host_->Action_closecom();
  TcpServerMode = true;
  ShowRole();
}

void TcpTransport::N_ClientClick() {
  if (host_) host_->Action_closecom();
  TcpServerMode = false;
  ShowRole();
}

// ---- link state -----------------------------------------------------------------------

bool TcpTransport::Connected() const { return host_ && host_->State().Connected; }

// Sending commands and the state flag are switched together, so they stay in step.
void TcpTransport::SetConnected(bool connected) {
  if (!host_) return;
  host_->SetSendCommandsEnabled(connected);
  host_->State().Connected = connected;
}

void TcpTransport::OpenTcp() {
  if (TcpServerMode) {
    srv_->Listen(ListenAddr, TcpListenPort);  // a failure reaches SrvWSocketError during the call
  } else {
    cli_->DnsLookup(TcpDestAddr);  // a dotted address connects within this call
  }
}

// Only the first accepted connection is closed here; srv_->Close stops listening only, so any
// other accepted connections stay open.
void TcpTransport::CloseTcp() {
  if (TcpServerMode) {
    if (TcpServerConnection* first = srv_->ClientAt(0)) first->Close();  // its end is reported later
    srv_->Close();
  } else {
    cli_->Close();
  }
}

TcpStream* TcpTransport::SendTarget() const {
  // In the server role this is the first accepted connection, or nullptr when none has been
  // accepted.
  return TcpServerMode ? static_cast<TcpStream*>(srv_->ClientAt(0)) : cli_.get();
}

void TcpTransport::SendBytes(const std::uint8_t* bytes, int count) {
  // Oversized, empty or null blocks are dropped without a log line.
  if (count > kMaxBlock || count <= 0 || !bytes) return;
  if (!Connected()) return;
  TcpStream* target = SendTarget();
  if (!target) return;
  // A peer that does not read would let the queue grow without end: a block
  // that does not fit is dropped whole, so what is queued keeps its order.
  const SendBacklog::Verdict verdict = target->Backlog().Admit(target->PendingBytes(), count);
  // Admit may produce a log line whether it admits the block or not.
  if (verdict.logLine && host_) host_->AppendLogLine(QString::fromStdString(*verdict.logLine));
  if (!verdict.admit) return;
  QString error;
  // A failed send is reported in the log; the link stays as it is. A reset
  // found while sending ends the connection through its close event.
  if (!target->Send(bytes, count, &error) && host_) host_->AppendLogLine(error);
}

// ---- client role --------------------------------------------------------------------------

void TcpTransport::CliWSocketDnsLookupDone(int error) {
  if (!host_) return;
  // An error code and an empty result are both treated as a failed lookup, and the link is closed.
  if (error != 0 || cli_->DnsResult().isEmpty()) {
    host_->AppendLogLine(QStringLiteral("Host lookup failed: %1: %2").arg(TcpDestAddr, cli_->DnsErrorText()));
    host_->Action_closecom();
    return;
  }
  QString why;
  // A port text that Connect rejects starts nothing, so no close event will follow; the link is
  // closed here instead.
  if (!cli_->Connect(cli_->DnsResult(), TcpDestPort, &why)) {
    host_->AppendLogLine(QStringLiteral("Cannot connect: ") + why);
    host_->Action_closecom();
  }
}

void TcpTransport::CliWSocketSessionConnected(int error) {
  if (!host_) return;
  if (error != 0) {
    // A failed attempt: named in the log; sending stays disabled and the
    // close event follows.
    host_->AppendLogLine(QStringLiteral("Connection failed: ") + cli_->ConnectErrorText());
    return;
  }
  host_->AppendLogLine(QStringLiteral("Connected"));
  SetConnected(true);
}

void TcpTransport::ReadBlock(TcpStream& stream) {
  // The block is read in any case; while the display is paused it is dropped.
  const int count = stream.ReceiveInto(recvBuffer_.data(), kMaxBlock);
  // Reading even while paused consumes the bytes, so DataAvailable is not raised again for the
  // same data.
  if (count > 0 && host_ && !host_->State().RecvViewPaused) host_->ProcessRecvData(recvBuffer_.data(), count);
}

void TcpTransport::CliWSocketDataAvailable() { ReadBlock(*cli_); }

// The error code is not used; every close ends the link the same way.
void TcpTransport::CliWSocketSessionClosed(int /*error*/) {
  if (!host_) return;
  host_->AppendLogLine(QStringLiteral("Disconnected"));
  host_->Action_closecom();
}

// ---- server role ----------------------------------------------------------------------------

void TcpTransport::SrvWSocketClientConnect(TcpServerConnection* connection) {
  // The cast holds because clientFactory creates only TTcpSrvClient objects.
  auto* client = static_cast<TTcpSrvClient*>(connection);
  QObject::connect(client, &TcpStream::DataAvailable, client, [this, client] { ClientDataAvailable(client); });
  QObject::connect(client, &TcpServerConnection::BgException, client,
                   [this, client](const HandlerFailure& f, bool* canClose) { ClientBgException(client, f, canClose); });
  // Set before the host check, so the duration can always be computed at disconnect.
  client->AcceptedAt = QDateTime::currentDateTime();
  if (!host_) return;
  SetConnected(true);
  host_->AppendLogLine(QStringLiteral("Connected with ") + client->PeerAddr());
}

void TcpTransport::SrvWSocketClientDisconnect(TcpServerConnection* connection, int /*error*/) {
  auto* client = static_cast<TTcpSrvClient*>(connection);
  if (!host_) return;
  // Accepted at 10:00:00 and ending at 10:01:05 gives 65 seconds for DurationText.
  const qint64 seconds = client->AcceptedAt.secsTo(QDateTime::currentDateTime());
  host_->AppendLogLine(QStringLiteral("Client disconnecting: ") + client->PeerAddr() + QStringLiteral("   Duration: ") +
                       DurationText(seconds));
  // Any connection's end marks the link not connected.
  SetConnected(false);
}

void TcpTransport::SrvWSocketError() {
  if (!host_) return;
  host_->AppendLogLine(QStringLiteral("Cannot listen on port %1: %2").arg(TcpListenPort, srv_->ErrorText()));
  host_->Action_closecom();
}

// Setting canClose to true makes the server abort its listening socket after this handler returns.
void TcpTransport::SrvWSocketBgException(const HandlerFailure& failure, bool* canClose) {
  if (host_) {
    host_->Messages().Error(QStringLiteral("Server exception occured: ") + failure.className + QStringLiteral(": ") +
                            failure.message);
    host_->Action_closecom();
  }
  *canClose = true;
}

void TcpTransport::ClientDataAvailable(TTcpSrvClient* client) { ReadBlock(*client); }

// The connection is aborted afterwards because canClose is true; the link itself is not closed,
// only logged.
void TcpTransport::ClientBgException(TTcpSrvClient* /*client*/, const HandlerFailure& failure, bool* canClose) {
  if (host_)
    host_->AppendLogLine(QStringLiteral("Client exception occured: ") + failure.className + QStringLiteral(": ") +
                         failure.message);
  *canClose = true;
}

}  // namespace kestrin
