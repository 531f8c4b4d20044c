#include "engine/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kestrin {
namespace {

constexpr char32_t kRawByteBase = 0xF700;  // U+F700 + b stands for the byte b

bool IsAscii(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

char32_t NextUtf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  auto cont = [&](std::size_t k) -> int {
    if (i + k >= s.size()) return -1;
    const auto b = static_cast<unsigned char>(s[i + k]);
    return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
  };
  if (b0 < 0x80) { ++i; return b0; }
  if ((b0 & 0xE0) == 0xC0) {
    int c1 = cont(1);
    if (c1 >= 0) { i += 2; return static_cast<char32_t>(((b0 & 0x1F) << 6) | c1); }
  } else if ((b0 & 0xF0) == 0xE0) {
    int c1 = cont(1), c2 = cont(2);
    if (c1 >= 0 && c2 >= 0) { i += 3; return static_cast<char32_t>(((b0 & 0x0F) << 12) | (c1 << 6) | c2); }
  } else if ((b0 & 0xF8) == 0xF0) {
    int c1 = cont(1), c2 = cont(2), c3 = cont(3);
    if (c1 >= 0 && c2 >= 0 && c3 >= 0) {
      i += 4;
      return static_cast<char32_t>(((b0 & 0x07) << 18) | (c1 << 12) | (c2 << 6) | c3);
    }
  }
  ++i;
  return 0xFFFD;
}

namespace {

// One iconv descriptor per direction, guarded for use from any thread.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() { if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts `in` as far as it goes; returns the number of input bytes used.
  // With `replaceBad`, a byte that cannot be converted becomes U+FFFD and
  // the conversion goes on.
  std::size_t Convert(std::string_view in, std::string& out, bool replaceBad = false) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return 0;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* inp = const_cast<char*>(in.data());
    std::size_t inleft = in.size();
    char buf[256];
    while (inleft > 0) {
      char* outp = buf;
      std::size_t outleft = sizeof buf;
      std::size_t r = iconv(cd_, &inp, &inleft, &outp, &outleft);
      out.append(buf, static_cast<std::size_t>(outp - buf));
      if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
        if (!replaceBad || inleft == 0) break;
        AppendUtf8(out, 0xFFFD);
        ++inp;
        --inleft;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    return in.size() - inleft;
  }

  bool Usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

 private:
  iconv_t cd_;
  std::mutex mutex_;
};

Converter& ToGbk() { static Converter c("GBK", "UTF-8"); return c; }
Converter& FromGbk() { static Converter c("UTF-8", "GBK"); return c; }

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  std::string one;
  while (i < utf8.size()) {
    const std::size_t start = i;
    const char32_t cp = NextUtf8(utf8, i);
    if (cp < 0x80) { out.push_back(static_cast<char>(cp)); continue; }
    if (cp >= kRawByteBase && cp <= kRawByteBase + 0xFF) {
      out.push_back(static_cast<char>(cp - kRawByteBase));
      continue;
    }
    one.clear();
    const std::string_view seq = utf8.substr(start, i - start);
    if (cp == 0xFFFD && seq.size() == 1) { out.push_back('?'); continue; }
    if (ToGbk().Convert(seq, one) == seq.size() && !one.empty()) {
      out += one;
    } else {
      out.push_back('?');
    }
  }
  return out;
}

std::string GbkToUtf8(std::string_view gbk) {
  if (IsAscii(gbk)) return std::string(gbk);
  std::string out;
  out.reserve(gbk.size() * 3 / 2);
  std::size_t i = 0;
  while (i < gbk.size()) {
    const auto b = static_cast<unsigned char>(gbk[i]);
    if (b < 0x80) { out.push_back(static_cast<char>(b)); ++i; continue; }
    // The code page's one single byte above ASCII: 0x80 is the euro sign,
    // which the way back turns into 0x80 again.
    if (b == 0x80) { AppendUtf8(out, 0x20AC); ++i; continue; }
    // A GBK character is a lead byte 0x81..0xFE and a trail byte 0x40..0xFE but 0x7F.
    if (b >= 0x81 && b <= 0xFE && i + 1 < gbk.size()) {
      const auto t = static_cast<unsigned char>(gbk[i + 1]);
      if (t >= 0x40 && t <= 0xFE && t != 0x7F) {
        std::string one;
        if (FromGbk().Convert(gbk.substr(i, 2), one) == 2 && !one.empty()) {
          out += one;
          i += 2;
          continue;
        }
      }
    }
    AppendUtf8(out, kRawByteBase + b);
    ++i;
  }
  return out;
}

namespace {

// The converters of the code pages used last, the latest first. A document
// names a few code pages, but a file may name thousands: only so many are
// kept, and a number that names no code page is not kept at all. A
// converter lives on while a conversion uses it, even when it has left the
// cache meanwhile.
struct ConverterCache {
  std::mutex mutex;
  std::vector<std::pair<int, std::shared_ptr<Converter>>> recent;
};

ConverterCache& Cache() {
  static ConverterCache cache;
  return cache;
}

std::shared_ptr<Converter> CodePageConverter(int codePage) {
  ConverterCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  auto& recent = cache.recent;
  const auto it = std::find_if(recent.begin(), recent.end(), [&](const auto& e) { return e.first == codePage; });
  if (it != recent.end()) {
    std::rotate(recent.begin(), it, it + 1);
    return recent.front().second;
  }
  const std::string name = codePage == 10000   ? "MACINTOSH"
                           : codePage == 20127 ? "ASCII"
                           : codePage == 65001 ? "UTF-8"
                                               : "CP" + std::to_string(codePage);
  auto converter = std::make_shared<Converter>("UTF-8", name.c_str());
  if (!converter->Usable()) return nullptr;
  if (recent.size() >= kMaxCachedCodePages) recent.pop_back();
  recent.emplace(recent.begin(), codePage, converter);
  return converter;
}

}  // namespace

std::vector<int> CachedCodePages() {
  ConverterCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  std::vector<int> codePages;
  for (const auto& [codePage, converter] : cache.recent) codePages.push_back(codePage);
  return codePages;
}

std::string CodePageToUtf8(int codePage, std::string_view bytes) {
  if (codePage == 936 || IsAscii(bytes)) return GbkToUtf8(bytes);
  const std::shared_ptr<Converter> converter = CodePageConverter(codePage);
  if (!converter) return GbkToUtf8(bytes);
  std::string out;
  converter->Convert(bytes, out, true);
  return out;
}

std::string RawBytesToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t from = 0;
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    if (i == bytes.size() || bytes[i] == '\0' || bytes[i] == '\n' || bytes[i] == '\r') {
      out += GbkToUtf8(bytes.substr(from, i - from));
      if (i < bytes.size()) AppendUtf8(out, kRawByteBase + static_cast<unsigned char>(bytes[i]));
      from = i + 1;
    }
  }
  return out;
}

}  // namespace kestrin
