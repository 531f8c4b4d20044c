// The signals that the programs take over at start-up.
//
// Writes that fail: a write into a pipe or socket whose reader has gone
// (SIGPIPE) or beyond the process's file size limit (SIGXFSZ) would end the
// process. Both are caught by a handler that does nothing, so the write fails
// with EPIPE or EFBIG and the writer's own error handling runs (whole lines,
// one box). They are caught rather than ignored: a caught signal goes back to
// its default when a program is started (exec), an ignored one would stay
// ignored in the text editor or calculator started from here.
//
// Requests to end: SIGTERM (a service stop, the end of a desktop session),
// SIGHUP (the terminal closed) and SIGINT (Ctrl+C). The handler only writes
// the signal's number into a pipe; the program reads it in its event loop and
// ends as if its main window had been closed. Each handler is used once: a
// second signal of the same kind ends the process at once, and after the
// first one has been read, RestoreEndSignals puts all three back.
#pragma once

#include <csignal>
#include <mutex>

namespace kestrin {

void CatchWriteFailureSignals();

// Installs the handlers of SIGTERM, SIGHUP and SIGINT (a signal that is
// ignored, as under nohup, stays ignored) and returns the pipe's read end,
// non-blocking; -1 when no pipe could be made. A second call returns the same
// descriptor.
int CatchEndSignals();

// Reads what the handlers wrote: the first signal's number, 0 when none.
int TakeEndSignal(int readEnd);

// Gives the three signals back the dispositions they had before
// CatchEndSignals: another request now ends the process at once.
void RestoreEndSignals();

// Ends the process by the signal that asked for it (its default action), so
// that whoever started it sees how it ended.
[[noreturn]] void EndBySignal(int signal);

// While it lives, SIGTERM, SIGHUP and SIGINT wait (a file that has a name
// only for a moment, until a rename): each one that is not ignored goes to a
// handler that only notes it. At the end their own handling is put back and
// each one that came is raised again, as often as it came and in the order
// they came, to be carried out as it would have been, only later: a
// second request of a kind still ends the process. Handling belongs to the
// process, so this holds whichever thread a signal is given to; one thread
// at a time holds them, so that each puts back what was there before it.
class EndSignalsHeld {
 public:
  static constexpr int kCount = 3;  // the three signals
  EndSignalsHeld();
  ~EndSignalsHeld();
  EndSignalsHeld(const EndSignalsHeld&) = delete;
  EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;

 private:
  std::lock_guard<std::mutex> lock_;
  struct sigaction before_[kCount] = {};
  bool held_[kCount] = {};
};

}  // namespace kestrin
