#include "engine/pane_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>

#include "engine/recv_engine.h"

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

class FileAccessTest : public ::testing::Test {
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
  std::string Read(const std::string& path) const {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(path, bytes, nullptr));
    return bytes;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir_.c_str());
    while (dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string dir_;
};

TEST_F(FileAccessTest, ReplacingKeepsModeAndLinksAndLeavesNothingBehind) {
  const std::string file = Path("frames.snd");
  FileError error;
  ASSERT_TRUE(ReplaceFileContents(file, "first", &error)) << error.reason;
  EXPECT_EQ(Read(file), "first");
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  ASSERT_TRUE(ReplaceFileContents(file, std::string("second\0x", 8), &error)) << error.reason;
  EXPECT_EQ(Read(file), std::string("second\0x", 8));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  ASSERT_EQ(::symlink("frames.snd", Path("link.snd").c_str()), 0);
  ASSERT_TRUE(ReplaceFileContents(Path("link.snd"), "third", &error)) << error.reason;
  EXPECT_EQ(Read(file), "third");
  ASSERT_EQ(::lstat(Path("link.snd").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Names(), (std::vector<std::string>{"frames.snd", "link.snd"}));
}

TEST_F(FileAccessTest, FailuresGiveTheReason) {
  FileError error;
  EXPECT_FALSE(ReplaceFileContents(Path("missing/x.snd"), "x", &error));
  EXPECT_EQ(error.reason, std::strerror(ENOENT));
  ASSERT_EQ(::mkdir(Path("folder").c_str(), 0755), 0);
  EXPECT_FALSE(ReplaceFileContents(Path("folder"), "x", &error));
  EXPECT_EQ(error.reason, std::strerror(EISDIR));
  std::string bytes = "kept";
  EXPECT_FALSE(ReadWholeFile(Path("none.rcv"), bytes, &error));
  EXPECT_EQ(error.reason, std::strerror(ENOENT));
  EXPECT_FALSE(ReadWholeFile(Path("folder"), bytes, &error));
  EXPECT_EQ(bytes, "kept");
  EXPECT_EQ(Names(), (std::vector<std::string>{"folder"}));
}

// A file system that takes no more than a few bytes (a file size limit in a
// child process): the save fails and the old file is whole.
TEST_F(FileAccessTest, ASaveCutShortLeavesTheOldFileWhole) {
  const std::string file = Path("frames.rcv");
  ASSERT_TRUE(ReplaceFileContents(file, "old contents\r\n", nullptr));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    FileError error;
    const bool saved = ReplaceFileContents(file, std::string(5000, 'x'), &error);
    ::_exit(!saved && error.reason == std::strerror(EFBIG) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Read(file), "old contents\r\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"frames.rcv"}));
}

}  // namespace
}  // namespace kestrin
