/*
 * Converts between send-pane text and bytes: it splits a line at its last "//", checks and decodes
 * hex bodies by fixed three-byte token positions, repeats the decoded bytes into a send buffer,
 * expands escapes, and formats bytes back as hex through the table kHex. CheckHexText and
 * HexBodyBytes both use HexTokenCount's (L + 1) / 3 rule, so a body must pass CheckHexText before
 * it is decoded or copied.
 */
#include "engine/send_text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kestrin {
namespace {

// "XY " for every byte, with a spare fourth byte so that a pair and its blank
// are stored with one 4-byte write; the next write overlaps the spare byte.
struct HexTable {
  std::array<std::array<char, 4>, 256> entries{};
  constexpr HexTable() {
    constexpr char digits[] = "0123456789ABCDEF";
    for (int b = 0; b < 256; ++b) {
      // The fourth byte is also a blank, so a 4-byte copy of the last byte's entry leaves a
      // trailing blank that FormatHexLine's returned length excludes.
      entries[static_cast<std::size_t>(b)] = {digits[b >> 4], digits[b & 15], ' ', ' '};
    }
  }
};
constexpr HexTable kHex;

std::size_t CommentStart(std::string_view line) {
  if (line.size() < 2) return std::string_view::npos;
  // Scans from size - 2 down to 0, so the last "//" wins and p + 1 stays in range; for "///" it
  // returns 1, which gives the body "/" and the comment "//".
  for (std::size_t p = line.size() - 1; p-- > 0;) {
    if (line[p] == '/' && line[p + 1] == '/') return p;
  }
  return std::string_view::npos;
}

}  // namespace

std::string_view StripLineComment(std::string_view line) {
  std::size_t p = CommentStart(line);
  return p == std::string_view::npos ? line : line.substr(0, p);
}

std::string_view LineComment(std::string_view line) {
  std::size_t p = CommentStart(line);
  return p == std::string_view::npos ? std::string_view{} : line.substr(p);
}

HexCheck CheckHexText(std::string_view body) {
  const std::int64_t n = static_cast<std::int64_t>(HexTokenCount(body));
  if (n == 0) return {HexCheck::Kind::NoCompleteByte, 0};
  if (n > 65536) return {HexCheck::Kind::TooLong, 0};
  for (std::int64_t i = 0; i < n; ++i) {
    const std::size_t at = static_cast<std::size_t>(3 * i);
    if (body[at] == ' ') return {HexCheck::Kind::FormatError, 0};
    // With n tokens, L is 3n - 1, 3n or 3n + 1, so the last token's blank at 3n - 1 is checked
    // only when it exists, and a character at 3n is never read.
    if (at + 2 < body.size() && body[at + 2] != ' ') return {HexCheck::Kind::FormatError, 0};
    if (HexDigitValue(body[at]) < 0 || HexDigitValue(body[at + 1]) < 0) return {HexCheck::Kind::FormatError, 0};
  }
  return HexCheck::Bytes(n);
}

std::vector<std::uint8_t> HexBodyBytes(std::string_view body) {
  const std::size_t n = HexTokenCount(body);
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = static_cast<std::uint8_t>((HexDigitValue(body[3 * i]) << 4) | (HexDigitValue(body[3 * i + 1]) & 0xF));
  }
  return out;
}

void SendLineStrToByte(std::string_view body, int copies, std::span<std::uint8_t> out) {
  const std::vector<std::uint8_t> bytes = HexBodyBytes(body);
  std::size_t at = 0;
  // With copies at or below zero nothing is written; copy c starts at c times the byte count.
  for (int c = 0; c < copies; ++c) {
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    at += bytes.size();
  }
}

std::string UnescapeSendText(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (std::size_t i = 0; i < body.size();) {
    if (body[i] == '\\' && i + 1 < body.size()) {
      const char next = body[i + 1];
      if (next == 'r' || next == 'n' || next == 't') {
        out.push_back(next == 'r' ? '\r' : next == 'n' ? '\n' : '\t');
        i += 2;
        continue;
      }
    }
    out.push_back(body[i]);
    ++i;
  }
  return out;
}

std::string BytesToRawText(std::span<const std::uint8_t> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

const char* HexPair(std::uint8_t byte) { return kHex.entries[byte].data(); }

std::size_t FormatHexLine(const std::uint8_t* bytes, std::size_t n, char* out) {
  if (n == 0) return 0;
  char* p = out;
  std::size_t i = 0;
  // Each 4-byte copy starts three bytes after the previous one and overwrites its spare byte; the
  // last copy reaches offset 3n, hence the 3n + 1 bytes out must hold.
  for (; i + 4 <= n; i += 4) {
    std::memcpy(p, kHex.entries[bytes[i]].data(), 4);
    std::memcpy(p + 3, kHex.entries[bytes[i + 1]].data(), 4);
    std::memcpy(p + 6, kHex.entries[bytes[i + 2]].data(), 4);
    std::memcpy(p + 9, kHex.entries[bytes[i + 3]].data(), 4);
    p += 12;
  }
  for (; i < n; ++i) {
    std::memcpy(p, kHex.entries[bytes[i]].data(), 4);
    p += 3;
  }
  return 3 * n - 1;
}

std::string BytesToHexText(std::span<const std::uint8_t> bytes) {
  // Sized for FormatHexLine's 3n + 1 bytes, then cut to the returned length; no bytes give size 1,
  // cut to 0.
  std::string out(bytes.size() * 3 + 1, ' ');
  out.resize(FormatHexLine(bytes.data(), bytes.size(), out.data()));
  return out;
}

}  // namespace kestrin
