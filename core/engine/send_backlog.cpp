#include "engine/send_backlog.h"

namespace kestrin {

SendBacklog::Verdict SendBacklog::Admit(std::int64_t pending, std::int64_t count) {
  Verdict v;
  if (pending < 0) pending = 0;
  if (count < 0) count = 0;
  // An empty link always takes a block, so one block larger than the limit
  // can still go out on its own.
  v.admit = pending == 0 || pending + count <= limit_;
  if (v.admit) {
    if (inEpisode_) {
      v.logLine = "Sending again: " + std::to_string(refused_) +
                  " bytes in all were not sent while the peer was not reading";
      Reset();
    }
    return v;
  }
  if (!inEpisode_) {
    inEpisode_ = true;
    v.logLine = "Send queue full: " + std::to_string(count) + " bytes not sent, the peer is not reading";
  }
  refused_ += count;
  return v;
}

}  // namespace kestrin
