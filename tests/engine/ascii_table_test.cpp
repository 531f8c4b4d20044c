/*
 * Checks the ASCII table that AsciiTableLines builds. The first test compares a sample of whole
 * lines with their exact text. The second walks all 128 codes and checks the column layout of each
 * line: decimal, two hexadecimal digits, then either the character itself or an empty column and a
 * name.
 */
#include "engine/ascii_table.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrin {
namespace {

TEST(AsciiTable, LinesAsTabulated) {
  const std::vector<std::string> lines = AsciiTableLines();
  // There are 129 lines: the header line, then one line for each code from 0 to 127, so code n
  // sits on line n + 1.
  ASSERT_EQ(lines.size(), 129u);
  struct Case {
    std::size_t line;
    const char* text;
  };
  const Case cases[] = {
      {0, "DEC\tHEX\tCHAR\tCODE"},
      {1, "0\t00\t\tNUL"},
      {10, "9\t09\t\tHT"},
      {20, "19\t13\t\tDC3"},
      {28, "27\t1B\t\tESC"},
      {32, "31\t1F\t\tUS"},
      {33, "32\t20\t\tSPACE"},
      {34, "33\t21\t!"},
      {66, "65\t41\tA"},
      {93, "92\t5C\t\\"},
      {108, "107\t6B\tk"},
      {127, "126\t7E\t~"},
      {128, "127\t7F\t\tDEL"},
  };
  for (const Case& c : cases) EXPECT_EQ(lines[c.line], c.text) << "line " << c.line;
}

TEST(AsciiTable, EveryCodeInOrderWithFourOrThreeColumns) {
  const std::vector<std::string> lines = AsciiTableLines();
  ASSERT_EQ(lines.size(), 129u);
  for (int code = 0; code < 128; ++code) {
    const std::string& line = lines[static_cast<std::size_t>(code) + 1];
    const std::size_t tab1 = line.find('\t');
    ASSERT_NE(tab1, std::string::npos) << code;
    EXPECT_EQ(line.substr(0, tab1), std::to_string(code));
    const std::size_t tab2 = line.find('\t', tab1 + 1);
    // The second tab coming exactly three places after the first proves the hexadecimal column has
    // two digits, 0 giving "00".
    ASSERT_EQ(tab2, tab1 + 3) << code;  // two hexadecimal digits
    EXPECT_EQ(std::stoi(line.substr(tab1 + 1, 2), nullptr, 16), code);
    const std::string rest = line.substr(tab2 + 1);
    // Space (32) and DEL (127) count with the control codes: they get an empty character column
    // and a name, as SPACE and DEL do in the first test.
    const bool printable = code > 32 && code < 127;
    if (printable) {
      EXPECT_EQ(rest, std::string(1, static_cast<char>(code)));
    } else {
      ASSERT_GE(rest.size(), 3u) << code;  // empty character column, then a mnemonic
      // For these codes the column after the hex digits is empty, so a tab comes first and the
      // name after it holds no further tab.
      EXPECT_EQ(rest[0], '\t') << code;
      EXPECT_EQ(rest.find('\t', 1), std::string::npos) << code;
    }
  }
}

}  // namespace
}  // namespace kestrin
