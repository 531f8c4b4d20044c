/*
 * Builds the text of the ASCII table: a header, then one TAB-separated line per code 0 to 127 with
 * its decimal value, two hex digits, and either the printable character or an empty column
 * followed by the control's mnemonic.
 */
#include "engine/ascii_table.h"

#include <array>

namespace kestrin {
namespace {

constexpr std::array<const char*, 32> kControlNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT", "LF",  "VT",  "FF", "CR", "SO", "SI",
    "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US"};

std::string TableLine(int code) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string line = std::to_string(code);
  line += '\t';
  line += kHex[code >> 4];
  line += kHex[code & 0x0F];
  line += '\t';
  // Only 33..126 print a character: 65 gives "65\t41\tA", while 10 gives "10\t0A\t\tLF" with an
  // empty character column.
  if (code > 32 && code < 127) {
    line += static_cast<char>(code);
    return line;
  }
  line += '\t';
  line += code == 32 ? "SPACE" : code == 127 ? "DEL" : kControlNames[static_cast<std::size_t>(code)];
  return line;
}

}  // namespace

std::vector<std::string> AsciiTableLines() {
  std::vector<std::string> lines;
  lines.reserve(129);
  lines.emplace_back("DEC\tHEX\tCHAR\tCODE");
  for (int code = 0; code < 128; ++code) lines.push_back(TableLine(code));
  return lines;
}

}  // namespace kestrin
