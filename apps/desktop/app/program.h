// The program: the single-instance guard before GTK, the shell made from
// the application context over the embedded page (built on a thread with
// an 8 MiB stack), the managed objects, the handlers, and setup once the
// loop runs. Does not return.
#pragma once

namespace drive::app {

[[noreturn]] void run(int argc, char** argv);

}  // namespace drive::app
