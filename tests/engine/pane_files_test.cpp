#include "engine/pane_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/recv_engine.h"
#include "engine/rtf.h"
#include "file_test_support.h"

namespace kestrin {
namespace {

TEST(PaneFiles, PlainTextLinesEndAtAnyLineBreak) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"68 04\r\n01 02\r\n", "68 04\n01 02\n"},
      {"a\rb\nc", "a\nb\nc"},
      {"a\n\r\nb\r\r", "a\n\nb\n\n"},
  };
  for (const auto& [file, text] : cases) EXPECT_EQ(PlainTextToPaneText(file), text) << file;
  EXPECT_EQ(PaneTextToCrLf("a\n\nb\n"), "a\r\n\r\nb\r\n");
}

std::string NumberedLines(int from, int to, bool finalBreak) {
  std::string text;
  for (int i = from; i <= to; ++i) {
    text += "L" + std::to_string(i);
    if (i < to || finalBreak) text += '\n';
  }
  return text;
}

TEST(PaneFiles, LoadingKeepsTheLastLinesInTheirOrder) {
  struct Case {
    int lines;
    bool finalBreak;
    int limit;
  };
  for (const Case& c : {Case{501, true, 500}, Case{501, false, 500}, Case{500, true, 500}, Case{500, false, 500},
                        Case{2001, true, 2000}, Case{5000, false, 2000}, Case{3, true, 0}}) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines, limit " + std::to_string(c.limit));
    const std::string text = NumberedLines(1, c.lines, c.finalBreak);
    EXPECT_EQ(CountPaneLines(text), c.lines);
    const int kept = std::min(c.lines, c.limit);
    const std::string expected = kept == 0 ? "" : NumberedLines(c.lines - kept + 1, c.lines, c.finalBreak);
    EXPECT_EQ(KeepLastLines(text, c.limit), expected);
  }
  // Empty lines count as lines, but not the one after the final break.
  EXPECT_EQ(CountPaneLines("\n\n"), 2);
  EXPECT_EQ(KeepLastLines("a\n\nb\n", 2), "\nb\n");
  EXPECT_EQ(CountPaneLines(""), 0);
}

TEST(PaneFiles, GridFileHoldsEveryCellWithItsTab) {
  RecvEngine engine(MakeRgb(255, 255, 179));
  std::string empty = GridFileText(engine.Grid());
  ASSERT_EQ(empty.size(), 115u + 128u * 39u);  // the header line, then 128 rows of "0000" and 33 TABs
  std::string header = "\t";
  for (int c = 0; c < 32; ++c) {
    char cell[8];
    std::snprintf(cell, sizeof cell, "+%X\t", c);
    header += cell;
  }
  EXPECT_EQ(empty.substr(0, header.size() + 2), header + "\r\n");
  EXPECT_EQ(empty.substr(header.size() + 2, 39), "0000" + std::string(33, '\t') + "\r\n");
  EXPECT_EQ(empty.substr(empty.size() - 39), "0FE0" + std::string(33, '\t') + "\r\n");

  struct Sink : RecvSink {
    void AppendLogLine(std::string_view, std::optional<Rgb>, bool) override {}
    bool WriteAutoSaveRecord(std::string_view) override { return true; }
    void SendBytes(const std::uint8_t*, int) override {}
    void StopView() override {}
  } sink;
  TerminalState state;
  std::vector<std::uint8_t> block(34);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(0xE0 + i);
  engine.ProcessRecvData(state, block.data(), static_cast<int>(block.size()), sink);
  const std::string text = GridFileText(engine.Grid());
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), 129u);
  std::string row1 = "0000\t";
  for (int i = 0; i < 32; ++i) {
    char cell[8];
    std::snprintf(cell, sizeof cell, "%02X\t", 0xE0 + i);
    row1 += cell;
  }
  EXPECT_EQ(lines[1], row1);
  EXPECT_EQ(lines[2], "0020\t00\t01\t" + std::string(30, '\t'));
  for (const std::string& line : lines) EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 33);
}

class PaneFileReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kestrin-pane-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  // A file of `size` bytes that takes no room on the disk: zero bytes (one
  // long line) apart from `head` at its start and `end` at its end.
  bool WriteSparse(const std::string& name, std::uint64_t size, const std::string& head, const std::string& end) {
    const int fd = ::open(Path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool ok =
        fd >= 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0 &&
        ::pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
        ::pwrite(fd, end.data(), end.size(), static_cast<off_t>(size - end.size())) == static_cast<ssize_t>(end.size());
    if (fd >= 0) ::close(fd);
    return ok;
  }
  std::string dir_;
};

// Lines of random lengths, bytes and line breaks (CR, LF, CR LF, LF CR).
std::string RandomLines(unsigned seed, int lines) {
  std::mt19937 random(seed);
  const char* const breaks[] = {"\r\n", "\n", "\r", "\n\r", "\r\n\r\n"};
  std::string bytes;
  for (int i = 0; i < lines; ++i) {
    const int length = static_cast<int>(random() % 120);
    for (int k = 0; k < length; ++k)
      bytes.push_back(static_cast<char>(random() % 4 == 0 ? random() % 256 : 'a' + random() % 26));
    bytes += breaks[random() % 5];
  }
  if (random() % 2) bytes += "unfinished";
  return bytes;
}

