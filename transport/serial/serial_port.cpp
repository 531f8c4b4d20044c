#include "transport/serial/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <QMetaObject>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "transport/serial/serial_line.h"

namespace kestrin {
namespace {

using Clock = std::chrono::steady_clock;

// What a terminal device reports when it is gone without an error number.
constexpr char kHungUp[] = "the device hung up";

QString OpenFailure(const QString& path, int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return QStringLiteral("%1: permission denied. Serial ports belong to the dialout group: "
                            "sudo usermod -aG dialout $USER, then log in again.")
          .arg(path);
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return QStringLiteral("%1: no such device").arg(path);
    case EBUSY:
      return QStringLiteral("%1: in use by another program").arg(path);
    default:
      return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
  }
}

}  // namespace

QString SerialDevicePath(const QString& commName) {
  if (commName.contains(QLatin1Char('/'))) return commName;
  static const char* const kDevices[] = {"/dev/ttyS0",   "/dev/ttyS1",   "/dev/ttyS2",   "/dev/ttyS3",
                                         "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyACM1"};
  for (int i = 0; i < 8; ++i)
    if (commName == QStringLiteral("COM%1").arg(i + 1)) return QString::fromLatin1(kDevices[i]);
  return QStringLiteral("/dev/") + commName;
}

SerialPort::SerialPort(QObject* parent) : QObject(parent) {}

SerialPort::~SerialPort() { ClosePort(); }

QString SerialPort::DevicePath() const { return open_ ? openPath_ : SerialDevicePath(commName_); }

// ---- setters ------------------------------------------------------------------

void SerialPort::SetBaudRate(std::uint32_t value) {
  if (value == baudRate_) return;
  baudRate_ = value;
  ReapplyLine();
}

void SerialPort::SetByteSize(int value) {
  if (value == byteSize_) return;
  byteSize_ = value;
  ReapplyLine();
}

void SerialPort::SetStopBits(int value) {
  if (value == stopBits_) return;
  stopBits_ = value;
  ReapplyLine();
}

void SerialPort::SetParityCheck(bool value) {
  if (value == parityCheck_) return;
  parityCheck_ = value;
  ReapplyLine();
}

void SerialPort::SetReadIntervalTimeout(std::uint32_t ms) {
  if (ms == readInterval_) return;
  readInterval_ = ms;
  if (!open_) return;
  interval_ = ms;
  ++timeoutApplications_;
}

void SerialPort::ReapplyLine() {
  if (!open_) return;
  ++lineApplications_;
  std::string why;
  const LineSettings s{baudRate_, byteSize_ + 5, stopBits_, parity_};
  if (!ApplyLineSettings(fd_, s, &why) && OnLineSettingsRefused)
    OnLineSettingsRefused(openPath_ + QStringLiteral(": ") + QString::fromStdString(why));
}

// ---- open and close ---------------------------------------------------------------

void SerialPort::OpenPort() {
  if (open_) throw ECommsError((openPath_ + QStringLiteral(": the port is already open")).toStdString());
  const QString path = SerialDevicePath(commName_);
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw ECommsError(OpenFailure(path, errno).toStdString());
  auto fail = [&](const QString& why) {
    ::close(fd);
    throw ECommsError((path + QStringLiteral(": ") + why).toStdString());
  };
  if (!::isatty(fd)) fail(QStringLiteral("not a serial device"));
  // Held by another program: one that locks the device as we do, or one that
  // asked the kernel for exclusive use (then open() above failed with EBUSY).
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) fail(QStringLiteral("in use by another program"));
  SetTtyExclusive(fd, true);
  FlushBoth(fd);
  interval_ = readInterval_;
  ++timeoutApplications_;
  std::string why;
  ++lineApplications_;
  if (!ApplyLineSettings(fd, LineSettings{baudRate_, byteSize_ + 5, stopBits_, parity_}, &why)) {
    SetTtyExclusive(fd, false);
    fail(QString::fromStdString(why));
  }
  RaiseDtrRts(fd);
  const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake < 0) {
    SetTtyExclusive(fd, false);
    fail(QStringLiteral("cannot start reading: ") + QString::fromLocal8Bit(std::strerror(errno)));
  }
  fd_ = fd;
  wakeFd_ = wake;
  stop_ = false;
  failed_ = false;
  try {
    worker_ = std::thread([this] { Run(); });
  } catch (const std::system_error& e) {
    ::close(wake);
    wakeFd_ = -1;
    fd_ = -1;
    SetTtyExclusive(fd, false);
    fail(QStringLiteral("cannot start reading: ") + QString::fromLocal8Bit(e.what()));
  }
  openPath_ = path;
  open_ = true;
}

