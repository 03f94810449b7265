// Window, quit and shutdown: the close and exit handlers the shell asks,
// quit (acts once; starts the quit worker) and the hand-over of a second
// launch. Any thread unless said otherwise.
#pragma once

#include <string>
#include <vector>

#include "app/core_state.h"
#include "desktop/front.h"
#include "desktop/drops/drops.h"
#include "desktop/links/link_handler.h"
#include "desktop/shell/shell.h"

namespace drive::app {

// Starts the orderly shutdown once: the quit worker stops the services
// (stop_services), sets `exiting` and asks the shell to exit with 0. True
// for the call that started it.
bool quit(shell::Shell& shell, Lifecycle& life);

// The quit worker's stop, in order: the overlay server, the provider
// domains told the page's "notRunning" label, the provider server closing,
// sync stopped (at most 5 s), a downloaded update installed.
void stop_services(CoreState& core);

// show_main, then "app://navigate" with {"route": route}; a failure to
// send is dropped.
void navigate(shell::Shell& shell, const std::string& route);

// Main thread: the window's close request (true: close) and the shell's
// exit request (true: exit); while not exiting an exit request becomes quit.
bool close_requested(const Lifecycle& life);
bool exit_requested(shell::Shell& shell, Lifecycle& life);

// The paths a second launch hands over: every argument after the program
// path, a relative one joined to `working_dir`; without a working
// directory relative arguments are dropped.
std::vector<std::string> handed_paths(const std::vector<std::string>& arguments, const std::string& working_dir);

// The hand-over callback: a link among the arguments goes to the link
// handler, the window is shown, and the paths go on to the dropped files.
void hand_over(shell::Shell& shell, const std::vector<std::string>& arguments, const std::string& working_dir);
// The same over the handler, the dropped files (either may be absent) and
// the window.
void hand_over_to(links::LinkHandler* handler, drops::Drops* drops, desktop::Front& front,
                  const std::vector<std::string>& arguments, const std::string& working_dir);

}  // namespace drive::app
