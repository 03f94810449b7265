// Support of the tests and benchmarks that run the whole program: child
// processes, a private Xvfb server, and the program's window "Ulo Drive"
// looked up on it. Tests and benchmarks only; one thread.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/x_server.h"

namespace drive::app::testing {

using Clock = std::chrono::steady_clock;
inline constexpr auto kPatience = std::chrono::seconds(120);

// Waits for the child's end; its exit status, -1 when it died by a signal
// or did not end in time (then it is killed).
inline int wait_exit(pid_t pid) {
  const auto until = Clock::now() + kPatience;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Polls `done` until it holds; false after kPatience.
template <class F>
bool eventually(F done, std::chrono::milliseconds every = std::chrono::milliseconds(50)) {
  const auto until = Clock::now() + kPatience;
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(every);
  }
  return true;
}

// Runs this program again under the desktop test launcher `launcher`
// unless it already runs there (true); false when that fails.
inline bool under_test_launcher(const char* launcher) {
  if (std::getenv("DESKTOP_TEST_ROOT") != nullptr) return true;
  std::string self = std::filesystem::read_symlink("/proc/self/exe");
  char* again[] = {const_cast<char*>(launcher), self.data(), nullptr};
  ::execv(launcher, again);
  std::perror(launcher);
  return false;
}

inline int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// The first window named `name` below `w`, 0 when there is none; with
// `viewable`, the first that is also mapped. The tray's stand-in icon, when
// no tray host runs, may carry the same name in an unmapped window. The
// program's windows come and go during the walk, so X errors are ignored
// from here on: Xlib's own handler would end this process.
inline Window find_window(Display* x, Window w, const std::string& name = "Ulo Drive", bool viewable = false) {
  XSetErrorHandler(ignore_x_errors);
  char* found_name = nullptr;
  if (XFetchName(x, w, &found_name) != 0 && found_name != nullptr) {
    bool match = name == found_name;
    XFree(found_name);
    XWindowAttributes attributes{};
    if (match && viewable) match = XGetWindowAttributes(x, w, &attributes) != 0 && attributes.map_state == IsViewable;
    if (match) return w;
  }
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  Window hit = 0;
  if (XQueryTree(x, w, &root, &parent, &children, &count) != 0) {
    for (unsigned int i = 0; i < count && hit == 0; ++i) hit = find_window(x, children[i], name, viewable);
    if (children != nullptr) XFree(children);
  }
  return hit;
}

// Asks the window `w` to close, as a window manager would (WM_DELETE_WINDOW).
inline void ask_to_close(Display* x, Window w) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = w;
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(x, w, False, NoEventMask, &event);
  XFlush(x);
}

}  // namespace drive::app::testing
