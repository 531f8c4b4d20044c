#include "engine/rtf.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "engine/codepage.h"

namespace kestrin {
namespace {

constexpr int kDefaultCodePage = 1252;  // "\ansi" without \ansicpg
constexpr std::size_t kMaxWordLetters = 32;
constexpr int kMaxParamDigits = 10;

const char kHexDigits[] = "0123456789abcdef";

void AppendHexEscape(std::string& out, unsigned char b) {
  out += "\\'";
  out.push_back(kHexDigits[b >> 4]);
  out.push_back(kHexDigits[b & 0x0F]);
}

// ---- writer -------------------------------------------------------------------

// One character of GBK text: a double-byte character, or one byte.
void WriteGbkChar(std::string& out, std::string_view text, std::size_t& i) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) {
    ++i;
    if (b == '\\' || b == '{' || b == '}') {
      out.push_back('\\');
      out.push_back(static_cast<char>(b));
    } else if (b == '\t') {
      out += "\\tab ";
    } else if (b < 0x20 || b == 0x7F) {
      AppendHexEscape(out, b);
    } else {
      out.push_back(static_cast<char>(b));
    }
    return;
  }
  if (i + 1 < text.size()) {
    // A double-byte character that the code page knows goes out as its
    // Unicode value, its two GBK bytes being the fallback (\uc2).
    const std::string utf8 = GbkToUtf8(text.substr(i, 2));
    std::size_t at = 0;
    const char32_t cp = NextUtf8(utf8, at);
    if (at == utf8.size() && cp >= 0x80 && cp <= 0xFFFF && !(cp >= 0xF700 && cp <= 0xF7FF)) {
      const int signedValue = cp > 0x7FFF ? static_cast<int>(cp) - 0x10000 : static_cast<int>(cp);
      out += "\\u" + std::to_string(signedValue);
      AppendHexEscape(out, b);
      AppendHexEscape(out, static_cast<unsigned char>(text[i + 1]));
      i += 2;
      return;
    }
  }
  // The euro sign 0x80, and bytes that form no character: the byte itself.
  AppendHexEscape(out, b);
  ++i;
}

// ---- reader ---------------------------------------------------------------------

constexpr char32_t kReplacement = 0xFFFD;

// The Windows code page of a font's character set (\fcharsetN); 0 for the
// document's own.
int CharsetCodePage(int charset) {
  switch (charset) {
    case 0: return 1252;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    default: return 0;
  }
}

enum class Dest : std::uint8_t { Text, FontTable, Skip };

struct GroupState {
  Dest dest = Dest::Text;
  int uc = 1;     // fallback characters after \uN
  int font = -1;  // \fN in force; -1 for the default font
};

// Destinations whose text is not part of the document's text.
bool IsSkippedDestination(std::string_view w) {
  static const char* const kWords[] = {
      "colortbl", "stylesheet", "info", "pict", "object", "header", "headerl", "headerr", "headerf",
      "footer", "footerl", "footerr", "footerf", "footnote", "fldinst", "xe", "tc", "listtable",
      "listoverridetable", "revtbl", "rsidtbl", "generator", "themedata", "colorschememapping",
      "datastore", "latentstyles", "filetbl", "bkmkstart", "bkmkend", "pntext", "pntxta", "pntxtb",
      "nonshppict", "txe", "template", "userprops", "docvar", "private", "ftnsep", "ftnsepc", "ftncn",
      "aftnsep", "aftnsepc", "aftncn", "annotation", "atnid", "atnauthor", "comment", "buptim",
      "creatim", "printim", "revtim", "author", "operator", "title", "subject", "keywords", "doccomm",
      "company", "manager", "category", "hlinkbase", "listtext", "pgdsctbl", "mmathPr", "xmlnstbl",
      "wgrffmtfilter", "protusertbl", "objdata", "result", "shpinst", "sp", "sn", "sv"};
  for (const char* k : kWords) {
    if (w == k) return true;
  }
  return false;
}

