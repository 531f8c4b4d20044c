// KestrinNet: the terminal with its own build profile and the TCP transport.
#include <memory>

#include "gui/program_main.h"
#include "transport/tcp/tcp_transport.h"

int main(int argc, char** argv) {
  return kestrin::ProgramMain(argc, argv, kestrin::BuildProfile::Net(),
                              [] { return std::make_unique<kestrin::TcpTransport>(); });
}
