// KestrinCast's transport: a receive socket that listens on the receive port
// and hands every datagram to the terminal, and a sender that carries every
// block as datagrams to the destination, whether the receive socket is open
// or not.
#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/send_backlog.h"
#include "engine/terminal_state.h"
#include "gui/transport_host_link.h"
#include "gui/transport_seam.h"
#include "transport/udp/tf_csn.h"
#include "transport/udp/udp_socket.h"

namespace kestrin {

class UdpTransport : public Transport {
 public:
  // A kernel receive buffer that holds a burst at loopback speed while the
  // window draws (granted in full only where the process may exceed the
  // system's limit).
  static constexpr int kDefaultReceiveBuffer = 64 * 1024 * 1024;

  struct Options {
    // Bytes the sender may hold that the system has not taken yet.
    std::int64_t sendBacklogLimit = SendBacklog::kDefaultLimit;
    int receiveBufferBytes = kDefaultReceiveBuffer;
    // The platform's plain message box (no icon, one OK button, the program
    // title as caption) for the sender's errors; null for the real one.
    std::function<void(const QString& text)> plainMessageBox;
  };

  UdpTransport() : UdpTransport(Options()) {}
  explicit UdpTransport(Options options);
  ~UdpTransport() override;

  // ---- the seam ------------------------------------------------------------
  void SetHost(TransportHost* host) override;
  void Open() override { OpenUdp(); }
  void Close() override { CloseUdp(); }
  void SendBytes(const std::uint8_t* bytes, int count) override;
  void ReadSettings(IniFile& ini) override;
  void WriteSettings(IniFile& ini) override;
  void ShowSettings() override;
  void ShowSettingsDialog() override;

  // ---- settings (INI keys in ReadSettings) ---------------------------------
  QString UdpRecvPort = QStringLiteral("1888");
  bool UdpJoinMulticast = false;
  QString UdpMulticastGroup = QStringLiteral("236.8.8.8");
  QString UdpDestAddr = QStringLiteral("127.0.0.1");
  QString UdpSendPort = QStringLiteral("1889");
  // The address the receive socket binds: all interfaces.
  QString ListenAddr = QStringLiteral("0.0.0.0");

  // Status panel 0.
  QString UdpStatusText() const;

  // ---- link ------------------------------------------------------------------
  void OpenUdp();
  void CloseUdp();

  // ---- socket event handlers --------------------------------------------------
  // Reads the datagrams that are waiting, each as a block of its own, in
  // order; a long run is left to the next event so that the window keeps
  // answering. While the display is paused they are read and dropped.
  void UDPServer1DataAvailable();
  void UDPServer1Error();
  void UDPClient1Error();

  UdpReceiveSocket* UDPServer1() const { return server_.get(); }
  UdpSender* UDPClient1() const { return client_.get(); }
  udp::TF_csn* F_csn() const { return csn_; }

 private:
  HostLink host_;
  std::unique_ptr<UdpReceiveSocket> server_;
  std::unique_ptr<UdpSender> client_;
  std::function<void(const QString&)> plainBox_;
  QPointer<udp::TF_csn> csn_;
};

}  // namespace kestrin
