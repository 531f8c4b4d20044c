#include "engine/pane_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/recv_engine.h"
#include "engine/rtf.h"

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

// The reason for refusing what is no regular file: a folder's own, or
// kNotARegularFile.
void SetNotRegular(FileError* error, const struct stat& st) {
  if (error) error->reason = S_ISDIR(st.st_mode) ? Reason(EISDIR) : kNotARegularFile;
}

// Makes the reads and writes of a descriptor opened without waiting wait
// again, as those of any file do.
bool ClearNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// A descriptor closed at the end of its scope.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  // Hands the descriptor over: it is not closed here.
  int Release() { return std::exchange(fd, -1); }
};

}  // namespace

// Opens a regular file for reading, following a link. The kind of file is
// looked at before the open, so that a device is never opened; the open
// does not wait for the writer of a FIFO put in its place meanwhile
// (O_NONBLOCK, cleared again), and the kind is checked once more on the
// descriptor. st describes the file opened.
int OpenRegularFile(const std::string& path, struct stat& st, FileError* error) {
  auto refuse = [&](int fd) {
    if (fd >= 0) ::close(fd);
    SetNotRegular(error, st);
    return -1;
  };
  auto fail = [&](int fd) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    SetError(error, err);
    return -1;
  };
  if (::stat(path.c_str(), &st) != 0) return fail(-1);
  if (!S_ISREG(st.st_mode)) return refuse(-1);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail(-1);
  if (::fstat(fd, &st) != 0) return fail(fd);
  if (!S_ISREG(st.st_mode)) return refuse(fd);
  if (!ClearNonBlocking(fd)) return fail(fd);
  return fd;
}

