// The fixed text of the ASCII table window.
#pragma once

#include <string>
#include <vector>

namespace kestrin {

// The 129 lines of the table, columns separated by TAB: the header
// "DEC\tHEX\tCHAR\tCODE", then one line per code 0..127: the code in decimal,
// the code as two upper-case hexadecimal digits, the character (empty for the
// control codes and for the blank), and the control's mnemonic ("SPACE" for
// 32; none for the printable characters 33..126, which end after the
// character).
std::vector<std::string> AsciiTableLines();

}  // namespace kestrin
