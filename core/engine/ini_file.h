// The INI profile file of a program: every read looks at the file as it is
// on disk; every write reaches the disk before it returns, or, inside an
// update, when the update ends.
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
//
// The file is never rewritten in place: the new contents go to a temporary
// file in the same folder, which is flushed to the disk and then renamed over
// the old file. A write that fails (a full disk, a read-only file or folder)
// leaves the old file whole.
//
// A read first asks the system for the file's device, inode, size and
// modification and change times; while these are those of the previous read,
// the file is not read again, once those times lie a moment in the past (a
// change within the same tick of the file system's clock would leave them as
// they were). Otherwise the read takes the file's bytes once and finds its
// key with one scan; while the bytes are those of the previous read, the
// previous scan is used again.
//
// Only a regular file is read, a link being followed; a read never waits for
// the writer of a FIFO and never opens a device. Anything else in the file's
// place (a folder, a FIFO, a socket, a device), a file larger than
// kMaxFileBytes (the cap of every file read whole) and a file that cannot be
// read give every value its default, and every write is refused, so that
// what is there stays as it is.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_io.h"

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
  explicit IniFile(std::string path);
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  const std::string& Path() const { return path_; }

  int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
  std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
  // The names of the keys of a section, as the file spells them, in file
  // order; empty when the section is missing.
  std::vector<std::string> ReadKeys(std::string_view section) const;

  // Each throws IniWriteError when the file cannot be written, or hands it
  // to the write error handler when one is set. Inside an update the error
  // comes from EndUpdate().
  void WriteInteger(std::string_view section, std::string_view key, int value);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  void WriteString(std::string_view section, std::string_view key, std::string_view value);

  // An update gathers the writes up to EndUpdate() and puts them on the disk
  // in one pass, with one rename; the file then holds exactly what the same
  // writes one by one would have left. Reads inside an update see its
  // writes. Updates do not nest.
  void BeginUpdate();
  void EndUpdate();

  // With a handler, a refused write calls it and returns instead of
  // throwing, so that a sequence of writes goes on with its next key.
  void SetWriteErrorHandler(std::function<void(const IniWriteError&)> handler) {
    onWriteError_ = std::move(handler);
  }


 private:
  struct Document;  // the file's lines, parsed, with the writes of an update
  // Brings the document in step with the disk; false when the file exists
  // but cannot be read (it then reads as empty).
  bool Refresh() const;
  Document& Current() const;
  void Store(std::string_view section, std::string_view key, std::string_view value);
  void Refused();

  std::string path_;
  std::function<void(const IniWriteError&)> onWriteError_;
  mutable std::unique_ptr<Document> doc_;
  mutable std::vector<char> chunk_;  // read buffer
  bool updating_ = false;
  bool updateFailed_ = false;
  bool updateWrote_ = false;
};

}  // namespace kestrin
