#include "engine/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/rtf.h"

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

// A document may name any number of code pages: the converters kept stay
// within their bound, the code pages used last, and every code page still
// converts right; a number that names none is read as GBK and takes no place.
TEST(CodePage, ConvertersKeptStayWithinTheirBound) {
  std::string doc = "{\\rtf1\\ansi ";
  for (int cp = 1; cp <= 5000; ++cp) doc += "\\ansicpg" + std::to_string(cp) + " \\'e9";
  ASSERT_TRUE(RtfToText(doc + "}"));
  EXPECT_EQ(CachedCodePages().size(), kMaxCachedCodePages);  // far more of them are code pages

  struct Case {
    int codePage;
    const char* utf8;
  };
  std::vector<int> latestFirst;
  for (const Case& c :
       {Case{1250, "é"}, Case{1251, "й"}, Case{1252, "é"}, Case{1253, "ι"}, Case{1254, "é"}, Case{437, "Θ"},
        Case{850, "Ú"}, Case{866, "щ"}, Case{10000, "È"}, Case{65001, "\uFFFD"}, Case{1251, "й"}}) {
    EXPECT_EQ(CodePageToUtf8(c.codePage, "\xE9"), c.utf8) << c.codePage;
    std::erase(latestFirst, c.codePage);
    latestFirst.insert(latestFirst.begin(), c.codePage);
  }
  latestFirst.resize(kMaxCachedCodePages);
  EXPECT_EQ(CachedCodePages(), latestFirst);
  for (const int none : {0, -1, 99999, 2147483647}) EXPECT_EQ(CodePageToUtf8(none, "\xE9"), GbkToUtf8("\xE9")) << none;
  EXPECT_EQ(CachedCodePages(), latestFirst);
}

}  // namespace
}  // namespace kestrin
