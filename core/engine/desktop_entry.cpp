/*
 * Reads desktop entry text line by line to take one key's value out of the [Desktop Entry] group,
 * and splits an Exec value into an argument list. DesktopEntryValue trims each line and tracks the
 * current group from the bracketed headers. It then undoes the value escapes through
 * UnescapeValue, which leaves other backslash pairs for the Exec parser. ExpandDesktopExec walks
 * the Exec text once, building one argument at a time and ending it at each unquoted blank. Quoted
 * text is copied as it is, so field codes inside quotes stay literal.
 */
#include "engine/desktop_entry.h"

namespace kestrin {
namespace {

// A trailing CR is removed too, so the lines of a file with CRLF endings still match the group
// header and keys.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string UnescapeValue(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    // A backslash that is the last character is kept as it stands.
    if (v[i] != '\\' || i + 1 >= v.size()) {
      out.push_back(v[i]);
      continue;
    }
    switch (v[++i]) {
      case 's': out.push_back(' '); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case '\\': out.push_back('\\'); break;
      default:  // not a value escape: kept for the Exec quoting rules
        out.push_back('\\');
        out.push_back(v[i]);
        break;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> DesktopEntryValue(std::string_view fileText, std::string_view key) {
  bool inEntry = false;
  std::size_t at = 0;
  // The loop runs while at <= size so that a last line without a newline is still read; after it,
  // at passes the size and the loop ends.
  while (at <= fileText.size()) {
    std::size_t end = fileText.find('\n', at);
    if (end == std::string_view::npos) end = fileText.size();
    const std::string_view line = Trim(fileText.substr(at, end - at));
    at = end + 1;
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Any other header leaves the group, and a later [Desktop Entry] header enters it again. The
      // first matching key found wins.
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    const std::size_t eq = line.find('=');
    // The key must match exactly, so a localized key such as Name[de] never matches Name.
    if (eq == std::string_view::npos || Trim(line.substr(0, eq)) != key) continue;
    return UnescapeValue(Trim(line.substr(eq + 1)));
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> ExpandDesktopExec(std::string_view exec, const DesktopExecFields& fields) {
  std::vector<std::string> args;
  std::string arg;
  bool started = false;  // the argument has content (even an empty quoted one)
  bool hadFile = false;
  auto endArg = [&] {
    if (started) args.push_back(arg);
    arg.clear();
    started = false;
  };
  std::size_t i = 0;
  while (i < exec.size()) {
    const char c = exec[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      endArg();
      ++i;
    } else if (c == '"') {
      started = true;
      ++i;
      bool closed = false;
      while (i < exec.size()) {
        const char q = exec[i++];
        if (q == '"') {
          closed = true;
          break;
        }
        if (q == '\\' && i < exec.size()) {
          const char e = exec[i];
          if (e == '"' || e == '`' || e == '$' || e == '\\') {
            arg.push_back(e);
            ++i;
            continue;
          }
        }
        arg.push_back(q);
      }
      if (!closed) return std::nullopt;
    } else if (c == '%') {
      if (i + 1 >= exec.size()) return std::nullopt;
      const char code = exec[i + 1];
      i += 2;
      switch (code) {
        case 'f': case 'F': case 'u': case 'U':
          arg += fields.file;
          started = true;
          hadFile = true;
          break;
        case 'c':
          arg += fields.name;
          started = true;
          break;
        case 'k':
          arg += fields.location;
          started = true;
          break;
        case 'i': {
          // %i counts only as a whole argument: nothing built before it, and a blank or the end
          // after it. It then gives two arguments, --icon and the icon. With an empty icon the
          // code simply drops out.
          const bool alone = !started && (i >= exec.size() || exec[i] == ' ' || exec[i] == '\t');
          if (alone && !fields.icon.empty()) {
            args.push_back("--icon");
            arg = fields.icon;
            started = true;
          }
          break;
        }
        case '%':
          arg.push_back('%');
          started = true;
          break;
        case 'd': case 'D': case 'n': case 'N': case 'v': case 'm':
          break;  // deprecated: removed
        default:
          return std::nullopt;
      }
    } else {
      arg.push_back(c);
      started = true;
      ++i;
    }
  }
  endArg();
  // An empty program, as from a leading quoted "" argument, is refused too. For example, prog "a
  // b" with the file x gives prog, a b and x.
  if (args.empty() || args.front().empty()) return std::nullopt;
  if (!hadFile) args.push_back(fields.file);
  return args;
}

}  // namespace kestrin
