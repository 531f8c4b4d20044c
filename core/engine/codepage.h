// The pane code page: pane text (UTF-8 in the program) becomes GBK bytes and
// back through this one module, so every length and limit counts GBK bytes.
//
// The byte 0x80 is the euro sign, as in the system code page. Bytes that do
// not form a GBK character (a lone lead byte, 0xFF...) are
// shown as the private-use characters U+F780..U+F7FF; on the way back every
// character U+F700 + b (b = 0x00..0xFF) becomes the byte b, so control bytes
// can be shown the same way (RawBytesToText) and converting bytes to text and
// back never loses one. A character that GBK cannot hold becomes '?'.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

std::string Utf8ToGbk(std::string_view utf8);
std::string GbkToUtf8(std::string_view gbk);
// As GbkToUtf8, but the bytes that would break or end a line of a pane
// (0x00, LF, CR) also come out as U+F700 + b.
std::string RawBytesToUtf8(std::string_view bytes);

// Bytes of a Windows code page (1252, 932, 10000...) as UTF-8; a byte the
// code page does not take becomes U+FFFD. 936 is the pane code page
// (GbkToUtf8); a code page the system cannot convert from is read as GBK.
std::string CodePageToUtf8(int codePage, std::string_view bytes);

// The converters of the code pages used last are kept, at most this many;
// CachedCodePages tells which, the latest first.
constexpr std::size_t kMaxCachedCodePages = 8;
std::vector<int> CachedCodePages();

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t cp);
// Decodes the UTF-8 sequence at s[i] and advances i past it; a malformed
// sequence gives U+FFFD and consumes one byte.
char32_t NextUtf8(std::string_view s, std::size_t& i);

}  // namespace kestrin
