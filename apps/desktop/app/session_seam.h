// The sync manager's session seam over the SessionManager, and its
// application handle over the shell. Every member may be called from any
// thread.
#pragma once

#include <memory>

#include "desktop/session/session_manager.h"
#include "desktop/shell/shell.h"
#include "desktop/sync/session.h"

namespace drive::app {

class SessionSeam final : public sync::Session {
 public:
  explicit SessionSeam(std::shared_ptr<desktop::SessionManager> session) : session_(std::move(session)) {}
  std::optional<sync::SessionAccount> account() override;
  bool retry_locked() override { return session_->retry_locked(); }
  void signed_out(const std::string& reason) override { session_->signed_out(reason); }
  Status finish_wipe() override;
  std::string api_base() const override { return session_->server(); }
  std::shared_ptr<Credentials> credentials() override { return session_; }

 private:
  std::shared_ptr<desktop::SessionManager> session_;
};

class ShellHandle final : public sync::AppHandle {
 public:
  explicit ShellHandle(shell::Shell& shell) : shell_(shell) {}
  Status emit(const std::string& event, const json::Json& payload) override { return shell_.emit(event, payload); }
  bool has_main_window() const override { return shell_.has_window("main"); }
  [[noreturn]] void fatal(const std::string& message) override;

 private:
  shell::Shell& shell_;
};

}  // namespace drive::app
