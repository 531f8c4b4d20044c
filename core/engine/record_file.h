// The auto-save file of a recording.
#pragma once

#include <sys/types.h>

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
  // program has emptied or cut it meanwhile; when the file no longer ends
  // with a whole line (cut inside a line, or a piece of one added), a line
  // break goes first, so that the record starts a line of its own. A write
  // that fails part-way is taken back where the file allows it, so that the
  // file ends as it did before.
  bool Append(std::string_view record, FileError* error);
  // Closes the file; harmless when it is not open.
  bool Close(FileError* error);

 private:
  Fd fd_;
  // A regular file has an end to compare; a device has none.
  bool regular_ = false;
  // Where the file ended after the last record went out; -1 when not known.
  off_t endAfterLastRecord_ = -1;
};

}  // namespace kestrin
