// KestrinCast: the terminal with its own build profile and the UDP transport.
#include <memory>

#include "gui/program_main.h"
#include "transport/udp/udp_transport.h"

int main(int argc, char** argv) {
  return kestrin::ProgramMain(argc, argv, kestrin::BuildProfile::Cast(),
                              [] { return std::make_unique<kestrin::UdpTransport>(); });
}
