/*
 * Wraps a sync manager in three callbacks that hold it weakly: each keeps it alive just for its
 * own call and does nothing once it is gone.
 */
#include "desktop/update/sync_control.h"

#include "desktop/sync/sync_manager.h"

namespace drive::update {

SyncControl sync_control(const std::shared_ptr<sync::SyncManager>& manager) {
  std::weak_ptr<sync::SyncManager> weak = manager;
  return SyncControl{
      [weak](Duration limit) {
        if (auto m = weak.lock()) m->quiesce(limit);
      },
      [weak](Duration limit) {
        if (auto m = weak.lock()) m->stop_within(limit);
      },
      [weak] {
        if (auto m = weak.lock()) m->start();
      },
  };
}

}  // namespace drive::update
