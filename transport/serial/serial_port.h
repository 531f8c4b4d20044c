// One serial port: opened exclusively, set up in raw mode, read and written by
// a worker thread of its own. Reads are cut into blocks the way a bench
// terminal wants them: a block ends after 4096 bytes, or when no further byte
// follows its last one within ReadIntervalTimeout milliseconds. Completed
// blocks are handed to OnReceiveData on the thread that owns the port (the
// GUI thread), in the order they arrived.
//
// The settings follow these rules: BaudRate, ByteSize, StopBits, ParityCheck
// and ReadIntervalTimeout go through setters; setting the value a property
// already holds does nothing, a new value on an open port re-applies at once
// all line settings (the first four) or the read timing (the last). CommName
// and Parity are plain stores: they reach the device at the next open, and a
// new Parity also with the next re-application of the line settings.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kestrin {

// Any failure to open a port; what() names the device and the reason.
class ECommsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The device a port name leads to. A name with a "/" in it is a path used as
// it is; COM1-COM4 are the built-in ports /dev/ttyS0-3, COM5 and COM6 the USB
// serial adapters /dev/ttyUSB0-1, COM7 and COM8 the USB modem-class adapters
// /dev/ttyACM0-1; any other name is looked for in /dev.
QString SerialDevicePath(const QString& commName);

class SerialPort : public QObject {
  Q_OBJECT
 public:
  static constexpr int kReadBlock = 4096;
  // Completed blocks waiting for the owning thread beyond this many bytes
  // make the worker stop reading until they are taken (the device's own
  // buffer then holds the rest): memory stays bounded and nothing is lost
  // on our side.
  static constexpr std::int64_t kDeliveryLimit = 4 * 1024 * 1024;

  explicit SerialPort(QObject* parent = nullptr);
  ~SerialPort() override;  // closes the port

  // ---- settings ---------------------------------------------------------------
  QString CommName() const { return commName_; }
  void SetCommName(const QString& name) { commName_ = name; }
  std::uint32_t BaudRate() const { return baudRate_; }
  void SetBaudRate(std::uint32_t value);
  int ByteSize() const { return byteSize_; }  // 0..3 = 5..8 data bits
  void SetByteSize(int value);
  int StopBits() const { return stopBits_; }  // 0 one, 1 one and a half, 2 two
  void SetStopBits(int value);
  int Parity() const { return parity_; }  // 0 none, 1 odd, 2 even, 3 mark, 4 space
  void SetParity(int value) { parity_ = value; }
  bool ParityCheck() const { return parityCheck_; }
  void SetParityCheck(bool value);
  std::uint32_t ReadIntervalTimeout() const { return readInterval_; }  // ms
  void SetReadIntervalTimeout(std::uint32_t ms);

  // ---- the port -------------------------------------------------------------------
  // Opens CommName's device for exclusive reading and writing, checks that it
  // is a terminal device, discards what is pending in both directions,
  // applies the read timing and the line settings, raises DTR and RTS and
  // starts reading. Throws ECommsError on any failure (the port stays closed;
  // an open port stays open).
  void OpenPort();
  // Stops reading and writing, discards unsent output and unread input
  // (blocks not yet handed over included) and releases the device. Nothing
  // on a closed port.
  void ClosePort();
  bool Opened() const { return open_; }
  // The device path of the open port (or of CommName while closed).
  QString DevicePath() const;

  // Copies count bytes behind the blocks queued before and returns at once;
  // false when the port is closed or count is 0. Each block is written whole
  // unless the port closes first.
  bool QueueWrite(const std::uint8_t* bytes, std::uint16_t count);
  // Bytes queued and not yet taken by the device.
  std::int64_t PendingOutput() const { return outPending_.load(); }

  // A completed read; the bytes are valid only during the call.
  std::function<void(const std::uint8_t* bytes, int count)> OnReceiveData;
  // A setter's re-application that the device refused (the line keeps its
  // previous settings).
  std::function<void(const QString& reason)> OnLineSettingsRefused;
  // The device failed for good while open (a read or write error, a
  // hang-up): raised once per open, on the owning thread, after the blocks
  // read before the failure; the reason names the device. The port then
  // reads and writes nothing until it is closed.
  std::function<void(const QString& reason)> OnDeviceFailed;

  // How many times the line settings and the read timing were applied,
  // opening included.
  int LineApplications() const { return lineApplications_; }
  int TimeoutApplications() const { return timeoutApplications_; }

 private:
  void ReapplyLine();
  void Run();  // the worker
  void PushBlock(const std::uint8_t* bytes, int count);
  void PushFailure(std::string why);
  int WriteSome();  // 0, or the errno of a write that failed
  void DropOutput();
  void Deliver();
  void Wake();

  QString commName_ = QStringLiteral("COM1");
  std::uint32_t baudRate_ = 2400;
  int byteSize_ = 3;
  int stopBits_ = 0;
  int parity_ = 0;
  bool parityCheck_ = false;
  std::uint32_t readInterval_ = 100;

  bool open_ = false;
  QString openPath_;
  int fd_ = -1;
  int wakeFd_ = -1;
  std::thread worker_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> failed_{false};
  std::atomic<std::uint32_t> interval_{100};
  int lineApplications_ = 0;
  int timeoutApplications_ = 0;

  // Output: filled by QueueWrite, emptied by the worker.
  std::mutex outMutex_;
  std::deque<std::vector<std::uint8_t>> out_;
  std::size_t outOffset_ = 0;  // bytes of out_.front() already written (worker only)
  std::atomic<std::int64_t> outPending_{0};

  // Completed blocks on their way to the owning thread.
  std::mutex readyMutex_;
  std::deque<std::vector<std::uint8_t>> ready_;
  bool deliveryPosted_ = false;
  std::atomic<std::int64_t> readyBytes_{0};
  // A failure of the device waiting to be reported behind the blocks.
  bool failurePending_ = false;
  std::string failure_;
};

}  // namespace kestrin
