// For programs that are not started by ctest (the benchmarks): makes sure
// the program runs under the desktop test launcher, re-executing itself
// through it when it does not. Call first thing in main.
#pragma once

namespace drive::desktop::testing {

// Returns only when already under the launcher; otherwise execs the
// launcher with the same arguments (and exits 127 when that fails).
void ensure_private_bus(int argc, char** argv);

}  // namespace drive::desktop::testing
