/*
 * Parses a dotted IPv4 address digit by digit into four bytes; IsDottedIP only asks whether that
 * parse succeeds.
 */
#include "engine/dotted_ip.h"

namespace kestrin {

std::optional<std::array<std::uint8_t, 4>> ParseDottedIP(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::array<std::uint8_t, 4> bytes{};
  for (int group = 0; group < 4; ++group) {
    if (group > 0) {
      if (i >= text.size() || text[i] != '.') return std::nullopt;
      ++i;
    }
    int value = 0;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + (text[i] - '0');
      if (value > 255) return std::nullopt;  // also keeps long groups from overflowing
      ++i;
      ++digits;
    }
    // An empty group, as in "1..2.3", is refused here.
    if (digits == 0) return std::nullopt;
    bytes[static_cast<std::size_t>(group)] = static_cast<std::uint8_t>(value);
  }
  while (i < text.size() && text[i] == ' ') ++i;
  if (i != text.size()) return std::nullopt;
  return bytes;
}

bool IsDottedIP(std::string_view text) { return ParseDottedIP(text).has_value(); }

}  // namespace kestrin
