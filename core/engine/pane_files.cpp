#include "engine/pane_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include "engine/recv_engine.h"
#include "engine/rtf.h"

namespace kestrin {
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
    if (!ReadOpenFile(fd, 0, kMaxFileBytes, bytes, error)) return false;
    text = KeepLastLines(PlainTextToPaneText(bytes), maxLines);
    return true;
  }
  const auto capacity = static_cast<std::size_t>(std::min(size, kMaxFileBytes + 1));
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
      SetFileError(error, errno);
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
      if (have - start > kMaxFileBytes) break;
      text = PlainTextToPaneText(tail.substr(start));
      return true;
    }
    // The lines kept begin before the bytes read.
    if (have > kMaxFileBytes) break;
  }
  SetFileError(error, EFBIG);
  return false;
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

bool ReadLastLines(const std::string& path, int maxLines, std::string& text, FileError* error) {
  struct stat st {};
  const Fd f = OpenRegularFile(path, st, error);
  return f.fd >= 0 && ReadOpenFileLastLines(f.fd, static_cast<std::uint64_t>(st.st_size), maxLines, text, error);
}

bool ReadSendPaneFile(const std::string& path, int maxLines, std::string& text, FileError* error) {
  struct stat st {};
  const Fd f = OpenRegularFile(path, st, error);
  if (f.fd < 0) return false;
  char head[5];
  const ssize_t got = ReadAt(f.fd, 0, head, sizeof head);
  if (got < 0) {
    SetFileError(error, errno);
    return false;
  }
  if (!LooksLikeRtf(std::string_view(head, static_cast<std::size_t>(got))))
    return ReadOpenFileLastLines(f.fd, static_cast<std::uint64_t>(st.st_size), maxLines, text, error);
  // An RTF document is read whole; one that cannot be read as RTF is plain text.
  std::string doc;
  if (!ReadOpenFile(f.fd, static_cast<std::uint64_t>(st.st_size), kMaxFileBytes, doc, error)) return false;
  const std::optional<std::string> rtf = RtfToText(doc);
  text = KeepLastLines(rtf ? *rtf : PlainTextToPaneText(doc), maxLines);
  return true;
}

}  // namespace kestrin
