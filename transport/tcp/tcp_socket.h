// A small TCP layer on Qt Network with the behaviour the terminal relies on:
//  - a client socket: a dotted address is taken at once, a host name is
//    looked up in the background; a connect reports its outcome later;
//    keep-alive on; no no-delay option;
//  - a listening socket: backlog 5, never sharing its port with another
//    listening socket, the list of accepted
//    connections in order of acceptance; the end of a connection is reported
//    through a posted message, after the handler that closed it has returned;
//  - every connection: a send queue that returns at once and holds at most
//    a bounded number of bytes beyond what the system takes; data events that
//    are raised again while unread bytes remain, at most 65536 bytes buffered
//    per read; the bytes that arrive with the peer's close are offered before
//    the close is reported; a close that discards unsent data and resets the
//    connection (linger on, time 0).
// Everything runs on the GUI thread. Handlers may close or send from inside
// any event; objects are never freed inside their own events.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/send_backlog.h"

class QTcpServer;
class QTcpSocket;

namespace kestrin {

// What a handler that let an exception escape left behind.
struct HandlerFailure {
  QString className;
  QString message;
};

// Runs f; an escaping exception is turned into a HandlerFailure.
bool RunGuarded(const std::function<void()>& f, HandlerFailure* failure);

// One TCP connection: the part shared by the client socket and an accepted
// connection.
class TcpStream : public QObject {
  Q_OBJECT
 public:
  explicit TcpStream(QObject* parent = nullptr);
  ~TcpStream() override;  // ends the connection without events

  // Connected or (client) still connecting.
  bool IsOpen() const { return open_; }
  bool IsConnected() const { return connected_; }
  // The peer's dotted address, kept after the connection has ended.
  const QString& PeerAddr() const { return peerAddr_; }

  // The system's socket, -1 when there is none.
  qintptr SocketDescriptor() const;

  // One read of at most size bytes; returns the count read (0: nothing).
  int ReceiveInto(std::uint8_t* buffer, int size);
  // Queues count bytes and returns at once. False, with a description in
  // *error, when the socket cannot take them (not connected).
  bool Send(const std::uint8_t* bytes, int count, QString* error);

  // Bytes queued that the system has not taken yet.
  qint64 PendingBytes() const;
  // The bound on PendingBytes() for this connection; a new connection
  // starts a new episode.
  SendBacklog& Backlog() { return backlog_; }
  void SetSendLimit(std::int64_t limit) { backlog_ = SendBacklog(limit); }

 signals:
  // Unread bytes are waiting; raised again as long as some remain.
  void DataAvailable();

 protected:
  // Takes the socket (parented to this) and wires its signals.
  void Attach(QTcpSocket* socket);
  // Forgets the socket: no more events from it, aborted (reset), freed later.
  void DropSocket();
  // Applies linger on with time 0 to the socket's descriptor.
  void SetLingerReset();
  // Raises DataAvailable once when bytes are waiting; an exception escaping
  // the handler is passed to HandlerFailed. Returns false when the handler
  // failed.
  bool RaiseDataAvailable();
  // Raises DataAvailable until nothing is left or no handler reads.
  void DrainPending();
  // The peer closed or reset the connection, or a fatal socket error.
  virtual void OnSocketGone(int error) = 0;
  virtual void OnSocketConnected() {}
  virtual void OnConnectFailed(int /*error*/, const QString& /*text*/) {}
  // An exception escaped from a data handler.
  virtual void HandlerFailed(const HandlerFailure& failure) = 0;

  QTcpSocket* socket_ = nullptr;
  bool open_ = false;
  bool connected_ = false;
  QString peerAddr_;

 private:
  void ScheduleRedelivery();
  SendBacklog backlog_;
  bool redeliveryQueued_ = false;
};

// The client role's socket.
class TcpClientSocket : public TcpStream {
  Q_OBJECT
 public:
  explicit TcpClientSocket(QObject* parent = nullptr);
  ~TcpClientSocket() override;

  // Finds the address of a host. A dotted address needs no lookup:
  // DnsResult() becomes it and DnsLookupDone(0) is raised inside the call.
  // A host name is looked up in the background; DnsLookupDone follows on the
  // GUI thread, with DnsResult() set only on success.
  void DnsLookup(const QString& name);
  const QString& DnsResult() const { return dnsResult_; }
  const QString& DnsErrorText() const { return dnsError_; }

