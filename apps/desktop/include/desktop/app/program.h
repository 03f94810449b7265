// The program: the single-instance guard before GTK, the shell made from
// the application context over the embedded page (built on a thread with
// an 8 MiB stack), the managed objects, the handlers, and setup once the
// loop runs. Does not return. `update_key` is the updater's public key
// (blank: updates off).
#pragma once

#include <string>

#include "desktop/update/public_key.h"

namespace drive::app {

[[noreturn]] void run(int argc, char** argv, std::string update_key = update::built_in_public_key());

}  // namespace drive::app
