/*
 * Runs TCP client and server connections on the Qt event loop. TcpStream wraps one QTcpSocket,
 * offers its received bytes through DataAvailable until the handler reads them, and maps socket
 * errors to system error codes. TcpClientSocket resolves a host, connects, and reports the result
 * through SessionConnected and SessionClosed. TcpServerSocket binds an IPv4 listening socket
 * itself and hands it to a QTcpServer; it wraps each accepted socket in a TcpServerConnection and
 * keeps the list of them. Every handler call goes through RunGuarded, and an exception in a
 * handler reaches HandlerFailed or BgException instead of the event loop.
 */
#include "transport/tcp/tcp_socket.h"

#include <arpa/inet.h>
#include <cxxabi.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHostInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

#include "engine/dotted_ip.h"

namespace kestrin {
namespace {

// Unread bytes a socket buffers at most: one read's worth. Beyond it the
// system's window holds the peer back.
constexpr qint64 kReadBufferSize = 65536;

QString Demangle(const char* name) {
  int status = 0;
  // __cxa_demangle returns a malloc'd string and sets status to 0 on success; otherwise the
  // mangled name is shown as it is.
  char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  QString result = QString::fromLatin1(status == 0 && plain ? plain : name);
  std::free(plain);
  return result;
}

QString ErrnoText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

QString DottedText(const std::array<std::uint8_t, 4>& b) {
  return QStringLiteral("%1.%2.%3.%4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
}

// The peer address as dotted text, also when it comes as IPv4-mapped IPv6.
QString PeerText(const QHostAddress& address) {
  bool ok = false;
  const quint32 v4 = address.toIPv4Address(&ok);
  return ok ? QHostAddress(v4).toString() : address.toString();
}

// A nonzero code for a socket error, as the system names it.
int ErrorCode(QAbstractSocket::SocketError error) {
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return ECONNREFUSED;
    case QAbstractSocket::RemoteHostClosedError: return ECONNRESET;
    case QAbstractSocket::HostNotFoundError: return EHOSTUNREACH;
    case QAbstractSocket::SocketAccessError: return EACCES;
    case QAbstractSocket::SocketResourceError: return EMFILE;
    case QAbstractSocket::SocketTimeoutError: return ETIMEDOUT;
    case QAbstractSocket::NetworkError: return ENETUNREACH;
    case QAbstractSocket::AddressInUseError: return EADDRINUSE;
    case QAbstractSocket::SocketAddressNotAvailableError: return EADDRNOTAVAIL;
    // Every other error maps to EIO, so the code is never 0, which the session signals use for
    // success.
    default: return EIO;
  }
}

}  // namespace

// Returns true when f returns normally. For a std::exception it records the demangled dynamic type
// and what(); for anything else it records a fixed name and an empty message.
bool RunGuarded(const std::function<void()>& f, HandlerFailure* failure) {
  try {
    f();
    return true;
  } catch (const std::exception& e) {
    failure->className = Demangle(typeid(e).name());
    failure->message = QString::fromLocal8Bit(e.what());
  } catch (...) {
    failure->className = QStringLiteral("unknown exception");
    failure->message.clear();
  }
  return false;
}

bool ParsePortText(const QString& text, quint16* port) {
  // The same whole-number reading as the settings dialog's port check, so
  // that every port text the dialog lets through can be listened on or
  // connected to ("02404", " 2404 ", "+2404").
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  // "0", "65536" and non-numeric text are all rejected, and *port is then left untouched.
  if (!ok || value < 1 || value > 65535) return false;
  *port = static_cast<quint16>(value);
  return true;
}

// ---- TcpStream ----------------------------------------------------------------

TcpStream::TcpStream(QObject* parent) : QObject(parent) {}

// The socket is aborted without any signal reaching this stream.
TcpStream::~TcpStream() { DropSocket(); }

void TcpStream::Attach(QTcpSocket* socket) {
  socket_ = socket;
  backlog_.Reset();
  socket->setParent(this);
  socket->setReadBufferSize(kReadBufferSize);
  // Each handler checks that socket_ is still this socket, so signals from a socket that was
  // replaced or dropped are ignored.
  connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
    if (socket_ == socket) RaiseDataAvailable();
  });
  connect(socket, &QTcpSocket::connected, this, [this, socket] {
    if (socket_ == socket && open_ && !connected_) OnSocketConnected();
  });
  connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
    if (socket_ == socket && open_) OnSocketGone(ECONNRESET);
  });
  connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
    if (socket_ != socket || !open_) return;
    if (!connected_) {
      // Before the connection is up, an error counts as a failed connect only once the socket has
      // gone back to the unconnected state.
      if (socket->state() == QAbstractSocket::UnconnectedState) OnConnectFailed(ErrorCode(error), socket->errorString());
      return;
    }
    // Bytes that came before the error go first; the socket may be aborted
    // right after this signal, which would discard them.
    DrainPending();
    // A handler run during the drain may have closed or replaced the socket.
    if (socket_ != socket || !open_) return;
    if (socket->state() == QAbstractSocket::UnconnectedState) {
      OnSocketGone(ErrorCode(error));
      return;
    }
    // Fatal errors end the socket shortly (disconnected follows); make sure
    // the end is seen even when it does not.
    QTimer::singleShot(0, this, [this, socket, error] {
      if (socket_ == socket && open_ && socket->state() == QAbstractSocket::UnconnectedState)
        OnSocketGone(ErrorCode(error));
    });
  });
}

