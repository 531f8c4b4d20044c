// The INI profile file of a program: every read and write goes straight to
// the file, nothing is cached.
//
// Rules: sections and keys match without regard to case and are stored as
// given; integers are written in decimal and read with the "0x" rule (a value
// of more than two characters that starts with 0x or 0X is hexadecimal; a
// missing or unparsable value gives the default); booleans are written "1" or
// "0" and read true for any integer but 0; strings come back with at most
// their first 2047 bytes; values are bytes (GBK) stored as they are. An
// existing key is rewritten in place, a new key goes to the end of its
// section, a new section to the end of the file; every other line is kept
// byte for byte. Lines are written with CR LF; LF alone is accepted. A value
// is stored as given after the "=", except that a CR or LF inside it is
// stored as a blank, so that it cannot break the line structure of the file.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrin {

// Raised by a write that the file system refuses.
class IniWriteError : public std::runtime_error {
 public:
  explicit IniWriteError(const std::string& path)
      : std::runtime_error("Unable to write to " + path), path_(path) {}
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class IniFile {
 public:
  explicit IniFile(std::string path) : path_(std::move(path)) {}

  const std::string& Path() const { return path_; }

  int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
  std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;

  // Each throws IniWriteError when the file cannot be written, or hands it
  // to the write error handler when one is set.
  void WriteInteger(std::string_view section, std::string_view key, int value);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  void WriteString(std::string_view section, std::string_view key, std::string_view value);

  // With a handler, a refused write calls it and returns instead of
  // throwing, so that a sequence of writes goes on with its next key.
  void SetWriteErrorHandler(std::function<void(const IniWriteError&)> handler) {
    onWriteError_ = std::move(handler);
  }

 private:
  void Store(std::string_view section, std::string_view key, std::string_view value);

  std::string path_;
  std::function<void(const IniWriteError&)> onWriteError_;
};

// The INI path of a program: the current directory at the time of the call,
// a separator unless the directory already ends with one, and the file name.
std::string IniPathInCurrentDirectory(std::string_view fileName);

}  // namespace kestrin
