// The main block of a program: application title, the forms, the loop.
#pragma once

#include <functional>
#include <memory>

#include "gui/build_profile.h"
#include "gui/transport_seam.h"

namespace kestrin {

// Runs a whole program with its profile and its transport (may be null).
int ProgramMain(int argc, char** argv, const BuildProfile& profile,
                const std::function<std::unique_ptr<Transport>()>& makeTransport);

}  // namespace kestrin
