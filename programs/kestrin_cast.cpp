// KestrinCast: the terminal with its own build profile and transport.
#include "gui/program_main.h"

int main(int argc, char** argv) {
  return kestrin::ProgramMain(argc, argv, kestrin::BuildProfile::Cast(), nullptr);
}