void TcpStream::DropSocket() {
  if (!socket_) return;
  QTcpSocket* s = socket_;
  // socket_ is cleared first, so any code that runs during abort sees no socket; deleteLater is
  // used because this may run inside one of the socket's own signals.
  socket_ = nullptr;
  s->disconnect(this);
  s->abort();  // linger 0: unsent data is discarded and the peer gets a reset
  s->deleteLater();
}

void TcpStream::SetLingerReset() {
  if (!socket_) return;
  const qintptr fd = socket_->socketDescriptor();
  if (fd < 0) return;
  linger l{};
  l.l_onoff = 1;
  // With linger on and a zero timeout, closing the descriptor sends a reset rather than a normal
  // close; a socket without a descriptor is left as it is.
  l.l_linger = 0;
  ::setsockopt(static_cast<int>(fd), SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

qint64 TcpStream::PendingBytes() const { return socket_ ? socket_->bytesToWrite() : 0; }

qintptr TcpStream::SocketDescriptor() const { return socket_ ? socket_->socketDescriptor() : -1; }

int TcpStream::ReceiveInto(std::uint8_t* buffer, int size) {
  if (!socket_ || size <= 0) return 0;
  const qint64 n = socket_->read(reinterpret_cast<char*>(buffer), size);
  // A read error (-1) and an empty buffer both return 0.
  return n > 0 ? static_cast<int>(n) : 0;
}

bool TcpStream::Send(const std::uint8_t* bytes, int count, QString* error) {
  if (!socket_ || !connected_ || socket_->state() != QAbstractSocket::ConnectedState) {
    if (error) *error = QStringLiteral("Error %1 in function Send: %2").arg(ENOTCONN).arg(ErrnoText(ENOTCONN));
    return false;
  }
  if (count <= 0) return true;
  const qint64 n = socket_->write(reinterpret_cast<const char*>(bytes), count);
  // A write that takes fewer bytes than count, or fails with -1, counts as a failed send.
  if (n != count) {
    if (error) *error = QStringLiteral("Error in function Send: %1").arg(socket_->errorString());
    return false;
  }
  return true;
}

// Returns false only when the DataAvailable handler threw, after HandlerFailed has run; when the
// handler leaves bytes unread, another delivery is queued for a later turn of the event loop.
bool TcpStream::RaiseDataAvailable() {
  if (!socket_ || socket_->bytesAvailable() <= 0) return true;
  QTcpSocket* s = socket_;
  HandlerFailure failure;
  if (!RunGuarded([this] { emit DataAvailable(); }, &failure)) {
    HandlerFailed(failure);
    return false;
  }
  if (socket_ == s && s->bytesAvailable() > 0) ScheduleRedelivery();
  return true;
}

void TcpStream::ScheduleRedelivery() {
  // At most one redelivery is queued at a time.
  if (redeliveryQueued_) return;
  redeliveryQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    redeliveryQueued_ = false;
    RaiseDataAvailable();
  });
}

