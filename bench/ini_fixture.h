// INI files for the INI benchmarks: the largest panes the program stores
// (201 send and 201 receive lines of 4095 characters) with the TCP keys, and
// a hand-made file of about 10 MB that holds the same behind many foreign
// sections.
#pragma once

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

// About 10 MB: the TCP keys, foreign sections of short keys, and the pane
// sections last, so that every pane key is found behind all the rest.
inline std::string TenMegabyteFile() {
  std::string out = "; exported by hand\r\n" + TcpSections();
  const std::string panes = PaneSections();
  for (int s = 0; out.size() + panes.size() < 10 * 1000 * 1000; ++s) {
    out += "[Device " + std::to_string(s) + "]\r\n";
    for (int k = 0; k < 5000; ++k)
      out += "Point" + std::to_string(k) + " = 0x" + std::to_string(100000 + k * 7) + ", scaled, alarm off\r\n";
  }
  return out + panes;
}

}  // namespace kestrin::bench
