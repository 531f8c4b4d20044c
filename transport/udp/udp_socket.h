// A small UDP layer on the system's sockets, driven by Qt's event loop, with
// the behaviour KestrinCast relies on:
//  - a receive socket bound to one address and port, never sharing the port
//    with another socket, optionally a member of one multicast group (joined
//    on the default interface, and hearing no group it did not join itself);
//    a data event while datagrams are waiting, each datagram read on its own;
//  - a sender that gives every block a socket of its own on a port the system
//    chooses, cuts the block into datagrams of at most 1460 bytes and sends
//    them in order; what the system does not take at once stays queued, in
//    order, within a bound on the bytes held unsent;
//  - errors reported by code, with the codes and English descriptions of the
//    Windows Sockets interface that the settings and messages are written in
//    (the Linux errors mapped onto them).
// Everything runs on the GUI thread.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/send_backlog.h"
#include "engine/send_run.h"

class QSocketNotifier;
class QTimer;

namespace kestrin {

// Windows Sockets error codes used by the UDP layer.
namespace wsa {
constexpr int kNoError = 0;
constexpr int kInvalidArgument = 10022;  // WSAEINVAL
constexpr int kWouldBlock = 10035;       // WSAEWOULDBLOCK
constexpr int kAddressInUse = 10048;     // WSAEADDRINUSE
constexpr int kNetworkDown = 10050;      // WSAENETDOWN
constexpr int kNetworkUnreachable = 10051;  // WSAENETUNREACH
constexpr int kNotConnected = 10057;     // WSAENOTCONN
constexpr int kHostNotFound = 11001;     // WSAHOST_NOT_FOUND
}  // namespace wsa

// The Windows Sockets code for a Linux errno value. An errno without a
// counterpart is returned as it is: it reads as "Not a WinSock error" rather
// than as a wrong description.
int WinSockCode(int linuxErrno);

// The English description of a Windows Sockets error code; "Not a WinSock
// error" for a code it does not know.
QString SocketErrorText(int code);

// A port text: a decimal whole number with optional blanks around it, a plus
// sign and leading zeros, within [lowest, 65535].
std::optional<quint16> UdpPortNumber(const QString& text, int lowest = 1);

// The receive socket.
class UdpReceiveSocket : public QObject {
  Q_OBJECT
 public:
  explicit UdpReceiveSocket(QObject* parent = nullptr);
  ~UdpReceiveSocket() override;  // closes without events

  // The kernel receive buffer asked for at every listen, in bytes (the
  // system may give less to a process without the right to exceed its
  // limit); 0 keeps the system's default.
  void SetReceiveBufferSize(int bytes) { receiveBuffer_ = bytes; }

  // Binds addr:port (port "0": one the system chooses) and, when group is not
  // empty, joins that multicast group on the default interface. A port that
  // another socket holds makes it fail. Every failure closes the socket and
  // is reported through Error during the call; returns whether it listens.
  bool Listen(const QString& addr, const QString& port, const QString& group = {});
  // Closes the socket; harmless when it is closed. Datagrams not read are lost.
  void Close();

  bool IsListening() const { return fd_ >= 0; }
  quint16 LocalPort() const;
  int Descriptor() const { return fd_; }
  // The code of the last error (see WinSockCode).
  int LastError() const { return lastError_; }

  // Reads one datagram into buffer (at most size bytes); returns its length
  // (0 for an empty datagram), or -1 when none is waiting or the read
  // failed. The socket fetches datagrams from the system in batches; the
  // data event is raised again while fetched ones are left unread.
  int ReceiveDatagram(std::uint8_t* buffer, int size);
  // Datagrams fetched from the system and not read yet.
  int Fetched() const { return fetched_ - next_; }

 signals:
  // Datagrams are waiting. Raised again as long as some are.
  void DataAvailable();
  void Error(int code);

 private:
  void Fail(int code);
  // Fetches the datagrams waiting in the system, up to a batch.
  bool Fetch();
  void RaiseDataAvailable();

  // Datagrams fetched in one system call: kBatch slots of the largest
  // datagram each, touched only as far as the datagrams reach.
  static constexpr int kBatch = 32;
  static constexpr int kSlot = 65536;
  std::unique_ptr<std::uint8_t[]> slots_;
  std::array<int, kBatch> lengths_{};
  int fetched_ = 0;
  int next_ = 0;
  bool redeliveryQueued_ = false;

  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  int receiveBuffer_ = 0;
  int lastError_ = wsa::kNoError;
};

// The sender.
class UdpSender : public QObject {
  Q_OBJECT
 public:
  static constexpr int kPieceSize = 1460;

  explicit UdpSender(std::int64_t backlogLimit = SendBacklog::kDefaultLimit, QObject* parent = nullptr);
  ~UdpSender() override;  // what is still queued is dropped with its socket

  // Sends count bytes to addr:port (a dotted address, a port of 1-65535) as
  // datagrams of at most kPieceSize bytes, from a socket set up for this
  // block alone. Blocks leave in the order given. A failed send is reported
  // once through Error, with the code of the step that failed (setting up
  // the destination or the socket, sending). `tag` goes with the block and
  // comes back with its failure (LastErrorTag).
  void Send(const QString& addr, const QString& port, const std::uint8_t* bytes, int count, SendRun tag = {});

  // Bytes handed to Send that the system has not taken yet.
  std::int64_t PendingBytes() const { return pending_; }
  int LastError() const { return lastError_; }
  // The tag of the block whose failure was reported last.
  SendRun LastErrorTag() const { return lastErrorTag_; }

  // The system call that hands one datagram over; replaceable so that a
  // test can make the system refuse for a while (returns -1 with errno set,
  // as sendto does).
  using SystemSend = std::function<ssize_t(int fd, const std::uint8_t* bytes, std::size_t count, const sockaddr_in& to)>;
  void SetSystemSend(SystemSend send) { systemSend_ = std::move(send); }

 signals:
  void Error(int code);
  // A line for the receive log when blocks are refused because too much is
  // queued, and when sending goes on again.
  void BacklogLine(const QString& line);

 private:
  struct Block {
    sockaddr_in to{};
    std::vector<std::uint8_t> bytes;
    std::size_t sent = 0;
    int fd = -1;
    SendRun tag;
  };
  void Pump();
  // Sends pieces of the front block until it is out, the system wants to be
  // asked later (true) or a send failed (*error).
  bool SendPieces(Block& block, int* error);
  void WaitForSystem(int fd, int error);
  void DropFront();
  void Fail(int code, SendRun tag);

  std::deque<Block> queue_;
  std::int64_t pending_ = 0;
  SendBacklog backlog_;
  SystemSend systemSend_;
  std::unique_ptr<QSocketNotifier> writable_;
  QTimer* retry_ = nullptr;
  bool pumping_ = false;
  int lastError_ = wsa::kNoError;
  SendRun lastErrorTag_;
};

}  // namespace kestrin
