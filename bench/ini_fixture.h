// INI files for the INI benchmarks: the largest panes the program stores
// (201 send and 201 receive lines of 4095 characters) with the TCP keys, a
// hand-made file of a given size that holds the same behind many foreign
// sections, and a file of a given size of receive-log lines.
#pragma once

#include <cstddef>
#include <string>

namespace kestrin::bench {

constexpr int kPaneLines = 201;
constexpr int kLineChars = 4095;

// A send-pane line: hex byte pairs with a comment, kLineChars long.
inline std::string PaneLine(int i) {
  static const char digits[] = "0123456789ABCDEF";
  std::string line = "// line " + std::to_string(i) + " ";
  while (line.size() + 3 <= kLineChars) {
    const int b = static_cast<int>(line.size() * 7 + static_cast<std::size_t>(i)) & 0xFF;
    line += digits[b >> 4];
    line += digits[b & 0xF];
    line += ' ';
  }
  line.resize(kLineChars, '0');
  return line;
}

inline std::string TcpSections() {
  return "[TCPServerEnabled]\r\nIS IT A TCP SERVER?=1\r\n"
         "[TCPServer]\r\nServer Port=2404\r\n"
         "[TCPDestServer]\r\nTCP Destination Server IP Address=127.0.0.1\r\nTCP Destination Server Port=2404\r\n";
}

inline std::string PaneSections() {
  std::string out;
  for (const char* section : {"SendFrame", "RecvFrame"}) {
    out += std::string("[") + section + "]\r\n" + (section[0] == 'S' ? "SendLinesNum=" : "RecvLinesNum=") +
           std::to_string(kPaneLines) + "\r\n";
    for (int i = 0; i < kPaneLines; ++i) out += "Line" + std::to_string(i) + "=" + PaneLine(i) + "\r\n";
  }
  return out;
}

inline std::string LargestPanesFile() { return TcpSections() + PaneSections(); }

// About `bytes` bytes: the TCP keys, foreign sections of short keys, and the
// pane sections last, so that every pane key is found behind all the rest.
inline std::string HandMadeFile(std::size_t bytes) {
  std::string out = "; exported by hand\r\n" + TcpSections();
  const std::string panes = PaneSections();
  for (int s = 0; out.size() + panes.size() < bytes; ++s) {
    out += "[Device " + std::to_string(s) + "]\r\n";
    for (int k = 0; k < 5000; ++k)
      out += "Point" + std::to_string(k) + " = 0x" + std::to_string(100000 + k * 7) + ", scaled, alarm off\r\n";
  }
  return out + panes;
}

inline std::string TenMegabyteFile() { return HandMadeFile(10 * 1000 * 1000); }

// About `bytes` bytes of receive-log lines of about 1000 characters behind
// the TCP keys, with RecvLinesNum edited by hand to the number of lines held:
// start-up reads every one of them with a read of its own.
inline std::string ReceiveLogFile(std::size_t bytes) {
  std::string lines;
  int count = 0;
  while (lines.size() < bytes) {
    std::string line = "Line" + std::to_string(count) + "=10:20:30  68";
    for (int b = 0; line.size() < 1000; ++b) {
      static const char digits[] = "0123456789ABCDEF";
      const int v = (b * 13 + count) & 0xFF;
      line += ' ';
      line += digits[v >> 4];
      line += digits[v & 0xF];
    }
    lines += line + "\r\n";
    ++count;
  }
  return TcpSections() + "[SendFrame]\r\nSendLinesNum=0\r\n[RecvFrame]\r\nRecvLinesNum=" + std::to_string(count) +
         "\r\n" + lines;
}

}  // namespace kestrin::bench
