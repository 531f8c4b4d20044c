// KestrinNet's transport: TCP as a client of one server or as a server that
// accepts any number of clients, shows what each sends and sends to the
// first of them.
#pragma once

#include <QAction>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

#include "engine/terminal_state.h"
#include "gui/transport_host_link.h"
#include "gui/transport_seam.h"
#include "transport/tcp/tcp_socket.h"
#include "transport/tcp/tf_csn.h"

namespace kestrin {

// One accepted connection, with the moment it was accepted.
class TTcpSrvClient : public TcpServerConnection {
  Q_OBJECT
 public:
  using TcpServerConnection::TcpServerConnection;
  QDateTime AcceptedAt;  // local time
};

class TcpTransport : public Transport {
 public:
  // sendLimit: what one connection may hold unsent beyond what the system
  // takes; a block that does not fit is not sent (and said in the log).
  explicit TcpTransport(std::int64_t sendLimit = SendBacklog::kDefaultLimit);
  ~TcpTransport() override;

  // ---- the seam ------------------------------------------------------------
  void SetHost(TransportHost* host) override;
  void Open() override { OpenTcp(); }
  void Close() override { CloseTcp(); }
  void SendBytes(const std::uint8_t* bytes, int count) override;
  void ReadSettings(IniFile& ini) override;
  void WriteSettings(IniFile& ini) override;
  void ShowSettings() override;
  void AddLinkMenuItems(QMenu* menu) override;
  void ShowSettingsDialog() override;

  // ---- settings (INI keys in ReadSettings) ---------------------------------
  bool TcpServerMode = true;
  QString TcpListenPort = QStringLiteral("2404");
  QString TcpDestAddr = QStringLiteral("127.0.0.1");
  QString TcpDestPort = QStringLiteral("2404");
  // The address the server role binds: all interfaces.
  QString ListenAddr = QStringLiteral("0.0.0.0");

  // Status panel 0 and the window caption of the current role.
  QString TcpStatusText() const;
  QString RoleCaption() const;

  // ---- link ------------------------------------------------------------------
  void OpenTcp();
  void CloseTcp();

  // ---- role commands ("服务器" F5, "客户端" F6) ------------------------------
  void N_ServerClick();
  void N_ClientClick();
  QAction* N_Server() const { return nServer_; }
  QAction* N_Client() const { return nClient_; }

  // ---- socket event handlers --------------------------------------------------
  void CliWSocketDnsLookupDone(int error);
  void CliWSocketSessionConnected(int error);
  void CliWSocketDataAvailable();
  void CliWSocketSessionClosed(int error);
  void SrvWSocketClientConnect(TcpServerConnection* client);
  void SrvWSocketClientDisconnect(TcpServerConnection* client, int error);
  void SrvWSocketError();
  void SrvWSocketBgException(const HandlerFailure& failure, bool* canClose);
  void ClientDataAvailable(TTcpSrvClient* client);
  // Reads one block of at most 65536 bytes and hands it on unless paused.
  void ReadBlock(TcpStream& stream);
  void ClientBgException(TTcpSrvClient* client, const HandlerFailure& failure, bool* canClose);

  TcpClientSocket* CliWSocket() const { return cli_.get(); }
  TcpServerSocket* SrvWSocket() const { return srv_.get(); }
  TF_csn* F_csn() const { return csn_; }
  // The connection SendBytes sends to, if any.
  TcpStream* SendTarget() const;

 private:
  void CreateUi();
  void CreateRoleActions(QObject* parent);
  bool Connected() const;
  void SetConnected(bool connected);
  void ShowRole();

  HostLink host_;
  std::unique_ptr<TcpClientSocket> cli_;
  std::array<std::uint8_t, kMaxBlock> recvBuffer_{};  // one data event's block
  std::unique_ptr<TcpServerSocket> srv_;
  std::unique_ptr<QObject> ownUi_;  // parent of the actions without a host window
  QPointer<QAction> nServer_;
  QPointer<QAction> nClient_;
  QPointer<TF_csn> csn_;
};

}  // namespace kestrin
