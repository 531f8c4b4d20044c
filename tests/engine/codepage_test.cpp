#include "engine/codepage.h"

#include <gtest/gtest.h>

namespace kestrin {
namespace {

TEST(CodePage, ChineseTextIsTwoBytesACharacter) {
  const std::string gbk = Utf8ToGbk("发送报文");
  EXPECT_EQ(gbk.size(), 8u);
  EXPECT_EQ(static_cast<unsigned char>(gbk[0]), 0xB7);  // 发 = B7 A2
  EXPECT_EQ(static_cast<unsigned char>(gbk[1]), 0xA2);
  EXPECT_EQ(GbkToUtf8(gbk), "发送报文");
}

TEST(CodePage, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(Utf8ToGbk(GbkToUtf8(all)), all);
  EXPECT_EQ(Utf8ToGbk(RawBytesToUtf8(all)), all);
  // Lone lead bytes and bytes that are no character anywhere.
  for (std::string s : {std::string("\x81"), std::string("A\xFF"), std::string("\x80\x80"), std::string("\xB7")}) {
    EXPECT_EQ(Utf8ToGbk(GbkToUtf8(s)), s);
  }
}

TEST(CodePage, TheByte0x80IsTheEuroSign) {
  EXPECT_EQ(GbkToUtf8("\x80"), "\u20AC");
  EXPECT_EQ(Utf8ToGbk("\u20AC"), "\x80");
  EXPECT_EQ(GbkToUtf8("A\x80\xB7\xA2"), "A\u20AC发");
}

TEST(CodePage, RawBytesKeepLineBreaksInsideTheLine) {
  const std::string text = RawBytesToUtf8(std::string("A\r\nB\0C", 6));
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.find('\0'), std::string::npos);
  EXPECT_EQ(Utf8ToGbk(text), std::string("A\r\nB\0C", 6));
}

TEST(CodePage, CharactersOutsideGbkBecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToGbk("a\xF0\x9F\x98\x80" "b"), "a?b");  // an emoji
}

}  // namespace
}  // namespace kestrin
