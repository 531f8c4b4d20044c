// What one link may hold unsent, and the log lines that tell the user when
// blocks had to be refused because the peer (or a slow line) does not take
// them. A transport asks Admit() before it queues a block; a refused block is
// not queued at all, so what is already queued is never lost or reordered.
//
// One episode: from the first refused block until a block fits again. The
// first refusal of an episode yields one log line; the block that fits again
// yields one more with the total that was not sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrin {

class SendBacklog {
 public:
  // A few MB per link, beyond what the kernel buffers.
  static constexpr std::int64_t kDefaultLimit = 4 * 1024 * 1024;

  explicit SendBacklog(std::int64_t limit = kDefaultLimit) : limit_(limit > 0 ? limit : 1) {}

  std::int64_t Limit() const { return limit_; }
  bool InEpisode() const { return inEpisode_; }
  std::int64_t RefusedInEpisode() const { return refused_; }

  struct Verdict {
    bool admit = false;
    // A line for the receive log, when this call starts or ends an episode.
    std::optional<std::string> logLine;
  };

  // pending: bytes the link holds unsent now; count: the new block.
  Verdict Admit(std::int64_t pending, std::int64_t count);

  // Forgets the episode (a new connection, a close).
  void Reset() {
    inEpisode_ = false;
    refused_ = 0;
  }

 private:
  std::int64_t limit_;
  bool inEpisode_ = false;
  std::int64_t refused_ = 0;
};

}  // namespace kestrin
