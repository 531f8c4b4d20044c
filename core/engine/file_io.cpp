#include "engine/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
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

// Gives a file without a name (O_TMPFILE) a name: through its entry in /proc,
// which any user may link, or by the descriptor itself where /proc is
// missing.
bool LinkUnnamedFile(int fd, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != ENOENT) return false;
  return ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

enum class NewFile { kWritten, kFailed, kUnavailable };

// Writes the new file without a name and names it (temp) only once it is
// whole and on the disk: a process ended part-way leaves nothing. Where the
// file system has no such files, or the system cannot name one, nothing is
// made (kUnavailable). err is the reason of kFailed. The file stays open in
// file, so that the rename can follow the naming at once; from the naming
// on, the requests to end are held.
NewFile WriteUnnamedFile(const std::string& dir, const std::string& base, const struct stat* old,
                         std::string_view bytes, Fd& file, std::string& temp, int& err,
                         std::optional<EndSignalsHeld>& held) {
  Fd f{::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)};
  if (f.fd < 0) return NewFile::kUnavailable;
  if (!FillNewFile(f.fd, old, bytes)) {
    err = errno;
    return NewFile::kFailed;
  }
  held.emplace();
  for (int attempt = 0;; ++attempt) {
    temp = NewFileName(dir, base);
    if (LinkUnnamedFile(f.fd, temp)) break;
    if (errno != EEXIST || attempt == 99) {
      temp.clear();
      return NewFile::kUnavailable;
    }
  }
  file = std::move(f);
  return NewFile::kWritten;
}

// The same with a name (temp) from the start, removed again on a failure;
// the requests to end are held all the while.
NewFile WriteNamedFile(const std::string& dir, const std::string& base, const struct stat* old, std::string_view bytes,
                       Fd& file, std::string& temp, int& err, std::optional<EndSignalsHeld>& held) {
  if (!held) held.emplace();
  Fd f;
  for (int attempt = 0; attempt < 100 && f.fd < 0; ++attempt) {
    temp = NewFileName(dir, base);
    f = Fd{::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)};
    if (f.fd < 0 && errno != EEXIST) break;
  }
  if (f.fd < 0) {
    err = errno;
    return NewFile::kFailed;
  }
  if (!FillNewFile(f.fd, old, bytes)) {
    err = errno;
    ::unlink(temp.c_str());
    return NewFile::kFailed;
  }
  file = std::move(f);
  return NewFile::kWritten;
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
  // A request to end that comes while the new file has a name beside the
  // target is carried out once that name is gone, after the rename.
  std::optional<EndSignalsHeld> held;
  Fd file;
  std::string temp;
  int err = 0;
  NewFile made = WriteUnnamedFile(dir, base, exists ? &old : nullptr, bytes, file, temp, err, held);
  if (made == NewFile::kUnavailable)
    made = WriteNamedFile(dir, base, exists ? &old : nullptr, bytes, file, temp, err, held);
  if (made != NewFile::kWritten) {
    SetFileError(error, err);
    return false;
  }
  // Renamed right after it was named, before the close: the name beside the
  // target lasts no longer than it must.
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    SetFileError(error, errno);
    ::unlink(temp.c_str());
    return false;
  }
  if (::close(file.Release()) != 0) {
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
