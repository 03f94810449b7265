// The store's statistics calls: the summed view and the last full sync.
#include "drive/store/store.h"
#include "store_impl.h"

namespace drive {

Result<Stats> Store::stats(std::int64_t now) {
  DRIVE_ASSIGN(auto days, store::read_days(impl_->db));
  Stats s = stats::sum(days, now);
  DRIVE_ASSIGN(s.last_full_sync, store::read_last_full_sync(impl_->db));
  return s;
}

Status Store::full_sync(std::int64_t at) {
  DRIVE_ASSIGN(auto stmt, impl_->db.prepare("UPDATE sync_stats_state SET last_full_sync = ?1 WHERE singleton = 1"
                                            " AND (last_full_sync IS NULL OR last_full_sync < ?1 - 60000)"));
  DRIVE_TRY(stmt.bind(1, at));
  return stmt.run();
}

}  // namespace drive
