// The line settings of a serial device on Linux, through the kernel's tty
// interface (termios2, so that any speed can be asked for, 76800 and 153600
// included). Kept apart from the port class because the kernel's termios2
// header cannot share a file with the C library's <termios.h>.
#pragma once

#include <cstdint>
#include <string>

namespace kestrin {

// Codes as the settings store them: parity 0 none, 1 odd, 2 even, 3 mark,
// 4 space; stop bits 0 one, 1 one and a half, 2 two.
struct LineSettings {
  std::uint32_t baudRate = 2400;
  int dataBits = 8;  // 5..8
  int stopBits = 0;
  int parity = 0;
};

// Raw (binary) mode, no flow control of either kind, receiver on, modem
// lines ignored for reading (CLOCAL), DTR dropped at the last close (HUPCL),
// and the given speed, size, stop bits and parity. The speed is read back
// afterwards: a driver that refuses it (or rounds it by more than 2 %) makes
// this fail, and the previous settings are put back. Other settings a driver
// cannot give are left to it (a pseudo-terminal, for one, always runs 8 data
// bits without parity). Returns false with a reason in *why.
bool ApplyLineSettings(int fd, const LineSettings& settings, std::string* why);

// What the device holds now: speed (output), data bits, stop bits (0 or 2;
// one and a half cannot be told from two) and parity.
bool ReadLineSettings(int fd, LineSettings* settings);

// Discards pending input and output of the device.
void FlushBoth(int fd);

// Raises DTR and RTS (a device without modem lines, such as a
// pseudo-terminal, has nothing to raise: not an error).
void RaiseDtrRts(int fd);

// Asks the kernel to refuse further opens of the tty (TIOCEXCL) or lifts it.
void SetTtyExclusive(int fd, bool on);

}  // namespace kestrin
