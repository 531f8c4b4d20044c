#include "engine/process_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace kestrin {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kEndSignalCount = sizeof kEndSignals / sizeof kEndSignals[0];

int g_endPipe[2] = {-1, -1};
struct sigaction g_before[kEndSignalCount];
bool g_caught[kEndSignalCount] = {};

void DoNothing(int) {}

void WriteSignalNumber(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  // A full pipe already holds a request: nothing is lost.
  [[maybe_unused]] const ssize_t n = ::write(g_endPipe[1], &number, 1);
  errno = saved;
}

}  // namespace

void CatchWriteFailureSignals() {
  struct sigaction action {};
  action.sa_handler = DoNothing;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGPIPE, &action, nullptr);
  ::sigaction(SIGXFSZ, &action, nullptr);
}

int CatchEndSignals() {
  if (g_endPipe[0] >= 0) return g_endPipe[0];
  if (::pipe2(g_endPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_endPipe[0] = g_endPipe[1] = -1;
    return -1;
  }
  for (int i = 0; i < kEndSignalCount; ++i) {
    struct sigaction before {};
    ::sigaction(kEndSignals[i], nullptr, &before);
    g_before[i] = before;
    if (before.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = WriteSignalNumber;
    sigemptyset(&action.sa_mask);
    // Used once: the same signal again takes its default action at once.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    g_caught[i] = ::sigaction(kEndSignals[i], &action, nullptr) == 0;
  }
  return g_endPipe[0];
}

int TakeEndSignal(int readEnd) {
  int first = 0;
  unsigned char numbers[16];
  for (;;) {
    const ssize_t n = ::read(readEnd, numbers, sizeof numbers);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (first == 0) first = numbers[0];
  }
  return first;
}

void RestoreEndSignals() {
  for (int i = 0; i < kEndSignalCount; ++i) {
    if (!g_caught[i]) continue;
    ::sigaction(kEndSignals[i], &g_before[i], nullptr);
    g_caught[i] = false;
  }
}

void EndBySignal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  // Not ended by it (it was ignored before start-up): the usual status.
  std::_Exit(128 + signal);
}

}  // namespace kestrin
