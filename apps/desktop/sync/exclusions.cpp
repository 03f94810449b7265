// A drive's excluded folders, read and replaced through a short-lived store
// connection of the desktop's own, beside the runner's.
#include <sys/stat.h>

#include "drive/core/time.h"
#include "sync/drive_steps.h"
#include "desktop/sync/sync_manager.h"

namespace drive::sync {

Result<std::vector<selective::ExcludedFolder>> SyncManager::exclusions(const std::string& ns) const {
  const auto user = user_id();
  if (!user) return std::vector<selective::ExcludedFolder>{};
  DRIVE_ASSIGN(auto found, identity(*user, ns));
  // A drive that never synced, or whose state went, excludes nothing; and a
  // read must not make a database.
  struct stat st {};
  if (::lstat(found.second.c_str(), &st) != 0) return std::vector<selective::ExcludedFolder>{};
  DRIVE_ASSIGN(Store store, open_store(*user, ns));
  return store.exclusions();
}

Result<std::vector<std::string>> SyncManager::set_exclusions(const std::string& ns,
                                                             const std::vector<std::string>& ids) {
  const auto user = user_id();
  if (!user) return Error::signed_out("no session");
  DRIVE_ASSIGN(auto parsed, parse_ids(ids));
  std::vector<NodeId> stored;
  {
    DRIVE_ASSIGN(Store store, open_store(*user, ns));
    DRIVE_ASSIGN(stored, store.set_exclusions(parsed, now_ms()));
  }
  run_.wake(ns, Wake::Retry);
  std::vector<std::string> out;
  out.reserve(stored.size());
  for (const auto& id : stored) out.push_back(id.to_string());
  return out;
}

Result<std::vector<std::string>> SyncManager::include(const std::string& ns, const NodeId& node) {
  DRIVE_ASSIGN(auto current, exclusions(ns));
  std::vector<std::string> rest;
  for (const auto& f : current)
    if (f.id != node) rest.push_back(f.id.to_string());
  return set_exclusions(ns, rest);
}

}  // namespace drive::sync
