// Whole programs in child processes: what start-up sets up for the process,
// and a program ended by a signal with a dialog and a box open and a
// recording running.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "../engine/file_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class ProgramMainTest : public ::testing::Test {
 protected:
  void SetUp() override { NewFolder(); }
  void TearDown() override { EndProgram(); }
  // A fresh folder for the next program.
  void NewFolder() {
    folder_.emplace();
    ASSERT_TRUE(folder_->Made());
    dir_ = folder_->Path();
  }
  // Ends a program still running and forgets its output.
  void EndProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (out_ >= 0) ::close(out_);
    out_ = -1;
    output_.clear();
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // The end of a wait of `within`, and at the latest the end of the test's
  // time for waiting: that stays inside ctest's time-out of a test
  // (tests/CMakeLists.txt), so that TearDown still ends a program that hangs.
  Clock::time_point Until(std::chrono::seconds within) const {
    return std::min(Clock::now() + within, deadline_);
  }

  // Starts the program in the test's folder, with `mode` as its argument
  // when given; its standard output comes through a pipe, its error output
  // goes to a file.
  void Start(const char* mode = nullptr) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      // Should the test program itself be ended, the program goes with it.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::dup2(fds[1], 1);
      const int err = ::open(Path("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err >= 0) ::dup2(err, 2);
      ::close(fds[0]);
      if (::chdir(dir_.c_str()) != 0) ::_exit(126);
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ::execl(TERMINAL_CHILD, TERMINAL_CHILD, mode, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    out_ = fds[0];
  }

  // The program's output up to its line that begins with `word`; empty when
  // it ends or says nothing of the kind within the time.
  std::string OutputUntil(const std::string& word, std::chrono::seconds within) {
    const auto deadline = Until(within);
    while (Clock::now() < deadline) {
      const std::size_t at = output_.find(word);
      if (at != std::string::npos && output_.find('\n', at) != std::string::npos) return output_;
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[512];
      const ssize_t n = ::read(out_, buf, sizeof buf);
      if (n <= 0) break;
      output_.append(buf, static_cast<std::size_t>(n));
    }
    return {};
  }

  // How the program ended, "signal N" or "exit N"; "running" when it still
  // ran after the time (it is then ended).
  std::string WaitForEnd(std::chrono::seconds within) {
    const auto deadline = Until(within);
    int status = 0;
    do {
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
        return "exit " + std::to_string(WEXITSTATUS(status));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (Clock::now() < deadline);
    return "running";
  }

  const Clock::time_point deadline_ = Clock::now() + std::chrono::seconds(90);
  std::optional<kestrin::test::ScratchFolder> folder_;
  std::string dir_;
  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
};

// Before anything else, start-up makes a write into a pipe without a reader
// fail instead of ending the program, and a program started from it (the
// text editor) runs with the default dispositions of the signals that
// start-up takes over, not inherited ignored ones. (Qt's start of a program
// gives SIGPIPE its default whatever it was; the engine tests check it.)
TEST_F(ProgramMainTest, StartUpCatchesWriteFailuresAndStartedProgramsGetTheDefaults) {
  Start();
  const std::string output = OutputUntil("READY", std::chrono::seconds(30));
  ASSERT_FALSE(output.empty()) << "the program ended or never came up: " << WaitForEnd(std::chrono::seconds(1));
  EXPECT_NE(output.find("write: EPIPE\n"), std::string::npos) << output;

  std::string mask;
  for (int i = 0; i < 500 && mask.empty(); ++i) {
    mask = ReadFile(Path("started-program.txt"));
    if (mask.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(mask.empty()) << "the started program wrote nothing";
  const unsigned long long ignored = std::stoull(mask, nullptr, 16);
  auto bit = [](int s) { return 1ull << (s - 1); };
  EXPECT_EQ(ignored & bit(SIGXFSZ), 0u) << mask;
  for (const int s : {SIGTERM, SIGHUP, SIGINT}) {
    struct sigaction here {};
    ::sigaction(s, nullptr, &here);
    if (here.sa_handler != SIG_IGN) {
      EXPECT_EQ(ignored & bit(s), 0u) << "signal " << s << ", " << mask;
    }
  }
}

// A signal read while start-up still shows a box, before the main loop
// runs, ends the program as one read later does: the box goes, the INI file
// gets the send pane, and the program ends by the signal.
TEST_F(ProgramMainTest, ASignalDuringAStartUpBoxEndsTheProgramAlike) {
  Start("box-at-start");
  const std::string output = OutputUntil("READY", std::chrono::seconds(30));
  ASSERT_FALSE(output.empty()) << "the program ended or never came up: " << WaitForEnd(std::chrono::seconds(1));
  EXPECT_NE(output.find("READY QMessageBox\n"), std::string::npos) << output;
  ASSERT_EQ(::kill(pid_, SIGTERM), 0);
  EXPECT_EQ(WaitForEnd(std::chrono::seconds(10)), "signal " + std::to_string(SIGTERM));
  const std::string ini = ReadFile(Path("KestrinCast.ini"));
  EXPECT_NE(ini.find("SendLinesNum=2\r\nLine0=68 04 07 // kept\r\nLine1=01 02\r\n"), std::string::npos) << ini;
}

// The signals of a closed terminal, a service stop or the end of a session,
// and Ctrl+C, with the keyword dialog and a box above it open and a
// recording running: the dialog and the box go as if cancelled, the INI file
// gets the send pane and the changed setting, the recording ends with whole
// lines, and the program ends by the signal within seconds. Where the INI
// file cannot be written, its error goes to the error output: the shutdown
// waits for no one.
TEST_F(ProgramMainTest, ASignalRunsTheShutdownOfAClosedWindow) {
  const struct {
    int signal;
    bool iniIsAFolder;
  } cases[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGINT, false}, {SIGTERM, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("signal " + std::to_string(c.signal) + (c.iniIsAFolder ? ", INI a folder" : ""));
    EndProgram();
    NewFolder();
    if (c.iniIsAFolder) {
      ASSERT_EQ(::mkdir(Path("KestrinCast.ini").c_str(), 0755), 0);
    }
    Start();
    const std::string output = OutputUntil("READY", std::chrono::seconds(30));
    ASSERT_FALSE(output.empty()) << "the program ended or never came up: " << WaitForEnd(std::chrono::seconds(1));
    EXPECT_NE(output.find("READY QMessageBox\n"), std::string::npos) << output;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // records pile up
    ASSERT_EQ(::kill(pid_, c.signal), 0);
    EXPECT_EQ(WaitForEnd(std::chrono::seconds(10)), "signal " + std::to_string(c.signal));

    if (c.iniIsAFolder) {
      EXPECT_NE(ReadFile(Path("stderr.txt")).find("KestrinCast: Unable to write to " + Path("KestrinCast.ini")),
                std::string::npos)
          << ReadFile(Path("stderr.txt"));
    } else {
      const std::string ini = ReadFile(Path("KestrinCast.ini"));
      EXPECT_NE(ini.find("SendLinesNum=2\r\nLine0=68 04 07 // kept\r\nLine1=01 02\r\n"), std::string::npos) << ini;
      EXPECT_NE(ini.find("=4321\r\n"), std::string::npos) << ini;
    }
    const std::string record = ReadFile(Path("rec.dat"));
    const std::string line = "01 02 03 04 05 06 07 08 09 0A\r\n";
    EXPECT_GE(record.size(), line.size());
    EXPECT_EQ(record.size() % line.size(), 0u);
    for (std::size_t at = 0; at + line.size() <= record.size(); at += line.size()) {
      if (record.compare(at, line.size(), line) != 0) {
        ADD_FAILURE() << "a line that is not whole at byte " << at;
        break;
      }
    }
  }
}

// The desktop session's request to save, as the program's own connection
// takes it from the application's session manager (one that grants no
// interaction): the INI file gets the send pane, no box opens and the
// program runs on. With the INI file refused (a folder in its place) the
// reason goes to the error output instead of a box, and the shutdown's
// write tries again and says so too.
TEST_F(ProgramMainTest, TheSessionsSaveRequestNeitherEndsTheProgramNorOpensABox) {
  for (const bool iniIsAFolder : {false, true}) {
    SCOPED_TRACE(iniIsAFolder ? "INI a folder" : "INI writable");
    EndProgram();
    NewFolder();
    if (iniIsAFolder) {
      ASSERT_EQ(::mkdir(Path("KestrinCast.ini").c_str(), 0755), 0);
    }
    Start("session-save");
    const std::string output = OutputUntil("AFTER", std::chrono::seconds(30));
    ASSERT_FALSE(output.empty()) << "the program ended or never came up: " << WaitForEnd(std::chrono::seconds(1));
    EXPECT_NE(output.find("AFTER without a box\n"), std::string::npos) << output;
    EXPECT_EQ(WaitForEnd(std::chrono::seconds(1)), "running");

    const std::string refused = "KestrinCast: Unable to write to " + Path("KestrinCast.ini") + "\n";
    if (iniIsAFolder) {
      EXPECT_EQ(Occurrences(ReadFile(Path("stderr.txt")), refused), 1u) << ReadFile(Path("stderr.txt"));
    } else {
      const std::string ini = ReadFile(Path("KestrinCast.ini"));
      EXPECT_NE(ini.find("SendLinesNum=2\r\nLine0=68 04 07 // kept\r\nLine1=01 02\r\n"), std::string::npos) << ini;
    }

    ASSERT_EQ(::kill(pid_, SIGTERM), 0);
    EXPECT_EQ(WaitForEnd(std::chrono::seconds(10)), "signal " + std::to_string(SIGTERM));
    if (iniIsAFolder) {
      EXPECT_EQ(Occurrences(ReadFile(Path("stderr.txt")), refused), 2u) << ReadFile(Path("stderr.txt"));
    }
  }
}

}  // namespace
