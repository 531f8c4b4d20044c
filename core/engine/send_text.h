// The send-text line grammar and the codecs between pane text and bytes.
//
// All texts here are byte strings in the pane's code page (GBK): lengths,
// positions and limits count bytes, a double-byte character counts as two.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

// The body of a line: everything before the last "//" (the comment runs from
// the last position p where the line holds "//" at p and p + 1).
std::string_view StripLineComment(std::string_view line);
// The comment of a line ("//" included), empty when the line has none.
std::string_view LineComment(std::string_view line);

// Result of CheckHexText. The kinds cannot be confused with one another: a
// count is only meaningful when kind == Count, and it is carried whole.
struct HexCheck {
  enum class Kind { NoCompleteByte, TooLong, FormatError, Count };
  Kind kind = Kind::NoCompleteByte;
  std::int64_t count = 0;  // bytes of the body when kind == Count

  bool ok() const { return kind == Kind::Count; }
  static HexCheck Bytes(std::int64_t n) { return {Kind::Count, n}; }
  friend bool operator==(const HexCheck&, const HexCheck&) = default;
};

// Validates a hexadecimal body: n = (L + 1) / 3 tokens of two hex digits,
// each but the last followed by exactly one blank; the last may be followed
// by its blank and one further, ignored, character.
HexCheck CheckHexText(std::string_view body);

// The value of a hexadecimal digit (0-9, A-F, a-f), or -1 for any other
// character.
int HexDigitValue(char c);

// Number of byte tokens a body of this length holds: (L + 1) / 3.
inline std::size_t HexTokenCount(std::string_view body) { return (body.size() + 1) / 3; }

// The values of the (L + 1) / 3 tokens of a body that passed CheckHexText.
// Tokens that are not hex pairs give undefined values; validate first.
std::vector<std::uint8_t> HexBodyBytes(std::string_view body);

// Writes the body's n bytes `copies` times back to back into `out` from its
// first byte; the bytes of `out` behind the last one written keep what they
// held. The caller guarantees the body passed CheckHexText and that
// n * copies <= out.size().
void SendLineStrToByte(std::string_view body, int copies, std::span<std::uint8_t> out);

// The body with the escapes "\r", "\n", "\t" (lower case only, read left to
// right) turned into CR, LF and TAB; every other byte stands as it is.
std::string UnescapeSendText(std::string_view body);

// Bytes as text, one character per byte (count 0 gives the empty text).
std::string BytesToRawText(std::span<const std::uint8_t> bytes);

// The two upper-case hexadecimal digits of a byte ("0A"), not terminated.
const char* HexPair(std::uint8_t byte);

// Bytes as upper-case pairs joined by blanks ("01 A2 FF") written to `out`,
// which must hold 3 * n + 1 bytes; returns the length written (3 * n - 1, or
// 0 for no bytes). Table-driven: this is the receive log's hot path.
std::size_t FormatHexLine(const std::uint8_t* bytes, std::size_t n, char* out);

// Bytes as upper-case hexadecimal pairs joined by one blank ("01 A2 FF").
std::string BytesToHexText(std::span<const std::uint8_t> bytes);
inline std::string BytesToHexText(std::string_view bytes) {
  return BytesToHexText(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace kestrin
