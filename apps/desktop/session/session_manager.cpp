/*
 * Keeps the signed-in session's tokens in memory, with the vault as the copy that outlives the
 * process. load() fills memory from the vault, store() writes the vault first and memory second,
 * and access_token() hands out the held token while it is fresh, else goes through refresh().
 * Where both locks are needed, write_lock_ is taken before tokens_mutex_, and tokens_mutex_ is not
 * held across keyring calls, so token readers do not wait on them. ends_ counts endings, which
 * lets a slow re-read notice that its result is out of date.
 */
#include "desktop/session/session_manager.h"

namespace drive::desktop {

namespace fs = std::filesystem;

namespace session {

// A record saved for another server counts as no record, just like one that does not parse; it is
// left in the vault.
std::optional<Stored> read_stored(Vault& vault, const std::string& server) {
  auto secret = vault.load();
  if (!secret) return std::nullopt;
  auto stored = json::read<Stored>(*secret);
  if (!stored || stored->server != server) return std::nullopt;
  return std::move(stored).value();
}

// The access token is not in the stored record, so it starts as "" with expiry 0. fresh() is false
// for that, which sends the first access_token() call to refresh().
std::optional<Tokens> read(Vault& vault, const std::string& server) {
  auto stored = read_stored(vault, server);
  if (!stored) return std::nullopt;
  return Tokens{stored->server, stored->refresh_token, stored->user_id, stored->device_id, "", 0};
}

}  // namespace session

SessionManager::SessionManager(std::unique_ptr<Vault> vault, fs::path data_dir, std::string server,
                               std::string version, Seams seams)
    : vault_(std::move(vault)),
      data_dir_(std::move(data_dir)),
      server_(std::move(server)),
      version_(std::move(version)),
      api_(seams.api ? std::move(seams.api) : SessionApi::one_shot()),
      wall_(seams.wall ? std::move(seams.wall) : system_wall_clock()),
      steady_(seams.steady ? std::move(seams.steady) : system_steady_clock()) {}

std::shared_ptr<SessionManager> SessionManager::load(std::unique_ptr<Vault> vault, fs::path data_dir,
                                                     std::string server, std::string version, Seams seams) {
  auto manager = std::make_shared<SessionManager>(std::move(vault), std::move(data_dir), std::move(server),
                                                  std::move(version), std::move(seams));
  // While a wipe marker exists the vault is not read, so a restart in the middle of a wipe comes
  // up signed out.
  if (!WipeMarker::load(manager->data_dir_)) manager->tokens_ = session::read(*manager->vault_, manager->server_);
  return manager;
}

void SessionManager::on_signed_out(SignedOutCallback callback) {
  std::lock_guard lock(signed_out_mutex_);
  signed_out_callback_ = std::move(callback);
}

void SessionManager::on_update_required(UpdateRequiredCallback callback) {
  std::lock_guard lock(update_mutex_);
  update_required_callback_ = std::move(callback);
}

Status SessionManager::persist(const Stored& stored) {
  DRIVE_ASSIGN(auto text, json::write(stored));
  return vault_->save(text);
}

Status SessionManager::store(const WebSession& session) {
  if (auto marker = WipeMarker::load(data_dir_)) {
    // An unfinished wipe refuses new sessions; one that reached Deleted gives up its marker and
    // the store goes on.
    if (marker->stage != WipeStage::Deleted) return Error::signed_out("device_wipe");
    WipeMarker::remove(data_dir_);
  }
  const Stored stored{server_, session.refresh_token, session.user.id, session.device_id};
  // Held over both the save and the memory update, so that a clear() cannot fall between them and
  // leave the vault and memory disagreeing.
  std::lock_guard write(write_lock_);
  // A failed save returns here, with the tokens in memory still as they were.
  DRIVE_TRY(persist(stored));
  const std::int64_t expires_at = expiry_after(wall_(), session.expires_in);
  std::lock_guard lock(tokens_mutex_);
  tokens_ = Tokens{server_, stored.refresh_token, stored.user_id, stored.device_id, session.access_token, expires_at};
  unsaved_ = false;
  return ok();
}

bool SessionManager::adopt(const std::string& refresh_token) {
  {
    std::lock_guard lock(tokens_mutex_);
    tokens_ = Tokens{server_, refresh_token, "", "", "", 0};
    unsaved_ = false;
  }
  return refresh("").ok();
}

// The caller holds tokens_mutex_. ends_ rises even when no tokens were held, since a re-read may
// be under way at that moment.
void SessionManager::end_locked() {
  tokens_.reset();
  unsaved_ = false;
  ++ends_;
}

void SessionManager::clear() {
  std::lock_guard write(write_lock_);
  {
    std::lock_guard lock(tokens_mutex_);
    end_locked();
  }
  vault_->clear();
}

// The token comes back without a freshness check: it may have expired, and right after load() it
// is "" rather than nullopt.
std::optional<std::string> SessionManager::current() const {
  std::lock_guard lock(tokens_mutex_);
  if (!tokens_) return std::nullopt;
  return tokens_->access_token;
}

std::optional<Account> SessionManager::account() const {
  std::lock_guard lock(tokens_mutex_);
  if (!tokens_) return std::nullopt;
  return Account{tokens_->user_id, tokens_->device_id};
}

// Returns whether a session is held. While one caller re-reads the vault, others see rereading_
// and return at once with false instead of queueing.
bool SessionManager::retry_locked() {
  std::uint64_t ends = 0;
  {
    std::lock_guard lock(tokens_mutex_);
    if (tokens_ || rereading_ || WipeMarker::load(data_dir_) || !vault_->retry_due()) return tokens_.has_value();
    rereading_ = true;
    // Taken before the read to compare afterwards: if ends_ is 3 here and a clear() makes it 4,
    // the record read is dropped and the ended session does not come back.
    ends = ends_;
  }
  // The keyring is read without the lock, so that no token reader waits on it.
  auto read = session::read(*vault_, server_);
  std::lock_guard lock(tokens_mutex_);
  rereading_ = false;
  // A session stored or ended meanwhile is newer than what was read.
  if (!tokens_ && ends == ends_) tokens_ = std::move(read);
  return tokens_.has_value();
}

// The margin is strict: with now at 1,000,000, an expiry of 1,060,000 is not fresh and 1,060,001
// is.
bool SessionManager::fresh(const Tokens& tokens) const {
  if (tokens.access_token.empty()) return false;
  const std::int64_t now = wall_();
  // expires_at − now > 60 s, written so that nothing overflows.
  return tokens.expires_at > now && static_cast<std::uint64_t>(tokens.expires_at) -
                                            static_cast<std::uint64_t>(now) > 60'000U;
}

Result<std::string> SessionManager::access_token() {
  if (save_due()) {
    // This guard's name hides the refresh() method, but only inside the block, which also releases
    // refresh_lock_ before refresh(rejected) is called below.
    std::lock_guard refresh(refresh_lock_);
    save_again();
  }
  std::string rejected;
  {
    std::lock_guard lock(tokens_mutex_);
    if (!tokens_) return Error::signed_out("signed_out");
    if (fresh(*tokens_)) return tokens_->access_token;
    rejected = tokens_->access_token;
  }
  return refresh(rejected);
}

}  // namespace drive::desktop