// Reading only the end of the file gives what reading all of it gave, for
// every kind of line break, also where a break or a CR LF pair straddles the
// edge of a block read from the end.
TEST_F(PaneFileReadTest, LastLinesAreThoseOfTheWholeFile) {
  auto check = [&](const std::string& file, std::initializer_list<int> limits) {
    Write("file.dat", file);
    // What loading gave before the readers kept only the end of a file: the
    // whole file read, then its last lines.
    const std::string plain = PlainTextToPaneText(file);
    const std::string send = RtfToText(file).value_or(plain);
    for (const int limit : limits) {
      SCOPED_TRACE("limit " + std::to_string(limit));
      std::string text = "old";
      FileError error;
      ASSERT_TRUE(ReadLastLines(Path("file.dat"), limit, text, &error)) << error.reason;
      EXPECT_EQ(text, KeepLastLines(plain, limit));
      text = "old";
      ASSERT_TRUE(ReadSendPaneFile(Path("file.dat"), limit, text, &error)) << error.reason;
      EXPECT_EQ(text, KeepLastLines(send, limit));
    }
  };
  std::string paragraphs;
  for (int i = 1; i <= 600; ++i) paragraphs += "L" + std::to_string(i) + "\\par\r\n";
  for (const std::string& file : std::vector<std::string>{
           "", "\n", "\r", "\r\n", "\n\r", "\r\r", "\n\n", "a", "a\n", "a\r\n", "a\rb", "a\n\r\nb\r\r", "\r\n\r\n",
           "x\r", std::string("a\0b\r\n\0", 6), "{\\rtf1 a}\r\nb\r\n",
           // What a send file may hold: RTF with more lines than kept, RTF left
           // open (plain text), the RTF mark cut short.
           "{\\rtf1\\ansi\\ansicpg936 " + paragraphs + "}", "{\\rtf1 {\\b 68 04\r\n16\r\n", "{\\rt\r\nf\r\n"}) {
    SCOPED_TRACE(::testing::PrintToString(file));
    check(file, {0, 1, 2, 3, 500});
  }
  // A break at the edge of the first and of the second block read from the
  // end: before it, across it, after it.
  for (const std::size_t block : {kTailBlockBytes, 2 * kTailBlockBytes}) {
    for (const std::string pattern : {"\n", "\r", "\r\n", "\n\r", "\r\r"}) {
      for (const std::string end : {"", "\r\n"}) {
        for (const int shift : {-1, 0, 1}) {
          SCOPED_TRACE(::testing::PrintToString(pattern) + " at " + std::to_string(shift) + " of block " +
                       std::to_string(block) + ", end " + ::testing::PrintToString(end));
          const std::string head = "head\na";
          const std::size_t filler = block - static_cast<std::size_t>(shift) - pattern.size() - end.size();
          check(head + pattern + std::string(filler, 'y') + end, {1, 2, 3});
        }
      }
    }
  }
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    check(RandomLines(seed, 2500 + static_cast<int>(seed) * 500), {1, 500, 2000});
  }
}

// A file far larger than memory: its last lines come in their order, as only
// the end of the file is read.
TEST_F(PaneFileReadTest, LastLinesOfAFileLargerThanMemory) {
  std::string lines;
  for (int i = 1; i <= 5000; ++i) lines += "L" + std::to_string(i) + "\r\n";
  if (!WriteSparse("huge.rcv", std::uint64_t{1} << 40, "", lines)) GTEST_SKIP() << "no sparse file of 1 TiB here";
  std::string expected;
  for (int i = 3001; i <= 5000; ++i) expected += "L" + std::to_string(i) + "\n";
  std::string text;
  FileError error;
  ASSERT_TRUE(ReadLastLines(Path("huge.rcv"), 2000, text, &error)) << error.reason;
  EXPECT_EQ(text, expected);
  ASSERT_TRUE(ReadSendPaneFile(Path("huge.rcv"), 500, text, &error)) << error.reason;
  EXPECT_EQ(text, expected.substr(expected.find("L4501\n")));
}

// The bytes of a file as a plain read loop gives them, whatever its size
// says; nothing when it cannot be opened.
std::optional<std::string> ReadByLoop(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  if (n < 0) return std::nullopt;
  return bytes;
}