void SerialPort::ClosePort() {
  if (!open_) return;
  open_ = false;
  stop_ = true;
  Wake();
  if (worker_.joinable()) worker_.join();
  FlushBoth(fd_);
  SetTtyExclusive(fd_, false);
  ::close(fd_);  // also releases the lock
  ::close(wakeFd_);
  fd_ = -1;
  wakeFd_ = -1;
  DropOutput();
  std::lock_guard<std::mutex> lock(readyMutex_);
  ready_.clear();
  readyBytes_ = 0;
  failurePending_ = false;
  failure_.clear();
}

void SerialPort::Wake() {
  if (wakeFd_ < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

// ---- output -------------------------------------------------------------------------

bool SerialPort::QueueWrite(const std::uint8_t* bytes, std::uint16_t count) {
  if (!open_ || count == 0 || !bytes) return false;
  if (failed_) return true;  // a device that failed takes nothing, silently
  {
    std::lock_guard<std::mutex> lock(outMutex_);
    out_.emplace_back(bytes, bytes + count);
    outPending_ += count;
  }
  Wake();
  return true;
}

void SerialPort::DropOutput() {
  std::lock_guard<std::mutex> lock(outMutex_);
  out_.clear();
  outOffset_ = 0;
  outPending_ = 0;
}

int SerialPort::WriteSome() {
  for (;;) {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    {
      std::lock_guard<std::mutex> lock(outMutex_);
      if (out_.empty()) return 0;
      // Elements of a deque stay where they are while others are added.
      data = out_.front().data();
      size = out_.front().size();
    }
    const ssize_t n = ::write(fd_, data + outOffset_, size - outOffset_);
    if (n < 0) return errno == EAGAIN || errno == EINTR ? 0 : errno;
    outOffset_ += static_cast<std::size_t>(n);
    outPending_ -= n;
    if (outOffset_ == size) {
      std::lock_guard<std::mutex> lock(outMutex_);
      out_.pop_front();
      outOffset_ = 0;
    } else {
      return 0;  // the device is full for now
    }
  }
}

// ---- input --------------------------------------------------------------------------

void SerialPort::PushBlock(const std::uint8_t* bytes, int count) {
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(readyMutex_);
    ready_.emplace_back(bytes, bytes + count);
    readyBytes_ += count;
    post = !deliveryPosted_;
    deliveryPosted_ = true;
  }
  if (post) QMetaObject::invokeMethod(this, [this] { Deliver(); }, Qt::QueuedConnection);
}

void SerialPort::PushFailure(std::string why) {
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(readyMutex_);
    failure_ = std::move(why);
    failurePending_ = true;
    post = !deliveryPosted_;
    deliveryPosted_ = true;
  }
  if (post) QMetaObject::invokeMethod(this, [this] { Deliver(); }, Qt::QueuedConnection);
}

