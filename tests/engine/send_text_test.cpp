/*
 * Covers the send-side text helpers: splitting a line at its comment, checking and counting hex
 * pairs, parsing them to bytes, repeating them into a buffer, unescaping character text, and
 * turning bytes into hex or raw text.
 */
#include "engine/send_text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace kestrin {
namespace {

using Kind = HexCheck::Kind;

TEST(StripLineComment, TakesTheLastDoubleSlash) {
  struct Case { std::string line, body, comment; };
  // The body is everything before the last "//", and LineComment returns from there to the end; a
  // line without "//" has an empty comment.
  const std::vector<Case> cases = {
      {"01 02", "01 02", ""},
      {"//only a comment", "", "//only a comment"},
      {"01 02 //read", "01 02 ", "//read"},
      {"01 //a//b", "01 //a", "//b"},      // a second "//" cuts later
      {"01 ///x", "01 /", "//x"},          // three slashes leave one in the body
      {"01///x", "01/", "//x"},
      {"/", "/", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StripLineComment(c.line), c.body) << c.line;
    EXPECT_EQ(LineComment(c.line), c.comment) << c.line;
  }
}

TEST(CheckHexText, KindsAndCounts) {
  struct Case { std::string body; Kind kind; std::int64_t count; };
  // Valid text is two hex digits per byte with exactly one blank between pairs; one more character
  // after the last blank is ignored, and a body with no full pair gives NoCompleteByte.
  const std::vector<Case> cases = {
      {"", Kind::NoCompleteByte, 0},
      {"1", Kind::NoCompleteByte, 0},
      {" ", Kind::NoCompleteByte, 0},
      {"x", Kind::NoCompleteByte, 0},
      {"0A", Kind::Count, 1},
      {"0A ", Kind::Count, 1},
      {"0A x", Kind::Count, 1},          // last character ignored, whatever it is
      {"0A \t", Kind::Count, 1},
      {"0Ax", Kind::FormatError, 0},     // a third character must be the blank
      {"0A  0B", Kind::FormatError, 0},  // two blanks
      {" 0A", Kind::FormatError, 0},     // leading blank
      {"0A\t0B", Kind::FormatError, 0},  // tab as separator
      {"0G", Kind::FormatError, 0},
      {"ab cd ef", Kind::Count, 3},      // lower case is read
      {"01 /", Kind::Count, 1},          // slash in the ignored place
      {"01/", Kind::FormatError, 0},     // slash where the separator belongs
      {"01 02 03", Kind::Count, 3},
  };
  for (const Case& c : cases) {
    const HexCheck r = CheckHexText(c.body);
    EXPECT_EQ(r.kind, c.kind) << '"' << c.body << '"';
    if (c.kind == Kind::Count) {
      EXPECT_EQ(r.count, c.count) << c.body;
    }
  }
}

// Builds n tokens of fill followed by '5', joined by single blanks, 3n - 1 characters in all; a
// fill of 'Z' makes every token invalid.
std::string HexBody(std::size_t bytes, char fill = 'A') {
  std::string body;
  body.reserve(bytes * 3);
  for (std::size_t i = 0; i < bytes; ++i) {
    if (i) body += ' ';
    body += fill;
    body += '5';
  }
  return body;
}

TEST(CheckHexText, LargeCountsAreCarriedWhole) {
  // 65536 bytes is the largest count accepted; HexCheck::Bytes builds the expected Count result.
  for (std::size_t n : {254u, 255u, 256u, 65535u, 65536u}) {
    EXPECT_EQ(CheckHexText(HexBody(n)), HexCheck::Bytes(static_cast<std::int64_t>(n))) << n;
  }
  EXPECT_EQ(CheckHexText(HexBody(65537)).kind, Kind::TooLong);
  // Too long is decided from the length alone, before any token is read.
  EXPECT_EQ(CheckHexText(HexBody(65537, 'Z')).kind, Kind::TooLong);
  // At 65536 tokens the length passes, so the tokens are read and fail as a format error.
  EXPECT_EQ(CheckHexText(HexBody(65536, 'Z')).kind, Kind::FormatError);
}

TEST(HexBodyBytes, ReadsEitherCaseAndDropsThePartialToken) {
  // Lower-case digits are read, and a one-digit token or a trailing blank at the end adds no byte.
  EXPECT_EQ(HexBodyBytes("01 a2 FF"), (std::vector<std::uint8_t>{0x01, 0xA2, 0xFF}));
  EXPECT_EQ(HexBodyBytes("01 A2 F"), (std::vector<std::uint8_t>{0x01, 0xA2}));
  EXPECT_EQ(HexBodyBytes("01 A2 "), (std::vector<std::uint8_t>{0x01, 0xA2}));
}

TEST(SendLineStrToByte, WritesCopiesBackToBackAndKeepsTheRest) {
  std::array<std::uint8_t, 8> buffer;
  buffer.fill(0xEE);
  // The two bytes parsed from "01 02 0" (the lone "0" is dropped) are written 3 times, 6 bytes in
  // all, which leaves buffer[6] and buffer[7] at 0xEE.
  SendLineStrToByte("01 02 0", 3, buffer);
  EXPECT_EQ(buffer, (std::array<std::uint8_t, 8>{1, 2, 1, 2, 1, 2, 0xEE, 0xEE}));
}

TEST(UnescapeSendText, OnlyLowerCaseRNTAreEscapes) {
  struct Case { std::string body, bytes; };
  // Only \r, \n and \t become CR, LF and tab; any other backslash, a final one included, is kept
  // as it is.
  const std::vector<Case> cases = {
      {"\\r\\n", "\r\n"},
      {"a\\tb", "a\tb"},
      {"\\R", "\\R"},
      {"\\x", "\\x"},
      {"end\\", "end\\"},
      {"\\\\r", "\\\r"},  // a backslash never escapes another one
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(UnescapeSendText(c.body), c.bytes) << c.body;
}

TEST(BytesToText, HexPairsAndRawCharacters) {
  const std::vector<std::uint8_t> bytes = {0x01, 0xA2, 0xFF};
  EXPECT_EQ(BytesToHexText(bytes), "01 A2 FF");
  // No bytes give empty text.
  EXPECT_EQ(BytesToHexText(std::span<const std::uint8_t>()), "");
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  // Raw text keeps each byte value from 0 to 255 as one character, with no escaping.
  const std::string raw = BytesToRawText(all);
  ASSERT_EQ(raw.size(), 256u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(static_cast<std::uint8_t>(raw[static_cast<std::size_t>(i)]), i);
}

}  // namespace
}  // namespace kestrin
