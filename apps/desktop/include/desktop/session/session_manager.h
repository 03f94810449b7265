// SessionManager: the one owner of the signed-in session. The page hands
// its session over (store) or a bare refresh token (adopt); from then on the
// manager keeps the refresh token in the vault, renews access tokens for the
// page and for every drive's API client (it is their Credentials), and turns
// the server's refusals into a sign-out, a device wipe or an update check.
//
// Renewal (refresh): under `refresh_lock` for the whole renewal. A caller
// whose rejected token was already replaced (or who passes "" while a fresh
// token exists) gets the current token without a request, so N callers
// refused at once cost one renewal. A token is handed out while more than
// 60 s remain before its expiry. Refusals of the renewal:
//   401 "device_wipe" | "device_revoked" | "account_suspended": sign-out
//       with that code;
//   other 401: sign-out with the revocation lookup's code or "refresh_failed";
//   403 "account_suspended": sign-out with it;
//   426: the update-required callback, session kept;
//   anything else (other statuses, offline, unreadable): returned, session kept.
// A renewal whose result cannot be persisted still returns the persist
// error, but keeps the renewed tokens in memory (the server has spent the old
// refresh token) and marks them unsaved: each later access_token or refresh
// tries the persist again first, at most once per 10 s, until one succeeds
// or the session is replaced or ended.
//
// Sign-out (signed_out): "device_wipe" begins a device wipe (wipe.json with
// the refresh token at stage "started", the stored session kept for the
// wipe's confirmation); without a refresh token or when the marker cannot
// be written, and for every other reason, the session is cleared. Then the
// signed-out callback runs with the reason.
//
// Threads: every operation may be called from any thread. Locks, in the
// order they are taken: `refresh_lock` (renewals; held across the requests,
// the persist, the sign-out and the callbacks they run; a caller that
// arrives while a renewal is out first waits for its end and takes its
// token if that answers it, so a burst of callers does not queue up one by
// one behind the lock), `write_lock` (one
// persist together with the replacement of the tokens it persisted, so the
// vault and memory always end on the same writer), `tokens` (never held
// across a request or a keyring call: retry_locked and begin_wipe read the
// vault first and take the lock to install or drop the result). The callback slots have a lock each, held while the callback
// runs; callbacks must only start other work and return.
//
// No token ever appears in an error text or an output stream.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "desktop/session/clocks.h"
#include "desktop/session/records.h"
#include "desktop/session/session_api.h"
#include "desktop/session/vault.h"
#include "drive/core/transport.h"
#include "drive/wipe/marker.h"

namespace drive::desktop {

using SignedOutCallback = std::function<void(const std::string& reason)>;
using UpdateRequiredCallback = std::function<void()>;

struct Account {
  std::string user_id;
  std::string device_id;
  friend bool operator==(const Account&, const Account&) = default;
};

namespace session {
// The vault's record when it reads and belongs to `server`.
std::optional<Stored> read_stored(Vault& vault, const std::string& server);
// The stored session of `server` from the vault as tokens without an access
// token (so the first use renews); nothing when the vault has none, the
// record does not read, or it belongs to another server (then it stays).
std::optional<Tokens> read(Vault& vault, const std::string& server);
}  // namespace session

class SessionManager : public Credentials {
 public:
  // Test seams; the defaults are the engine's one-shot calls and the system
  // clocks.
  struct Seams {
    std::shared_ptr<SessionApi> api;
    WallClock wall;
    SteadyClock steady;
  };

  // A wipe marker in `data_dir` (any stage): no tokens, the vault unread.
  // Otherwise the stored session of `server`.
  static std::shared_ptr<SessionManager> load(std::unique_ptr<Vault> vault, std::filesystem::path data_dir,
                                              std::string server, std::string version, Seams seams = {});

  void on_signed_out(SignedOutCallback callback);
  void on_update_required(UpdateRequiredCallback callback);

  // Error::SignedOut("device_wipe") during an unfinished wipe (a finished
  // one's marker is removed first); the persist error when the vault cannot
  // take it. The tokens change only after a successful persist.
  Status store(const WebSession& session);
  // Takes the refresh token alone (nothing persisted, no marker consulted)
  // and renews with it; true when that gave a token.
  bool adopt(const std::string& refresh_token);
  void clear();

  // The access token at this moment (maybe empty or expired); none when
  // signed out.
  std::optional<std::string> current() const;
  std::optional<Account> account() const;

  // Error::Serialization or the vault's Error::Io.
  Status persist(const Stored& stored);
  void signed_out(const std::string& reason);
  std::optional<WipeMarker> begin_wipe();
  void finish_wipe();
  // Whether a session is present, after re-reading a locked keyring when
  // the vault says a retry is due (never while a wipe marker exists).
  bool retry_locked();

  // Credentials. Error::SignedOut("signed_out") without a session.
  Result<std::string> access_token() override;
  Result<std::string> refresh(const std::string& rejected) override;

  const std::string& server() const { return server_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }
  Vault& vault() { return *vault_; }

  SessionManager(std::unique_ptr<Vault> vault, std::filesystem::path data_dir, std::string server,
                 std::string version, Seams seams);

 private:
  bool fresh(const Tokens& tokens) const;
  // Drops the tokens; the caller holds `tokens_mutex_`.
  void end_locked();
  bool save_due() const;
  // The caller holds `refresh_lock_`.
  void save_again();
  Result<std::string> refused(const Error& error, const std::string& access_token);
  void run_update_required();

  std::unique_ptr<Vault> vault_;
  const std::filesystem::path data_dir_;
  const std::string server_;
  const std::string version_;
  std::shared_ptr<SessionApi> api_;
  WallClock wall_;
  SteadyClock steady_;

  std::mutex refresh_lock_;
  std::mutex write_lock_;
  mutable std::mutex tokens_mutex_;
  std::optional<Tokens> tokens_;
  // Renewed tokens the vault has not taken yet, and when it was last tried.
  bool unsaved_ = false;
  std::chrono::steady_clock::time_point last_save_try_{};
  // A renewal request is out; callers that arrive meanwhile wait for it on
  // `renewed_` and take its token without queueing on `refresh_lock`.
  bool renewing_ = false;
  std::condition_variable renewed_;
  // Counts every end of the session (clear, wipe), so a renewal or a
  // keyring re-read that overlapped one does not bring the session back.
  std::uint64_t ends_ = 0;
  // A re-read of a locked keyring is out; other callers answer at once.
  bool rereading_ = false;

  std::mutex signed_out_mutex_;
  SignedOutCallback signed_out_callback_;
  std::mutex update_mutex_;
  UpdateRequiredCallback update_required_callback_;
};

}  // namespace drive::desktop
