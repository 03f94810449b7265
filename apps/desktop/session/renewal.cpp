// SessionManager's renewal: the refresh request, the persist of its result,
// the refusal table, and the later persists of renewed tokens the vault
// could not take.
#include "desktop/session/session_manager.h"

#include "drive/core/http_error.h"
#include "drive/remote/session.h"

namespace drive::desktop {

namespace {
// Shortest gap between two tries to persist the same renewed tokens. It is measured on the steady
// clock, so setting the system time neither shortens nor stretches it.
constexpr auto kSaveRetry = std::chrono::seconds(10);
}  // namespace

// The bound is inclusive: after a try at 5 s the next is due at exactly 15 s. With nothing
// unsaved, or no tokens, no save is due.
bool SessionManager::save_due() const {
  std::lock_guard lock(tokens_mutex_);
  return unsaved_ && tokens_ && steady_() - last_save_try_ >= kSaveRetry;
}

// Takes write_lock_ before tokens_mutex_, the same order as refresh(), and lets go of
// tokens_mutex_ while persist() runs so that readers do not wait for the vault.
void SessionManager::save_again() {
  std::lock_guard write(write_lock_);
  Stored stored;
  {
    std::lock_guard lock(tokens_mutex_);
    // The same condition as save_due(), tested again because another thread may have saved or
    // tried in the meantime.
    if (!unsaved_ || !tokens_ || steady_() - last_save_try_ < kSaveRetry) return;
    stored = tokens_->stored();
    // Stamped before the write, so a failed try also waits out the full gap.
    last_save_try_ = steady_();
  }
  if (!persist(stored)) return;
  std::lock_guard lock(tokens_mutex_);
  // Tokens replaced during the persist keep their own unsaved mark.
  if (tokens_ && tokens_->stored() == stored) unsaved_ = false;
}

void SessionManager::run_update_required() {
  std::lock_guard lock(update_mutex_);
  if (update_required_callback_) update_required_callback_();
}

// A failure without an HTTP answer passes through and leaves the session alone. A 401 or a
// suspended account ends it; a 426 only runs the update callback.
Result<std::string> SessionManager::refused(const Error& error, const std::string& access_token) {
  const HttpError* http = error.http();
  if (http == nullptr) return error;
  if (http->status == 401) {
    // The answer's own code wins if it is a sign-out code. Otherwise the revocation call is asked,
    // and "refresh_failed" stands in when that gives nothing.
    std::string reason = api::is_sign_out_code(http->code)
                             ? http->code
                             : api_->revocation(server_, access_token).value_or("refresh_failed");
    signed_out(reason);
    return Error::signed_out(reason);
  }
  if (http->status == 403 && http->code == "account_suspended") {
    signed_out("account_suspended");
    return Error::signed_out("account_suspended");
  }
  if (http->status == 426) run_update_required();
  return error;
}

Result<std::string> SessionManager::refresh(const std::string& rejected) {
  {
    std::unique_lock lock(tokens_mutex_);
    // Callers arriving during a renewal wait here, then take its token in the next check.
    renewed_.wait(lock, [this] { return !renewing_; });
    if (tokens_ && fresh(*tokens_) && tokens_->access_token != rejected) return tokens_->access_token;
  }
  std::lock_guard refresh_guard(refresh_lock_);
  save_again();
  // Ends the in-flight mark on every road out, before refresh_lock opens.
  struct InFlight {
    SessionManager& self;
    bool marked = false;
    ~InFlight() {
      if (!marked) return;
      {
        std::lock_guard lock(self.tokens_mutex_);
        self.renewing_ = false;
      }
      self.renewed_.notify_all();
    }
  } in_flight{*this};
  std::string refresh_token, access_token;
  std::uint64_t ends = 0;
  {
    std::lock_guard lock(tokens_mutex_);
    if (!tokens_) return Error::signed_out("signed_out");
    // Threads that passed the wait before renewing_ was set have queued on refresh_lock_; the
    // first one through has renewed for them.
    if (fresh(*tokens_) && tokens_->access_token != rejected) return tokens_->access_token;
    refresh_token = tokens_->refresh_token;
    access_token = tokens_->access_token;
    ends = ends_;
    renewing_ = true;
    in_flight.marked = true;
  }

  // tokens_mutex_ is free during the request, so a reader or a store() can go ahead.
  auto answer = api_->refresh(server_, refresh_token, version_);
  if (!answer) return refused(answer.error(), access_token);

  const Stored stored{server_, answer->refresh_token, answer->user.id.to_string(), answer->device_id.to_string()};
  std::lock_guard write(write_lock_);
  {
    // Signed out or wiped while the request was out: the answer is dropped.
    std::lock_guard lock(tokens_mutex_);
    if (ends_ != ends) return Error::signed_out("signed_out");
  }
  Status saved = persist(stored);
  const std::int64_t expires_at = expiry_after(wall_(), answer->expires_in);
  // Declared after in_flight and so released before its destructor, which locks tokens_mutex_
  // again.
  std::lock_guard lock(tokens_mutex_);
  // Replaced even if the persist failed: the service has rotated the refresh token, so the old one
  // is spent. save_again() retries the write.
  tokens_ = Tokens{server_, stored.refresh_token, stored.user_id, stored.device_id, answer->access_token, expires_at};
  unsaved_ = !saved.ok();
  if (!saved) {
    last_save_try_ = steady_();
    return saved.take_error();
  }
  return tokens_->access_token;
}

}  // namespace drive::desktop
