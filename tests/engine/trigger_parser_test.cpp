#include "engine/trigger_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrin {
namespace {

using E = TriggerParseError;

std::vector<int> Frame(const TriggerRow& r) { return {r.frame.begin(), r.frame.begin() + r.frameLength}; }
std::vector<int> Reply(const TriggerRow& r) { return {r.reply.begin(), r.reply.begin() + r.replyLength}; }

std::string Tokens(int n, const std::string& token = "AB", char sep = ' ') {
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i) s += sep;
    s += token;
  }
  return s;
}

TEST(ParseTrigger, AcceptedTextsByPosition) {
  struct Case {
    std::string frame, reply;
    std::vector<int> frameBytes;  // wildcard positions hold 0 in a fresh slot
    int anyByte, anyRun;
    std::vector<int> replyBytes;
  };
  const std::vector<Case> cases = {
      {"68 0A 16", "01", {0x68, 0x0A, 0x16}, 0, 0, {0x01}},
      {"68-0A-16", "e5", {0x68, 0x0A, 0x16}, 0, 0, {0xE5}},      // any separator
      {"68x0Ay16 ", "01 02", {0x68, 0x0A, 0x16}, 0, 0, {1, 2}},  // trailing blank changes nothing
      {"68 0A 16 7", "01 0", {0x68, 0x0A, 0x16}, 0, 0, {1}},     // a last single character is ignored
      {"6a 0b", "ff", {0x6A, 0x0B}, 0, 0, {0xFF}},              // lower case
      {"??", "01", {0}, 1, 0, {1}},
      {"**", "01", {0}, 0, 1, {1}},
      {"68 ?? 16", "01", {0x68, 0, 0x16}, 2, 0, {1}},
      {"68 ** 16", "01", {0x68, 0, 0x16}, 0, 2, {1}},
      {"68 0A **", "01", {0x68, 0x0A, 0}, 0, 3, {1}},
      {"68x01", "01", {0x68, 0x01}, 0, 0, {1}},
      {"6801", "01", {0x68}, 0, 0, {1}},  // four characters hold one token
  };
  for (const Case& c : cases) {
    TriggerRow slot;
    ASSERT_EQ(ParseTrigger(slot, c.frame, c.reply), E::None) << c.frame;
    EXPECT_EQ(Frame(slot), c.frameBytes) << c.frame;
    EXPECT_EQ(slot.anyBytePos, c.anyByte) << c.frame;
    EXPECT_EQ(slot.anyRunPos, c.anyRun) << c.frame;
    EXPECT_EQ(Reply(slot), c.replyBytes) << c.frame;
    EXPECT_FALSE(slot.enabled);  // the flag is the OK command's business
  }
}

TEST(ParseTrigger, RefusedTextsInTheOrderOfTheChecks) {
  struct Case { std::string frame, reply; E error; };
  const std::vector<Case> cases = {
      {"", "01", E::Empty},
      {"01", "", E::Empty},
      {"1", "", E::Empty},  // emptiness is tested before the single character
      {"1", "01", E::SingleCharacter},
      {"01", "1", E::SingleCharacter},
      {Tokens(256), "01", E::TooLong},
      {"01", Tokens(255) + " 0A", E::TooLong},  // 767 characters
      {Tokens(256, "zz"), "01", E::TooLong},   // the length is checked before the tokens
      {"?? ??", "01", E::SecondWildcard},
      {"** ??", "01", E::SecondWildcard},
      {"01 ?? 02 **", "01", E::SecondWildcard},
      {"01 0G", "01", E::InvalidFrameToken},
      {"01 ?*", "01", E::InvalidFrameToken},
      {"01 ?? zz", "01", E::InvalidFrameToken},  // tokens are read in order
      {"zz ?? ??", "01", E::InvalidFrameToken},
      {"01", "01 ??", E::InvalidReplyToken},     // no wildcards in a reply
      {"01", "01 **", E::InvalidReplyToken},
      {"01", "0x", E::InvalidReplyToken},
      {"0x", "0x", E::InvalidFrameToken},  // the frame is read first
  };
  for (const Case& c : cases) {
    TriggerRow slot;
    EXPECT_EQ(ParseTrigger(slot, c.frame, c.reply), c.error) << c.frame << " / " << c.reply;
    EXPECT_FALSE(TriggerParseMessage(c.error).empty());
  }
}

TEST(ParseTrigger, LengthLimitIs255Tokens) {
  const std::string t766 = Tokens(255) + " 0";  // 766 characters: 255 tokens, "0" ignored
  ASSERT_EQ(t766.size(), 766u);
  TriggerRow slot;
  ASSERT_EQ(ParseTrigger(slot, t766, t766), E::None);
  EXPECT_EQ(slot.frameLength, 255);
  EXPECT_EQ(slot.replyLength, 255);
  EXPECT_EQ(slot.frame[254], 0xAB);
  EXPECT_EQ(slot.reply[254], 0xAB);

  const std::string t767 = t766 + "A";  // one more character completes token 256
  TriggerRow other;
  EXPECT_EQ(ParseTrigger(other, t767, "01"), E::TooLong);
  EXPECT_EQ(ParseTrigger(other, "01", t767), E::TooLong);
}

TEST(ParseTrigger, RefusedParseKeepsTheSlotWhole) {
  TriggerRow slot;
  slot.enabled = true;
  ASSERT_EQ(ParseTrigger(slot, "11 ?? 33", "AA BB"), E::None);
  const TriggerRow before = slot;

  // Each of these fails after having read some valid tokens.
  for (const char* frame : {"44 55 ** ??", "44 55 66 zz", "** 55"}) {
    const char* reply = std::string(frame) == "** 55" ? "CC ??" : "CC";
    EXPECT_NE(ParseTrigger(slot, frame, reply), E::None) << frame;
    EXPECT_EQ(Frame(slot), Frame(before)) << frame;
    EXPECT_EQ(Reply(slot), Reply(before)) << frame;
    EXPECT_EQ(slot.anyBytePos, 2) << frame;
    EXPECT_EQ(slot.anyRunPos, 0) << frame;
    EXPECT_TRUE(slot.enabled) << frame;
  }
}

TEST(ParseTrigger, WildcardPositionKeepsThePreviousByte) {
  TriggerRow slot;
  ASSERT_EQ(ParseTrigger(slot, "11 22 33", "01"), E::None);
  ASSERT_EQ(ParseTrigger(slot, "44 ?? 66 77", "02 03"), E::None);
  EXPECT_EQ(Frame(slot), (std::vector<int>{0x44, 0x22, 0x66, 0x77}));
  EXPECT_EQ(slot.anyBytePos, 2);
  EXPECT_EQ(slot.anyRunPos, 0);
  // A later parse without a wildcard clears the old position.
  ASSERT_EQ(ParseTrigger(slot, "01 02", "03"), E::None);
  EXPECT_EQ(slot.anyBytePos, 0);
  EXPECT_EQ(Frame(slot), (std::vector<int>{1, 2}));
  EXPECT_EQ(Reply(slot), (std::vector<int>{3}));
}

}  // namespace
}  // namespace kestrin
