// The signals taken over at start-up, each case in a child process of its
// own (dispositions belong to the whole process).
#include "engine/process_signals.h"

#include "file_test_support.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kestrin {
namespace {

// Runs body in a child; its result is the child's exit status. How the child
// ended: "exit N" or "signal N".
std::string InChild(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) ::_exit(body());
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return "wait failed";
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "exit " + std::to_string(WEXITSTATUS(status));
}

std::string Signal(int s) { return "signal " + std::to_string(s); }

// The ignored signals of a program started by exec, from its status file.
unsigned long long IgnoredInExecutedProgram(const std::string& dir) {
  const std::string out = dir + "/status";
  const std::string command = "grep '^SigIgn:' /proc/self/status | cut -f2 > " + out;
  const std::string result = InChild([&] {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    return 127;
  });
  if (result != "exit 0") return ~0ull;
  std::ifstream in(out);
  unsigned long long mask = ~0ull;
  in >> std::hex >> mask;
  return mask;
}

unsigned long long Bit(int signal) { return 1ull << (signal - 1); }

class ProcessSignalsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.Made()); }
  test::ScratchFolder folder_;
  const std::string& dir_ = folder_.Path();
};

// A write into a pipe without a reader and a write beyond the file size limit
// fail with their error; the process goes on. Without the handler each child
// ends by the signal.
TEST_F(ProcessSignalsTest, FailingWritesReturnAnErrorInsteadOfEndingTheProcess) {
  const std::string file = dir_ + "/limited";
  const struct {
    const char* name;
    int signal;
    std::function<int()> write;  // errno of the failing write, 0 if none failed
  } cases[] = {
      {"pipe without a reader", SIGPIPE,
       [] {
         int fds[2];
         if (::pipe(fds) != 0) return 0;
         ::close(fds[0]);
         return ::write(fds[1], "x", 1) < 0 ? errno : 0;
       }},
      {"file size limit", SIGXFSZ,
       [&] {
         const rlimit small{10, 10};
         if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return 0;
         FILE* f = std::fopen(file.c_str(), "w");
         if (!f) return 0;
         const int fd = ::fileno(f);
         if (::write(fd, "0123456789", 10) != 10) return 0;
         return ::write(fd, "x", 1) < 0 ? errno : 0;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InChild([&] {
                std::signal(c.signal, SIG_DFL);
                return c.write() == 0 ? 1 : 0;
              }),
              Signal(c.signal));
    EXPECT_EQ(InChild([&] {
                CatchWriteFailureSignals();
                const int err = c.write();
                return err == (c.signal == SIGPIPE ? EPIPE : EFBIG) ? 0 : 1;
              }),
              "exit 0");
  }
}

// A program started from here has the default dispositions, not inherited
// ignored ones.
TEST_F(ProcessSignalsTest, ProgramsStartedAfterwardsGetTheDefaults) {
  const std::string result = InChild([&] {
    // An end signal that this test was started with ignored stays so.
    unsigned long long ours = Bit(SIGPIPE) | Bit(SIGXFSZ);
    for (const int s : {SIGTERM, SIGHUP, SIGINT}) {
      struct sigaction now {};
      ::sigaction(s, nullptr, &now);
      if (now.sa_handler != SIG_IGN) ours |= Bit(s);
    }
    CatchWriteFailureSignals();
    if (CatchEndSignals() < 0) return 2;
    const unsigned long long ignored = IgnoredInExecutedProgram(dir_);
    return (ignored & ours) == 0 ? 0 : 1;
  });
  EXPECT_EQ(result, "exit 0");
  // The check itself sees an ignored signal.
  EXPECT_EQ(InChild([&] {
              std::signal(SIGXFSZ, SIG_IGN);
              return (IgnoredInExecutedProgram(dir_) & Bit(SIGXFSZ)) ? 0 : 1;
            }),
            "exit 0");
}

// The first request is only written down; the same signal again, or any of
// the three once they are restored, ends the process at once.
TEST_F(ProcessSignalsTest, EndRequestsAreReadFromThePipeOnce) {
  const struct {
    const char* name;
    int first;
    int second;
    bool restore;
    std::string ending;
  } cases[] = {
      {"the same signal twice", SIGTERM, SIGTERM, false, Signal(SIGTERM)},
      {"hang-up twice", SIGHUP, SIGHUP, false, Signal(SIGHUP)},
      {"another after the restore", SIGINT, SIGHUP, true, Signal(SIGHUP)},
      {"the first one only", SIGTERM, 0, true, "exit 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InChild([&] {
                for (const int s : {SIGTERM, SIGHUP, SIGINT}) std::signal(s, SIG_DFL);
                const int fd = CatchEndSignals();
                if (fd < 0) return 2;
                if (TakeEndSignal(fd) != 0) return 3;
                ::raise(c.first);
                if (TakeEndSignal(fd) != c.first) return 4;
                if (c.restore) RestoreEndSignals();
                if (c.second) ::raise(c.second);
                return 0;
              }),
              c.ending);
  }
}

