// The INI profile file: value forms, matching, and what a write keeps.
#include "engine/ini_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/process_signals.h"
#include "file_test_support.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.Made());
    dir_ = scratch_.Path();
    path_ = scratch_.Path("KestrinNet.ini");
  }
  void Put(const std::string& content) {
    std::ofstream(path_, std::ios::binary) << content;
  }
  std::string Get() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  test::ScratchFolder scratch_;
  fs::path dir_;
  std::string path_;
};

TEST_F(IniFileTest, IntegerValueForms) {
  struct Case {
    const char* stored;  // nullptr: the key is missing
    int expected;
  };
  const std::vector<Case> cases = {
      {"3", 3},          {"-2", -2},       {"abc", 77},          {"0x10", 16},     {"0X1f", 31},
      {"0x", 77},        {"0xZZ", 77},     {"", 77},             {" 12 ", 12},     {"12a", 77},
      {"+5", 5},         {"2147483647", 2147483647},             {"2147483648", 77},
      {"-2147483648", -2147483647 - 1},    {"0xFFFFFFFF", -1},   {"0x100000000", 77},
      {nullptr, 77},
  };
  for (const Case& c : cases) {
    Put(c.stored ? std::string("[SendFrame]\r\nSendLinesNum=") + c.stored + "\r\n" : "[SendFrame]\r\n");
    IniFile ini(path_);
    EXPECT_EQ(ini.ReadInteger("SendFrame", "SendLinesNum", 77), c.expected) << (c.stored ? c.stored : "(missing)");
  }
}

TEST_F(IniFileTest, MissingFileSectionOrKeyGiveTheDefault) {
  IniFile ini(path_);
  EXPECT_EQ(ini.ReadInteger("SendFrame", "SendLinesNum", 0), 0);
  EXPECT_EQ(ini.ReadString("SendFrame", "Line0", "def"), "def");
  EXPECT_TRUE(ini.ReadBool("TCPServerEnabled", "IS IT A TCP SERVER?", true));
  Put("[Other]\r\nLine0=x\r\n");
  EXPECT_EQ(ini.ReadString("SendFrame", "Line0", ""), "");
  EXPECT_FALSE(fs::exists(dir_ / "other.ini"));
}

TEST_F(IniFileTest, BooleansWriteOneOrZeroAndReadAnyNonZeroAsTrue) {
  IniFile ini(path_);
  ini.WriteBool("TCPServerEnabled", "IS IT A TCP SERVER?", true);
  EXPECT_EQ(Get(), "[TCPServerEnabled]\r\nIS IT A TCP SERVER?=1\r\n");
  ini.WriteBool("TCPServerEnabled", "IS IT A TCP SERVER?", false);
  EXPECT_EQ(Get(), "[TCPServerEnabled]\r\nIS IT A TCP SERVER?=0\r\n");
  EXPECT_FALSE(ini.ReadBool("TCPServerEnabled", "IS IT A TCP SERVER?", true));
  Put("[TCPServerEnabled]\r\nIS IT A TCP SERVER?=-7\r\n");
  EXPECT_TRUE(ini.ReadBool("TCPServerEnabled", "IS IT A TCP SERVER?", false));
  Put("[TCPServerEnabled]\r\nIS IT A TCP SERVER?=yes\r\n");
  EXPECT_FALSE(ini.ReadBool("TCPServerEnabled", "IS IT A TCP SERVER?", false));
}

TEST_F(IniFileTest, SectionsAndKeysMatchWithoutRegardToCase) {
  Put("[sendframe]\r\nsendlinesnum=2\r\nLINE1=b\r\n");
  IniFile ini(path_);
  EXPECT_EQ(ini.ReadInteger("SendFrame", "SendLinesNum", 0), 2);
  EXPECT_EQ(ini.ReadString("SENDFRAME", "Line1", ""), "b");
  ini.WriteInteger("SendFrame", "SendLinesNum", 5);
  // Rewritten in place, with the spelling the file already had.
  EXPECT_EQ(Get(), "[sendframe]\r\nsendlinesnum=5\r\nLINE1=b\r\n");
}

