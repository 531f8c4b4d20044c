// The door through which the window and its transport open message boxes.
//
// A box runs an event loop of its own, in which socket, port and timer
// events go on being delivered. Opened from inside the receive processing (a
// trigger reply that cannot be sent, a recording that cannot be written),
// such a box would run the processing again inside itself, and a peer that
// keeps sending would stack box upon box until the program's stack runs out.
// The gate keeps that from happening:
//   - while data is being processed (a DataEvent is alive), a box that is
//     asked for waits until the processing has returned, and is then shown
//     from the main event loop; waiting boxes are shown one at a time;
//   - a box whose icon and text match a box that is open or waiting is not
//     opened a second time: one box for one kind of failure at a time;
//   - a box asked for during an event that comes again by itself (a tick of
//     the send timer, a trigger reply) first stops that event, so that it
//     does not come again behind the box, where a failure every time would
//     follow each box with the next one.
// Everything else is shown at once, as the underlying service does it.
// Once the program ends without its user (EndShowing), no box opens any more.
#pragma once

#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "gui/services.h"

namespace kestrin {

// What a box would have said, where no box opens: one line of the program's
// name and the text on the standard error output.
void WriteToStandardError(const QString& text);

class MessageGate : public MessageService {
 public:
  // Boxes of distinct texts that may wait at once; more are dropped.
  static constexpr std::size_t kMaxWaiting = 16;

  explicit MessageGate(MessageService& boxes) : boxes_(boxes) {}
  MessageGate(const MessageGate&) = delete;
  MessageGate& operator=(const MessageGate&) = delete;

  void Show(Icon icon, const QString& text) override;
  // A question needs its answer now: always asked at once.
  bool AskYesNo(const QString& text) override;

  // The program is ending without its user (the system asked it to): from
  // now on no box opens, so that nothing waits for an answer. What a box
  // would have said goes to the standard error output instead, boxes that
  // wait included, and a question is answered No, as a cancel would.
  void EndShowing();

  // Marks the processing of received data (or any other event that must
  // not run again inside a box) for as long as it lives.
  class DataEvent {
   public:
    explicit DataEvent(MessageGate& gate) : gate_(gate) { ++gate_.dataDepth_; }
    ~DataEvent() { gate_.LeaveDataEvent(); }
    DataEvent(const DataEvent&) = delete;
    DataEvent& operator=(const DataEvent&) = delete;

   private:
    MessageGate& gate_;
  };

  // Marks an event that comes again by itself, for as long as it lives: the
  // first box asked for meanwhile runs `stop` before anything else; so does
  // a question, and a box dropped as a repeat of one that is up.
  class RepeatingEvent {
   public:
    RepeatingEvent(MessageGate& gate, std::function<void()> stop)
        : gate_(gate), outer_(std::exchange(gate.stopRepeating_, std::move(stop))) {}
    ~RepeatingEvent() { gate_.stopRepeating_ = std::move(outer_); }
    RepeatingEvent(const RepeatingEvent&) = delete;
    RepeatingEvent& operator=(const RepeatingEvent&) = delete;

   private:
    MessageGate& gate_;
    std::function<void()> outer_;
  };

  std::size_t Waiting() const { return waiting_.size(); }

 private:
  struct Box {
    Icon icon;
    QString text;
    bool operator==(const Box&) const = default;
  };

  void LeaveDataEvent();
  void StopRepeatingEvent();
  void ShowNow(const Box& box);
  void ShowWaiting();

  MessageService& boxes_;
  bool ending_ = false;
  int dataDepth_ = 0;
  std::vector<Box> open_;
  std::deque<Box> waiting_;
  bool showingWaiting_ = false;
  // What stops the repeating event under way; empty once it has run.
  std::function<void()> stopRepeating_;
  // Owner of the queued calls, so that none outlives the gate.
  QObject context_;
};

}  // namespace kestrin
