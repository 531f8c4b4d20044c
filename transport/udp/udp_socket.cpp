/*
 * Implements the UDP layer: errno-to-Windows Sockets code translation and lookup of descriptions,
 * parsing of port and address texts, the receive socket and the sender. Listen binds the socket
 * and may join a group, then a read notifier drives RaiseDataAvailable; ReceiveDatagram hands out
 * datagrams one by one from batches that Fetch pulls with recvmmsg. Send parses the destination,
 * asks the backlog to admit the block and queues it; Pump opens a socket for the front block, and
 * SendPieces cuts the block into kPieceSize datagrams. When the system refuses, WaitForSystem
 * resumes Pump from a write notifier or a 1 ms timer. pending_ is raised in Send and lowered in
 * SendPieces and DropFront, so it always counts queued bytes not yet taken.
 */
#include "transport/udp/udp_socket.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "engine/dotted_ip.h"

namespace kestrin {
namespace {

// A row of kCodeTexts; the rows must stay sorted by code because SocketErrorText finds them with a
// binary search.
struct CodeText {
  int code;
  const char* text;
};

// The descriptions, in the order of the codes.
constexpr CodeText kCodeTexts[] = {
    {0, "No Error"},
    {10004, "Interrupted system call"},
    {10009, "Bad file number"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open files"},
    {10035, "Operation would block"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on non-socket"},
    {10039, "Destination address required"},
    {10040, "Message too long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Protocol not available"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported on socket"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported by protocol family"},
    {10048, "Address already in use"},
    {10049, "Address not available"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Network dropped connection on reset"},
    {10053, "Connection aborted"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Cannot send after socket shutdown"},
    {10059, "Too many references"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10062, "Too many levels of symbolic links"},
    {10063, "File name too long"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10066, "Directory not empty"},
    {10067, "Too many processes"},
    {10068, "Too many users"},
    {10069, "Disk quota exceeded"},
    {10070, "Stale file handle"},
    {10071, "Too many levels of remote in path"},
    {10091, "Network subsystem is unusable"},
    {10092, "Windows Sockets version not supported"},
    {10093, "Windows Sockets not initialized"},
    {11001, "Host not found"},
    {11002, "Non-authoritative host not found"},
    {11003, "Non-recoverable error"},
    {11004, "No data record of the requested type"},
};

// Several errno values may map to one code (EACCES and EPERM both give 10013); WinSockCode takes
// the first matching row, so a second row for the same errno would never be used.
struct ErrnoCode {
  int error;
  int code;
};

constexpr ErrnoCode kErrnoCodes[] = {
    {EINTR, 10004},        {EBADF, 10009},           {EACCES, 10013},          {EPERM, 10013},
    {EFAULT, 10014},       {EINVAL, 10022},          {EMFILE, 10024},          {ENFILE, 10024},
    {EAGAIN, 10035},       {EINPROGRESS, 10036},     {EALREADY, 10037},        {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},      {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},   {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},
    {ENETUNREACH, 10051},
    // Joining a group for which no interface can be found.
    {ENODEV, 10051},
    {ENETRESET, 10052},    {ECONNABORTED, 10053},    {ECONNRESET, 10054},      {ENOBUFS, 10055},
    {ENOMEM, 10055},       {EISCONN, 10056},         {ENOTCONN, 10057},        {ESHUTDOWN, 10058},
    {EPIPE, 10058},        {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},       {ECONNREFUSED, 10061},
    {ELOOP, 10062},        {ENAMETOOLONG, 10063},    {EHOSTDOWN, 10064},       {EHOSTUNREACH, 10065},
    {ENOTEMPTY, 10066},    {EUSERS, 10068},          {EDQUOT, 10069},          {ESTALE, 10070},
    {EREMOTE, 10071},
};

// An empty result means the text names no address; Listen and Send both treat it that way.
std::optional<std::array<std::uint8_t, 4>> DottedBytes(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  return ParseDottedIP(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

in_addr_t NetworkOrder(const std::array<std::uint8_t, 4>& b) {
  in_addr_t a = 0;
  std::memcpy(&a, b.data(), 4);
  return a;
}

// MSG_DONTWAIT makes a full socket buffer return EAGAIN instead of blocking the GUI thread, and
// MSG_NOSIGNAL keeps a failing send from raising SIGPIPE.
ssize_t PlainSendTo(int fd, const std::uint8_t* bytes, std::size_t count, const sockaddr_in& to) {
  return ::sendto(fd, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

}  // namespace

// EWOULDBLOCK is checked on its own for systems where it differs from EAGAIN; where the two are
// equal, the table gives the same 10035. ENODEV gives 10051 through its row.
int WinSockCode(int linuxErrno) {
  if (linuxErrno == EWOULDBLOCK) return wsa::kWouldBlock;
  for (const ErrnoCode& e : kErrnoCodes)
    if (e.error == linuxErrno) return e.code;
  return linuxErrno;
}

QString SocketErrorText(int code) {
  const auto* end = std::end(kCodeTexts);
  // lower_bound returns the first row whose code is not below the one asked for: 10048 finds its
  // row, while 10072 lands on 10091, which does not match.
  const auto* it = std::lower_bound(std::begin(kCodeTexts), end, code,
                                    [](const CodeText& row, int c) { return row.code < c; });
  if (it == end || it->code != code) return QStringLiteral("Not a WinSock error");
  return QString::fromLatin1(it->text);
}

// A text that is not a number, or that overflows int, clears ok. "70000" is out of range; "0"
// passes only when lowest is 0, as in Listen.
std::optional<quint16> UdpPortNumber(const QString& text, int lowest) {
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  if (!ok || value < lowest || value > 65535) return std::nullopt;
  return static_cast<quint16>(value);
}

// ---- receive socket ----------------------------------------------------------

UdpReceiveSocket::UdpReceiveSocket(QObject* parent) : QObject(parent) {}

UdpReceiveSocket::~UdpReceiveSocket() { Close(); }

// Close runs first so that handlers of Error see the socket closed. lastError_ is set before the
// emit because UDPServer1Error reads LastError.
void UdpReceiveSocket::Fail(int code) {
  Close();
  lastError_ = code;
  emit Error(code);
}

bool UdpReceiveSocket::Listen(const QString& addr, const QString& port, const QString& group) {
  // Drops any earlier socket together with its fetched, unread datagrams.
  Close();
  const std::optional<quint16> portNumber = UdpPortNumber(port, 0);
  const auto local = DottedBytes(addr);
  std::optional<std::array<std::uint8_t, 4>> groupAddress;
  if (!group.isEmpty()) groupAddress = DottedBytes(group);
  // An empty group means no join, but a group text that is given and does not parse fails the
  // whole call.
  if (!portNumber || !local || (!group.isEmpty() && !groupAddress)) {
    Fail(wsa::kInvalidArgument);  // a text that names no address or port
    return false;
  }
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    Fail(WinSockCode(errno));
    return false;
  }
  // No SO_REUSEADDR: a port held by another socket makes the bind fail.
  // Only the groups this socket joins reach it, not those other sockets of
  // the machine joined.
  const int off = 0;
  ::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
  // Zero or negative leaves the system's default buffer size.
  if (receiveBuffer_ > 0) {
    // Beyond the system's limit where the process may; otherwise up to it.
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &receiveBuffer_, sizeof receiveBuffer_) != 0)
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer_, sizeof receiveBuffer_);
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(*portNumber);
  sa.sin_addr.s_addr = NetworkOrder(*local);
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    Fail(WinSockCode(errno));
    return false;
  }
  // The group is joined only after a successful bind; a failed join closes the bound socket again
  // through Fail.
  if (groupAddress) {
    ip_mreqn join{};
    join.imr_multiaddr.s_addr = NetworkOrder(*groupAddress);
    join.imr_address.s_addr = htonl(INADDR_ANY);  // the default interface
    join.imr_ifindex = 0;
    if (::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0) {
      Fail(WinSockCode(errno));
      return false;
    }
  }
  notifier_ = new QSocketNotifier(static_cast<qintptr>(fd_), QSocketNotifier::Read, this);
  QSocketNotifier* n = notifier_;
  // n is captured so that an activation from a notifier that Close has already replaced (and left
  // to deleteLater) raises nothing.
  connect(n, &QSocketNotifier::activated, this, [this, n] {
    if (notifier_ == n) RaiseDataAvailable();
  });
  return true;
}

// The event is emitted first; if the handler leaves fetched datagrams unread, for example after
// its read slice ran out, a zero timer raises it again. redeliveryQueued_ keeps at most one such
// timer pending.
void UdpReceiveSocket::RaiseDataAvailable() {
  emit DataAvailable();
  // Datagrams fetched but not read yet raise no socket event of their own.
  if (fd_ < 0 || next_ >= fetched_ || redeliveryQueued_) return;
  redeliveryQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    redeliveryQueued_ = false;
    if (fd_ >= 0 && next_ < fetched_) RaiseDataAvailable();
  });
}

// Emits nothing, and resets fetched_ and next_ so that Fetched reports 0 and the rest of the batch
// is dropped.
void UdpReceiveSocket::Close() {
  if (notifier_) {
    // It may be closed from inside its own event: free the notifier later.
    notifier_->setEnabled(false);
    notifier_->deleteLater();
    notifier_ = nullptr;
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  fetched_ = next_ = 0;
}

// Returns 0 when closed or when getsockname fails; after binding port "0" it tells which port the
// system chose.
quint16 UdpReceiveSocket::LocalPort() const {
  if (fd_ < 0) return 0;
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

// The first call allocates kBatch times kSlot bytes (32 × 65536 = 2,097,152). EINTR retries, and
// EAGAIN means nothing is waiting. Any other error records its code but neither closes the socket
// nor emits Error.
bool UdpReceiveSocket::Fetch() {
  if (!slots_) slots_.reset(new std::uint8_t[static_cast<std::size_t>(kBatch) * kSlot]);  // left untouched
  std::array<iovec, kBatch> iov;
  std::array<mmsghdr, kBatch> msgs{};
  for (int i = 0; i < kBatch; ++i) {
    iov[static_cast<std::size_t>(i)] = {slots_.get() + static_cast<std::size_t>(i) * kSlot, kSlot};
    msgs[static_cast<std::size_t>(i)].msg_hdr.msg_iov = &iov[static_cast<std::size_t>(i)];
    msgs[static_cast<std::size_t>(i)].msg_hdr.msg_iovlen = 1;
  }
  for (;;) {
    const int n = ::recvmmsg(fd_, msgs.data(), kBatch, MSG_DONTWAIT, nullptr);
    if (n > 0) {
      for (int i = 0; i < n; ++i)
        lengths_[static_cast<std::size_t>(i)] = static_cast<int>(msgs[static_cast<std::size_t>(i)].msg_len);
      fetched_ = n;
      next_ = 0;
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) lastError_ = WinSockCode(errno);
    return false;
  }
}

// A new batch is fetched only once the current one is used up. A datagram longer than size is cut:
// a 3000-byte datagram read with size 1024 returns 1024, and the rest is lost. A size of 0 still
// uses up a datagram.
int UdpReceiveSocket::ReceiveDatagram(std::uint8_t* buffer, int size) {
  if (fd_ < 0 || size < 0) return -1;
  if (next_ >= fetched_ && !Fetch()) return -1;
  const int i = next_++;
  const int length = std::min(lengths_[static_cast<std::size_t>(i)], size);
  std::memcpy(buffer, slots_.get() + static_cast<std::size_t>(i) * kSlot, static_cast<std::size_t>(length));
  return length;
}

// ---- sender --------------------------------------------------------------------

UdpSender::UdpSender(std::int64_t backlogLimit, QObject* parent)
    : QObject(parent), backlog_(backlogLimit), systemSend_(PlainSendTo) {}

// The write notifier goes first, before the descriptors it may watch are closed.
UdpSender::~UdpSender() {
  writable_.reset();
  for (Block& b : queue_)
    if (b.fd >= 0) ::close(b.fd);
}

// Code and tag are stored before the emit because UDPClient1Error reads LastError and LastErrorTag
// from its handler.
void UdpSender::Fail(int code, SendRun tag) {
  lastError_ = code;
  lastErrorTag_ = tag;
  emit Error(code);
}

void UdpSender::Send(const QString& addr, const QString& port, const std::uint8_t* bytes, int count, SendRun tag) {
  if (!bytes || count <= 0) return;
  // The destination is taken now: a later change of the settings concerns
  // later blocks only.
  const auto address = DottedBytes(addr);
  const std::optional<quint16> portNumber = UdpPortNumber(port);
  if (!address || !portNumber) {
    // The destination cannot be set up, and so the block is not sent: one
    // failed send, one report.
    Fail(address ? wsa::kInvalidArgument : wsa::kHostNotFound, tag);
    return;
  }
  // A refused block is dropped silently: no Error, only the backlog's log line if it gives one.
  const SendBacklog::Verdict verdict = backlog_.Admit(pending_, count);
  if (verdict.logLine) emit BacklogLine(QString::fromStdString(*verdict.logLine));
  if (!verdict.admit) return;

  Block block;
  block.to.sin_family = AF_INET;
  block.to.sin_port = htons(*portNumber);
  block.to.sin_addr.s_addr = NetworkOrder(*address);
  block.bytes.assign(bytes, bytes + count);
  block.tag = tag;
  queue_.push_back(std::move(block));
  // pending_ grows before Pump so that the subtractions in SendPieces and DropFront balance it.
  pending_ += count;
  Pump();
}

// SendPieces returning true means a wait: the block stays at the front with its socket and offset,
// and the loop stops. Returning false means the block is done or failed, so it is dropped and the
// next block starts.
void UdpSender::Pump() {
  // Error boxes run a loop of their own, in which more blocks may be handed
  // over or the socket may become writable: the outer round sends those.
  if (pumping_) return;
  pumping_ = true;
  while (!queue_.empty()) {
    Block& block = queue_.front();
    if (block.fd < 0) {
      // Every block leaves from a socket of its own, bound to a port the
      // system chooses; broadcasting is allowed to 255.255.255.255 only.
      int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      // errno is captured at once, before later calls can overwrite it.
      int error = fd < 0 ? errno : 0;
      if (fd >= 0) {
        if (block.to.sin_addr.s_addr == htonl(INADDR_BROADCAST)) {
          const int on = 1;
          ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        }
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = 0;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
          error = errno;
          ::close(fd);
          fd = -1;
        }
      }
      if (fd < 0) {
        // The tag is copied before DropFront because block refers to the element that pop_front
        // removes.
        const SendRun tag = block.tag;
        DropFront();
        Fail(WinSockCode(error), tag);  // the block is not sent: reported once
        continue;
      }
      block.fd = fd;
    }
    int error = 0;
    if (SendPieces(block, &error)) {
      WaitForSystem(block.fd, error);
      break;
    }
    const SendRun tag = block.tag;
    DropFront();
    if (error != 0) Fail(WinSockCode(error), tag);
  }
  pumping_ = false;
}

// sent and pending_ move forward one piece at a time, so a resumed call carries on where the last
// one stopped: 4000 bytes go out as 1460, 1460 and 1080. The result is false with *error left
// unchanged once every piece is out.
bool UdpSender::SendPieces(Block& block, int* error) {
  while (block.sent < block.bytes.size()) {
    const std::size_t n = std::min<std::size_t>(kPieceSize, block.bytes.size() - block.sent);
    if (systemSend_(block.fd, block.bytes.data() + block.sent, n, block.to) >= 0) {
      block.sent += n;
      pending_ -= static_cast<std::int64_t>(n);
      continue;
    }
    const int e = errno;
    if (e == EINTR) continue;
    if (e == EAGAIN || e == EWOULDBLOCK || e == ENOBUFS) {
      *error = e;
      return true;  // the system takes more later
    }
    *error = e;
    return false;
  }
  return false;
}

// ENOBUFS gets a single-shot timer, made once and restarted at each wait. Any other wait reuses
// the write notifier if it already watches fd, and otherwise replaces it. The notifier turns
// itself off when it fires, so each wait resumes Pump once.
void UdpSender::WaitForSystem(int fd, int error) {
  if (error == ENOBUFS) {
    // No buffer anywhere: no socket event will tell when there is; look again shortly.
    if (!retry_) {
      retry_ = new QTimer(this);
      retry_->setSingleShot(true);
      connect(retry_, &QTimer::timeout, this, [this] { Pump(); });
    }
    retry_->start(1);
    return;
  }
  if (!writable_ || writable_->socket() != fd) {
    writable_ = std::make_unique<QSocketNotifier>(static_cast<qintptr>(fd), QSocketNotifier::Write);
    connect(writable_.get(), &QSocketNotifier::activated, this, [this] {
      writable_->setEnabled(false);
      Pump();
    });
  }
  writable_->setEnabled(true);
}

// release plus deleteLater, because Pump may have been called from this very notifier's handler.
// Only the unsent part leaves pending_: a 4000-byte block dropped after 2920 bytes removes 1080.
void UdpSender::DropFront() {
  Block& block = queue_.front();
  if (writable_ && writable_->socket() == block.fd) {
    writable_->setEnabled(false);
    // It may be the notifier whose event is running now.
    writable_.release()->deleteLater();
  }
  if (block.fd >= 0) ::close(block.fd);
  pending_ -= static_cast<std::int64_t>(block.bytes.size() - block.sent);
  queue_.pop_front();
}

}  // namespace kestrin