TEST_F(IniFileTest, GbkNamesAreNotFoldedInsideACharacter) {
  // 0xB0 0x41 and 0xB0 0x61 are two different GBK characters.
  Put("[S]\r\n\xB0\x41=upper\r\n");
  IniFile ini(path_);
  EXPECT_EQ(ini.ReadString("S", "\xB0\x61", "none"), "none");
  EXPECT_EQ(ini.ReadString("s", "\xB0\x41", "none"), "upper");
}

TEST_F(IniFileTest, StringsComeBackByteForByteUpTo2047Bytes) {
  IniFile ini(path_);
  const std::string gbk = "68 04 07 // \xB2\xE2\xCA\xD4 ";  // "测试" in GBK, trailing blank kept
  ini.WriteString("SendFrame", "Line0", gbk);
  EXPECT_EQ(ini.ReadString("SendFrame", "Line0", ""), gbk);
  const std::string longValue(3000, 'A');
  ini.WriteString("SendFrame", "Line1", longValue);
  EXPECT_EQ(ini.ReadString("SendFrame", "Line1", ""), std::string(2047, 'A'));
  EXPECT_NE(Get().find(longValue), std::string::npos);  // the file holds it whole
  ini.WriteString("SendFrame", "Line2", "a=b");
  EXPECT_EQ(ini.ReadString("SendFrame", "Line2", ""), "a=b");
}

TEST_F(IniFileTest, WritesKeepEveryOtherLineByteForByte) {
  const std::string before =
      "; kept comment\n"
      "[Foreign]\n"
      "Odd line without equals\r\n"
      "key = spaced value \n"
      "\n"
      "[SendFrame]\r\n"
      "SendLinesNum=1\r\n"
      "Line0=old\r\n"
      "\r\n"
      "[Tail]\n"
      "x=1";
  Put(before);
  IniFile ini(path_);
  ini.WriteString("SendFrame", "Line0", "new");       // in place
  ini.WriteString("SendFrame", "Line1", "added");     // end of its section, before the blank line
  ini.WriteInteger("RecvFrame", "RecvLinesNum", 0);   // new section at the end of the file
  const std::string after =
      "; kept comment\n"
      "[Foreign]\n"
      "Odd line without equals\r\n"
      "key = spaced value \n"
      "\n"
      "[SendFrame]\r\n"
      "SendLinesNum=1\r\n"
      "Line0=new\r\n"
      "Line1=added\r\n"
      "\r\n"
      "[Tail]\n"
      "x=1\r\n"
      "[RecvFrame]\r\n"
      "RecvLinesNum=0\r\n";
  EXPECT_EQ(Get(), after);
  EXPECT_EQ(ini.ReadString("Foreign", "KEY", ""), " spaced value ");
}

TEST_F(IniFileTest, NewKeyInALastSectionWithoutLineEnd) {
  Put("[SendFrame]\nSendLinesNum=1");
  IniFile ini(path_);
  ini.WriteString("SendFrame", "Line0", "68");
  EXPECT_EQ(Get(), "[SendFrame]\nSendLinesNum=1\r\nLine0=68\r\n");
}

TEST_F(IniFileTest, LineBreaksInsideAValueCannotSplitTheKey) {
  IniFile ini(path_);
  ini.WriteString("RecvFrame", "Line0", "a\r\nb\nc");
  ini.WriteInteger("RecvFrame", "RecvLinesNum", 1);
  EXPECT_EQ(ini.ReadString("RecvFrame", "Line0", ""), "a  b c");
  EXPECT_EQ(ini.ReadInteger("RecvFrame", "RecvLinesNum", 0), 1);
}

