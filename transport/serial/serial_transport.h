// KestrinLine's transport: one serial port, its settings in the INI section
// "CommConfig", its status text and its settings dialog.
#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>

#include "engine/send_backlog.h"
#include "gui/transport_host_link.h"
#include "gui/transport_seam.h"
#include "transport/serial/serial_port.h"
#include "transport/serial/tf_csn.h"

namespace kestrin {

class SerialTransport : public Transport {
 public:
  // sendLimit: bytes the port may hold unsent before further blocks are
  // refused (a slow line is a slow peer).
  explicit SerialTransport(std::int64_t sendLimit = SendBacklog::kDefaultLimit);
  ~SerialTransport() override;

  // ---- the seam ----------------------------------------------------------------
  void SetHost(TransportHost* host) override;
  void Open() override { OpenSerial(); }
  void Close() override { CloseSerial(); }
  void SendBytes(const std::uint8_t* bytes, int count) override;
  void ReadSettings(IniFile& ini) override;
  void WriteSettings(IniFile& ini) override;
  void ShowSettings() override;
  void ShowSettingsDialog() override;

  void OpenSerial();
  void CloseSerial();
  // The receive event: one completed read of the port.
  void comm32ReceiveData(const std::uint8_t* bytes, int count);
  // The device failed while open: one error box with the reason, then the
  // close action.
  void comm32DeviceFailed(const QString& reason);

  // "COM1,2400,1,8,None": port, speed, stop bits, data bits, parity.
  QString SerialStatusText() const;
  // Status panel 0: the status text, and for a COM name the device it
  // stands for ("COM5,9600,1,8,None (/dev/ttyUSB0)").
  QString StatusPanelText() const;

  // The port with its settings (the dialog and the INI keys edit them).
  SerialPort& comm32() { return port_; }
  const SerialPort& comm32() const { return port_; }
  serial::TF_csn* F_csn() const { return csn_; }

 private:
  HostLink host_;
  SerialPort port_;
  SendBacklog backlog_;
  QPointer<serial::TF_csn> csn_;
};

}  // namespace kestrin
