// The pane files: plain text and RTF send files read into a pane, the texts
// written from the panes, and the grid file.
// Pane text is GBK bytes with '\n' between lines; a '\n' at the end closes
// the last line and starts no new one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/file_io.h"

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

// The readers below read regular files only, a link being followed. Anything
// else is refused at once, without waiting for a writer and without opening a
// device: a folder with the system's reason (EISDIR), the rest with
// kNotARegularFile.

// The last maxLines lines of a plain text file as pane text: the same text as
// KeepLastLines(PlainTextToPaneText(whole file), maxLines), but only the end
// of the file that holds those lines is read, in blocks of kTailBlockBytes
// and then twice as many each time. Refused (EFBIG) when the lines kept would
// hold more than kMaxFileBytes. A file whose size reads 0 (those of /proc,
// for one) cannot be read from its end: it is read forwards, and refused
// (EFBIG) when it holds more than kMaxFileBytes. text changes only on
// success.
constexpr std::size_t kTailBlockBytes = 64 * 1024;
bool ReadLastLines(const std::string& path, int maxLines, std::string& text, FileError* error);

// A send pane file: the text of an RTF document, or else the file as plain
// text; its last maxLines lines as pane text. A file that begins as RTF is
// read whole, so it is refused (EFBIG) above kMaxFileBytes.
bool ReadSendPaneFile(const std::string& path, int maxLines, std::string& text, FileError* error);

}  // namespace kestrin
