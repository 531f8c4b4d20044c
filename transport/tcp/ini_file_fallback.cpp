// The profile-file operations the TCP settings use, for a tree that does not
// hold the INI file layer yet (engine/ini_file.cpp). Where that layer is
// present this file compiles to nothing and the layer's rules apply.
#if !__has_include("engine/ini_file.cpp")

#include <cctype>
#include <cstdlib>
#include <optional>
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/ini_file.h"

namespace kestrin {
namespace {

// Compares byte by byte, folding only ASCII letters through tolower on unsigned char, so "Port"
// matches "PORT" while non-ASCII bytes must be equal exactly; different lengths never match.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Leading spaces and tabs are dropped, and trailing spaces, tabs and '\r' too, so "  Port =
// 2404\r" trims to "Port = 2404".
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A file that cannot be opened yields no lines, which every caller treats as an empty profile; a
// '\r' ending each line is removed, so CRLF and LF files read alike.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// A section line is "[name]" after trimming; "[]" gives an empty name, and a single "[" is not a
// section.
bool IsSection(std::string_view line, std::string_view* name) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
  *name = line.substr(1, line.size() - 2);
  return true;
}

// Index of the key's line inside the section, or -1; *end is the line after
// the section's last line (-1 when the section is missing).
int FindKey(const std::vector<std::string>& lines, std::string_view section, std::string_view key, int* end) {
  // The search stops at the first section header after the matching one, so only the first section
  // with that name is searched and a later duplicate is never reached.
  bool inside = false;
  *end = -1;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    std::string_view name;
    if (IsSection(lines[static_cast<std::size_t>(i)], &name)) {
      if (inside) return -1;
      inside = SameText(name, section);
      if (inside) *end = i + 1;
      continue;
    }
    if (!inside) continue;
    const std::string& line = lines[static_cast<std::size_t>(i)];
    // Blank lines do not move *end, so an entry added later goes right after the section's last
    // non-blank line and the blank lines before the next header stay in place.
    if (!Trim(line).empty()) *end = i + 1;
    const auto eq = line.find('=');
    // Lines without '=' are skipped; the first line whose trimmed key matches wins.
    if (eq != std::string::npos && SameText(Trim(std::string_view(line).substr(0, eq)), key)) return i;
  }
  return -1;
}

std::optional<std::string> Lookup(const std::string& path, std::string_view section, std::string_view key) {
  const auto lines = ReadLines(path);
  int end = 0;
  const int at = FindKey(lines, section, key, &end);
  if (at < 0) return std::nullopt;
  const std::string& line = lines[static_cast<std::size_t>(at)];
  // The value is everything after the first '=', trimmed, so "a = b=c" gives "b=c".
  return std::string(Trim(std::string_view(line).substr(line.find('=') + 1)));
}

// Rewrites the whole file: it replaces the key's line, inserts it at the end of its section, or
// appends a new section with the entry when the section is missing; every line is written with
// CRLF.
void Store(const std::string& path, std::string_view section, std::string_view key, std::string_view value) {
  auto lines = ReadLines(path);
  int end = 0;
  const int at = FindKey(lines, section, key, &end);
  const std::string entry = std::string(key) + "=" + std::string(value);
  if (at >= 0) {
    lines[static_cast<std::size_t>(at)] = entry;
  } else if (end >= 0) {
    lines.insert(lines.begin() + end, entry);
  } else {
    lines.push_back("[" + std::string(section) + "]");
    lines.push_back(entry);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const auto& l : lines) out << l << "\r\n";
  out.flush();
  // IniWriteError is thrown only after the whole file has been written and flushed, when the
  // stream reports a failure.
  if (!out) throw IniWriteError(path);
}

}  // namespace

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  const auto v = Lookup(path_, section, key);
  if (!v || v->empty()) return defaultValue;
  char* endp = nullptr;
  // strtol reads a leading decimal number, so "1abc" is true, "0x1" reads as 0 and is false, and
  // text with no digits returns the default.
  const long n = std::strtol(v->c_str(), &endp, 10);
  if (endp == v->c_str()) return defaultValue;
  return n != 0;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const {
  const auto v = Lookup(path_, section, key);
  std::string s = v ? *v : std::string(defaultValue);
  // The trimmed value, or the default, is cut to its first 2047 characters.
  if (s.size() > 2047) s.resize(2047);
  return s;
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  Store(path_, section, key, value ? "1" : "0");
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  Store(path_, section, key, value);
}

}  // namespace kestrin

#endif
