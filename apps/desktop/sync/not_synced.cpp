// The status of a drive that has no runner.
#include "drive/core/time.h"
#include "drive/core/utf8.h"
#include "desktop/sync/sync_manager.h"

namespace drive::sync {

// Builds a status from the drive's binding and its store's archived statistics, without needing a
// runner; mark_not_synced() files it whatever the generation. An id that does not parse, or
// statistics that cannot be read, leave their field at its default.
NamespaceStatus SyncManager::not_synced(const folders::Binding& b, const std::string& organization_name) const {
  NamespaceStatus st;
  if (auto ns = NamespaceId::from_str(b.namespace_id); ns.ok()) st.namespace_id = *ns;
  st.organization_id = b.organization_id;
  st.organization_name = organization_name;
  st.kind = b.kind;
  st.drive_name = b.drive_name;
  // A binding whose files were not kept reports no folder, so lookups by status find none to open.
  if (b.kept) st.folder = lossy_utf8(b.folder.native());
  st.state = SyncState::NotSynced;
  if (auto found = identity(b.account, b.namespace_id); found.ok()) {
    if (auto stats = Store::archived_stats(found->second, found->first, now_ms()); stats.ok()) st.stats = *stats;
  }
  return st;
}

void SyncManager::mark_not_synced(const folders::Binding& b) {
  // The organization's name is not in the binding, so it is read from the old status before that
  // is overwritten.
  run_.put_status(b.namespace_id, not_synced(b, run_.organization_name(b.namespace_id)));
}

}  // namespace drive::sync