void TcpStream::DrainPending() {
  while (socket_ && socket_->bytesAvailable() > 0) {
    QTcpSocket* s = socket_;
    const qint64 before = s->bytesAvailable();
    if (!RaiseDataAvailable()) return;
    // The loop runs while each call reads some bytes; a handler that reads 100 of 300 bytes per
    // call is called three times.
    if (socket_ != s || s->bytesAvailable() >= before) return;  // closed, or nobody reads
  }
}

// ---- TcpClientSocket ------------------------------------------------------------

TcpClientSocket::TcpClientSocket(QObject* parent) : TcpStream(parent) {}

TcpClientSocket::~TcpClientSocket() { CancelLookup(); }

void TcpClientSocket::CancelLookup() {
  // lookupId_ is -1 when no lookup is pending.
  if (lookupId_ >= 0) QHostInfo::abortHostLookup(lookupId_);
  lookupId_ = -1;
}

void TcpClientSocket::DnsLookup(const QString& name) {
  CancelLookup();
  dnsResult_.clear();
  dnsError_.clear();
  const QByteArray bytes = name.toUtf8();
  // A dotted IPv4 literal is answered at once: DnsLookupDone(0) is emitted before this returns. A
  // name that is empty after trimming also fails at once.
  if (const auto dotted = ParseDottedIP(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
    dnsResult_ = DottedText(*dotted);
    emit DnsLookupDone(0);
    return;
  }
  const QString host = name.trimmed();
  if (host.isEmpty()) {
    dnsError_ = QStringLiteral("no host name");
    emit DnsLookupDone(static_cast<int>(QHostInfo::HostNotFound));
    return;
  }
  const int id = QHostInfo::lookupHost(host, this, [this](const QHostInfo& info) {
    // lookupId_ is compared because a cancelled or newer lookup changes it, and the callback of an
    // older lookup must not overwrite the result.
    if (info.lookupId() != lookupId_) return;  // cancelled or superseded
    lookupId_ = -1;
    int error = static_cast<int>(info.error());
    if (error == 0) {
      QHostAddress chosen;
      // The first IPv4 address is preferred; otherwise the first address of any family is used.
      for (const QHostAddress& a : info.addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
          chosen = a;
          break;
        }
      }
      if (chosen.isNull() && !info.addresses().isEmpty()) chosen = info.addresses().first();
      if (chosen.isNull()) {
        error = static_cast<int>(QHostInfo::HostNotFound);
        dnsError_ = QStringLiteral("no address for the host");
      } else {
        dnsResult_ = chosen.toString();
      }
    } else {
      dnsError_ = info.errorString();
    }
    emit DnsLookupDone(error);
  });
  lookupId_ = id;
}

bool TcpClientSocket::Connect(const QString& addr, const QString& port, QString* error) {
  quint16 portNumber = 0;
  if (!ParsePortText(port, &portNumber)) {
    if (error) *error = QStringLiteral("the port \"%1\" cannot be used").arg(port);
    return false;
  }
  QHostAddress address;
  // Only an address literal passes; host names must first go through DnsLookup.
  if (!address.setAddress(addr.trimmed())) {
    if (error) *error = QStringLiteral("the address \"%1\" cannot be used").arg(addr);
    return false;
  }
  // An open session is closed first, which emits SessionClosed(0); a true result only means the
  // connect has started, and the outcome arrives through SessionConnected.
  if (open_) Close();
  auto* socket = new QTcpSocket(this);
  Attach(socket);
  open_ = true;
  connected_ = false;
  connectError_.clear();
  peerAddr_ = address.toString();
  socket->connectToHost(address, portNumber);
  return true;
}

void TcpClientSocket::OnSocketConnected() {
  connected_ = true;
  socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
  SetLingerReset();
  HandlerFailure failure;
  // If the SessionConnected handler throws, HandlerFailed ends the session with ECONNABORTED.
  if (!RunGuarded([this] { emit SessionConnected(0); }, &failure)) HandlerFailed(failure);
}

