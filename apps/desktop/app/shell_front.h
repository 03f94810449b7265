// The window and the page's events as the deep links and dropped files
// reach them: the shell's window "main" and its event emission. Any thread.
#pragma once

#include "desktop/front.h"
#include "desktop/shell/shell.h"

namespace drive::app {

class ShellFront final : public desktop::Front {
 public:
  explicit ShellFront(shell::Shell& shell) : shell_(shell) {}
  void show_main() override { shell_.show_main(); }
  Status emit(const std::string& event, const json::Json& payload) override { return shell_.emit(event, payload); }

 private:
  shell::Shell& shell_;
};

}  // namespace drive::app
