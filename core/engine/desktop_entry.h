// Desktop entry files (.desktop) as the desktop reads them to start a
// program: a key of the [Desktop Entry] group and the argument list of its
// Exec line. Nothing here runs anything; the argument list is meant to be
// handed to a process starter as it is, never to a shell.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

// The value of a key of the [Desktop Entry] group (the key without a locale),
// with the escapes \s \n \t \r and \\ undone; nothing when the group or the
// key is missing.
std::optional<std::string> DesktopEntryValue(std::string_view fileText, std::string_view key);

// What the field codes of an Exec line stand for.
struct DesktopExecFields {
  std::string file;      // %f %F %u %U: the one file to open
  std::string name;      // %c: the entry's name
  std::string icon;      // %i: "--icon" and this, when not empty
  std::string location;  // %k: the entry file's path
};

// The argument list of an Exec value, program first: arguments split at
// blanks outside double quotes, the backslash escapes inside quotes undone,
// the field codes replaced (%% is a percent sign; %d %D %n %N %v %m are
// dropped). A line without a file field code gets the file as its last
// argument. Nothing when the line is empty, a quote is left open, or it holds
// a field code that does not exist.
std::optional<std::vector<std::string>> ExpandDesktopExec(std::string_view exec, const DesktopExecFields& fields);

}  // namespace kestrin
