// A one-shot timer for waits longer than a QTimer can hold (its interval is a
// 32-bit count of milliseconds, about 24.8 days): it waits in steps of at
// most `longestStepMs` and fires once the whole interval has passed on the
// monotonic clock.
#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <climits>

namespace kestrin {

class LongTimer : public QObject {
  Q_OBJECT
 public:
  explicit LongTimer(QObject* parent = nullptr, qint64 longestStepMs = 24LL * 3600 * 1000)
      : QObject(parent), longestStep_(std::clamp<qint64>(longestStepMs, 1, INT_MAX)) {
    step_.setSingleShot(true);
    connect(&step_, &QTimer::timeout, this, [this] { Step(); });
  }

  // Fires Timeout once, intervalMs from now; a running wait starts over.
  void Start(qint64 intervalMs) {
    interval_ = std::max<qint64>(intervalMs, 0);
    deadline_ = QDeadlineTimer(interval_, Qt::PreciseTimer);
    active_ = true;
    Arm();
  }
  void Stop() {
    active_ = false;
    step_.stop();
  }
  bool IsActive() const { return active_; }
  qint64 IntervalMs() const { return interval_; }
  // What is left of the wait, in milliseconds (0 when not active).
  qint64 RemainingMs() const { return active_ ? std::max<qint64>(deadline_.remainingTime(), 0) : 0; }

 signals:
  void Timeout();

 private:
  void Arm() { step_.start(static_cast<int>(std::min(RemainingMs(), longestStep_))); }
  void Step() {
    if (!active_) return;
    if (deadline_.remainingTime() > 0) {
      Arm();
      return;
    }
    active_ = false;
    emit Timeout();
  }

  QTimer step_;
  QDeadlineTimer deadline_;
  qint64 interval_ = 0;
  qint64 longestStep_;
  bool active_ = false;
};

}  // namespace kestrin
