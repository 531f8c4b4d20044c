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

static_assert(kEndSignalCount == EndSignalsHeld::kCount);

int g_endPipe[2] = {-1, -1};
struct sigaction g_before[kEndSignalCount];
bool g_caught[kEndSignalCount] = {};

void DoNothing(int) {}

// End signals that came while they were held.
volatile std::sig_atomic_t g_heldSignalCame[kEndSignalCount];

void NoteHeldSignal(int signal) {
  for (int i = 0; i < kEndSignalCount; ++i) {
    if (kEndSignals[i] == signal) g_heldSignalCame[i] = 1;
  }
}

std::mutex& HoldMutex() {
  static std::mutex mutex;
  return mutex;
}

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

EndSignalsHeld::EndSignalsHeld() : lock_(HoldMutex()) {
  for (int i = 0; i < kEndSignalCount; ++i) {
    if (::sigaction(kEndSignals[i], nullptr, &before_[i]) != 0 || before_[i].sa_handler == SIG_IGN) continue;
    struct sigaction note {};
    note.sa_handler = NoteHeldSignal;
    sigemptyset(&note.sa_mask);
    for (const int s : kEndSignals) sigaddset(&note.sa_mask, s);
    note.sa_flags = SA_RESTART;
    g_heldSignalCame[i] = 0;
    held_[i] = ::sigaction(kEndSignals[i], &note, nullptr) == 0;
  }
}

EndSignalsHeld::~EndSignalsHeld() {
  const int saved = errno;
  for (int i = 0; i < kEndSignalCount; ++i) {
    if (held_[i]) ::sigaction(kEndSignals[i], &before_[i], nullptr);
  }
  for (int i = 0; i < kEndSignalCount; ++i) {
    if (held_[i] && g_heldSignalCame[i]) ::kill(::getpid(), kEndSignals[i]);
  }
  errno = saved;
}

}  // namespace kestrin
