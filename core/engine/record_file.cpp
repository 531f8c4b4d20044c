#include "engine/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

namespace kestrin {
namespace {

// What a recording writes into: a regular file, or a character device such
// as /dev/null. A FIFO or a socket takes records only while a reader is
// there (the open of a FIFO would wait for one, and every write after it has
// gone would fail); a block device is a disk.
bool TakesRecords(mode_t mode) { return S_ISREG(mode) || S_ISCHR(mode); }

// The last byte of the regular file open as fd, size bytes long, read
// through a descriptor of its own (the recording's only writes); false when
// it cannot be read.
bool ReadLastByte(int fd, off_t size, char& last) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const Fd reader{::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)};
  return reader.fd >= 0 && ::pread(reader.fd, &last, 1, size - 1) == 1;
}

// What the next record needs in front of it to start a line of its own in a
// file of size bytes that ended at lastEnd after the last record. Nothing
// while the file ends there, or is empty, or ends with a line feed; a line
// feed after a lone CR (the cut left the record's CR without its LF); CR LF
// after a part of a line, or when the last byte cannot be read.
std::string_view LineBreakBefore(int fd, off_t size, off_t lastEnd) {
  if (size <= 0 || size == lastEnd) return {};
  char last = 0;
  if (!ReadLastByte(fd, size, last)) return "\r\n";
  if (last == '\n') return {};
  if (last == '\r') return "\n";
  return "\r\n";
}

}  // namespace

RecordFile::~RecordFile() { Close(nullptr); }

bool RecordFile::Create(const std::string& path, FileError* error) {
  Close(nullptr);
  // In append mode every record goes to the end the file has when it is
  // written: one emptied by another program (a rotated log, "> rec.dat")
  // goes on from its new end instead of getting a hole.
  struct stat st {};
  Fd f = OpenFileOfKind(path, O_WRONLY | O_CREAT | O_APPEND, TakesRecords, st, error);
  if (f.fd < 0) return false;
  // An existing file is emptied; a device (/dev/null) is written as it is.
  if (S_ISREG(st.st_mode) && ::ftruncate(f.fd, 0) != 0) {
    SetFileError(error, errno);
    return false;
  }
  fd_ = std::move(f);
  regular_ = S_ISREG(st.st_mode);
  endAfterLastRecord_ = regular_ ? 0 : -1;
  return true;
}

bool RecordFile::Append(std::string_view record, FileError* error) {
  if (fd_.fd < 0) {
    SetFileError(error, EBADF);
    return false;
  }
  // Another program may have cut the file inside a line, or added a piece of
  // one. While the file ends where the last record ended, finding out costs
  // one lseek; only on a difference is the last byte read.
  off_t size = -1;
  std::string withBreak;
  std::string_view bytes = record;
  if (regular_) {
    size = ::lseek(fd_.fd, 0, SEEK_END);
    const std::string_view lineBreak =
        size < 0 ? std::string_view() : LineBreakBefore(fd_.fd, size, endAfterLastRecord_);
    if (!lineBreak.empty()) {
      withBreak.reserve(lineBreak.size() + record.size());
      withBreak.append(lineBreak).append(record);
      bytes = withBreak;
    }
  }
  std::size_t written = 0;
  if (!WriteAll(fd_.fd, bytes, &written)) {
    const int err = errno;
    // Take back what went out of the record (and of its line break), from
    // the end it went to (not possible on a device).
    struct stat st {};
    if (written > 0 && ::fstat(fd_.fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_size) >= written) {
      [[maybe_unused]] const int cut = ::ftruncate(fd_.fd, st.st_size - static_cast<off_t>(written));
    }
    endAfterLastRecord_ = -1;  // the next record looks at the end it finds
    SetFileError(error, err);
    return false;
  }
  endAfterLastRecord_ = size < 0 ? -1 : size + static_cast<off_t>(bytes.size());
  return true;
}

bool RecordFile::Close(FileError* error) {
  if (fd_.fd < 0) return true;
  if (::close(fd_.Release()) != 0) {
    SetFileError(error, errno);
    return false;
  }
  return true;
}

}  // namespace kestrin