// A hand-edited file with foreign sections, keys and bytes: a line before
// any section, a spaced header, a comment that looks like a key, a key
// spelled twice, a section spelled twice, a NUL and a lone CR, GBK bytes,
// and a last line without a line end.
std::string ForeignFixture() {
  return std::string(
             "\xEF\xBB\xBF; written by hand\r\n"
             "[TCPServerEnabled]\r\n"
             "IS IT A TCP SERVER?=0\r\n"
             "  [ tcpserver ]  ; spaced header\r\n"
             "server port = 2405 \n"
             "Foreign\tKey=\xB2\xE2\xCA\xD4\r\n"
             "\r\n"
             "[SendFrame]\r\n"
             "SendLinesNum=3\r\n"
             "line0=old0\r\n"
             ";Line1=commented\r\n"
             "  Line1 =old1\r\n"
             "Line1=dup\r\n"
             "Line5=beyond\r\n"
             "odd line\r\n"
             "\r\n"
             "\t\r\n"
             "[Foreign \xB0\x41]\n"
             "k=v") +
         std::string(1, '\0') +
         "z\n"
         "lone\rcr=1\n"
         "[sendframe]\r\n"
         "Line2=second section\r\n"
         "[RecvFrame]\r\n"
         "RecvLinesNum=1\r\n"
         "Line0=last line without end";
}

// The keys a KestrinNet shutdown writes, in its order, over the fixture.
void WriteShutdownKeys(IniFile& ini) {
  ini.WriteBool("TCPServerEnabled", "IS IT A TCP SERVER?", true);
  ini.WriteString("TCPServer", "Server Port", "2404");
  ini.WriteString("TCPDestServer", "TCP Destination Server IP Address", "127.0.0.1");
  ini.WriteString("TCPDestServer", "TCP Destination Server Port", "2404");
  ini.WriteInteger("SendFrame", "SendLinesNum", 4);
  ini.WriteString("SendFrame", "Line0", "68 04 07 // \xB2\xE2\xCA\xD4");
  ini.WriteString("SendFrame", "Line1", "a\r\nb");
  ini.WriteString("SendFrame", "Line2", "");
  ini.WriteString("SendFrame", "Line3", " = x ");
  ini.WriteInteger("RecvFrame", "RecvLinesNum", 2);
  ini.WriteString("RecvFrame", "Line0", "Connected");
  ini.WriteString("RecvFrame", "Line1", "10:20:30  68 04");
}

// What those writes leave on disk, byte for byte, as the program has always
// written it.
const std::string kForeignAfterShutdown = std::string(
                                              "\xEF\xBB\xBF; written by hand\r\n"
                                              "[TCPServerEnabled]\r\n"
                                              "IS IT A TCP SERVER?=1\r\n"
                                              "  [ tcpserver ]  ; spaced header\r\n"
                                              "server port=2404\n"
                                              "Foreign\tKey=\xB2\xE2\xCA\xD4\r\n"
                                              "\r\n"
                                              "[SendFrame]\r\n"
                                              "SendLinesNum=4\r\n"
                                              "line0=68 04 07 // \xB2\xE2\xCA\xD4\r\n"
                                              ";Line1=commented\r\n"
                                              "Line1=a  b\r\n"
                                              "Line1=dup\r\n"
                                              "Line5=beyond\r\n"
                                              "odd line\r\n"
                                              "Line2=\r\n"
                                              "Line3= = x \r\n"
                                              "\r\n"
                                              "\t\r\n"
                                              "[Foreign \xB0\x41]\n"
                                              "k=v") +
                                          std::string(1, '\0') +
                                          "z\n"
                                          "lone\rcr=1\n"
                                          "[sendframe]\r\n"
                                          "Line2=second section\r\n"
                                          "[RecvFrame]\r\n"
                                          "RecvLinesNum=2\r\n"
                                          "Line0=Connected\r\n"
                                          "Line1=10:20:30  68 04\r\n"
                                          "[TCPDestServer]\r\n"
                                          "TCP Destination Server IP Address=127.0.0.1\r\n"
                                          "TCP Destination Server Port=2404\r\n";