void SerialPort::Deliver() {
  std::size_t budget = 0;
  {
    std::lock_guard<std::mutex> lock(readyMutex_);
    deliveryPosted_ = false;
    budget = ready_.size();  // blocks that come meanwhile wait for the next turn
  }
  // One block at a time, each taken off the queue before its handler runs:
  // the lock is held only to take it, so the worker goes on queueing blocks
  // while a block is processed. After a slice of time the rest waits for the
  // next turn of the event loop, so that timers, input and painting are not
  // held up by a flood.
  const auto sliceEnd = Clock::now() + std::chrono::milliseconds(20);
  for (; budget > 0 && open_ && Clock::now() < sliceEnd; --budget) {
    std::vector<std::uint8_t> block;
    bool resume = false;
    {
      std::lock_guard<std::mutex> lock(readyMutex_);
      if (ready_.empty()) break;
      block = std::move(ready_.front());
      ready_.pop_front();
      const std::int64_t before = readyBytes_;
      readyBytes_ -= static_cast<std::int64_t>(block.size());
      resume = before >= kDeliveryLimit && readyBytes_ < kDeliveryLimit;
    }
    if (resume) Wake();
    if (OnReceiveData) OnReceiveData(block.data(), static_cast<int>(block.size()));
  }
  std::unique_lock<std::mutex> lock(readyMutex_);
  if (!open_) return;
  if (!ready_.empty()) {
    if (!deliveryPosted_) {
      deliveryPosted_ = true;
      QMetaObject::invokeMethod(this, [this] { Deliver(); }, Qt::QueuedConnection);
    }
    return;
  }
  // The failure comes after every block read before it, and only once: it
  // is taken before its handler runs, so a box in the handler that runs
  // this again finds nothing to report.
  if (!failurePending_) return;
  failurePending_ = false;
  const QString why = QString::fromLocal8Bit(failure_.data(), static_cast<qsizetype>(failure_.size()));
  lock.unlock();
  if (OnDeviceFailed) OnDeviceFailed(openPath_ + QStringLiteral(": ") + why);
}

void SerialPort::Run() {
  std::uint8_t block[kReadBlock];
  int have = 0;
  Clock::time_point deadline{};
  bool failed = false;
  auto fail = [&](std::string why) {
    // A device that went away: what was read still goes out, then the
    // failure; nothing more is read or written.
    failed = true;
    failed_ = true;
    if (have > 0) PushBlock(block, have);
    have = 0;
    DropOutput();
    PushFailure(std::move(why));
  };
  auto reason = [](int error) { return std::system_category().message(error); };
  while (!stop_) {
    const bool throttled = readyBytes_.load() >= kDeliveryLimit;
    const bool wantOut = !failed && outPending_.load() > 0;
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {fd_, 0, 0}};
    if (!throttled) fds[1].events |= POLLIN;
    if (wantOut) fds[1].events |= POLLOUT;
    int timeout = -1;
    if (have > 0 && !throttled) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      timeout = left > 0 ? static_cast<int>(left) : 0;
    }
    const int r = ::poll(fds, failed ? 1 : 2, timeout);
    if (r < 0 && errno != EINTR) {
      const int error = errno;
      if (!failed) fail("cannot wait for the device: " + reason(error));
      break;
    }
    if (fds[0].revents & POLLIN) {
      std::uint64_t n = 0;
      [[maybe_unused]] const ssize_t got = ::read(wakeFd_, &n, sizeof n);
    }
    if (stop_) break;
    if (!failed && (fds[1].revents & POLLIN)) {
      // Take what is there: a read that comes back short has emptied the
      // device's buffer, so the next one waits for poll again.
      while (have < kReadBlock) {
        const std::size_t want = static_cast<std::size_t>(kReadBlock - have);
        const ssize_t n = ::read(fd_, block + have, want);
        if (n > 0) {
          have += static_cast<int>(n);
          deadline = Clock::now() + std::chrono::milliseconds(interval_.load());
          if (static_cast<std::size_t>(n) < want) break;
          continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
        // End of file or an error: the device is gone.
        fail(n == 0 ? std::string(kHungUp) : reason(errno));
        break;
      }
      if (have == kReadBlock) {
        PushBlock(block, have);
        have = 0;
      }
    } else if (!failed && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) {
      fail((fds[1].revents & POLLHUP) ? kHungUp : (fds[1].revents & POLLERR) ? "device error" : "device closed");
    }
    if (wantOut && !failed && (fds[1].revents & POLLOUT)) {
      if (const int error = WriteSome()) fail(reason(error));
    }
    if (have > 0 && !throttled && Clock::now() >= deadline) {
      PushBlock(block, have);
      have = 0;
    }
  }
}

}  // namespace kestrin
