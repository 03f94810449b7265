// Steps of turning drives on and off and of finishing a removal that stand
// apart from the manager's locks: parsing the page's ids, opening and
// preparing a drive's state database for syncing, and the part of a removal done on
// the configuration. Callers hold whatever lock the step's data needs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/result.h"
#include "drive/store/identity.h"
#include "drive/store/store.h"
#include "desktop/folders/sync_config.h"

namespace drive::sync {

// Each text in order; the first that is not a UUID fails with its
// Error::InvalidId. Duplicates stay.
Result<std::vector<NodeId>> parse_ids(const std::vector<std::string>& texts);

// The drive's state database, its folder (the stores directory) made first
// with its parents, for the user alone; Error::Io when it cannot be made.
Result<Store> open_store_file(const std::filesystem::path& store_path, const StoreIdentity& identity);

// Creates the stores directory, opens the drive's store and records the
// exclusions: the given ones, or the current ones again. Either way the
// drive's root is taken out, so that a drive turned on during an unfinished
// removal syncs again instead of being emptied.
Status switch_on(const std::filesystem::path& store_path, const StoreIdentity& identity,
                 const std::optional<std::vector<NodeId>>& exclusions);

// Destroys the store, then clears the binding's folder of desktop clutter
// (a folder with anything else stays) and its "kept" and "removing" flags;
// a copy of the binding, or Error::NotFound with the namespace text. A
// binding no longer being removed (turned on again meanwhile) is left as it
// is, store included: none.
Result<std::optional<folders::Binding>> finish_removal(folders::SyncConfig& config, const StoreIdentity& identity,
                                                       const std::filesystem::path& store_path,
                                                       const std::string& ns);

}  // namespace drive::sync
