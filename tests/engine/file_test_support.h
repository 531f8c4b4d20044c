// What the tests share: a scratch folder, a socket node, the count of bytes
// read, file times, a watchdog for steps that must not block, a child
// process with a file size limit, and whether a folder takes files without a
// name.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace kestrin::test {

// A new folder under /tmp, removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/kestrin-test-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    // Whatever is left is not worth a throw from here.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  bool Made() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A socket node at path, bound by the returned descriptor (to be closed);
// -1 when it cannot be made.
inline int BindUnixSocket(const std::string& path) {
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (sock < 0 || path.size() >= sizeof addr.sun_path) {
    if (sock >= 0) ::close(sock);
    return -1;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  if (::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(sock);
    return -1;
  }
  return sock;
}

// Bytes this process has taken through read() and its kin so far, or -1
// where the system does not count them.
inline long long BytesReadSoFar() {
  std::ifstream in("/proc/self/io");
  std::string name;
  long long value = 0;
  while (in >> name >> value) {
    if (name == "rchar:") return value;
  }
  return -1;
}

// Whether the files in dir keep times finer than a second: a modification
// time set with a fraction comes back with one.
inline bool KeepsSubSecondTimes(const std::string& dir) {
  const std::string probe = dir + "/sub-second-probe";
  std::ofstream(probe, std::ios::binary).put('x');
  const timespec times[2] = {{1'000'000'000, 123'456'789}, {1'000'000'000, 123'456'789}};
  struct stat st {};
  const bool kept =
      ::utimensat(AT_FDCWD, probe.c_str(), times, 0) == 0 && ::stat(probe.c_str(), &st) == 0 && st.st_mtim.tv_nsec != 0;
  ::unlink(probe.c_str());
  return kept;
}

// Sets the file's access and modification times to `shift` from now.
inline bool SetFileTimesFromNow(const std::string& path, std::chrono::milliseconds shift) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const long long ns = now.tv_sec * 1'000'000'000LL + now.tv_nsec + shift.count() * 1'000'000LL;
  const timespec at{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  const timespec times[2] = {at, at};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// Waits until the file's modification and change times lie more than `span`
// in the past. The change time cannot be set: the system gives it to every
// change, utimensat's too, so only waiting puts it in the past. False when
// the file cannot be looked at or its times lie ahead by more than a minute.
inline bool WaitUntilFileTimesLieBehind(const std::string& path, std::chrono::milliseconds span) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  auto nanoseconds = [](const timespec& t) { return t.tv_sec * 1'000'000'000LL + t.tv_nsec; };
  const long long last = std::max(nanoseconds(st.st_mtim), nanoseconds(st.st_ctim));
  for (;;) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long left = last + span.count() * 1'000'000LL - nanoseconds(now);
    if (left < 0) return true;
    if (left > 60'000'000'000LL) return false;
    std::this_thread::sleep_for(std::chrono::nanoseconds(left + 1'000'000));
  }
}

// How long watched steps may run: long enough for the sanitizer build, and
// well inside ctest's time-out of a test (tests/CMakeLists.txt), so that the
// watchdog, not ctest, ends a test that hangs.
inline constexpr std::chrono::seconds kWatchdogLimit{30};

// Ends the test program with `what` on the error output when it is still
// alive after the limit: steps that block while it lives (a FIFO waited on,
// a device read without end) fail the test instead of hanging it. Only the
// watchdog has a thread of its own; the steps run where they are, so window
// steps stay on the GUI thread.
class Watchdog {
 public:
  explicit Watchdog(std::string what, std::chrono::seconds limit = kWatchdogLimit)
      : thread_([what = std::move(what), limit](std::stop_token stop) {
          std::mutex mutex;
          std::condition_variable_any wake;
          std::unique_lock lock(mutex);
          wake.wait_for(lock, stop, limit, [] { return false; });
          if (stop.stop_requested()) return;
          std::fprintf(stderr, "%s\n", what.c_str());
          std::_Exit(1);
        }) {}
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::jthread thread_;  // stopped and joined at the end
};

// Runs steps under a watchdog and returns their result.
template <class Steps>
auto WithoutBlocking(Steps steps, const char* what = "a step blocked") {
  Watchdog watchdog(what);
  return steps();
}

// What a write past the file size limit does in the child.
enum class PastTheLimit {
  kWriteFails,  // it fails with EFBIG: SIGXFSZ is caught, as the programs catch it
  kChildEnds,   // SIGXFSZ ends the child, without a core file
};

// Runs steps in a child process whose files may grow to `limit` bytes and
// returns the child's wait status: its exit code is what steps return, or
// the signal that ended it. -1 when no child could be made; a child whose
// limit could not be set exits with 125.
template <class Steps>
int RunInChildWithFileSizeLimit(rlim_t limit, PastTheLimit past, Steps steps) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    struct sigaction action {};
    action.sa_handler = past == PastTheLimit::kWriteFails ? +[](int) {} : SIG_DFL;
    const rlimit noCore{0, 0}, size{limit, limit};
    if (::sigaction(SIGXFSZ, &action, nullptr) != 0 || ::setrlimit(RLIMIT_CORE, &noCore) != 0 ||
        ::setrlimit(RLIMIT_FSIZE, &size) != 0)
      ::_exit(125);
    ::_exit(steps());
  }
  int status = 0;
  while (::waitpid(child, &status, 0) != child) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// Why the file layer could not write a file without a name in dir and name
// it afterwards, as it does where it can (O_TMPFILE, then a link); empty
// where it can.
inline std::string NoUnnamedFilesIn(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return "no files without a name in " + dir + ": " + std::strerror(errno);
  const std::string name = dir + "/.unnamed-probe";
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const bool named = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                     (errno == ENOENT && ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0);
  const int err = errno;
  ::close(fd);
  if (!named) return "a file without a name cannot be named in " + dir + ": " + std::strerror(err);
  ::unlink(name.c_str());
  return {};
}

}  // namespace kestrin::test
