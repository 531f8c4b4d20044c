/*
 * Checks the RTF conversion pair: TextToRtf writes pane text (GBK bytes) as an RTF document, and
 * RtfToText reads one back to GBK text or returns an empty optional when it cannot read it. The
 * tests cover round trips, pieces of the writer's output, documents in other writers' styles,
 * hostile input that hits the depth, parameter and word-length limits, and every prefix of valid
 * documents.
 */
#include "engine/rtf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/codepage.h"

namespace kestrin {
namespace {

// Turns a UTF-8 literal into GBK bytes, the form in which RtfToText returns text.
std::string Gbk(const char* utf8) { return Utf8ToGbk(utf8); }

TEST(Rtf, PaneTextSurvivesWritingAndReading) {
  // The cases include RTF's special characters (backslash, braces, tab), bytes that form no GBK
  // character, and an embedded NUL that needs the explicit length 15 to stay in the string.
  const std::vector<std::string> texts = {
      "",
      "68 04 07 00 00 00",
      Gbk("68 04 43 00 00 00 // 测试帧\n10 5B 01 5C 16 //召唤二级数据\n"),
      "a\\b{c}d\n\tTAB\n\n",
      Gbk("龙 鿿 ａ"),           // above U+7FFF: a negative \u value; a full-width letter
      "\x80 euro, lone bytes \xFF\x81 \xB7",  // bytes that form no GBK character stay bytes
      std::string("ctl \x01\x1F\x7F end\0nul", 15),
      "\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::string doc = TextToRtf(text);
    // Every document the writer produces must pass LooksLikeRtf.
    EXPECT_TRUE(LooksLikeRtf(doc));
    const std::optional<std::string> back = RtfToText(doc);
    ASSERT_TRUE(back.has_value());
    // Reading back must give exactly the bytes that were written, empty text included.
    EXPECT_EQ(*back, text);
  }
}

TEST(Rtf, WriterNamesTheCodePageAndFontAndGivesUnicodeWithAFallback) {
  const std::string doc = TextToRtf(Gbk("中\n01"));
  for (const char* part : {"{\\rtf1\\ansi\\ansicpg936", "\\fcharset134 \\'cb\\'ce\\'cc\\'e5;", "\\uc2", "\\fs18",
                           "\\u20013\\'d6\\'d0\\par\r\n01}"}) {
    EXPECT_NE(doc.find(part), std::string::npos) << part << " in " << doc;
  }
}

// Documents in the styles other programs write, written by hand from the
// RTF format's published rules.
TEST(Rtf, ReadsDocumentsOfOtherWriters) {
  struct Case {
    const char* name;
    std::string doc;
    std::string text;  // GBK
  };
  const std::vector<Case> cases = {
      {"rich edit with GBK bytes, colour table, generator",
       "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0\\fnil\\fcharset134 "
       "\\'cb\\'ce\\'cc\\'e5;}}\r\n{\\colortbl ;\\red255\\green0\\blue0;}\r\n{\\*\\generator Riched20 "
       "10.0.19041}\\viewkind4\\uc1 \r\n\\pard\\cf1\\lang2052\\f0\\fs18 68 04 // \\'d6\\'d0\\cf0\\par\r\n01 02\\par\r\n}\r\n",
       Gbk("68 04 // 中\n01 02\n")},
      {"word processor: style sheet, information, \\uN with a one-character fallback",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}{\\f1\\fnil\\fcharset134 SimSun;}}"
       "{\\stylesheet{\\s0\\snext0 Normal;}{\\*\\cs10 Default Paragraph Font;}}{\\info{\\title frames}{\\author x}"
       "{\\creatim\\yr2024\\mo1\\dy2}}\\paperw11906\\pard\\plain\\f0 A\\u20013?B\\par\\f1 \\'d6\\'d0\\line C\\par}",
       Gbk("A中B\n中\nC\n")},
      {"\\uc2 with two GBK bytes as the fallback, \\uc0 with none",
       "{\\rtf1\\ansi\\ansicpg936\\uc2 \\u25991\\'ce\\'c4{\\uc0 \\u25991}x}", Gbk("文文x")},
      {"negative \\uN above U+7FFF", "{\\rtf1 \\u-24679?}", Gbk("龙")},
      {"Western code page bytes", "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\'80}", Gbk("café €")},
      {"font code page follows the group",
       "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 A;}{\\f1\\fcharset134 B;}}\\f1 \\'d6\\'d0{\\f0 \\'e9}\\'d6\\'d0}",
       Gbk("中é中")},
      {"escapes and symbols", "{\\rtf1 \\{a\\}\\\\b\\tab c\\~d\\-e\\_f\\emdash}", Gbk("{a}\\b\tc d" "e-f—")},
      {"backslash before a line break is a paragraph", "{\\rtf1 a\\\nb\\\r\nc}", "a\nb\nc"},
      {"unknown words and optional destinations are passed over",
       "{\\rtf1\\fooword12 a{\\*\\mystery {b}c}d{\\*\\bkmkstart x}e}", "ade"},
      {"binary data is not text, braces in it included", "{\\rtf1 a{\\*\\blob\\bin3 {}}}b}", "ab"},
      {"table cells and rows", "{\\rtf1 \\trowd a\\cell b\\cell\\row c}", "a\tb\t\nc"},
      {"surrogate pair outside GBK", "{\\rtf1 x\\u-10179?\\u-8704?y}", "x?y"},
      {"padding after the closing brace", std::string("{\\rtf1 a}\r\n\0\0", 13), "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> text = RtfToText(c.doc);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.text);
  }
}

// What cannot be read as RTF gives nothing (the file is then taken as plain
// text), without a crash or a hang.
TEST(Rtf, MalformedAndHostileDocumentsAreRefused) {
  // Each of these must give an empty optional: unbalanced braces, text after the end, nesting past
  // the depth limit, parameters that do not fit 32 bits, cut-off escapes, \bin lengths that are
  // negative, too large or past the end, and an over-long control word.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"not RTF", "68 04 07 00\r\n"},
      {"empty", ""},
      {"group left open", "{\\rtf1 abc"},
      {"groups left open", "{\\rtf1 {\\b abc}{"},
      {"extra closing brace", "{\\rtf1 a}}"},
      {"text after the end", "{\\rtf1 a} tail"},
      {"nesting too deep", "{\\rtf1 " + std::string(100000, '{') + std::string(100000, '}') + "}"},
      {"parameter beyond 32 bits", "{\\rtf1 \\fs99999999999 a}"},
      {"parameter of 4294967296", "{\\rtf1 \\u4294967296 a}"},
      {"negative parameter beyond 32 bits", "{\\rtf1 \\li-2147483649 a}"},
      {"hex escape cut off", "{\\rtf1 \\'4"},
      {"hex escape without digits", "{\\rtf1 \\'zz}"},
      {"backslash at the end", "{\\rtf1 \\"},
      {"control word at the end", "{\\rtf1 \\par"},
      {"binary data longer than the rest", "{\\rtf1 \\bin999 x}"},
      {"negative binary length", "{\\rtf1 \\bin-5 x}"},
      {"binary length beyond 32 bits", "{\\rtf1 \\bin99999999999 x}"},
      {"control word of 40 letters", "{\\rtf1 \\" + std::string(40, 'a') + " x}"},
  };
  for (const auto& [name, doc] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(RtfToText(doc).has_value());
  }
  // Just inside the limits.
  const std::string deep = "{\\rtf1 " + std::string(kMaxRtfDepth - 1, '{') + "x" + std::string(kMaxRtfDepth - 1, '}') + "}";
  // kMaxRtfDepth counts the outer group, so kMaxRtfDepth - 1 inner groups can still be read.
  EXPECT_EQ(RtfToText(deep), "x");
  // A 32-letter control word and the smallest 32-bit parameter, -2147483648, are both accepted.
  EXPECT_EQ(RtfToText("{\\rtf1 \\" + std::string(32, 'a') + " x\\li-2147483648 y\\u65535?}"),
            "xy?");  // U+FFFF has no GBK byte
}

// Every cut of a document ends in nothing or in text: never a crash, which
// the sanitizer build would catch.
TEST(Rtf, EveryTruncationIsSafe) {
  const std::vector<std::string> docs = {
      TextToRtf(Gbk("68 04 // 中文\n\t{x}\\\n")),
      "{\\rtf1{\\fonttbl{\\f1\\fcharset128 M;}}\\f1\\uc3\\u-3\\'82\\'a0 z{\\*\\g\\bin2 ab}\\u55357\\u56832?}",
  };
  for (const std::string& doc : docs) {
    ASSERT_TRUE(RtfToText(doc).has_value());
    // For each shorter prefix, any text that comes back may not be longer than the whole document.
    for (std::size_t cut = 0; cut < doc.size(); ++cut) {
      const std::optional<std::string> text = RtfToText(std::string_view(doc).substr(0, cut));
      if (text) {
        EXPECT_LE(text->size(), doc.size());
      }
    }
  }
}

}  // namespace
}  // namespace kestrin