// The files of /proc give their size as 0 and yet hold lines: a load keeps
// the same lines as reading them whole. One that holds more than the limit
// (the page map runs as long as the address space) is refused.
TEST(PaneFilesOfSizeZero, KeepTheLinesOfReadingThemWhole) {
  int checked = 0;
  // Small ones, and one of several megabytes (many blocks, many more lines
  // than kept) where the system shows it.
  for (const char* path : {"/proc/self/limits", "/proc/filesystems", "/proc/self/mountinfo", "/proc/kallsyms"}) {
    SCOPED_TRACE(path);
    struct stat st {};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) continue;
    const std::optional<std::string> whole = ReadByLoop(path);
    if (!whole || CountPaneLines(*whole) < 4) continue;
    ++checked;
    const std::string plain = PlainTextToPaneText(*whole);
    // Compared without printing megabytes of text should they differ.
    auto same = [](const std::string& got, const std::string& expected) {
      EXPECT_EQ(got.size(), expected.size());
      EXPECT_TRUE(got == expected);
    };
    for (const int limit : {1, 3, 2000}) {
      SCOPED_TRACE("limit " + std::to_string(limit));
      FileError error;
      std::string text;
      ASSERT_TRUE(ReadLastLines(path, limit, text, &error)) << error.reason;
      same(text, KeepLastLines(plain, limit));
      text.clear();
      ASSERT_TRUE(ReadSendPaneFile(path, limit, text, &error)) << error.reason;
      same(text, KeepLastLines(plain, limit));
    }
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes, nullptr));
    same(bytes, *whole);
  }
  if (checked == 0) GTEST_SKIP() << "no file of /proc with lines here";

  const char* endless = "/proc/self/pagemap";
  struct stat st {};
  if (::stat(endless, &st) != 0 || st.st_size != 0 || ::access(endless, R_OK) != 0) return;
  SCOPED_TRACE(endless);
  FileError error;
  std::string text = "kept";
  EXPECT_FALSE(ReadLastLines(endless, 2000, text, &error));
  EXPECT_EQ(error.reason, std::strerror(EFBIG));
  EXPECT_EQ(text, "kept");
  EXPECT_FALSE(ReadWholeFile(endless, text, &error));
  EXPECT_EQ(error.reason, std::strerror(EFBIG));
}

// Nothing but a regular file is read, and nothing larger than the readers
// take; each is refused at once with its reason and leaves the destination
// as it was.
TEST_F(PaneFileReadTest, WhatIsNoOrdinaryFileIsRefused) {
  ASSERT_EQ(::mkfifo(Path("pipe.snd").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", Path("zero.snd").c_str()), 0);
  ASSERT_EQ(::mkdir(Path("folder.snd").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("folder.snd", Path("folder-link.snd").c_str()), 0);
  const int sock = test::BindUnixSocket(Path("socket.snd"));
  ASSERT_GE(sock, 0);
  std::string paragraphs;
  for (int i = 0; i < 2000; ++i) paragraphs += "\\par\r\n";
  ASSERT_TRUE(WriteSparse("big.snd", kMaxFileBytes + 1, "{\\rtf1 ", paragraphs + "}"));
  ASSERT_TRUE(WriteSparse("long-line.rcv", kMaxFileBytes + 3, "a\n", "\r\n"));

  struct Case {
    const char* name;
    std::string reason;
    bool send, recv, whole;  // refused by ReadSendPaneFile, ReadLastLines, ReadWholeFile
  };
  const std::string tooLarge = std::strerror(EFBIG);
  const std::vector<Case> cases = {
      {"pipe.snd", kNotARegularFile, true, true, true},
      {"zero.snd", kNotARegularFile, true, true, true},
      {"socket.snd", kNotARegularFile, true, true, true},
      {"folder.snd", std::strerror(EISDIR), true, true, true},
      {"folder-link.snd", std::strerror(EISDIR), true, true, true},
      {"missing.snd", std::strerror(ENOENT), true, true, true},
      // RTF is read whole: above the limit whatever lines are kept.
      {"big.snd", tooLarge, true, false, true},
      {"long-line.rcv", tooLarge, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    auto expect = [&](const char* reader, bool refused, const std::function<bool(std::string&, FileError*)>& read) {
      SCOPED_TRACE(reader);
      FileError error;
      std::string text = "kept";
      EXPECT_EQ(test::WithoutBlocking([&] { return read(text, &error); }, "the read blocked"), !refused);
      if (refused) {
        EXPECT_EQ(error.reason, c.reason);
        EXPECT_EQ(text, "kept");
      } else {
        EXPECT_NE(text, "kept");
      }
    };
    expect("send pane file", c.send,
           [&](std::string& text, FileError* e) { return ReadSendPaneFile(path, 500, text, e); });
    expect("last lines", c.recv, [&](std::string& text, FileError* e) { return ReadLastLines(path, 2000, text, e); });
    expect("whole file", c.whole, [&](std::string& text, FileError* e) { return ReadWholeFile(path, text, e); });
  }
  ::close(sock);

  // The lines kept may take up to the limit of the file, not a byte more.
  for (const std::uint64_t over : {0, 1}) {
    SCOPED_TRACE(over);
    ASSERT_TRUE(WriteSparse("last-line.rcv", kMaxFileBytes + 2 + over, "a\n", "\r\n"));
    std::string text = "kept";
    FileError error;
    EXPECT_EQ(ReadLastLines(Path("last-line.rcv"), 1, text, &error), over == 0);
    EXPECT_EQ(text.size(), over == 0 ? kMaxFileBytes - 1 : 4u);
  }
}

}  // namespace
}  // namespace kestrin
