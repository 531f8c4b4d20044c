// The dotted IPv4 address test of the network settings dialogs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrin {

// True when text is a dotted IPv4 address: after any leading blanks, exactly
// four groups of decimal digits separated by single dots, each group with at
// least one digit and a value of at most 255 (leading zeros allowed),
// followed by nothing but blanks. An empty text is not an address.
bool IsDottedIP(std::string_view text);

// The four bytes of a text that IsDottedIP accepts, the groups read as
// decimal numbers ("010" is ten); nothing for any other text.
std::optional<std::array<std::uint8_t, 4>> ParseDottedIP(std::string_view text);

}  // namespace kestrin
