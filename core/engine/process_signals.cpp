#include "engine/process_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

// End signals that came while they were held, in the order they came. The
// first kMaxHeld are kept: by then a second one of a kind has come, which the
// one-shot handlers turn into the end of the process.
constexpr int kMaxHeld = 8;
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> g_heldCount{0};
std::atomic<int> g_held[kMaxHeld];

// Another thread may take another of the signals at the same moment: each
// takes a slot of its own.
void NoteHeldSignal(int signal) {
  if (g_heldCount.load() >= kMaxHeld) return;
  const int slot = g_heldCount.fetch_add(1);
  if (slot < kMaxHeld) g_held[slot] = signal;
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
  for (std::atomic<int>& slot : g_held) slot = 0;
  g_heldCount = 0;
  for (int i = 0; i < kEndSignalCount; ++i) {
    if (::sigaction(kEndSignals[i], nullptr, &before_[i]) != 0 || before_[i].sa_handler == SIG_IGN) continue;
    struct sigaction note {};
    note.sa_handler = NoteHeldSignal;
    sigemptyset(&note.sa_mask);
    for (const int s : kEndSignals) sigaddset(&note.sa_mask, s);
    note.sa_flags = SA_RESTART;
    held_[i] = ::sigaction(kEndSignals[i], &note, nullptr) == 0;
  }
}

EndSignalsHeld::~EndSignalsHeld() {
  const int saved = errno;
  for (int i = 0; i < kEndSignalCount; ++i) {
    if (held_[i]) ::sigaction(kEndSignals[i], &before_[i], nullptr);
  }
  // Each request is raised again in the order it came, once per time it
  // came. raise() hands it to this thread, which takes it before raise()
  // returns, so two of a kind stay two: the one-shot handler takes the
  // first, the second ends the process. Two sends to the whole process could
  // merge while pending. This thread takes them even where it blocks them.
  sigset_t ends, mask;
  sigemptyset(&ends);
  for (const int s : kEndSignals) sigaddset(&ends, s);
  const bool unblocked = ::pthread_sigmask(SIG_UNBLOCK, &ends, &mask) == 0;
  const int count = std::min(g_heldCount.load(), kMaxHeld);
  for (int n = 0; n < count; ++n) {
    // A slot whose handler had not yet filled it when the hold ended is 0.
    if (const int signal = g_held[n]; signal != 0) ::raise(signal);
  }
  if (unblocked) ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  errno = saved;
}

}  // namespace kestrin