void TcpClientSocket::OnConnectFailed(int error, const QString& text) {
  connectError_ = text;
  open_ = false;
  DropSocket();
  HandlerFailure failure;
  RunGuarded([this, error] { emit SessionConnected(error); }, &failure);
  // SessionClosed follows unless a SessionConnected handler has opened a new session meanwhile;
  // exceptions from either handler go no further.
  if (!open_) RunGuarded([this, error] { emit SessionClosed(error); }, &failure);
}

void TcpClientSocket::EndSession(int error) {
  // The state is cleared and the socket dropped before SessionClosed, so its handler can call
  // Connect again.
  open_ = connected_ = false;
  DropSocket();
  HandlerFailure failure;
  RunGuarded([this, error] { emit SessionClosed(error); }, &failure);
}

void TcpClientSocket::OnSocketGone(int error) {
  DrainPending();
  if (open_) EndSession(error);  // unless a handler closed it meanwhile
}

void TcpClientSocket::HandlerFailed(const HandlerFailure&) {
  // The connection is aborted; its close is reported as any other.
  if (open_) EndSession(ECONNABORTED);
}

void TcpClientSocket::Close() {
  CancelLookup();
  // A session that is not open only has its socket dropped, and no SessionClosed is emitted.
  if (open_) EndSession(0);
  else DropSocket();
}

// ---- TcpServerConnection ------------------------------------------------------

void TcpServerConnection::Adopt(QTcpSocket* socket) {
  // An accepted socket is already connected, so both flags are set at once and no connected signal
  // is awaited.
  Attach(socket);
  open_ = connected_ = true;
  peerAddr_ = PeerText(socket->peerAddress());
  SetLingerReset();
}

void TcpServerConnection::Close() {
  if (open_) Ended(0);
}

void TcpServerConnection::OnSocketGone(int error) {
  DrainPending();
  if (open_) Ended(error);
}

void TcpServerConnection::HandlerFailed(const HandlerFailure& failure) {
  bool canClose = true;
  // A BgException handler may set canClose to false to keep the connection open after its handler
  // failed.
  emit BgException(failure, &canClose);
  if (canClose && open_) Ended(ECONNABORTED);
}

void TcpServerConnection::Ended(int error) {
  open_ = connected_ = false;
  DropSocket();
  // ended_ makes sure the server hears of the end only once; server_ is null once the server has
  // been destroyed.
  if (ended_) return;
  ended_ = true;
  if (server_) server_->PostEnded(this, error);
}

// ---- TcpServerSocket --------------------------------------------------------------

TcpServerSocket::TcpServerSocket(QObject* parent) : QObject(parent) {}

TcpServerSocket::~TcpServerSocket() {
  // Signals are blocked and each client's server_ is cleared, so a client that ends during
  // teardown posts nothing to this object.
  blockSignals(true);
  for (TcpServerConnection* c : clients_) {
    c->blockSignals(true);
    c->server_ = nullptr;
  }
}

void TcpServerSocket::Fail(int code, const QString& text) {
  // errorText_ is set before Error is emitted, so its handlers can read the text.
  errorText_ = text;
  emit Error(code);
}