TEST_F(IniFileTest, ForeignFileReadsAndShutdownWritesAsEver) {
  // The same bytes whether the keys go to the disk one by one or in one
  // update.
  for (const bool oneUpdate : {false, true}) {
    SCOPED_TRACE(oneUpdate ? "one update" : "key by key");
    Put(ForeignFixture());
    IniFile ini(path_);
    EXPECT_EQ(ini.ReadString("SendFrame", "Line1", "?"), "old1");  // not the comment, not the duplicate
    EXPECT_EQ(ini.ReadString("SendFrame", "Line2", "?"), "?");     // only the first section counts
    EXPECT_EQ(ini.ReadString("TCPServer", "Server Port", "?"), " 2405 ");
    EXPECT_EQ(ini.ReadString("Foreign \xB0\x41", "k", "?"), std::string("v\0z", 3));
    EXPECT_EQ(ini.ReadString("RecvFrame", "Line0", "?"), "last line without end");
    EXPECT_EQ(ini.ReadString("Foreign \xB0\x61", "k", "?"), "?");
    if (oneUpdate) ini.BeginUpdate();
    WriteShutdownKeys(ini);
    if (oneUpdate) {
      EXPECT_EQ(Get(), ForeignFixture());  // nothing on the disk yet
      EXPECT_EQ(ini.ReadString("SendFrame", "Line3", "?"), " = x ");
      EXPECT_EQ(ini.ReadInteger("RecvFrame", "RecvLinesNum", 0), 2);
      ini.EndUpdate();
    }
    EXPECT_EQ(Get(), kForeignAfterShutdown);
  }
}

TEST_F(IniFileTest, NamesThatDoNotReadBackAreWrittenAsEver) {
  // A "=" or "[" in a key, a "]" or a line break in a section name: the line
  // written reads back as something else, as it always did.
  const std::string after =
      "[A]\r\n"
      "k=11\r\n"
      "a=b=1\r\n"
      "a=b=2\r\n"
      "[c=3\r\n"
      ";d=4\r\n"
      ";d=5\r\n"
      "n\n"
      "m=10\r\n"
      "[c=]\r\n"
      "[B]\n"
      "x=6\r\n"
      "[C]D]\r\n"
      "y=7\r\n"
      "[C]D]\r\n"
      "y=8\r\n"
      "[E\n"
      "F]\r\n"
      "z=9\r\n"
      "[ G ]\r\n"
      "w=13\r\n";
  for (const bool oneUpdate : {false, true}) {
    SCOPED_TRACE(oneUpdate ? "one update" : "key by key");
    Put("[A]\r\nk=1\r\n[B]\nx=2");
    IniFile ini(path_);
    if (oneUpdate) ini.BeginUpdate();
    ini.WriteString("A", "a=b", "1");
    ini.WriteString("A", "a=b", "2");
    ini.WriteString("A", "[c", "]");
    ini.WriteString("A", "[c", "3");
    ini.WriteString("A", ";d", "4");
    ini.WriteString("A", ";d", "5");
    ini.WriteString("B", "x", "6");
    ini.WriteString("C]D", "y", "7");
    ini.WriteString("C]D", "y", "8");
    ini.WriteString("E\nF", "z", "9");
    ini.WriteString("A", "n\nm", "10");
    ini.WriteString("A", "k", "11");
    ini.WriteString(" G ", " w ", "12");
    ini.WriteString("g", "W", "13");
    if (oneUpdate) ini.EndUpdate();
    EXPECT_EQ(Get(), after);
  }
}

TEST_F(IniFileTest, EveryReadSeesTheFileAsItIsNow) {
  Put("[S]\r\nk=1\r\nLine0=a\r\n");
  IniFile ini(path_);
  EXPECT_EQ(ini.ReadString("S", "k", ""), "1");
  EXPECT_EQ(ini.ReadKeys("S"), (std::vector<std::string>{"k", "Line0"}));
  Put("[S]\r\nk=2\r\nLine0=a\r\n");  // same size, one byte changed
  EXPECT_EQ(ini.ReadString("S", "k", ""), "2");
  Put("[S]\r\nLine0=a\r\nk=3\r\nLINE7=b\r\n");
  EXPECT_EQ(ini.ReadString("S", "k", ""), "3");
  EXPECT_EQ(ini.ReadKeys("S"), (std::vector<std::string>{"Line0", "k", "LINE7"}));
  {
    IniFile other(path_);
    other.WriteString("S", "k", "4");
  }
  EXPECT_EQ(ini.ReadString("S", "k", ""), "4");
  fs::remove(path_);
  EXPECT_EQ(ini.ReadString("S", "k", "gone"), "gone");
  EXPECT_TRUE(ini.ReadKeys("S").empty());
}

