/*
 * Holds the store and binding steps behind turning a drive on and removing its local copy.
 * switch_on() opens the store and settles its exclusions; finish_removal() destroys the store,
 * clears the folder and updates the binding in the caller's config, which the caller has to save.
 */
#include "sync/drive_steps.h"

#include <algorithm>
#include <system_error>

#include "drive/core/owner_only.h"
#include "drive/core/time.h"
#include "drive/store/store.h"
#include "desktop/folders/naming.h"

namespace drive::sync {

namespace fs = std::filesystem;

// All or nothing: the first bad text returns its error. Order and duplicates are kept.
Result<std::vector<NodeId>> parse_ids(const std::vector<std::string>& texts) {
  std::vector<NodeId> out;
  out.reserve(texts.size());
  for (const auto& t : texts) {
    DRIVE_ASSIGN(NodeId id, NodeId::from_str(t));
    out.push_back(id);
  }
  return out;
}

Result<Store> open_store_file(const fs::path& store_path, const StoreIdentity& identity) {
  DRIVE_TRY(make_owner_only_dirs(store_path.parent_path()));
  return Store::open(store_path, identity);
}

Status switch_on(const fs::path& store_path, const StoreIdentity& identity,
                 const std::optional<std::vector<NodeId>>& exclusions) {
  DRIVE_ASSIGN(Store store, open_store_file(store_path, identity));
  std::vector<NodeId> wanted;
  if (exclusions) {
    wanted = *exclusions;
  } else {
    DRIVE_ASSIGN(auto current, store.exclusions());
    for (const auto& f : current) wanted.push_back(f.id);
  }
  const NodeId root = NodeId::from_bytes(identity.namespace_id.bytes());
  // The root has the same bytes as the namespace id; excluding it would exclude the whole drive.
  std::erase(wanted, root);
  const std::int64_t now = now_ms();
  DRIVE_ASSIGN(auto stored, store.set_exclusions(wanted, now));
  // The store keeps an excluded root (a removal under way); turning on ends it.
  if (std::find(stored.begin(), stored.end(), root) != stored.end()) {
    std::erase(stored, root);
    DRIVE_TRY(store.intend(Intent::Exclude{stored}, now));
  }
  return ok();
}

// Returns the updated binding, an empty optional if it is not marked as removing, or not_found if
// there is no such binding.
Result<std::optional<folders::Binding>> finish_removal(folders::SyncConfig& config, const StoreIdentity& identity,
                                                       const fs::path& store_path, const std::string& ns) {
  const std::string account = identity.account.to_string();
  for (auto& b : config.bindings) {
    if (b.server != identity.server || b.account != account || b.namespace_id != ns) continue;
    if (!b.removing) return std::optional<folders::Binding>();
    // Destroyed first: on failure the binding still says removing, so the step can be repeated.
    DRIVE_TRY(Store::destroy(store_path));
    (void)folders::clear_folder(b.folder);
    b.kept = false;
    b.removing = false;
    return std::optional<folders::Binding>(b);
  }
  DRIVE_TRY(Store::destroy(store_path));
  return Error::not_found(ns);
}

}  // namespace drive::sync
