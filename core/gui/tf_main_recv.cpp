// Receive processing and the receive display.
#include "gui/tf_main.h"

namespace kestrin {

void Tf_main::BuildRecvView() {}

void Tf_main::ProcessRecvData(const std::uint8_t* /*bytes*/, int /*count*/) {
  // No transport delivers blocks yet; the receive engine takes them here.
}

}  // namespace kestrin