// A read trusts a file's times once they lie 50 ms in the past; where they
// have no fraction of a second, only 2.1 s after: the tests of the stamp skip
// those file systems rather than wait that long for each edit.
constexpr std::chrono::milliseconds kTimesTrusted{100};
constexpr const char* kWholeSeconds = "the file system keeps whole seconds: a file's times are trusted 2.1 s late";

TEST_F(IniFileTest, AnUnchangedFileIsNotReadAgainAndEveryEditIsSeen) {
  if (test::BytesReadSoFar() < 0) GTEST_SKIP() << "no count of the bytes read in /proc/self/io";
  if (!test::KeepsSubSecondTimes(dir_)) GTEST_SKIP() << kWholeSeconds;
  // About 1 MB; the key asked for sits in front of all the filler.
  auto content = [](const std::string& value) {
    std::string text = "[S]\r\nk=" + value + "\r\n[Filler]\r\n";
    for (int i = 0; text.size() < 1000 * 1000; ++i) text += "Point" + std::to_string(i) + "=0x1F\r\n";
    return text;
  };
  const std::size_t size = content("1").size();
  IniFile ini(path_);
  // Many reads, as start-up makes them, take less than the file once more.
  auto readsWithoutReading = [&](const char* expected) {
    EXPECT_EQ(ini.ReadString("S", "k", ""), expected);
    const long long before = test::BytesReadSoFar();
    for (int i = 0; i < 50; ++i) {
      EXPECT_EQ(ini.ReadString("S", "k", ""), expected);
      EXPECT_EQ(ini.ReadInteger("Filler", "Point" + std::to_string(i), 0), 31);
    }
    EXPECT_EQ(ini.ReadKeys("S"), std::vector<std::string>{"k"});
    EXPECT_LT(test::BytesReadSoFar() - before, static_cast<long long>(size)) << "the unchanged file was read again";
  };
  // The edit's times are left as it made them; only the change time, which
  // nothing can set, is waited for.
  auto settle = [&] { ASSERT_TRUE(test::WaitUntilFileTimesLieBehind(path_, kTimesTrusted)); };
  Put(content("1"));
  settle();
  readsWithoutReading("1");

  struct stat last{};
  const std::string beside = (dir_ / "beside.ini").string();
  // Each edit keeps what the one before left in the file's place, but for
  // the value of k.
  struct Edit {
    const char* what;
    std::function<void()> make;
    const char* value;
  };
  const std::vector<Edit> edits = {
      {"rewritten by another program, renamed over it",
       [&] {
         std::ofstream(beside, std::ios::binary) << content("22");
         fs::rename(beside, path_);
       },
       "22"},
      {"renamed over it with the same size and modification time",
       [&] {
         std::ofstream(beside, std::ios::binary) << content("33");
         const timespec times[2] = {last.st_atim, last.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, beside.c_str(), times, 0), 0);
         fs::rename(beside, path_);
       },
       "33"},
      {"rewritten in place with another size", [&] { Put(content("4444")); }, "4444"},
      {"rewritten in place with the same size, its modification time put back",
       [&] {
         Put(content("5555"));
         const timespec times[2] = {last.st_atim, last.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
       },
       "5555"},
      {"touched, the same bytes", [&] { ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), nullptr, 0), 0); }, "5555"},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    ASSERT_EQ(::stat(path_.c_str(), &last), 0);
    edit.make();
    settle();
    readsWithoutReading(edit.value);
  }
}

