// SessionManager's endings: sign-out, and the device wipe's marker.
#include "desktop/session/session_manager.h"

namespace drive::desktop {

void SessionManager::signed_out(const std::string& reason) {
  // begin_wipe() runs only for "device_wipe". If it yields a marker, the vault is kept; without
  // one, the session is cleared as in a plain sign-out.
  if (reason != "device_wipe" || !begin_wipe()) clear();
  std::lock_guard lock(signed_out_mutex_);
  if (signed_out_callback_) signed_out_callback_(reason);
}

std::optional<WipeMarker> SessionManager::begin_wipe() {
  // A repeated wipe returns the marker already saved, so its refresh token, start time and stage
  // are not overwritten.
  if (auto marker = WipeMarker::load(data_dir_)) {
    std::lock_guard lock(tokens_mutex_);
    end_locked();
    return marker;
  }
  std::string refresh_token;
  bool held = false;
  {
    std::lock_guard lock(tokens_mutex_);
    held = tokens_.has_value();
    if (held) refresh_token = tokens_->refresh_token;
    end_locked();
  }
  // Without tokens in memory the vault's copy is read, outside the lock.
  if (!held) {
    if (auto stored = session::read_stored(*vault_, server_)) refresh_token = stored->refresh_token;
  }
  if (refresh_token.empty()) return std::nullopt;
  WipeMarker marker{server_, refresh_token, wall_(), WipeStage::Started};
  if (!marker.save(data_dir_)) return std::nullopt;
  return marker;
}

// The marker goes last: if the process stops after the vault is cleared, the next load() still
// finds it and loads no tokens.
void SessionManager::finish_wipe() {
  std::lock_guard write(write_lock_);
  {
    std::lock_guard lock(tokens_mutex_);
    end_locked();
  }
  vault_->clear();
  WipeMarker::remove(data_dir_);
}

}  // namespace drive::desktop