// A process that has caught the end requests is sent signals, one after the
// other, while they are held (as during a file's rename) or not. Returns how
// it ended and the numbers its handlers wrote into the pipe, "signal 15, pipe
// 2 15"; with held, "held, " comes first once all of them came and none has
// been carried out yet. The process is a grandchild, so that its parent
// shares the pipe and reads it after the end.
std::string EndingAfterRequests(const std::vector<int>& signals, bool held) {
  int report[2];
  if (::pipe(report) != 0) return "no pipe";
  const std::string outcome = InChild([&] {
    for (const int s : {SIGTERM, SIGHUP, SIGINT}) std::signal(s, SIG_DFL);
    const int fd = CatchEndSignals();
    if (fd < 0) return 2;
    std::string text = InChild([&] {
      std::optional<EndSignalsHeld> hold;
      if (held) hold.emplace();
      for (const int s : signals) ::raise(s);
      if (held) {
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, 0) != 0) return 3;
        if (::write(report[1], "held, ", 6) != 6) return 4;
      }
      hold.reset();
      return 0;
    });
    text += ", pipe";
    unsigned char number = 0;
    while (::read(fd, &number, 1) == 1) text += " " + std::to_string(number);
    return ::write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 5;
  });
  ::close(report[1]);
  std::string text;
  char buf[256];
  for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(report[0]);
  return outcome == "exit 0" ? text : outcome + " (" + text + ")";
}

// Requests held during a rename are carried out once it is done, each as it
// would have been without the hold: a second one of a kind ends the process,
// and the pipe holds the others in the order they came.
TEST_F(ProcessSignalsTest, HeldRequestsAreCarriedOutAfterTheHoldAsTheyCame) {
  const struct {
    const char* name;
    std::vector<int> signals;
    std::string outcome;
  } cases[] = {
      {"one request", {SIGTERM}, "exit 0, pipe 15"},
      {"the same request twice", {SIGTERM, SIGTERM}, "signal 15, pipe 15"},
      {"hang-up three times", {SIGHUP, SIGHUP, SIGHUP}, "signal 1, pipe 1"},
      {"two kinds, the later one first in the list", {SIGINT, SIGTERM}, "exit 0, pipe 2 15"},
      {"two kinds, then the second again", {SIGTERM, SIGINT, SIGINT, SIGTERM}, "signal 2, pipe 15 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EndingAfterRequests(c.signals, false), c.outcome);
    EXPECT_EQ(EndingAfterRequests(c.signals, true), "held, " + c.outcome);
  }
}

// A hang-up that was ignored when the program started (nohup) stays ignored.
TEST_F(ProcessSignalsTest, AnIgnoredSignalStaysIgnored) {
  EXPECT_EQ(InChild([] {
              std::signal(SIGHUP, SIG_IGN);
              const int fd = CatchEndSignals();
              ::raise(SIGHUP);
              if (TakeEndSignal(fd) != 0) return 1;
              RestoreEndSignals();
              ::raise(SIGHUP);
              return 0;
            }),
            "exit 0");
}

// After its shutdown the program ends by the signal that asked for it.
TEST_F(ProcessSignalsTest, EndingBySignalShowsTheSignal) {
  EXPECT_EQ(InChild([] {
              CatchEndSignals();
              EndBySignal(SIGTERM);
              return 0;
            }),
            Signal(SIGTERM));
}

}  // namespace
}  // namespace kestrin