namespace {

// Reads up to length bytes from offset into out (fewer at the end of the
// file); the count, or -1 with errno set on a read error.
ssize_t ReadAt(int fd, std::uint64_t offset, char* out, std::size_t length) {
  std::size_t got = 0;
  while (got < length) {
    const ssize_t n = ::pread(fd, out + got, length - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// The whole of an open file, refused (EFBIG) above maxBytes, also when it
// grows past them while it is read. size is the one its status gave: a file
// that says it is larger is refused before it is read; the read itself goes
// on to the end, whatever the size said.
bool ReadOpenFile(int fd, std::uint64_t size, std::uint64_t maxBytes, std::string& bytes, FileError* error) {
  if (size > maxBytes) {
    SetError(error, EFBIG);
    return false;
  }
  std::string data;
  data.reserve(static_cast<std::size_t>(size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetError(error, errno);
      return false;
    }
    if (n == 0) break;
    if (data.size() + static_cast<std::size_t>(n) > maxBytes) {
      SetError(error, EFBIG);
      return false;
    }
    data.append(buf, static_cast<std::size_t>(n));
  }
  bytes = std::move(data);
  return true;
}

// Whether a line break of plain text ends at p (1 <= p <= bytes.size()) in
// the bytes that end a file: after LF, or after CR that no LF follows.
bool BreakEndsAt(std::string_view bytes, std::size_t p) {
  const char c = bytes[p - 1];
  return c == '\n' || (c == '\r' && (p == bytes.size() || bytes[p] != '\n'));
}

// ReadLastLines on an open file of the given size. The file is read from its
// end backwards, the part read doubling each time, until the beginning of
// the lines kept is passed; the breaks are counted on the way. The bytes go
// to the end of one buffer, in front of those read before: memory that is
// not reached is never touched.
//
// A size of 0 says nothing of a regular file's contents: the files of /proc
// and of similar file systems read 0 and yet hold text. Such a file is read
// forwards, whole, within the same limit as a file read whole; one that goes
// on beyond it (or never ends) is refused (EFBIG).
bool ReadOpenFileLastLines(int fd, std::uint64_t size, int maxLines, std::string& text, FileError* error) {
  if (maxLines <= 0) {
    text.clear();
    return true;
  }
  if (size == 0) {
    std::string bytes;
    if (!ReadOpenFile(fd, 0, kMaxPaneFileBytes, bytes, error)) return false;
    text = KeepLastLines(PlainTextToPaneText(bytes), maxLines);
    return true;
  }
  const auto capacity = static_cast<std::size_t>(std::min(size, kMaxPaneFileBytes + 1));
  const std::unique_ptr<char[]> buffer(new char[capacity]);
  std::size_t have = 0;  // the file's last bytes, at the end of the buffer
  long long needed = 0;  // breaks still to be passed going backwards
  for (;;) {
    const std::uint64_t from = size - have;
    const auto length = static_cast<std::size_t>(
        std::min<std::uint64_t>(from, std::min(std::max(have, kTailBlockBytes), capacity - have)));
    char* const front = buffer.get() + capacity - have - length;
    const ssize_t got = ReadAt(fd, from - length, front, length);
    if (got < 0) {
      SetError(error, errno);
      return false;
    }
    if (static_cast<std::size_t>(got) < length) {
      // Cut short meanwhile: start again at the end it has now.
      size = from - length + static_cast<std::size_t>(got);
      have = 0;
      continue;
    }
    const bool first = have == 0;
    have += length;
    const std::string_view tail(front, have);
    // A break at the very end closes the last line and starts no new one.
    if (first) needed = maxLines + (have > 0 && BreakEndsAt(tail, have) ? 1 : 0);
    std::size_t start = from == length ? 0 : std::string_view::npos;
    for (std::size_t p = length; p > 0; --p) {
      if (BreakEndsAt(tail, p) && --needed == 0) {
        start = p;
        break;
      }
    }
    if (start != std::string_view::npos) {
      if (have - start > kMaxPaneFileBytes) break;
      text = PlainTextToPaneText(tail.substr(start));
      return true;
    }
    // The lines kept begin before the bytes read.
    if (have > kMaxPaneFileBytes) break;
  }
  SetError(error, EFBIG);
  return false;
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

bool ReadWholeFile(const std::string& path, std::string& bytes, FileError* error, std::uint64_t maxBytes) {
  struct stat st {};
  const Fd f{OpenRegularFile(path, st, error)};
  return f.fd >= 0 && ReadOpenFile(f.fd, static_cast<std::uint64_t>(st.st_size), maxBytes, bytes, error);
}

bool ReadLastLines(const std::string& path, int maxLines, std::string& text, FileError* error) {
  struct stat st {};
  const Fd f{OpenRegularFile(path, st, error)};
  return f.fd >= 0 && ReadOpenFileLastLines(f.fd, static_cast<std::uint64_t>(st.st_size), maxLines, text, error);
}

bool ReadSendPaneFile(const std::string& path, int maxLines, std::string& text, FileError* error) {
  struct stat st {};
  const Fd f{OpenRegularFile(path, st, error)};
  if (f.fd < 0) return false;
  char head[5];
  const ssize_t got = ReadAt(f.fd, 0, head, sizeof head);
  if (got < 0) {
    SetError(error, errno);
    return false;
  }
  if (!LooksLikeRtf(std::string_view(head, static_cast<std::size_t>(got))))
    return ReadOpenFileLastLines(f.fd, static_cast<std::uint64_t>(st.st_size), maxLines, text, error);
  // An RTF document is read whole; one that cannot be read as RTF is plain text.
  std::string doc;
  if (!ReadOpenFile(f.fd, static_cast<std::uint64_t>(st.st_size), kMaxPaneFileBytes, doc, error)) return false;
  const std::optional<std::string> rtf = RtfToText(doc);
  text = KeepLastLines(rtf ? *rtf : PlainTextToPaneText(doc), maxLines);
  return true;
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes, FileError* error) {
  const std::string target = SaveTarget(path);
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  // Only a regular file is replaced: the rename would put a plain file in the
  // place of a FIFO, a socket or a device node.
  if (exists && !S_ISREG(old.st_mode)) {
    SetNotRegular(error, old);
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

std::string PathInCurrentDirectory(std::string_view fileName) {
  std::string dir;
  std::vector<char> buffer(4096);
  while (true) {
    if (getcwd(buffer.data(), buffer.size())) {
      dir = buffer.data();
      break;
    }
    if (errno != ERANGE) break;
    buffer.resize(buffer.size() * 2);
  }
  if (dir.empty()) return std::string(fileName);
  if (dir.back() != '/') dir += '/';
  return dir + std::string(fileName);
}

RecordFile::~RecordFile() { Close(nullptr); }

bool RecordFile::Create(const std::string& path, FileError* error) {
  Close(nullptr);
  // A FIFO or a socket takes records only while a reader is there: the open
  // of a FIFO would wait for one, and every write after it has gone would
  // fail. Refused before the open and, for one put in place meanwhile, on the
  // descriptor, which is opened without waiting (O_NONBLOCK, cleared again).
  auto waitsForAReader = [](const struct stat& st) { return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode); };
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && waitsForAReader(st)) {
    SetNotRegular(error, st);
    return false;
  }
  Fd f{::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666)};
  if (f.fd < 0 || ::fstat(f.fd, &st) != 0) {
    SetError(error, errno);
    return false;
  }
  if (waitsForAReader(st)) {
    SetNotRegular(error, st);
    return false;
  }
  // An existing file is emptied; a device (/dev/null) is written as it is.
  if ((S_ISREG(st.st_mode) && ::ftruncate(f.fd, 0) != 0) || !ClearNonBlocking(f.fd)) {
    SetError(error, errno);
    return false;
  }
  fd_ = f.Release();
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
