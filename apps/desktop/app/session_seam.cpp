/*
 * Answers the sync manager from the session manager: the account is narrowed to its two ids, and a
 * wipe finishes with ok only when no marker loads afterwards.
 */
#include "app/session_seam.h"

#include "drive/wipe/marker.h"
#include "desktop/shell/panic.h"

namespace drive::app {

std::optional<sync::SessionAccount> SessionSeam::account() {
  auto account = session_->account();
  if (!account) return std::nullopt;
  return sync::SessionAccount{account->user_id, account->device_id};
}

Status SessionSeam::finish_wipe() {
  session_->finish_wipe();
  if (WipeMarker::load(session_->data_dir())) return Error::io(0, "the wipe marker could not be removed");
  return ok();
}

void ShellHandle::fatal(const std::string& message) { shell::panic(message); }

}  // namespace drive::app