TEST_F(IniFileTest, AFileChangedAMomentAgoIsReadAgainUntilItsTimesHaveSettled) {
  if (test::BytesReadSoFar() < 0) GTEST_SKIP() << "no count of the bytes read in /proc/self/io";
  if (!test::KeepsSubSecondTimes(dir_)) GTEST_SKIP() << kWholeSeconds;
  // Where file times move only with the clock tick, an edit in the same tick
  // as a read keeps every time as it was: such a read's times say nothing.
  // A modification time set ahead of the clock keeps the file fresh, however
  // long the reads below take.
  const std::string text = "[S]\r\nk=1\r\n" + std::string(100 * 1000, ';') + "\r\n";
  Put(text);
  ASSERT_TRUE(test::SetFileTimesFromNow(path_, std::chrono::seconds(10)));
  IniFile ini(path_);
  EXPECT_EQ(ini.ReadString("S", "k", ""), "1");
  long long before = test::BytesReadSoFar();
  EXPECT_EQ(ini.ReadString("S", "k", ""), "1");
  EXPECT_GE(test::BytesReadSoFar() - before, static_cast<long long>(text.size())) << "the fresh file was not read again";
  // Put back in the past, and its change time a moment behind.
  ASSERT_TRUE(test::SetFileTimesFromNow(path_, -std::chrono::seconds(10)));
  ASSERT_TRUE(test::WaitUntilFileTimesLieBehind(path_, kTimesTrusted));
  EXPECT_EQ(ini.ReadString("S", "k", ""), "1");
  before = test::BytesReadSoFar();
  EXPECT_EQ(ini.ReadString("S", "k", ""), "1");
  EXPECT_LT(test::BytesReadSoFar() - before, static_cast<long long>(text.size())) << "the settled file was read again";
}

