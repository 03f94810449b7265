// open_core: opens the core services in their fixed order and returns the
// CoreState: the data directory ($XDG_DATA_HOME or ~/.local/share, joined
// with the application id; created with its parents, for the user alone:
// 0700, also when it was there already), the vault and
// session manager for the API base URL, the sync manager, the sign-out
// callback, the preferences, the updater (with `update_key`, by default the
// release key this build was configured with; `restart` ends an installation) and its
// update-required hook; then a wipe marker resumes the wipe, or a
// stored session starts sync; then the overlay server with its action
// callback and the provider server's two callbacks (app/file_actions.h),
// and the alert hub. Any one thread (setup uses "core-open"), once; it
// touches no GTK object, and what it emits is posted to the main thread.
//
// Failures: the data directory cannot be resolved or created, or there is
// no home directory; each is returned and nothing is started.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/core_state.h"
#include "app/file_actions.h"
#include "drive/core/result.h"
#include "desktop/launch/app_id.h"
#include "desktop/sync/session.h"
#include "desktop/sync/starters.h"
#include "desktop/update/public_key.h"
#include "desktop/update/restart.h"

namespace drive::app {

using launch::kAppId;

Result<std::filesystem::path> data_dir();
Result<std::filesystem::path> home_dir();

// `actions`: what the file-manager and file-provider callbacks reach.
Result<std::shared_ptr<CoreState>> open_core(std::shared_ptr<sync::AppHandle> app, const std::string& version,
                                             sync::Starters starters = {}, update::Restart restart = {},
                                             const std::string& update_key = update::built_in_public_key(),
                                             ActionSeams actions = {});

}  // namespace drive::app