  // Starts a connection to addr:port and returns at once; SessionConnected
  // follows. Returns false with a description, and starts nothing, when the
  // address or the port text cannot be used.
  bool Connect(const QString& addr, const QString& port, QString* error);

  // Closes the connection with a reset; SessionClosed is raised before it
  // returns when the socket was connected or connecting. Also cancels a
  // running lookup.
  void Close();

 signals:
  void DnsLookupDone(int error);
  // 0: connected; otherwise the attempt failed (text in ConnectErrorText())
  // and SessionClosed follows at once.
  void SessionConnected(int error);
  void SessionClosed(int error);

 public:
  const QString& ConnectErrorText() const { return connectError_; }

 protected:
  void OnSocketGone(int error) override;
  void OnSocketConnected() override;
  void OnConnectFailed(int error, const QString& text) override;
  void HandlerFailed(const HandlerFailure& failure) override;

 private:
  void CancelLookup();
  // Marks the session ended, drops the socket and reports the close.
  void EndSession(int error);
  QString dnsResult_;
  QString dnsError_;
  QString connectError_;
  int lookupId_ = -1;
};

class TcpServerSocket;

// One accepted connection, owned by the server and kept in its list until
// its end has been reported.
class TcpServerConnection : public TcpStream {
  Q_OBJECT
 public:
  explicit TcpServerConnection(QObject* parent = nullptr) : TcpStream(parent) {}

  // Closes the connection with a reset; the server reports its end later.
  void Close();

 signals:
  // An exception escaped from this connection's data handler. canClose
  // comes in true; when still true afterwards the connection is aborted.
  void BgException(const kestrin::HandlerFailure& failure, bool* canClose);

 protected:
  void OnSocketGone(int error) override;
  void HandlerFailed(const HandlerFailure& failure) override;

 private:
  friend class TcpServerSocket;
  void Adopt(QTcpSocket* socket);
  void Ended(int error);
  TcpServerSocket* server_ = nullptr;
  bool ended_ = false;
};

// The server role's listening socket with its accepted connections.
class TcpServerSocket : public QObject {
  Q_OBJECT
 public:
  static constexpr int kListenBacklog = 5;

  explicit TcpServerSocket(QObject* parent = nullptr);
  ~TcpServerSocket() override;  // ends every connection without events

  // Creates the object of each accepted connection (a class derived from
  // TcpServerConnection); the default makes a plain TcpServerConnection.
  std::function<TcpServerConnection*()> clientFactory;

  // Binds addr:port and listens; a port on which another socket listens
  // makes it fail. Every failure is
  // reported through Error during the call; returns whether it listens.
  bool Listen(const QString& addr, const QString& port);
  // Why the last Error was raised ("Address already in use").
  const QString& ErrorText() const { return errorText_; }
  bool IsListening() const;
  // The port actually listened on (0 when closed).
  quint16 ListenPort() const;
  // Closes the listening socket only; accepted connections stay open.
  void Close();

  // The accepted connection at index in order of acceptance, or nullptr.
  TcpServerConnection* ClientAt(int index) const;
  int ClientCount() const { return static_cast<int>(clients_.size()); }


 signals:
  void ClientConnect(kestrin::TcpServerConnection* client);
  // Raised through a posted message after the connection ended; the object
  // leaves the list and is freed right after.
  void ClientDisconnect(kestrin::TcpServerConnection* client, int error);
  void Error(int code);
  // An exception escaped from a handler that the server ran (the accept
  // handler). canClose comes in true; when still true the listening socket
  // is aborted.
  void BgException(const kestrin::HandlerFailure& failure, bool* canClose);

 private:
  friend class TcpServerConnection;
  void AcceptPending();
  void PostEnded(TcpServerConnection* client, int error);
  void ReportEnded(TcpServerConnection* client, int error);
  void Fail(int code, const QString& text);

  QTcpServer* listener_ = nullptr;
  QString errorText_;
  std::vector<TcpServerConnection*> clients_;
};

// Reads a port text: a decimal whole number from 1 to 65535, with optional
// blanks around it, a plus sign and leading zeros. The settings dialog checks
// its port edits with it too.
bool ParsePortText(const QString& text, quint16* port);

}  // namespace kestrin
