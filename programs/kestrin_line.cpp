// KestrinLine: the terminal with its own build profile and the serial transport.
#include <memory>

#include "gui/program_main.h"
#include "transport/serial/serial_transport.h"

int main(int argc, char** argv) {
  return kestrin::ProgramMain(argc, argv, kestrin::BuildProfile::Line(),
                              [] { return std::make_unique<kestrin::SerialTransport>(); });
}
