// Child processes for desktop tests: run a program to its end with some
// standard input and collect what it printed, or start one that keeps
// running. Programs are looked up on PATH. Callable from any thread.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace drive::desktop::testing {

struct Finished {
  int status = -1;  // exit status; -1 when it could not run or died by a signal
  std::string out;
  std::string err;
};

// Runs `argv` with `input` on its standard input, waits for it to end.
Finished run(const std::vector<std::string>& argv, const std::string& input = "",
             const std::vector<std::string>& extra_env = {});

// A running child; ends it with SIGTERM and reaps it on destruction.
class Child {
 public:
  // Starts `argv` with `input` written to its standard input (then closed);
  // its output goes to `log` (appended). Throws when it cannot start.
  Child(const std::vector<std::string>& argv, const std::string& input, const std::string& log);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // True once the child has ended (reaps it).
  bool ended();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

}  // namespace drive::desktop::testing
