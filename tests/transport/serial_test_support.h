// A pseudo-terminal pair as the serial device of the tests: the transport
// opens the terminal end by its path, the test reads and writes the other
// end. Every wait is bounded.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <QString>
#include <QTest>
#include <chrono>
#include <string>
#include <thread>

namespace kestrin::test {

struct Pty {
  int master = -1;
  int slave = -1;  // kept open so that the terminal end exists while closed
  QString path;

  Pty() {
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
    path = QString::fromLocal8Bit(name);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
  bool ok() const { return master >= 0; }

  // Writes everything from the device's side.
  bool Write(const std::string& bytes) const {
    std::size_t done = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (done < bytes.size() && std::chrono::steady_clock::now() < until) {
      const ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
      if (n > 0) done += static_cast<std::size_t>(n);
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done == bytes.size();
  }
  // What the device has been sent so far, without waiting.
  std::string ReadAvailable() const {
    std::string all;
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      all.append(buf, static_cast<std::size_t>(n));
    }
    return all;
  }
  // Reads until count bytes came or the time is up, running the event loop.
  std::string Read(std::size_t count, int ms = 5000) const {
    std::string all;
    (void)QTest::qWaitFor(
        [&] {
          all += ReadAvailable();
          return all.size() >= count;
        },
        ms);
    return all;
  }
};

// Bytes 0..n-1 of a pattern that does not repeat within a block.
inline std::string Pattern(std::size_t n, int seed = 0) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251 + static_cast<std::size_t>(seed)) & 0xFF);
  return s;
}

}  // namespace kestrin::test
