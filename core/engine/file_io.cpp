#include "engine/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/process_signals.h"

namespace kestrin {

Fd::~Fd() {
  if (fd >= 0) ::close(fd);
}

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd >= 0) ::close(fd);
    fd = other.Release();
  }
  return *this;
}

void SetFileError(FileError* error, int code) {
  if (!error) return;
  error->code = code;
  error->reason = std::strerror(code);
}

namespace {

// The reason for refusing what is not of the kind wanted: a folder's own, or
// kNotARegularFile.
void SetNotRegular(FileError* error, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) {
    SetFileError(error, EISDIR);
  } else if (error) {
    error->code = 0;
    error->reason = kNotARegularFile;
  }
}

// Makes the reads and writes of a descriptor opened without waiting wait
// again, as those of any file do.
bool ClearNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

bool IsRegular(mode_t mode) { return S_ISREG(mode); }

// The most links followed in a chain, as the kernel allows.
constexpr int kMaxLinks = 40;

// Where a save really goes: the end of a chain of links, also when the last
// one leads nowhere (the file it names is then made, as the shell's > does);
// the path itself otherwise, also when it does not exist yet. A relative link
// is read from the link's own folder. False with errno set when a link
// cannot be read or the chain does not end (ELOOP).
bool ResolveSaveTarget(const std::string& path, std::string& target) {
  std::string at = path;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    if (links == kMaxLinks) {
      errno = ELOOP;
      return false;
    }
    char text[PATH_MAX];
    const ssize_t n = ::readlink(at.c_str(), text, sizeof text);
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) == sizeof text) {
      errno = ENAMETOOLONG;
      return false;
    }
    const std::string next(text, static_cast<std::size_t>(n));
    const std::size_t slash = at.rfind('/');
    at = (!next.empty() && next.front() == '/') || slash == std::string::npos ? next : at.substr(0, slash + 1) + next;
  }
  target = std::move(at);
  return true;
}

// A name for a new file beside base in dir, not used before by this process.
std::string NewFileName(const std::string& dir, const std::string& base) {
  static std::atomic<unsigned> counter{0};
  return dir + "." + base + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// Gives the new file the old file's permission bits (a new one keeps 0666
// less the umask), writes the bytes and flushes them to the disk; false with
// errno set on a failure.
bool FillNewFile(int fd, const struct stat* old, std::string_view bytes) {
  return (!old || ::fchmod(fd, old->st_mode & 07777) == 0) && WriteAll(fd, bytes) && ::fsync(fd) == 0;
}

// Gives a file without a name (O_TMPFILE) a name. First through its entry
// in /proc/self/fd, followed to the file (AT_SYMLINK_FOLLOW), which any user
// may do. Where /proc is not there (ENOENT), by the descriptor itself
// (AT_EMPTY_PATH), which the kernel allows only with CAP_DAC_READ_SEARCH
// (from Linux 6.10 on also for a file opened with the caller's own
// credentials); refused, it fails and the caller makes a named file instead.
bool LinkUnnamedFile(int fd, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != ENOENT) return false;
  return ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

// A new file made for a replace.
struct NewFile {
  enum Outcome { kWritten, kFailed, kUnavailable };
  Outcome outcome = kUnavailable;
  // The requests to end, held while the file has its name beside the
  // target; given back last, after the file is closed.
  std::unique_ptr<EndSignalsHeld> held;
  Fd file;           // kWritten: the file, still open, so that the rename follows at once
  std::string name;  // kWritten: its name beside the target
  int err = 0;       // kFailed: the reason
};

// Writes the new file without a name and names it only once it is whole and
// on the disk: a process ended part-way leaves nothing. From the naming on,
// the requests to end are held. Where the file system has no such files, or
// the system cannot name one, nothing is made and nothing held
// (kUnavailable).
NewFile WriteUnnamedFile(const std::string& dir, const std::string& base, const struct stat* old,
                         std::string_view bytes) {
  NewFile made;
  Fd f{::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)};
  if (f.fd < 0) return made;
  if (!FillNewFile(f.fd, old, bytes)) {
    made.outcome = NewFile::kFailed;
    made.err = errno;
    return made;
  }
  made.held = std::make_unique<EndSignalsHeld>();
  for (int attempt = 0;; ++attempt) {
    made.name = NewFileName(dir, base);
    if (LinkUnnamedFile(f.fd, made.name)) break;
    if (errno != EEXIST || attempt == 99) return NewFile();
  }
  made.outcome = NewFile::kWritten;
  made.file = std::move(f);
  return made;
}

