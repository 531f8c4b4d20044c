/*
 * Checks how ApplyKeywordRows turns three keyword inputs of space-separated hex bytes into a
 * three-row table. Each ticked row that parses stores its bytes, colour and pause flag. An
 * unticked or empty row is switched off but keeps its stored fields. The first bad row stops the
 * pass and is reported with its index and kind of failure, while the rows after it stay as they
 * were. A full pass reports row -1.
 */
#include "engine/keyword_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrin {
namespace {

// Joins n copies of the byte 5A with single spaces: Tokens(32) is the longest row accepted and
// Tokens(33) the shortest one refused as too long.
std::string Tokens(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? " " : "") + std::string("5A");
  return s;
}

// Only the first length bytes belong to the keyword; the bytes past them can still hold an
// earlier, longer keyword.
std::vector<int> Bytes(const KeywordRow& r) { return {r.bytes.begin(), r.bytes.begin() + r.length}; }

// A ticked row, red and without pause unless told otherwise.
KeywordInput On(std::string text, Rgb color = MakeRgb(255, 0, 0), bool pause = false) {
  return {true, std::move(text), color, pause};
}

TEST(KeywordOk, SingleRowTexts) {
  struct Case { std::string text; KeywordOkEnd end; std::vector<int> bytes; };
  const std::vector<Case> cases = {
      {"68 0A 0A 68", KeywordOkEnd::AllRows, {0x68, 0x0A, 0x0A, 0x68}},
      {"68 0A 0A 68 ", KeywordOkEnd::AllRows, {0x68, 0x0A, 0x0A, 0x68}},
      {"68 0a 0A 68", KeywordOkEnd::AllRows, {0x68, 0x0A, 0x0A, 0x68}},
      {"68", KeywordOkEnd::AllRows, {0x68}},
      {Tokens(32), KeywordOkEnd::AllRows, std::vector<int>(32, 0x5A)},
      {Tokens(33), KeywordOkEnd::TooLong, {}},
      {Tokens(256), KeywordOkEnd::TooLong, {}},
      {Tokens(300), KeywordOkEnd::TooLong, {}},
      {"6", KeywordOkEnd::SingleChar, {}},
      {"68 0A //x", KeywordOkEnd::FormatError, {}},  // validated whole: no comment
      {"68-0A", KeywordOkEnd::FormatError, {}},
      {"68  0A", KeywordOkEnd::FormatError, {}},
      {"6G", KeywordOkEnd::FormatError, {}},
  };
  for (const Case& c : cases) {
    // A fresh zeroed table for each case, so a refused row must read as disabled with length 0.
    std::array<KeywordRow, 3> table{};
    const KeywordOkResult r = ApplyKeywordRows({On(c.text, MakeRgb(0, 128, 0), true), {}, {}}, table);
    EXPECT_EQ(r.end, c.end) << c.text;
    if (c.end == KeywordOkEnd::AllRows) {
      EXPECT_EQ(r.row, -1);
      EXPECT_TRUE(table[0].enabled) << c.text;
      EXPECT_EQ(Bytes(table[0]), c.bytes) << c.text;
      EXPECT_EQ(table[0].color, MakeRgb(0, 128, 0));
      EXPECT_TRUE(table[0].pauseRecv);
    } else {
      EXPECT_EQ(r.row, 0);
      EXPECT_FALSE(table[0].enabled) << c.text;
      EXPECT_EQ(table[0].length, 0) << c.text;
    }
  }
}

TEST(KeywordOk, EarlyEndKeepsRowsBeforeAndAfter) {
  struct Case { std::string row2; KeywordOkEnd end; };
  const std::vector<Case> cases = {
      {"7", KeywordOkEnd::SingleChar},
      {"7x 01", KeywordOkEnd::FormatError},
      {Tokens(33), KeywordOkEnd::TooLong},
  };
  for (const Case& c : cases) {
    std::array<KeywordRow, 3> table{};
    // A previous OK stored rows 2 and 3.
    ASSERT_EQ(ApplyKeywordRows({KeywordInput{}, On("22"), On("33 33")}, table).end, KeywordOkEnd::AllRows);
    // Row 3's input is unticked, which would switch it off if the pass got that far; its staying
    // on shows the pass stopped at row 2.
    const KeywordOkResult r = ApplyKeywordRows({On("11 12", MakeRgb(0, 0, 255)), On(c.row2), KeywordInput{}}, table);
    EXPECT_EQ(r.end, c.end) << c.row2;
    EXPECT_EQ(r.row, 1);
    EXPECT_TRUE(table[0].enabled);
    EXPECT_EQ(Bytes(table[0]), (std::vector<int>{0x11, 0x12}));
    EXPECT_EQ(table[0].color, MakeRgb(0, 0, 255));
    // Row 2 keeps its old value, and row 3 is not reached (still on).
    EXPECT_EQ(Bytes(table[1]), (std::vector<int>{0x22}));
    EXPECT_TRUE(table[1].enabled);
    EXPECT_TRUE(table[2].enabled);
    EXPECT_EQ(Bytes(table[2]), (std::vector<int>{0x33, 0x33}));
  }
}

TEST(KeywordOk, UntickedOrEmptyRowsSwitchOffAndKeepTheirFields) {
  std::array<KeywordRow, 3> table{};
  ASSERT_EQ(ApplyKeywordRows({On("01 02", MakeRgb(1, 2, 3), true), On("03"), On("04")}, table).end,
            KeywordOkEnd::AllRows);
  EXPECT_TRUE(AnyKeywordEnabled(table));
  // Row 1 unticked, row 2 ticked but empty, row 3 unticked.
  const KeywordOkResult r = ApplyKeywordRows({KeywordInput{false, "zz", 0, false}, On(""), KeywordInput{}}, table);
  EXPECT_EQ(r.end, KeywordOkEnd::AllRows);
  EXPECT_FALSE(AnyKeywordEnabled(table));
  EXPECT_EQ(Bytes(table[0]), (std::vector<int>{1, 2}));
  EXPECT_EQ(table[0].color, MakeRgb(1, 2, 3));
  EXPECT_TRUE(table[0].pauseRecv);
}

TEST(KeywordOk, ShorterKeywordLeavesTheTailBytes) {
  std::array<KeywordRow, 3> table{};
  ApplyKeywordRows({On("01 02 03"), {}, {}}, table);
  // "09" over "01 02 03" sets length to 1 and rewrites only bytes[0], so bytes[1] and bytes[2]
  // still hold 2 and 3.
  ApplyKeywordRows({On("09"), {}, {}}, table);
  EXPECT_EQ(table[0].length, 1);
  EXPECT_EQ(table[0].bytes[0], 9);
  EXPECT_EQ(table[0].bytes[1], 2);
  EXPECT_EQ(table[0].bytes[2], 3);
}

}  // namespace
}  // namespace kestrin