// The character a control word stands for in the text, if any.
char32_t SpecialChar(std::string_view w) {
  struct Entry {
    const char* word;
    char32_t ch;
  };
  static const Entry kChars[] = {
      {"par", '\n'},       {"line", '\n'},      {"row", '\n'},       {"sect", '\n'},
      {"page", '\n'},      {"tab", '\t'},       {"cell", '\t'},      {"emdash", 0x2014},
      {"endash", 0x2013},  {"bullet", 0x2022},  {"lquote", 0x2018},  {"rquote", 0x2019},
      {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", ' '}, {"enspace", ' '},
      {"qmspace", ' '},
  };
  for (const Entry& e : kChars) {
    if (w == e.word) return e.ch;
  }
  return 0;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class RtfReader {
 public:
  explicit RtfReader(std::string_view doc) : doc_(doc) {}

  std::optional<std::string> Read() {
    if (!LooksLikeRtf(doc_)) return std::nullopt;
    while (pos_ < doc_.size()) {
      const char c = doc_[pos_];
      if (c == '{') {
        ++pos_;
        Flush();
        if (groups_.size() >= static_cast<std::size_t>(kMaxRtfDepth)) return std::nullopt;
        groups_.push_back(groups_.empty() ? GroupState{} : groups_.back());
        skipLeft_ = 0;
      } else if (c == '}') {
        ++pos_;
        Flush();
        if (groups_.empty()) return std::nullopt;
        groups_.pop_back();
        skipLeft_ = 0;
        if (groups_.empty()) return Finish();
      } else if (c == '\\') {
        if (!ControlSequence()) return std::nullopt;
      } else if (c == '\r' || c == '\n') {
        ++pos_;  // line breaks of the file are not text
      } else {
        ++pos_;
        if (groups_.empty()) return std::nullopt;
        TextByte(static_cast<unsigned char>(c));
      }
    }
    return std::nullopt;  // a group still open at the end
  }

 private:
  GroupState& Group() { return groups_.back(); }

  std::optional<std::string> Finish() {
    // After the closing brace only blanks, line breaks and NUL padding.
    for (; pos_ < doc_.size(); ++pos_) {
      const char c = doc_[pos_];
      if (c != ' ' && c != '\r' && c != '\n' && c != '\t' && c != '\0') return std::nullopt;
    }
    return Utf8ToGbk(text_);
  }

  // One byte of text (plain or \'xx), in the current font's code page.
  void TextByte(unsigned char b) {
    if (skipLeft_ > 0) {
      --skipLeft_;
      return;
    }
    if (Group().dest != Dest::Text) return;
    if (run_.empty()) runCodePage_ = CurrentCodePage();
    run_.push_back(static_cast<char>(b));
  }

  void TextChar(char32_t ch) {
    Flush();
    if (Group().dest != Dest::Text) return;
    AppendUtf8(text_, ch);
  }

  void Flush() {
    if (run_.empty()) return;
    text_ += CodePageToUtf8(runCodePage_, run_);
    run_.clear();
  }

  int CurrentCodePage() {
    const int font = Group().font >= 0 ? Group().font : defaultFont_;
    auto it = fontCodePages_.find(font);
    const int cp = it != fontCodePages_.end() ? it->second : 0;
    return cp != 0 ? cp : docCodePage_;
  }

  bool ControlSequence() {
    ++pos_;  // the backslash
    if (pos_ >= doc_.size()) return false;
    const char c = doc_[pos_];
    if (IsLetter(c)) return ControlWord();
    ++pos_;
    if (groups_.empty()) return false;
    switch (c) {
      case '\'': {
        if (pos_ + 2 > doc_.size()) return false;
        const int hi = HexValue(doc_[pos_]);
        const int lo = HexValue(doc_[pos_ + 1]);
        if (hi < 0 || lo < 0) return false;
        pos_ += 2;
        TextByte(static_cast<unsigned char>(hi * 16 + lo));
        return true;
      }
      case '\\':
      case '{':
      case '}':
        TextByte(static_cast<unsigned char>(c));
        return true;
      case '*':
        // An optional destination: none of them holds text we show.
        Flush();
        Group().dest = Dest::Skip;
        return true;
      case '\r':
      case '\n':
        return Symbol('\n');
      case '~':
        return Symbol(' ');
      case '_':
        return Symbol('-');
      default:  // \- and symbols we have no use for
        return Symbol(0);
    }
  }

  // A control symbol or word that counts as one character of a \uN fallback.
  bool Symbol(char32_t ch) {
    if (skipLeft_ > 0) {
      --skipLeft_;
      return true;
    }
    if (ch != 0) TextChar(ch);
    return true;
  }

  bool ControlWord() {
    const std::size_t start = pos_;
    while (pos_ < doc_.size() && IsLetter(doc_[pos_])) ++pos_;
    if (pos_ - start > kMaxWordLetters) return false;
    const std::string_view word = doc_.substr(start, pos_ - start);
    bool hasParam = false;
    long long param = 0;
    if (pos_ < doc_.size() && (IsDigit(doc_[pos_]) || (doc_[pos_] == '-' && pos_ + 1 < doc_.size() && IsDigit(doc_[pos_ + 1])))) {
      const bool negative = doc_[pos_] == '-';
      if (negative) ++pos_;
      int digits = 0;
      while (pos_ < doc_.size() && IsDigit(doc_[pos_])) {
        if (++digits > kMaxParamDigits) return false;
        param = param * 10 + (doc_[pos_] - '0');
        ++pos_;
      }
      if (negative) param = -param;
      if (param < INT32_MIN || param > INT32_MAX) return false;
      hasParam = true;
    }
    if (pos_ < doc_.size() && doc_[pos_] == ' ') ++pos_;  // the delimiter
    if (groups_.empty()) return false;
    return Apply(word, hasParam, static_cast<int>(param));
  }

  bool Apply(std::string_view w, bool hasParam, int n) {
    if (w == "bin") {
      // Binary data: n bytes that are not text.
      Flush();
      if (!hasParam || n < 0 || static_cast<std::size_t>(n) > doc_.size() - pos_) return false;
      pos_ += static_cast<std::size_t>(n);
      return true;
    }
    if (skipLeft_ > 0) {
      --skipLeft_;  // a control word inside a fallback counts as one
      return true;
    }
    Flush();
    GroupState& g = Group();
    if (w == "fonttbl") {
      g.dest = Dest::FontTable;
    } else if (IsSkippedDestination(w)) {
      g.dest = Dest::Skip;
    } else if (g.dest == Dest::FontTable) {
      if (w == "f" && hasParam) fontDef_ = n;
      else if (w == "fcharset" && hasParam) fontCodePages_[fontDef_] = n == 1 ? 0 : CharsetCodePage(n);
      else if (w == "cpg" && hasParam) fontCodePages_[fontDef_] = n;
    } else if (w == "ansicpg" && hasParam) {
      docCodePage_ = n;
    } else if (w == "ansi") {
      docCodePage_ = kDefaultCodePage;
    } else if (w == "mac") {
      docCodePage_ = 10000;
    } else if (w == "pc") {
      docCodePage_ = 437;
    } else if (w == "pca") {
      docCodePage_ = 850;
    } else if (w == "deff" && hasParam) {
      defaultFont_ = n;
    } else if (w == "f" && hasParam) {
      g.font = n;
    } else if (w == "plain") {
      g.font = -1;
    } else if (w == "uc" && hasParam) {
      g.uc = n < 0 ? 0 : n;
    } else if (w == "u" && hasParam) {
      UnicodeChar(n);
      skipLeft_ = g.uc;
    } else if (const char32_t ch = SpecialChar(w); ch != 0) {
      TextChar(ch);
    }
    return true;
  }

  void UnicodeChar(int n) {
    if (n < -32768 || n > 65535) {
      TextChar(kReplacement);
      return;
    }
    const char32_t unit = static_cast<char32_t>(n < 0 ? n + 0x10000 : n);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      highSurrogate_ = unit;  // the low half follows as its own \uN
      return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      const char32_t high = highSurrogate_;
      highSurrogate_ = 0;
      TextChar(high != 0 ? 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00) : kReplacement);
      return;
    }
    TextChar(unit);
  }

  std::string_view doc_;
  std::size_t pos_ = 0;
  std::vector<GroupState> groups_;
  std::string text_;  // UTF-8
  std::string run_;   // bytes of text not decoded yet
  int runCodePage_ = kDefaultCodePage;
  int docCodePage_ = kDefaultCodePage;
  int defaultFont_ = 0;
  int fontDef_ = 0;  // font being defined in the font table
  std::map<int, int> fontCodePages_;
  int skipLeft_ = 0;  // fallback characters still to skip after \uN
  char32_t highSurrogate_ = 0;
};

}  // namespace

std::string TextToRtf(std::string_view gbkText) {
  std::string out;
  out.reserve(gbkText.size() * 2 + 256);
  // "宋体" in GBK; \uc2: each \uN is followed by its two GBK bytes.
  out += "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052"
         "{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}\r\n"
         "{\\*\\generator Kestrin;}\\viewkind4\\uc2\\pard\\lang2052\\f0\\fs18 ";
  std::size_t i = 0;
  while (i < gbkText.size()) {
    if (gbkText[i] == '\n') {
      out += "\\par\r\n";
      ++i;
      continue;
    }
    WriteGbkChar(out, gbkText, i);
  }
  out += "}\r\n";
  return out;
}

bool LooksLikeRtf(std::string_view doc) { return doc.substr(0, 5) == "{\\rtf"; }

std::optional<std::string> RtfToText(std::string_view doc) { return RtfReader(doc).Read(); }

}  // namespace kestrin
