#include "engine/pane_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/recv_engine.h"

namespace kestrin {
namespace {

std::string Reason(int err) { return std::strerror(err); }

void SetError(FileError* error, int err) {
  if (error) error->reason = Reason(err);
}

// Where a save really goes: the target of a link, the path itself otherwise
// (also when it does not exist yet).
std::string SaveTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
  }
  return path;
}

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string PlainTextToPaneText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r') {
      text.push_back('\n');
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      text.push_back(c);
    }
  }
  return text;
}

std::string PaneTextToCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') out += "\r\n";
    else out.push_back(c);
  }
  return out;
}

int CountPaneLines(std::string_view text) {
  if (text.empty()) return 0;
  long long breaks = 0;
  for (const char c : text) breaks += c == '\n';
  const long long lines = text.back() == '\n' ? breaks : breaks + 1;
  return lines > INT_MAX ? INT_MAX : static_cast<int>(lines);
}

std::string KeepLastLines(std::string_view text, int maxLines) {
  int excess = CountPaneLines(text) - (maxLines < 0 ? 0 : maxLines);
  std::size_t from = 0;
  while (excess > 0 && from < text.size()) {
    const std::size_t br = text.find('\n', from);
    from = br == std::string_view::npos ? text.size() : br + 1;
    --excess;
  }
  return std::string(text.substr(from));
}

std::string GridFileText(const RecvGrid& grid) {
  std::string out;
  out.reserve(static_cast<std::size_t>((RecvGrid::kRows + 1) * (RecvGrid::kCols * 3 + 8)));
  char cell[16];
  out.push_back('\t');  // the empty corner cell
  for (int col = 0; col < RecvGrid::kCols; ++col) {
    std::snprintf(cell, sizeof cell, "+%X\t", col);
    out += cell;
  }
  out += "\r\n";
  for (int row = 1; row <= RecvGrid::kRows; ++row) {
    std::snprintf(cell, sizeof cell, "%04X\t", (row - 1) * RecvGrid::kCols);
    out += cell;
    for (int col = 1; col <= RecvGrid::kCols; ++col) {
      out += grid.CellText(row, col);
      out.push_back('\t');
    }
    out += "\r\n";
  }
  return out;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, FileError* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, errno);
    return false;
  }
  std::string data;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      SetError(error, err);
      return false;
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  bytes = std::move(data);
  return true;
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes, FileError* error) {
  const std::string target = SaveTarget(path);
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) {
    SetError(error, EISDIR);
    return false;
  }

  // A new file beside the target; created with 0666 so that the umask
  // applies as to any new file, or given the old file's bits.
  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = dir + "." + base + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    SetError(error, errno);
    return false;
  }
  auto fail = [&](int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    SetError(error, err);
    return false;
  };
  if (exists && ::fchmod(fd, old.st_mode & 07777) != 0) return fail(errno);
  if (!WriteAll(fd, bytes)) return fail(errno);
  if (::fsync(fd) != 0) return fail(errno);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail(errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);
  return true;
}

RecordFile::~RecordFile() { Close(nullptr); }

bool RecordFile::Create(const std::string& path, FileError* error) {
  Close(nullptr);
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    SetError(error, errno);
    return false;
  }
  size_ = 0;
  return true;
}

bool RecordFile::Append(std::string_view record, FileError* error) {
  if (fd_ < 0) {
    SetError(error, EBADF);
    return false;
  }
  if (!WriteAll(fd_, record)) {
    const int err = errno;
    // Take back a piece of the record (not possible on a device).
    if (::ftruncate(fd_, static_cast<off_t>(size_)) == 0) ::lseek(fd_, static_cast<off_t>(size_), SEEK_SET);
    SetError(error, err);
    return false;
  }
  size_ += record.size();
  return true;
}

bool RecordFile::Close(FileError* error) {
  if (fd_ < 0) return true;
  const int result = ::close(fd_);
  fd_ = -1;
  if (result != 0) {
    SetError(error, errno);
    return false;
  }
  return true;
}

}  // namespace kestrin
