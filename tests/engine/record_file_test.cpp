// The recording's file: what it is created as, and what it refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/record_file.h"
#include "file_test_support.h"

namespace kestrin {
namespace {

class RecordFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.Made()); }
  std::string Path(const std::string& name) const { return dir_.Path(name); }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  test::ScratchFolder dir_;
};

bool CreateWithoutBlocking(RecordFile& file, const std::string& path, FileError* error) {
  return test::WithoutBlocking([&] { return file.Create(path, error); }, "creating the recording blocked");
}

// A FIFO (with a reader or without one, directly or through a link), a
// socket and a block device (a disk, also behind a link named like the
// recording) are refused at once and stay what they were; a folder gives the
// system's reason.
TEST_F(RecordFileTest, WhatIsNeitherAFileNorACharacterDeviceIsRefusedAtOnce) {
  ASSERT_EQ(::mkfifo(Path("pipe.dat").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(Path("read-pipe.dat").c_str(), 0644), 0);
  const int reader = ::open(Path("read-pipe.dat").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(::symlink("pipe.dat", Path("pipe-link.dat").c_str()), 0);
  ASSERT_EQ(::mkdir(Path("folder").c_str(), 0755), 0);
  const int sock = test::BindUnixSocket(Path("socket.dat"));
  ASSERT_GE(sock, 0);

  struct Case {
    const char* name;
    std::string reason;
    mode_t kind;  // what the node still is afterwards
  };
  std::vector<Case> cases = {
      {"pipe.dat", kNotARegularFile, S_IFIFO},
      {"read-pipe.dat", kNotARegularFile, S_IFIFO},
      {"pipe-link.dat", kNotARegularFile, S_IFIFO},
      {"socket.dat", kNotARegularFile, S_IFSOCK},
      {"folder", std::strerror(EISDIR), S_IFDIR},
      {"no/such/folder.dat", std::strerror(ENOENT), 0},
  };
  // A block node, where the test may make one (as root, outside a container
  // that forbids it). Its number is 0:0: block major 0 is reserved (the null
  // device number) and no driver can register it, so even a recording that
  // took the node would open no disk (ENXIO).
  if (::mknod(Path("disk.dat").c_str(), S_IFBLK | 0600, ::makedev(0, 0)) == 0) {
    ASSERT_EQ(::symlink("disk.dat", Path("disk-link.dat").c_str()), 0);
    cases.push_back({"disk.dat", kNotARegularFile, S_IFBLK});
    cases.push_back({"disk-link.dat", kNotARegularFile, S_IFBLK});
  } else {
    std::printf("no device node made here (%s): those cases are left out\n", std::strerror(errno));
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordFile file;
    FileError error;
    EXPECT_FALSE(CreateWithoutBlocking(file, Path(c.name), &error));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(error.reason, c.reason);
    struct stat st {};
    if (c.kind != 0) {
      ASSERT_EQ(::stat(Path(c.name).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & S_IFMT, c.kind);
    }
  }
  // Nothing reached the reader.
  char byte;
  EXPECT_LE(::read(reader, &byte, 1), 0);
  ::close(reader);
  ::close(sock);
}

// A regular file is created or emptied; a link to one writes into its
// target; a character device takes the records as it always did.
TEST_F(RecordFileTest, FilesAndDevicesAreWrittenAsBefore) {
  std::ofstream(Path("old.dat"), std::ios::binary) << "old contents\r\n";
  ASSERT_EQ(::symlink("old.dat", Path("link.dat").c_str()), 0);
  for (const char* name : {"new.dat", "old.dat", "link.dat"}) {
    SCOPED_TRACE(name);
    RecordFile file;
    FileError error;
    ASSERT_TRUE(CreateWithoutBlocking(file, Path(name), &error)) << error.reason;
    EXPECT_EQ(Read(name), "");
    ASSERT_TRUE(file.Append("68 04\r\n", &error));
    ASSERT_TRUE(file.Close(&error));
    EXPECT_EQ(Read(name), "68 04\r\n");
  }
  struct stat st {};
  ASSERT_EQ(::lstat(Path("link.dat").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  RecordFile null;
  FileError error;
  ASSERT_TRUE(CreateWithoutBlocking(null, "/dev/null", &error)) << error.reason;
  EXPECT_TRUE(null.Append("68 04\r\n", &error));
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  // A device that takes nothing gives its own reason.
  if (::access("/dev/full", W_OK) == 0) {
    RecordFile full;
    ASSERT_TRUE(CreateWithoutBlocking(full, "/dev/full", &error));
    EXPECT_FALSE(full.Append("68\r\n", &error));
    EXPECT_EQ(error.reason, std::strerror(ENOSPC));
  }
}

// Another program empties the file while it is recorded (a user clears it,
// a log rotation cuts it): the next records go on from its new end, with no
// hole of zero bytes in front of them.
TEST_F(RecordFileTest, AFileEmptiedMeanwhileGoesOnFromItsNewEnd) {
  RecordFile file;
  FileError error;
  ASSERT_TRUE(file.Create(Path("rec.dat"), &error)) << error.reason;
  ASSERT_TRUE(file.Append("68 04 07\r\n", &error));
  ASSERT_TRUE(file.Append("16\r\n", &error));
  ASSERT_EQ(::truncate(Path("rec.dat").c_str(), 0), 0);
  ASSERT_TRUE(file.Append("68 01\r\n", &error));
  EXPECT_EQ(Read("rec.dat"), "68 01\r\n");
  std::ofstream(Path("rec.dat"), std::ios::binary | std::ios::app) << "note\n";  // another writer adds a line
  ASSERT_TRUE(file.Append("68 02\r\n", &error));
  ASSERT_TRUE(file.Close(&error));
  EXPECT_EQ(Read("rec.dat"), "68 01\r\nnote\n68 02\r\n");
}

// Another program cuts the file inside a line, or adds a piece of one: the
// next record starts a line of its own, and what was left before it stays as
// the other program left it. A lone CR gets its line feed.
TEST_F(RecordFileTest, ARecordAfterAPartOfALineStartsALineOfItsOwn) {
  const std::string first = "68 04 07\r\n";
  const std::string second = "2B 01 00 04\r\n";
  struct Case {
    const char* what;
    std::function<void(const std::string&)> change;
    std::string expected;  // after the next record, 04 05 06
  };
  const auto cutTo = [](std::size_t size) {
    return [size](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0); };
  };
  const auto add = [](const char* text) {
    return [text](const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::app) << text; };
  };
  const std::vector<Case> cases = {
      {"cut inside the last line", cutTo(first.size() + 9), first + "2B 01 00 \r\n04 05 06\r\n"},
      {"cut between its CR and LF", cutTo(first.size() + second.size() - 1), first + second + "04 05 06\r\n"},
      {"cut inside the first line", cutTo(2), "68\r\n04 05 06\r\n"},
      {"cut after a whole line", cutTo(first.size()), first + "04 05 06\r\n"},
      {"emptied", cutTo(0), "04 05 06\r\n"},
      {"a piece of a line added", add("note"), first + second + "note\r\n04 05 06\r\n"},
      {"a line ended by CR alone added", add("note\r"), first + second + "note\r\n04 05 06\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordFile file;
    FileError error;
    ASSERT_TRUE(file.Create(Path("rec.dat"), &error)) << error.reason;
    ASSERT_TRUE(file.Append(first, &error));
    ASSERT_TRUE(file.Append(second, &error));
    c.change(Path("rec.dat"));
    ASSERT_TRUE(file.Append("04 05 06\r\n", &error));
    ASSERT_TRUE(file.Append("16\r\n", &error));  // straight after, as ever
    ASSERT_TRUE(file.Close(&error));
    EXPECT_EQ(Read("rec.dat"), c.expected + "16\r\n");
  }
}

// A write that fails part-way after the file was emptied is taken back from
// the end the file has now: it ends with the last whole record, no longer and
// no shorter. In a child process, where the file size limit stays.
TEST_F(RecordFileTest, APartWrittenRecordIsTakenBackAfterTheFileWasEmptied) {
  const std::string record = "01 02 03 04 05 06 07 08 09 0A\r\n";  // 31 bytes
  // Files of 100 bytes: three records of 31, and 7 of the fourth.
  const int status = test::RunInChildWithFileSizeLimit(100, test::PastTheLimit::kWriteFails, [&] {
    RecordFile file;
    bool ok = file.Create(Path("rec.dat"), nullptr);
    for (int i = 0; i < 3; ++i) ok = ok && file.Append(record, nullptr);
    ok = ok && ::truncate(Path("rec.dat").c_str(), 0) == 0;
    for (int i = 0; i < 3; ++i) ok = ok && file.Append(record, nullptr);
    FileError error;
    ok = ok && !file.Append(record, &error) && error.reason == std::strerror(EFBIG);
    return ok ? 0 : 1;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a step in the child failed";
  EXPECT_EQ(Read("rec.dat"), record + record + record);
}

}  // namespace
}  // namespace kestrin
