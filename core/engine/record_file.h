// The auto-save file of a recording.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/file_io.h"

namespace kestrin {

// A file written record by record, each one handed to the system at once
// (nothing waits in a buffer).
class RecordFile {
 public:
  RecordFile() = default;
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Creates the file, or empties an existing one, for writing; a character
  // device such as /dev/null is written into as it is. Anything else (a
  // FIFO, a socket, a block device) is refused at once (kNotARegularFile), a
  // folder with the system's reason: the open never waits for a reader.
  bool Create(const std::string& path, FileError* error);
  bool IsOpen() const { return fd_.fd >= 0; }
  // Appends one record whole at the end of the file, also when another
  // program has emptied or cut it meanwhile. A write that fails part-way is
  // taken back where the file allows it, so that the file ends with the last
  // whole record.
  bool Append(std::string_view record, FileError* error);
  // Closes the file; harmless when it is not open.
  bool Close(FileError* error);
  // Bytes of the whole records written since Create.
  std::uint64_t Size() const { return size_; }

 private:
  Fd fd_;
  std::uint64_t size_ = 0;
};

}  // namespace kestrin