bool TcpServerSocket::Listen(const QString& addr, const QString& port) {
  // Any earlier listener is closed first; only dotted IPv4 addresses are accepted, and each
  // failure both emits Error and returns false.
  Close();
  quint16 portNumber = 0;
  if (!ParsePortText(port, &portNumber)) {
    Fail(EINVAL, QStringLiteral("not a port number from 1 to 65535"));
    return false;
  }
  const QByteArray addrBytes = addr.toUtf8();
  const auto dotted = ParseDottedIP(std::string_view(addrBytes.constData(), static_cast<std::size_t>(addrBytes.size())));
  if (!dotted) {
    Fail(EINVAL, QStringLiteral("the address \"%1\" cannot be used").arg(addr));
    return false;
  }
  // The socket is made by hand so the option below can be set before bind; it is nonblocking and
  // close-on-exec.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    const int e = errno;
    Fail(e, ErrnoText(e));
    return false;
  }
  // The port is never shared: on Linux a port on which another socket
  // listens makes the bind fail whatever SO_REUSEADDR says. The option only
  // lets a new listen take the port while connections accepted by an
  // earlier listen on it are still open (they carry the option too), as
  // closing and opening again with clients connected needs.
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(portNumber);
  // The parsed bytes are already in network order and are copied as they are.
  std::memcpy(&sa.sin_addr.s_addr, dotted->data(), 4);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, kListenBacklog) != 0) {
    // errno is saved before close can change it.
    const int e = errno;
    ::close(fd);
    Fail(e, ErrnoText(e));
    return false;
  }
  auto* listener = new QTcpServer(this);
  // On failure the descriptor is still ours, so it is closed here.
  if (!listener->setSocketDescriptor(fd)) {
    const QString text = listener->errorString();
    ::close(fd);
    delete listener;
    Fail(EINVAL, text);
    return false;
  }
  listener_ = listener;
  connect(listener, &QTcpServer::newConnection, this, &TcpServerSocket::AcceptPending);
  connect(listener, &QTcpServer::acceptError, this, [this, listener](QAbstractSocket::SocketError error) {
    // Errors from a listener that has since been replaced are ignored.
    if (listener_ == listener) Fail(ErrorCode(error), listener->errorString());
  });
  return true;
}

bool TcpServerSocket::IsListening() const { return listener_ && listener_->isListening(); }

// 0 when there is no listener.
quint16 TcpServerSocket::ListenPort() const { return listener_ ? listener_->serverPort() : 0; }

// Only listening stops; connections already accepted stay open and stay in the client list.
void TcpServerSocket::Close() {
  if (!listener_) return;
  QTcpServer* l = listener_;
  listener_ = nullptr;
  l->disconnect(this);
  l->close();
  l->deleteLater();
}

TcpServerConnection* TcpServerSocket::ClientAt(int index) const {
  // An index outside the list gives null.
  if (index < 0 || index >= ClientCount()) return nullptr;
  return clients_[static_cast<std::size_t>(index)];
}

void TcpServerSocket::AcceptPending() {
  QTcpServer* l = listener_;
  // The loop stops as soon as a handler closes or replaces the listener.
  while (l && listener_ == l && l->hasPendingConnections()) {
    QTcpSocket* socket = l->nextPendingConnection();
    if (!socket) break;
    TcpServerConnection* client = clientFactory ? clientFactory() : new TcpServerConnection;
    client->setParent(this);
    client->server_ = this;
    client->Adopt(socket);
    // The client is in the list before ClientConnect, so its handler can find it there; a handler
    // failure closes the listener, not the client.
    clients_.push_back(client);
    HandlerFailure failure;
    if (!RunGuarded([this, client] { emit ClientConnect(client); }, &failure)) {
      bool canClose = true;
      emit BgException(failure, &canClose);
      if (canClose) Close();
    }
  }
}

void TcpServerSocket::PostEnded(TcpServerConnection* client, int error) {
  // Queued so that ClientDisconnect always runs on a later turn of the event loop, never inside
  // the socket's own signal.
  QMetaObject::invokeMethod(this, [this, client, error] { ReportEnded(client, error); }, Qt::QueuedConnection);
}

void TcpServerSocket::ReportEnded(TcpServerConnection* client, int error) {
  auto it = std::find(clients_.begin(), clients_.end(), client);
  // Ends of clients that are not in the list are ignored.
  if (it == clients_.end()) return;
  HandlerFailure failure;
  if (!RunGuarded([this, client, error] { emit ClientDisconnect(client, error); }, &failure)) {
    bool canClose = true;
    emit BgException(failure, &canClose);
    if (canClose) Close();
  }
  // The client is looked up again because the handler's code may have changed the list.
  it = std::find(clients_.begin(), clients_.end(), client);
  if (it != clients_.end()) clients_.erase(it);
  client->deleteLater();
}

}  // namespace kestrin
