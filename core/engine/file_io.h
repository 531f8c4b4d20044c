// The engine's access to files: a descriptor, opening a file of the kinds a
// caller takes, reading and replacing a whole file, and a file in the current
// directory. Failures come with the system's reason.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrin {

// Why a file could not be opened, read or written: the system's error number
// (0 for kNotARegularFile) and its text.
struct FileError {
  int code = 0;
  std::string reason;
};

// The reason given for a FIFO, a socket or a device where a file is wanted.
constexpr const char* kNotARegularFile = "Not a regular file";

// The most a file read whole may bring into memory (a pane file, the INI
// file); also the bound for one that keeps growing while it is read.
constexpr std::uint64_t kMaxFileBytes = 64u << 20;

// A descriptor, closed at the end of its scope.
struct Fd {
  int fd = -1;

  explicit Fd(int descriptor = -1) : fd(descriptor) {}
  ~Fd();
  Fd(Fd&& other) noexcept : fd(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  // Hands the descriptor over: it is not closed here.
  int Release() {
    const int out = fd;
    fd = -1;
    return out;
  }
};

// Fills error, when given, with the system's error number and its text.
void SetFileError(FileError* error, int code);

// Opens path with flags (O_CREAT making a file with 0666 less the umask),
// a link being followed, if what is there is of a kind that `accepts` takes.
// The kind is looked at before the open, so that nothing else is opened; the
// open does not wait (O_NONBLOCK, cleared again), so a FIFO put in place
// meanwhile cannot hold it up, and the kind is checked once more on the
// descriptor. What is refused gives a folder's own reason (EISDIR), for the
// rest kNotARegularFile. st describes the file opened.
Fd OpenFileOfKind(const std::string& path, int flags, bool (*accepts)(mode_t), struct stat& st, FileError* error);

// Opens a regular file for reading, a link being followed: anything else is
// refused at once, without waiting for a writer and without opening a
// device. st describes the file opened.
Fd OpenRegularFile(const std::string& path, struct stat& st, FileError* error);

// The whole of an open file of at most maxBytes, refused (EFBIG) when its
// size says more or when it grows past them while it is read; size is the one
// its status gave (0 says nothing: the file is read to its end). bytes
// changes only on success.
bool ReadOpenFile(int fd, std::uint64_t size, std::uint64_t maxBytes, std::string& bytes, FileError* error);

// Reads a whole regular file of at most maxBytes; false with the reason when
// it cannot be opened or read, or is larger (EFBIG). bytes changes only on
// success.
bool ReadWholeFile(const std::string& path, std::string& bytes, FileError* error,
                   std::uint64_t maxBytes = kMaxFileBytes);

// Writes all of bytes, going on after a short write; false with errno set on
// a failure. written, when given, gets the count that went out.
bool WriteAll(int fd, std::string_view bytes, std::size_t* written = nullptr);

// How the new file of a replace is made: without a name until it is whole,
// where the file system allows it (what the programs use), or with a name
// from the start, as on a file system without unnamed files.
enum class NewFileKind { kUnnamedWherePossible, kNamed };

// Replaces (or creates) a file with the bytes so that a failure part-way
// never leaves a cut file: the bytes go to a new file in the same folder,
// which is flushed to the disk and then renamed over the old one. The new
// file has no name until it is whole where the file system allows it, so a
// process that ends while writing leaves nothing behind; a request to end
// (SIGTERM, SIGHUP, SIGINT) that comes while it has a name beside the target
// is carried out once the rename is done.
//
// Where the file system has no unnamed files or the system will not name
// one (and with kind kNamed), the new file is named from the start,
// ".<name>.new-<pid>-<n>" in the target's folder (<name> the target's file
// name, <pid> the writing process, <n> a count), and the requests to end
// wait for the whole write. A process ended there by what cannot wait (a
// kill, the file size limit) leaves that one file behind; a failed write
// removes it.
//
// A link, or a chain of them, is followed and its target replaced; a link
// that leads nowhere gets the file it names created, in that file's folder
// (a missing folder gives the system's reason), and stays a link. A relative
// link is read from the link's own folder. An existing file keeps its
// permission bits, a new one gets 0666 less the umask, whichever kind of new
// file is made. Only a regular file is replaced: a folder is refused with the
// system's reason (EISDIR), anything else (a FIFO, a socket, a device) with
// kNotARegularFile, before anything is written.
bool ReplaceFileContents(const std::string& path, std::string_view bytes, FileError* error,
                         NewFileKind kind = NewFileKind::kUnnamedWherePossible);

// Whether the name is taken by anything but a folder: a file, a device, a
// link (also one that leads nowhere).
bool NameIsTaken(const std::string& path);

// A file in the current directory (the INI file, a recording): the
// directory's path at the time of the call, as the system's bytes, a
// separator unless the directory already ends with one, and the name.
std::string PathInCurrentDirectory(std::string_view fileName);

}  // namespace kestrin
