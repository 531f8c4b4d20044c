// The plain-text pane files and the grid file, and the file access they share.
// Pane text is GBK bytes with '\n' between lines; a '\n' at the end closes
// the last line and starts no new one.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrin {

class RecvGrid;

// Plain text from a file: CR LF, CR and LF all end a line; the result has
// '\n' between lines.
std::string PlainTextToPaneText(std::string_view bytes);

// Pane text as a text file: every '\n' becomes CR LF.
std::string PaneTextToCrLf(std::string_view text);

// Lines of pane text; an empty line after a final line break does not count.
int CountPaneLines(std::string_view text);

// Drops lines from the front until at most maxLines remain, in their order.
std::string KeepLastLines(std::string_view text, int maxLines);

// The grid file: 129 lines (header row, then rows 1..128), each the 33 cells
// of its row (header column first), every cell's text followed by a TAB, and
// CR LF. The header row is an empty corner and "+0" .. "+1F"; a row starts
// with its offset "0000" .. "0FE0"; a byte cell holds two upper-case
// hexadecimal digits, or nothing when no byte was written to it.
std::string GridFileText(const RecvGrid& grid);

// File access with the system's reason on failure (strerror text).
struct FileError {
  std::string reason;
};

// The most a pane file may bring into memory: the whole of a file read whole
// (also a file whose size reads 0, which is read whole), the lines kept from
// a plain text file. No collection of frames comes near.
constexpr std::uint64_t kMaxPaneFileBytes = 64u << 20;

// The reason given for a FIFO, a socket or a device.
constexpr const char* kNotARegularFile = "Not a regular file";

// The readers below read regular files only, a link being followed. Anything
// else is refused at once, without waiting for a writer and without opening a
// device: a folder with the system's reason (EISDIR), the rest with
// kNotARegularFile.

// Opens a regular file for reading, a link being followed, as those readers
// do: the descriptor, which the caller closes, or -1 with the reason. st
// describes the file opened.
int OpenRegularFile(const std::string& path, struct stat& st, FileError* error);

// Reads a whole file of at most maxBytes; false with the reason when it
// cannot be opened or read, or is larger (EFBIG). bytes changes only on
// success.
bool ReadWholeFile(const std::string& path, std::string& bytes, FileError* error,
                   std::uint64_t maxBytes = kMaxPaneFileBytes);

// The last maxLines lines of a plain text file as pane text: the same text as
// KeepLastLines(PlainTextToPaneText(whole file), maxLines), but only the end
// of the file that holds those lines is read, in blocks of kTailBlockBytes
// and then twice as many each time. Refused (EFBIG) when the lines kept would
// hold more than kMaxPaneFileBytes. A file whose size reads 0 (those of /proc,
// for one) cannot be read from its end: it is read forwards, and refused
// (EFBIG) when it holds more than kMaxPaneFileBytes. text changes only on
// success.
constexpr std::size_t kTailBlockBytes = 64 * 1024;
bool ReadLastLines(const std::string& path, int maxLines, std::string& text, FileError* error);

// A send pane file: the text of an RTF document, or else the file as plain
// text; its last maxLines lines as pane text. A file that begins as RTF is
// read whole, so it is refused (EFBIG) above kMaxPaneFileBytes.
bool ReadSendPaneFile(const std::string& path, int maxLines, std::string& text, FileError* error);

// Replaces (or creates) a file with the bytes so that a failure part-way
// never leaves a cut file: the bytes go to a new file beside it, which is
// flushed to the disk and then renamed over the old one. A link is followed
// and its target replaced; an existing file keeps its permission bits. Only
// a regular file is replaced: a folder is refused with the system's reason
// (EISDIR), anything else (a FIFO, a socket, a device) with
// kNotARegularFile, before anything is written.
bool ReplaceFileContents(const std::string& path, std::string_view bytes, FileError* error);

// A file in the current directory (the INI file, a recording): the
// directory's path at the time of the call, as the system's bytes, a
// separator unless the directory already ends with one, and the name.
std::string PathInCurrentDirectory(std::string_view fileName);

// A file written record by record, each one handed to the system at once
// (nothing waits in a buffer): the auto-save file of a recording.
class RecordFile {
 public:
  RecordFile() = default;
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Creates the file, or empties an existing one, for writing; a device
  // such as /dev/null is written into as it is. A FIFO or a socket is
  // refused at once (kNotARegularFile): the open never waits for a reader.
  bool Create(const std::string& path, FileError* error);
  bool IsOpen() const { return fd_ >= 0; }
  // Appends one record whole. A write that fails part-way is taken back where
  // the file allows it, so that the file ends with the last whole record.
  bool Append(std::string_view record, FileError* error);
  // Closes the file; harmless when it is not open.
  bool Close(FileError* error);
  // Bytes of the whole records written since Create.
  std::uint64_t Size() const { return size_; }

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace kestrin
