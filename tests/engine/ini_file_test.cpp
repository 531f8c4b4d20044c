// The INI profile file: value forms, matching, and what a write keeps.
#include "engine/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kestrin {
namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kestrin_ini_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "KestrinNet.ini").string();
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  void Put(const std::string& content) {
    std::ofstream(path_, std::ios::binary) << content;
  }
  std::string Get() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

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
  Put(ForeignFixture());
  IniFile ini(path_);
  EXPECT_EQ(ini.ReadString("SendFrame", "Line1", "?"), "old1");     // not the comment, not the duplicate
  EXPECT_EQ(ini.ReadString("SendFrame", "Line2", "?"), "?");        // only the first section counts
  EXPECT_EQ(ini.ReadString("TCPServer", "Server Port", "?"), " 2405 ");
  EXPECT_EQ(ini.ReadString("Foreign \xB0\x41", "k", "?"), std::string("v\0z", 3));
  EXPECT_EQ(ini.ReadString("RecvFrame", "Line0", "?"), "last line without end");
  EXPECT_EQ(ini.ReadString("Foreign \xB0\x61", "k", "?"), "?");
  WriteShutdownKeys(ini);
  EXPECT_EQ(Get(), kForeignAfterShutdown);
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

TEST_F(IniFileTest, PathIsTheCurrentDirectoryAtTheTimeOfTheCall) {
  const fs::path old = fs::current_path();
  fs::current_path(dir_);
  const std::string path = IniPathInCurrentDirectory("KestrinLine.ini");
  fs::current_path(old);
  EXPECT_EQ(path, (fs::canonical(dir_) / "KestrinLine.ini").string());
}

}  // namespace
}  // namespace kestrin
