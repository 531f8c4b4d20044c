#include "gui/message_gate.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <cstdio>

namespace kestrin {

void WriteToStandardError(const QString& text) {
  const QByteArray line = (QCoreApplication::applicationName() + QStringLiteral(": ") + text).toLocal8Bit();
  std::fprintf(stderr, "%s\n", line.constData());
  std::fflush(stderr);
}

bool MessageGate::AskYesNo(const QString& text) {
  StopRepeatingEvent();
  if (!ending_) return boxes_.AskYesNo(text);
  WriteToStandardError(text + QStringLiteral(" -> No"));
  return false;
}

void MessageGate::EndShowing() {
  ending_ = true;
  for (const Box& box : waiting_) WriteToStandardError(box.text);
  waiting_.clear();
}

void MessageGate::Show(Icon icon, const QString& text) {
  StopRepeatingEvent();
  const Box box{icon, text};
  if (std::find(open_.begin(), open_.end(), box) != open_.end() ||
      std::find(waiting_.begin(), waiting_.end(), box) != waiting_.end()) {
    return;  // the same box is up (or about to be)
  }
  if (ending_) {
    WriteToStandardError(text);
    return;
  }
  if (dataDepth_ == 0) {
    ShowNow(box);
    return;
  }
  if (waiting_.size() < kMaxWaiting) waiting_.push_back(box);
}

void MessageGate::StopRepeatingEvent() {
  // Once per event: the function ends the event's source, not the event.
  if (const std::function<void()> stop = std::exchange(stopRepeating_, nullptr)) stop();
}

void MessageGate::LeaveDataEvent() {
  if (--dataDepth_ > 0 || waiting_.empty()) return;
  // Shown once the event that asked for them has returned to the loop.
  QMetaObject::invokeMethod(&context_, [this] { ShowWaiting(); }, Qt::QueuedConnection);
}

void MessageGate::ShowNow(const Box& box) {
  if (ending_) {
    WriteToStandardError(box.text);
    return;
  }
  open_.push_back(box);
  boxes_.Show(box.icon, box.text);
  // Boxes close in the reverse order of opening; take this one's entry.
  open_.erase(std::find(open_.rbegin(), open_.rend(), box).base() - 1);
}

void MessageGate::ShowWaiting() {
  // A box shown from here runs a loop in which more data events may ask for
  // boxes and queue this call again: the running round shows those after
  // its box has closed. A data event running a loop of its own (nothing in
  // the program does) leaves them for when it has returned.
  if (showingWaiting_ || dataDepth_ > 0) return;
  showingWaiting_ = true;
  while (!waiting_.empty()) {
    const Box box = waiting_.front();
    waiting_.pop_front();
    ShowNow(box);
  }
  showingWaiting_ = false;
}

}  // namespace kestrin
