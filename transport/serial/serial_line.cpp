#include "transport/serial/serial_line.h"

// The kernel's termios2 and ioctl numbers; <termios.h> must stay out of this
// file.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace kestrin {
namespace {

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

tcflag_t SizeFlag(int dataBits) {
  switch (dataBits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

}  // namespace

bool ApplyLineSettings(int fd, const LineSettings& s, std::string* why) {
  if (s.baudRate == 0) {
    // Speed 0 would hang the line up instead of setting a speed.
    *why = "speed 0 is not a line speed";
    return false;
  }
  struct termios2 before {};
  if (::ioctl(fd, TCGETS2, &before) != 0) {
    *why = Errno("cannot read the line settings");
    return false;
  }
  struct termios2 t = before;

  // Raw: every byte as it comes, nothing translated, no echo, no signals.
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                      IXANY | IMAXBEL | IUCLC | INPCK | IGNPAR);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;

  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS | CBAUD | CIBAUD);
  t.c_cflag |= SizeFlag(s.dataBits) | CREAD | CLOCAL | HUPCL | BOTHER;
  // One and a half stop bits: a UART gives 1.5 for "two" with 5 data bits
  // and 2 with more; there is no other way to ask for it.
  if (s.stopBits != 0) t.c_cflag |= CSTOPB;
  switch (s.parity) {
    case 1:
      t.c_cflag |= PARENB | PARODD;
      break;
    case 2:
      t.c_cflag |= PARENB;
      break;
    case 3:
      t.c_cflag |= PARENB | CMSPAR | PARODD;  // mark: the parity bit is always 1
      break;
    case 4:
      t.c_cflag |= PARENB | CMSPAR;  // space: always 0
      break;
    default:
      break;
  }
  // No INPCK: a byte whose parity is wrong is delivered as it came (the
  // kernel would turn it into 0x00 or drop it).
  t.c_ispeed = s.baudRate;
  t.c_ospeed = s.baudRate;

  if (::ioctl(fd, TCSETS2, &t) != 0) {
    *why = Errno("the device refused the line settings");
    ::ioctl(fd, TCSETS2, &before);
    return false;
  }
  struct termios2 after {};
  if (::ioctl(fd, TCGETS2, &after) != 0) {
    *why = Errno("cannot read the line settings back");
    return false;
  }
  const double asked = s.baudRate;
  const double got = after.c_ospeed;
  if (std::fabs(got - asked) > asked * 0.02) {
    *why = "the device does not support " + std::to_string(s.baudRate) + " bps (it set " +
           std::to_string(after.c_ospeed) + ")";
    ::ioctl(fd, TCSETS2, &before);
    return false;
  }
  return true;
}

bool ReadLineSettings(int fd, LineSettings* s) {
  struct termios2 t {};
  if (::ioctl(fd, TCGETS2, &t) != 0) return false;
  s->baudRate = t.c_ospeed;
  switch (t.c_cflag & CSIZE) {
    case CS5:
      s->dataBits = 5;
      break;
    case CS6:
      s->dataBits = 6;
      break;
    case CS7:
      s->dataBits = 7;
      break;
    default:
      s->dataBits = 8;
      break;
  }
  s->stopBits = (t.c_cflag & CSTOPB) ? 2 : 0;
  if (!(t.c_cflag & PARENB)) s->parity = 0;
  else if (t.c_cflag & CMSPAR) s->parity = (t.c_cflag & PARODD) ? 3 : 4;
  else s->parity = (t.c_cflag & PARODD) ? 1 : 2;
  return true;
}

void FlushBoth(int fd) { ::ioctl(fd, TCFLSH, TCIOFLUSH); }

void RaiseDtrRts(int fd) {
  int bits = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(fd, TIOCMBIS, &bits);
}

void SetTtyExclusive(int fd, bool on) { ::ioctl(fd, on ? TIOCEXCL : TIOCNXCL); }

}  // namespace kestrin