TEST_F(IniFileTest, ReplacingKeepsALinkItsModeAndNoTemporaryFile) {
  const fs::path real = dir_ / "real.ini";
  std::ofstream(real, std::ios::binary) << "[S]\r\nk=1\r\n";
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink(real, path_);
  IniFile ini(path_);
  ini.WriteString("S", "k", "2");
  EXPECT_TRUE(fs::is_symlink(path_));
  EXPECT_EQ(Get(), "[S]\r\nk=2\r\n");
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(IniFileTest, ARefusedUpdateIsReportedOnceAndLeavesTheFile) {
  // A directory where the file should be refuses every write, even root's.
  fs::create_directories(dir_ / "taken");
  IniFile ini((dir_ / "taken").string());
  int reported = 0;
  ini.SetWriteErrorHandler([&](const IniWriteError& e) {
    ++reported;
    EXPECT_EQ(e.path(), (dir_ / "taken").string());
  });
  ini.BeginUpdate();
  for (int i = 0; i < 5; ++i) ini.WriteInteger("S", "Line" + std::to_string(i), i);
  EXPECT_EQ(reported, 0);
  ini.EndUpdate();
  EXPECT_EQ(reported, 1);
  EXPECT_TRUE(fs::is_directory(dir_ / "taken"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// The file system fills up while the new contents are written: the old file
// stays byte for byte, and no temporary file is left. Run in a child: a
// small tmpfs of its own (where the machine lets it mount one), or a limit on
// the size of the files it writes.
enum class FullDisk { kTmpfs, kFileSizeLimit };

// Exit codes of the child.
constexpr int kChildOk = 0, kChildNoError = 1, kChildCut = 2, kChildLeftTemp = 3, kChildSetup = 4,
              kChildCannotMount = 77;

int WriteOnAFullDisk(FullDisk how, const fs::path& dir) {
  const fs::path disk = dir / "disk";
  fs::create_directories(disk);
  if (how == FullDisk::kTmpfs) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
      return kChildCannotMount;
  }
  const std::string path = (disk / "KestrinNet.ini").string();
  std::string old = "[TCPServer]\r\nServer Port=2404\r\n[SendFrame]\r\nSendLinesNum=3\r\n";
  for (int i = 0; i < 3; ++i) old += "Line" + std::to_string(i) + "=" + std::string(4000, 'A' + i) + "\r\n";
  if (!(std::ofstream(path, std::ios::binary) << old)) return kChildSetup;
  if (how == FullDisk::kFileSizeLimit) {
    CatchWriteFailureSignals();  // as the programs do at start-up
    const rlimit limit{32 * 1024, 32 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return kChildSetup;
  }
  IniFile ini(path);
  try {
    ini.BeginUpdate();
    ini.WriteInteger("SendFrame", "SendLinesNum", 201);
    for (int i = 0; i < 201; ++i) ini.WriteString("SendFrame", "Line" + std::to_string(i), std::string(4095, '6'));
    ini.EndUpdate();
    return kChildNoError;
  } catch (const IniWriteError&) {
  }
  std::ifstream in(path, std::ios::binary);
  if (std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) != old) return kChildCut;
  if (std::distance(fs::directory_iterator(disk), fs::directory_iterator()) != 1) return kChildLeftTemp;
  return kChildOk;
}

TEST_F(IniFileTest, AFullDiskLeavesTheOldFileWhole) {
  for (const FullDisk how : {FullDisk::kTmpfs, FullDisk::kFileSizeLimit}) {
    SCOPED_TRACE(how == FullDisk::kTmpfs ? "tmpfs" : "file size limit");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(WriteOnAFullDisk(how, dir_ / (how == FullDisk::kTmpfs ? "tmpfs" : "limit")));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == kChildCannotMount) {
      std::cout << "[ INFO ] no tmpfs can be mounted here; the file size limit stands for a full disk\n";
      continue;
    }
    EXPECT_NE(WEXITSTATUS(status), kChildNoError) << "the write did not fail";
    EXPECT_NE(WEXITSTATUS(status), kChildCut) << "the old file was damaged";
    EXPECT_NE(WEXITSTATUS(status), kChildLeftTemp) << "a temporary file was left";
    EXPECT_EQ(WEXITSTATUS(status), kChildOk);
  }
}

// A second request to end, or a kill, while shutdown writes the file: the
// process ends part-way through the write (here by the file size limit). The
// old file is whole and nothing is left beside it.
TEST_F(IniFileTest, AnEndPartWayThroughTheWriteLeavesNothingBehind) {
  if (const std::string why = test::NoUnnamedFilesIn(dir_.string()); !why.empty()) GTEST_SKIP() << why;
  const std::string old = "[SendFrame]\r\nSendLinesNum=1\r\nLine0=68 04\r\n";
  Put(old);
  const int status = test::RunInChildWithFileSizeLimit(1024, test::PastTheLimit::kChildEnds, [&] {
    IniFile ini(path_);
    try {
      ini.WriteString("SendFrame", "Line0", std::string(2 << 20, '6'));
    } catch (const IniWriteError&) {
    }
    return 0;
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << "the write was not ended part-way";
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(Get(), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(IniFileTest, RefusedWritesRaiseTheErrorWithThePath) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  Put("[SendFrame]\r\nSendLinesNum=1\r\n");
  fs::permissions(path_, fs::perms::owner_read);
  IniFile ini(path_);
  try {
    ini.WriteInteger("SendFrame", "SendLinesNum", 2);
    FAIL() << "no error";
  } catch (const IniWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + path_);
  }
  EXPECT_EQ(ini.ReadInteger("SendFrame", "SendLinesNum", 0), 1);
}

TEST_F(IniFileTest, RefusedWritesWhateverTheUser) {
  // A missing folder, and a directory standing where the file should be,
  // refuse writes even to root.
  for (const fs::path& p : {dir_ / "gone" / "KestrinNet.ini", dir_ / "taken"}) {
    fs::create_directories(dir_ / "taken");
    IniFile ini(p.string());
    try {
      ini.WriteInteger("SendFrame", "SendLinesNum", 2);
      ADD_FAILURE() << "no error for " << p;
    } catch (const IniWriteError& e) {
      EXPECT_EQ(std::string(e.what()), "Unable to write to " + p.string());
    }
    EXPECT_EQ(ini.ReadInteger("SendFrame", "SendLinesNum", 9), 9);
  }
}

// What identifies a node and its state: a write that replaced it or put
// anything into it changes one of these.
struct NodeState {
  ino_t ino = 0;
  mode_t mode = 0;
  off_t size = 0;
  timespec mtime{};
  std::string link;  // the target of a link
  bool operator==(const NodeState& o) const {
    return ino == o.ino && mode == o.mode && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && link == o.link;
  }
  friend std::ostream& operator<<(std::ostream& out, const NodeState& n) {
    return out << "inode " << n.ino << ", mode " << std::oct << n.mode << std::dec << ", size " << n.size
               << ", modified " << n.mtime.tv_sec << "." << n.mtime.tv_nsec << ", link \"" << n.link << "\"";
  }
};

NodeState StateOf(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  NodeState n{st.st_ino, st.st_mode, st.st_size, st.st_mtim, {}};
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    n.link = fs::read_symlink(path, ec).string();
  }
  return n;
}

// A FIFO (with no writer, or with one and bytes waiting in it), a link to a
// device, a socket, a folder, and a regular file above the limit read as an
// unreadable file: every value its default, at once; a write is refused with
// the path and leaves the node as it was, with no file beside it.
constexpr const char* kBlocked = "the INI file blocked or read without end";

TEST_F(IniFileTest, WhatIsNoOrdinaryFileReadsAsDefaultsAndRefusesWrites) {
  const std::string stored = "[S]\r\nk=1\r\n";
  auto at = [&](const char* name) { return (dir_ / name).string(); };
  ASSERT_EQ(::mkfifo(at("fifo.ini").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(at("fed-fifo.ini").c_str(), 0644), 0);
  const int feeder = ::open(at("fed-fifo.ini").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(feeder, 0);
  ASSERT_EQ(::write(feeder, stored.data(), stored.size()), static_cast<ssize_t>(stored.size()));
  ASSERT_EQ(::symlink("/dev/zero", at("zero.ini").c_str()), 0);
  const int sock = test::BindUnixSocket(at("socket.ini"));
  ASSERT_GE(sock, 0);
  ASSERT_EQ(::mkdir(at("folder.ini").c_str(), 0755), 0);
  // The keys at its start, the rest a hole that takes no room.
  auto sparse = [&](const char* name, std::uint64_t size) {
    Put(stored);
    fs::rename(path_, at(name));
    fs::resize_file(at(name), size);
  };
  sparse("large.ini", kMaxFileBytes + 1);

  const std::vector<std::string> names = {"fifo.ini", "fed-fifo.ini", "zero.ini", "socket.ini", "folder.ini",
                                          "large.ini"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string path = at(name.c_str());
    const NodeState before = StateOf(path);
    test::WithoutBlocking([&] {
      IniFile ini(path);
      EXPECT_EQ(ini.ReadString("S", "k", "default"), "default");
      EXPECT_EQ(ini.ReadInteger("S", "k", 77), 77);
      EXPECT_TRUE(ini.ReadKeys("S").empty());
      EXPECT_THROW(ini.WriteInteger("S", "k", 2), IniWriteError);
      // Shutdown's way: one update, the refusal handed to the handler once.
      std::vector<std::string> refused;
      ini.SetWriteErrorHandler([&](const IniWriteError& e) { refused.push_back(e.what()); });
      ini.BeginUpdate();
      ini.WriteInteger("SendFrame", "SendLinesNum", 1);
      ini.WriteString("SendFrame", "Line0", "68");
      ini.EndUpdate();
      EXPECT_EQ(refused, std::vector<std::string>{"Unable to write to " + path});
      EXPECT_EQ(ini.ReadString("SendFrame", "Line0", "default"), "default");
    }, kBlocked);
    EXPECT_EQ(StateOf(path), before);
  }
  // The bytes waiting in the FIFO were not taken.
  char back[64] = {};
  EXPECT_EQ(::read(feeder, back, sizeof back), static_cast<ssize_t>(stored.size()));
  EXPECT_EQ(std::string(back), stored);
  ::close(feeder);
  ::close(sock);
  EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator())),
            names.size());

  // A file of the limit itself is read.
  sparse("limit.ini", kMaxFileBytes);
  test::WithoutBlocking([&] { EXPECT_EQ(IniFile(at("limit.ini")).ReadString("S", "k", "default"), "1"); },
                        kBlocked);
}

}  // namespace
}  // namespace kestrin
