// The run of a sender that comes again by itself, carried with its blocks
// from the window through the transport, so that a failure found later is
// told to the run it belongs to.
#pragma once

#include <cstdint>

namespace kestrin {

// What handed a block to SendBytes: a run of the send timer or of the
// trigger replies, or none.
struct SendRun {
  enum class Sender : std::uint8_t { None, SendTimer, TriggerReplies };
  Sender sender = Sender::None;
  std::uint64_t run = 0;
  bool operator==(const SendRun&) const = default;
};

}  // namespace kestrin
