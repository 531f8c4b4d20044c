/*
 * Tests IsDottedIP on a table of strings. A valid string has exactly four groups of ASCII decimal
 * digits, each at most 255, and may have any number of leading zeros. Spaces may come before and
 * after the whole string, never a tab and never inside. ParseDottedIP reads the groups as bytes.
 */
#include "engine/dotted_ip.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrin {
namespace {

struct DottedCase {
  const char* text;
  bool dotted;
};

TEST(IsDottedIP, AcceptsOnlyFourDecimalGroupsWithBlanksAround) {
  const DottedCase cases[] = {
      {"127.0.0.1", true},
      {"0.0.0.0", true},
      {"255.255.255.255", true},
      {" 192.168.1.5 ", true},  // blanks before and after
      {"   10.0.0.1", true},
      {"10.0.0.1   ", true},
      {"010.001.000.255", true},  // leading zeros
      {"0000000255.1.1.1", true},
      {"", false},
      {"   ", false},
      {"192.168.1", false},       // three groups
      {"192.168.1.5.6", false},   // five groups
      {"192.168.1.256", false},   // a group above 255
      {"999.1.1.1", false},
      {"99999999999999999999.1.1.1", false},
      {"192.168..5", false},      // empty group
      {".1.1.1", false},
      {"1.1.1.", false},
      {"1.1.1.1.", false},
      {"192. 168.1.5", false},    // blank inside
      {"192.168.1.5 x", false},   // something after the blanks
      {"192.168.1.5\t", false},
      {"+1.1.1.1", false},
      {"-1.1.1.1", false},
      {"0x7f.0.0.1", false},
      {"localhost", false},
      {"１.1.1.1", false},        // full-width digit
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsDottedIP(c.text), c.dotted) << '"' << c.text << '"';
  }
}

TEST(ParseDottedIP, ReadsGroupsAsDecimal) {
  auto bytes = ParseDottedIP(" 010.001.200.255 ");
  ASSERT_TRUE(bytes.has_value());
  // A leading zero does not make a group octal: 010 reads as 10.
  EXPECT_EQ((*bytes)[0], 10);
  EXPECT_EQ((*bytes)[1], 1);
  EXPECT_EQ((*bytes)[2], 200);
  EXPECT_EQ((*bytes)[3], 255);
  EXPECT_FALSE(ParseDottedIP("1.2.3").has_value());
}

}  // namespace
}  // namespace kestrin
