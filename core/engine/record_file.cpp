#include "engine/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kestrin {
namespace {

// What a recording writes into: a regular file, or a character device such
// as /dev/null. A FIFO or a socket takes records only while a reader is
// there (the open of a FIFO would wait for one, and every write after it has
// gone would fail); a block device is a disk.
bool TakesRecords(mode_t mode) { return S_ISREG(mode) || S_ISCHR(mode); }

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
  size_ = 0;
  return true;
}

bool RecordFile::Append(std::string_view record, FileError* error) {
  if (fd_.fd < 0) {
    SetFileError(error, EBADF);
    return false;
  }
  std::size_t written = 0;
  if (!WriteAll(fd_.fd, record, &written)) {
    const int err = errno;
    // Take back the piece of the record that went out, from the end it went
    // to (not possible on a device).
    struct stat st {};
    if (written > 0 && ::fstat(fd_.fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_size) >= written) {
      [[maybe_unused]] const int cut = ::ftruncate(fd_.fd, st.st_size - static_cast<off_t>(written));
    }
    SetFileError(error, err);
    return false;
  }
  size_ += record.size();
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
