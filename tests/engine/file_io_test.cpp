// The engine's file access: opening what is a regular file, reading and
// replacing a whole file, and where a file of the current directory lies.
#include "engine/file_io.h"

#include <dirent.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "engine/process_signals.h"
#include "file_test_support.h"

namespace kestrin {
namespace {

class FileIoTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.Made()); }
  std::string Path(const std::string& name) const { return dir_.Path(name); }
  std::string Read(const std::string& path) const {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(path, bytes, nullptr));
    return bytes;
  }
  // The names in the scratch folder, or in a folder of it (each then with
  // the folder in front).
  std::vector<std::string> Names(const std::string& folder = "") const {
    std::vector<std::string> names;
    DIR* d = ::opendir(folder.empty() ? dir_.Path().c_str() : Path(folder).c_str());
    while (dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(folder.empty() ? n : folder + "/" + n);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }
  test::ScratchFolder dir_;
};

TEST_F(FileIoTest, ReplacingKeepsModeAndLinksAndLeavesNothingBehind) {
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

TEST_F(FileIoTest, FailuresGiveTheReason) {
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
TEST_F(FileIoTest, ASaveCutShortLeavesTheOldFileWhole) {
  const std::string file = Path("frames.rcv");
  ASSERT_TRUE(ReplaceFileContents(file, "old contents\r\n", nullptr));
  for (const NewFileKind kind : {NewFileKind::kUnnamedWherePossible, NewFileKind::kNamed}) {
    SCOPED_TRACE(kind == NewFileKind::kNamed ? "named" : "unnamed");
    const int status = test::RunInChildWithFileSizeLimit(100, test::PastTheLimit::kWriteFails, [&] {
      FileError error;
      const bool saved = ReplaceFileContents(file, std::string(5000, 'x'), &error, kind);
      return !saved && error.reason == std::strerror(EFBIG) ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Read(file), "old contents\r\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"frames.rcv"}));
  }
}

// The new file's permission bits and bytes do not depend on how it was
// made: a file replaced keeps its bits, also behind a link, a new one gets
// 0666 less the umask.
TEST_F(FileIoTest, BothKindsOfNewFileGiveTheSameModeAndContents) {
  const std::string bytes("68 04\r\n\0\xff", 9);
  struct Umask {
    mode_t before = ::umask(027);
    ~Umask() { ::umask(before); }
  } umask;
  for (const NewFileKind kind : {NewFileKind::kUnnamedWherePossible, NewFileKind::kNamed}) {
    const std::string k = kind == NewFileKind::kNamed ? "named" : "unnamed";
    SCOPED_TRACE(k);
    const struct {
      std::string name;  // saved to
      std::string file;  // what holds the bytes afterwards
      mode_t before;     // the file's bits before, 0 when there is none
      mode_t after;
    } cases[] = {
        {k + "-new.snd", k + "-new.snd", 0, 0640},
        {k + "-old.snd", k + "-old.snd", 0604, 0604},
        {k + "-link.snd", k + "-target.snd", 0460, 0460},
    };
    ASSERT_EQ(::symlink((k + "-target.snd").c_str(), Path(k + "-link.snd").c_str()), 0);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      if (c.before != 0) {
        ASSERT_TRUE(ReplaceFileContents(Path(c.file), "old", nullptr));
        ASSERT_EQ(::chmod(Path(c.file).c_str(), c.before), 0);
      }
      FileError error;
      ASSERT_TRUE(ReplaceFileContents(Path(c.name), bytes, &error, kind)) << error.reason;
      struct stat st {};
      ASSERT_EQ(::lstat(Path(c.file).c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_mode & 07777, c.after);
      ::chmod(Path(c.file).c_str(), 0600);
      EXPECT_EQ(Read(Path(c.file)), bytes);
    }
  }
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"named-link.snd", "named-new.snd", "named-old.snd", "named-target.snd",
                                      "unnamed-link.snd", "unnamed-new.snd", "unnamed-old.snd", "unnamed-target.snd"}));
}

// A save through a link that leads nowhere creates the file the link names
// and keeps the link, as the shell's > does: a relative link is read from its
// own folder, a chain is followed to its end, and the new file lands in the
// target's folder. A missing folder or a chain without end gives the
// system's reason and changes nothing.
TEST_F(FileIoTest, ASaveThroughALinkThatLeadsNowhereCreatesItsTarget) {
  ASSERT_EQ(::mkdir(Path("sub").c_str(), 0755), 0);
  const struct {
    std::string link;
    std::string to;
  } links[] = {
      {"same.snd", "same-made.snd"},      {"down.snd", "sub/down-made.snd"},
      {"sub/up.snd", "../up-made.snd"},   {"absolute.snd", Path("sub/absolute-made.snd")},
      {"chain.snd", "sub/chain-2.snd"},   {"sub/chain-2.snd", "chain-made.snd"},
      {"no-folder.snd", "missing/x.snd"}, {"loop-a.snd", "loop-b.snd"},
      {"loop-b.snd", "loop-a.snd"},
  };
  for (const auto& l : links) ASSERT_EQ(::symlink(l.to.c_str(), Path(l.link).c_str()), 0) << l.link;

  const struct {
    const char* saved;
    const char* made;  // nullptr: refused with reason
    int reason;
  } cases[] = {
      {"same.snd", "same-made.snd", 0},       {"down.snd", "sub/down-made.snd", 0},
      {"sub/up.snd", "up-made.snd", 0},       {"absolute.snd", "sub/absolute-made.snd", 0},
      {"chain.snd", "sub/chain-made.snd", 0}, {"no-folder.snd", nullptr, ENOENT},
      {"loop-a.snd", nullptr, ELOOP},
  };
  std::vector<std::string> expected;
  for (const auto& l : links) expected.push_back(l.link);
  expected.push_back("sub");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved);
    FileError error;
    const bool saved = ReplaceFileContents(Path(c.saved), "68 04\r\n", &error);
    if (c.made) {
      ASSERT_TRUE(saved) << error.reason;
      EXPECT_EQ(Read(Path(c.made)), "68 04\r\n");
      expected.push_back(c.made);
    } else {
      EXPECT_FALSE(saved);
      EXPECT_EQ(error.reason, std::strerror(c.reason));
    }
  }
  // Every link is still the same link, and nothing else was made.
  for (const auto& l : links) {
    char text[4096];
    const ssize_t n = ::readlink(Path(l.link).c_str(), text, sizeof text);
    EXPECT_EQ(n >= 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string(), l.to) << l.link;
  }
  std::vector<std::string> names = Names();
  for (const std::string& n : Names("sub")) names.push_back(n);
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

