#include "engine/ini_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

#include "engine/send_text.h"

namespace kestrin {
namespace {

constexpr std::size_t kMaxStringRead = 2047;

// One line of the file: its text without the line end, and the line end as
// it was ("\r\n", "\n" or empty for a last line without one).
struct Line {
  std::string text;
  std::string end;
};

std::vector<Line> SplitLines(const std::string& content) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    const std::size_t lf = content.find('\n', start);
    if (lf == std::string::npos) {
      lines.push_back({content.substr(start), std::string()});
      break;
    }
    std::size_t textEnd = lf;
    if (textEnd > start && content[textEnd - 1] == '\r') --textEnd;
    lines.push_back({content.substr(start, textEnd - start), content.substr(textEnd, lf + 1 - textEnd)});
    start = lf + 1;
  }
  return lines;
}

// The file's bytes: empty for a missing file, nothing for a file that exists
// but cannot be read (no permission, a directory...).
std::optional<std::string> ReadAll(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (errno == ENOENT || errno == ENOTDIR) return std::string();
    return std::nullopt;
  }
  std::string content;
  char buffer[8192];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) content.append(buffer, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  return content;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Compares two names without regard to the case of ASCII letters. The byte
// after a GBK lead byte is a trail byte and is compared exactly, so two
// different Chinese names never match through case folding.
bool NamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  bool trail = false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (trail) {
      if (ca != cb) return false;
      trail = false;
      continue;
    }
    if (ca >= 0x81 && ca <= 0xFE) {
      if (ca != cb) return false;
      trail = true;
      continue;
    }
    const auto fa = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
    const auto fb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
    if (fa != fb) return false;
  }
  return true;
}

// "[name]" -> name; nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view text) {
  std::string_view t = Trim(text);
  if (t.empty() || t.front() != '[') return std::nullopt;
  const std::size_t close = t.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(t.substr(1, close - 1));
}

// "key=value" -> key; nothing for comments and lines without "=".
std::optional<std::string_view> KeyName(std::string_view text) {
  std::string_view t = Trim(text);
  if (t.empty() || t.front() == ';') return std::nullopt;
  const std::size_t eq = text.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return Trim(text.substr(0, eq));
}

// Where a key is in the file: the line of its section header, the line of
// the key, and the last non-empty line of the section.
struct Location {
  std::optional<std::size_t> section;
  std::optional<std::size_t> key;
  std::size_t sectionLastLine = 0;
};

Location Find(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  Location loc;
  bool inSection = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& text = lines[i].text;
    if (auto name = SectionName(text)) {
      if (inSection) break;  // the first matching section is the one used
      if (NamesEqual(*name, Trim(section))) {
        inSection = true;
        loc.section = i;
        loc.sectionLastLine = i;
      }
      continue;
    }
    if (!inSection) continue;
    if (!Trim(text).empty()) loc.sectionLastLine = i;
    if (!loc.key) {
      if (auto name = KeyName(text); name && NamesEqual(*name, Trim(key))) loc.key = i;
    }
  }
  return loc;
}

std::optional<std::string> ReadValue(const std::string& path, std::string_view section, std::string_view key) {
  const std::vector<Line> lines = SplitLines(ReadAll(path).value_or(std::string()));
  const Location loc = Find(lines, section, key);
  if (!loc.key) return std::nullopt;
  const std::string& text = lines[*loc.key].text;
  return text.substr(text.find('=') + 1);
}

// A decimal integer with an optional sign, or hexadecimal digits after the
// "0x" that the caller removed; within 32 bits.
std::optional<int> ParseInteger(std::string_view s, bool hex) {
  if (s.empty()) return std::nullopt;
  if (hex) {
    if (s.size() > 8) return std::nullopt;
    std::uint32_t v = 0;
    for (char c : s) {
      const int d = HexDigitValue(c);
      if (d < 0) return std::nullopt;
      v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    return static_cast<int>(static_cast<std::int32_t>(v));
  }
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
  }
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    if (v > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<std::int32_t>::max() || v < std::numeric_limits<std::int32_t>::min()) return std::nullopt;
  return static_cast<int>(v);
}

void WriteAll(const std::string& path, const std::string& content) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw IniWriteError(path);
  const bool written = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) throw IniWriteError(path);
}

}  // namespace

int IniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
  const std::optional<std::string> value = ReadValue(path_, section, key);
  if (!value) return defaultValue;
  std::string_view v = Trim(*value);
  bool hex = false;
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    hex = true;
    v.remove_prefix(2);
  }
  return ParseInteger(v, hex).value_or(defaultValue);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
  std::optional<std::string> value = ReadValue(path_, section, key);
  std::string result = value ? std::move(*value) : std::string(defaultValue);
  if (result.size() > kMaxStringRead) result.resize(kMaxStringRead);
  return result;
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  try {
    Store(section, key, value);
  } catch (const IniWriteError& e) {
    if (!onWriteError_) throw;
    onWriteError_(e);
  }
}

void IniFile::Store(std::string_view section, std::string_view key, std::string_view value) {
  // A line break inside a value would split the key's line in two; it is
  // stored as a blank so that the rest of the value and of the file survive.
  std::string stored(value);
  for (char& c : stored) {
    if (c == '\r' || c == '\n') c = ' ';
  }

  // An existing file that cannot be read would be emptied by rewriting it.
  const std::optional<std::string> existing = ReadAll(path_);
  if (!existing) throw IniWriteError(path_);
  const std::string& content = *existing;
  std::vector<Line> lines = SplitLines(content);
  const Location loc = Find(lines, section, key);

  if (loc.key) {
    Line& line = lines[*loc.key];
    const std::size_t eq = line.text.find('=');
    std::string keyText(Trim(std::string_view(line.text).substr(0, eq)));
    line.text = keyText + "=" + stored;
    if (line.end.empty()) line.end = "\r\n";
  } else {
    // Whatever line gets a successor must end with a line break.
    Line added{std::string(key) + "=" + stored, "\r\n"};
    if (loc.section) {
      const std::size_t after = loc.sectionLastLine;
      if (lines[after].end.empty()) lines[after].end = "\r\n";
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after + 1), std::move(added));
    } else {
      if (!lines.empty() && lines.back().end.empty()) lines.back().end = "\r\n";
      lines.push_back({"[" + std::string(section) + "]", "\r\n"});
      lines.push_back(std::move(added));
    }
  }

  std::string out;
  out.reserve(content.size() + stored.size() + key.size() + section.size() + 8);
  for (const Line& line : lines) {
    out += line.text;
    out += line.end;
  }
  WriteAll(path_, out);
}

std::string IniPathInCurrentDirectory(std::string_view fileName) {
  std::string dir;
  std::vector<char> buffer(4096);
  while (true) {
    if (getcwd(buffer.data(), buffer.size())) {
      dir = buffer.data();
      break;
    }
    if (errno != ERANGE) break;
    buffer.resize(buffer.size() * 2);
  }
  if (dir.empty()) return std::string(fileName);
  if (dir.back() != '/') dir += '/';
  return dir + std::string(fileName);
}

}  // namespace kestrin