// The same with a name from the start, removed again on a failure; the
// requests to end are held all the while.
NewFile WriteNamedFile(const std::string& dir, const std::string& base, const struct stat* old,
                       std::string_view bytes) {
  NewFile made;
  made.held = std::make_unique<EndSignalsHeld>();
  Fd f;
  for (int attempt = 0; attempt < 100 && f.fd < 0; ++attempt) {
    made.name = NewFileName(dir, base);
    f = Fd{::open(made.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)};
    if (f.fd < 0 && errno != EEXIST) break;
  }
  if (f.fd < 0) {
    made.outcome = NewFile::kFailed;
    made.err = errno;
    return made;
  }
  if (!FillNewFile(f.fd, old, bytes)) {
    made.outcome = NewFile::kFailed;
    made.err = errno;
    ::unlink(made.name.c_str());
    return made;
  }
  made.outcome = NewFile::kWritten;
  made.file = std::move(f);
  return made;
}

}  // namespace

Fd OpenFileOfKind(const std::string& path, int flags, bool (*accepts)(mode_t), struct stat& st, FileError* error) {
  if (::stat(path.c_str(), &st) == 0 && !accepts(st.st_mode)) {
    SetNotRegular(error, st);
    return Fd();
  }
  Fd f{::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666)};
  if (f.fd < 0 || ::fstat(f.fd, &st) != 0) {
    SetFileError(error, errno);
    return Fd();
  }
  if (!accepts(st.st_mode)) {
    SetNotRegular(error, st);
    return Fd();
  }
  if (!ClearNonBlocking(f.fd)) {
    SetFileError(error, errno);
    return Fd();
  }
  return f;
}

Fd OpenRegularFile(const std::string& path, struct stat& st, FileError* error) {
  return OpenFileOfKind(path, O_RDONLY, IsRegular, st, error);
}

bool ReadOpenFile(int fd, std::uint64_t size, std::uint64_t maxBytes, std::string& bytes, FileError* error) {
  if (size > maxBytes) {
    SetFileError(error, EFBIG);
    return false;
  }
  std::string data;
  data.reserve(static_cast<std::size_t>(size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetFileError(error, errno);
      return false;
    }
    if (n == 0) break;
    if (data.size() + static_cast<std::size_t>(n) > maxBytes) {
      SetFileError(error, EFBIG);
      return false;
    }
    data.append(buf, static_cast<std::size_t>(n));
  }
  bytes = std::move(data);
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, FileError* error, std::uint64_t maxBytes) {
  struct stat st {};
  const Fd f = OpenRegularFile(path, st, error);
  return f.fd >= 0 && ReadOpenFile(f.fd, static_cast<std::uint64_t>(st.st_size), maxBytes, bytes, error);
}

bool WriteAll(int fd, std::string_view bytes, std::size_t* written) {
  std::size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (written) *written = done;
  return ok;
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes, FileError* error, NewFileKind kind) {
  std::string target;
  if (!ResolveSaveTarget(path, target)) {
    SetFileError(error, errno);
    return false;
  }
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
  NewFile made;
  if (kind == NewFileKind::kUnnamedWherePossible) made = WriteUnnamedFile(dir, base, exists ? &old : nullptr, bytes);
  if (made.outcome == NewFile::kUnavailable) made = WriteNamedFile(dir, base, exists ? &old : nullptr, bytes);
  if (made.outcome != NewFile::kWritten) {
    SetFileError(error, made.err);
    return false;
  }
  // Renamed right after it was named, before the close: the name beside the
  // target lasts no longer than it must. A request to end that came
  // meanwhile is carried out when made goes, after the rename.
  if (::rename(made.name.c_str(), target.c_str()) != 0) {
    SetFileError(error, errno);
    ::unlink(made.name.c_str());
    return false;
  }
  if (::close(made.file.Release()) != 0) {
    SetFileError(error, errno);
    return false;
  }
  return true;
}

bool NameIsTaken(const std::string& path) {
  struct stat link {
  }, target{};
  if (::lstat(path.c_str(), &link) != 0) return false;
  return !(::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode));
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

}  // namespace kestrin