// Only a regular file is replaced. A save onto a FIFO, a socket, a device
// node or a folder, or through a link to one, is refused before anything is
// written: the node is the same node afterwards and nothing is left beside it.
TEST_F(FileIoTest, SavingOverWhatIsNoOrdinaryFileIsRefused) {
  ASSERT_EQ(::mkfifo(Path("pipe.snd").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("pipe.snd", Path("pipe-link.snd").c_str()), 0);
  ASSERT_EQ(::symlink(Path("pipe-link.snd").c_str(), Path("link-to-link.rcv").c_str()), 0);
  ASSERT_EQ(::mkdir(Path("folder").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("folder", Path("folder-link.rcv").c_str()), 0);
  const int sock = test::BindUnixSocket(Path("socket.rcv"));
  ASSERT_GE(sock, 0);

  struct Case {
    std::string name;
    std::string reason;
  };
  std::vector<Case> cases = {
      {"pipe.snd", kNotARegularFile},          {"pipe-link.snd", kNotARegularFile},
      {"link-to-link.rcv", kNotARegularFile},  {"socket.rcv", kNotARegularFile},
      {"folder", std::strerror(EISDIR)},       {"folder-link.rcv", std::strerror(EISDIR)},
  };
  // A node like /dev/null, where the test may make one (as root, outside a
  // container that forbids it).
  if (::mknod(Path("null.rcv").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
    ASSERT_EQ(::symlink("null.rcv", Path("null-link.snd").c_str()), 0);
    cases.push_back({"null.rcv", kNotARegularFile});
    cases.push_back({"null-link.snd", kNotARegularFile});
  } else {
    std::printf("no device node made here (%s): those cases are left out\n", std::strerror(errno));
  }

  auto nodes = [&] {
    std::vector<std::tuple<std::string, ino_t, mode_t, dev_t>> all;
    for (const std::string& name : Names()) {
      struct stat st {};
      EXPECT_EQ(::lstat(Path(name).c_str(), &st), 0) << name;
      all.emplace_back(name, st.st_ino, st.st_mode, st.st_rdev);
    }
    return all;
  };
  const auto before = nodes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileError error;
    EXPECT_FALSE(ReplaceFileContents(Path(c.name), "68 04\r\n", &error));
    EXPECT_EQ(error.reason, c.reason);
  }
  EXPECT_EQ(nodes(), before);
  ::close(sock);
}

// A save that the process does not outlive: ended part-way through the write
// (here by the file size limit, as a second request to end or a kill would
// end it). The old file is whole, no new one is made, and nothing is left
// beside them.
TEST_F(FileIoTest, ASaveEndedPartWayLeavesNothingBehind) {
  if (const std::string why = test::NoUnnamedFilesIn(dir_.Path()); !why.empty()) GTEST_SKIP() << why;
  const std::string old = Path("frames.rcv");
  ASSERT_TRUE(ReplaceFileContents(old, "old contents\r\n", nullptr));
  for (const char* name : {"frames.rcv", "new.rcv"}) {
    SCOPED_TRACE(name);
    const int status = test::RunInChildWithFileSizeLimit(100, test::PastTheLimit::kChildEnds, [&] {
      ReplaceFileContents(Path(name), std::string(5000, 'x'), nullptr);
      return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not ended part-way";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(Read(old), "old contents\r\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"frames.rcv"}));
  }
}

// The same where the new file has a name from the start: the old file is
// whole, and what is left beside it is at most that one named file,
// ".<name>.new-<pid>-<n>".
TEST_F(FileIoTest, ANamedSaveEndedPartWayLeavesAtMostItsNamedFile) {
  const std::string old = Path("frames.rcv");
  ASSERT_TRUE(ReplaceFileContents(old, "old contents\r\n", nullptr));
  for (const std::string name : {"frames.rcv", "new.rcv"}) {
    SCOPED_TRACE(name);
    const int status = test::RunInChildWithFileSizeLimit(100, test::PastTheLimit::kChildEnds, [&] {
      ReplaceFileContents(Path(name), std::string(5000, 'x'), nullptr, NewFileKind::kNamed);
      return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not ended part-way";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(Read(old), "old contents\r\n");
    std::vector<std::string> left = Names();
    std::erase(left, "frames.rcv");
    EXPECT_LE(left.size(), 1u);
    const std::regex pattern("\\." + std::regex_replace(name, std::regex("\\."), "\\.") + "\\.new-[0-9]+-[0-9]+");
    for (const std::string& n : left) {
      EXPECT_TRUE(std::regex_match(n, pattern)) << n;
      ::unlink(Path(n).c_str());
    }
  }
}

// Makes every rename of this process fail (it never happens) and, as it
// fails, sends the process `signal`: a request to end that comes just after
// the new file got its name beside the target. False where no such filter
// can be set.
#if defined(__x86_64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kAuditArch = 0;
#endif
int g_signalAtRename = 0;

bool SignalAtRename(int signal) {
  if (kAuditArch == 0) return false;
  g_signalAtRename = signal;
  struct sigaction trap {};
  trap.sa_handler = [](int) { ::kill(::getpid(), g_signalAtRename); };
  if (::sigaction(SIGSYS, &trap, nullptr) != 0) return false;
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  for (const long nr : {
#ifdef __NR_rename
           static_cast<long>(__NR_rename),
#endif
           static_cast<long>(__NR_renameat), static_cast<long>(__NR_renameat2)}) {
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
}

// A request to end that comes while the new file has a name beside the
// target is carried out once that name is gone again: nothing is left. Each
// of the three, for a file named at the end and one named from the start, in
// a child process whose rename fails and sends it.
TEST_F(FileIoTest, ARequestToEndWaitsUntilTheNewFileIsNoLongerBesideTheTarget) {
  const std::string old = Path("frames.rcv");
  ASSERT_TRUE(ReplaceFileContents(old, "old contents\r\n", nullptr));
  for (const NewFileKind kind : {NewFileKind::kUnnamedWherePossible, NewFileKind::kNamed}) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
      SCOPED_TRACE(::testing::Message() << (kind == NewFileKind::kNamed ? "named, " : "unnamed, ") << signal);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::signal(signal, SIG_DFL);
        if (!SignalAtRename(signal)) ::_exit(77);
        ReplaceFileContents(old, "new contents\r\n", nullptr, kind);
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no system call filter here";
      ASSERT_TRUE(WIFSIGNALED(status)) << "the request to end was lost";
      EXPECT_EQ(WTERMSIG(status), signal);
      EXPECT_EQ(Read(old), "old contents\r\n");
      EXPECT_EQ(Names(), (std::vector<std::string>{"frames.rcv"}));
    }
  }
}

// A failed open says why by the system's number as well: a missing file
// (also behind a link that leads nowhere, or under a file taken for a folder)
// is told from one that is there and refused, which has no number of its own.
TEST_F(FileIoTest, AFailedOpenGivesTheSystemsNumber) {
  ASSERT_TRUE(ReplaceFileContents(Path("file.rcv"), "68\r\n", nullptr));
  ASSERT_EQ(::symlink("gone.rcv", Path("dangling.rcv").c_str()), 0);
  ASSERT_EQ(::mkdir(Path("folder").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(Path("pipe.rcv").c_str(), 0644), 0);
  const struct {
    const char* name;
    int code;
    std::string reason;
  } cases[] = {
      {"none.rcv", ENOENT, std::strerror(ENOENT)},     {"dangling.rcv", ENOENT, std::strerror(ENOENT)},
      {"file.rcv/x", ENOTDIR, std::strerror(ENOTDIR)}, {"folder", EISDIR, std::strerror(EISDIR)},
      {"pipe.rcv", 0, kNotARegularFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    struct stat st {};
    FileError error{-1, "none"};
    const Fd f{test::WithoutBlocking([&] { return OpenRegularFile(Path(c.name), st, &error).Release(); })};
    EXPECT_LT(f.fd, 0);
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.reason, c.reason);
  }
}

// What the recording asks before it empties a file: whether the name is
// taken by anything but a folder.
TEST_F(FileIoTest, ANameIsTakenByAnythingButAFolder) {
  ASSERT_TRUE(ReplaceFileContents(Path("file.dat"), "68\r\n", nullptr));
  ASSERT_EQ(::symlink("file.dat", Path("link.dat").c_str()), 0);
  ASSERT_EQ(::symlink("gone.dat", Path("dangling.dat").c_str()), 0);
  ASSERT_EQ(::mkdir(Path("folder").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("folder", Path("folder-link").c_str()), 0);
  ASSERT_EQ(::mkfifo(Path("pipe.dat").c_str(), 0644), 0);
  const std::pair<const char*, bool> cases[] = {
      {"file.dat", true}, {"link.dat", true},     {"dangling.dat", true}, {"pipe.dat", true},
      {"folder", false},  {"folder-link", false}, {"none.dat", false},    {"", false},
  };
  for (const auto& [name, taken] : cases) EXPECT_EQ(NameIsTaken(Path(name)), taken) << name;
}

TEST(FileIo, PathIsTheCurrentDirectoryAtTheTimeOfTheCall) {
  namespace fs = std::filesystem;
  test::ScratchFolder dir;
  ASSERT_TRUE(dir.Made());
  const fs::path old = fs::current_path();
  fs::current_path(dir.Path());
  const std::string path = PathInCurrentDirectory("KestrinLine.ini");
  fs::current_path(old);
  EXPECT_EQ(path, (fs::canonical(dir.Path()) / "KestrinLine.ini").string());
}

}  // namespace
}  // namespace kestrin
