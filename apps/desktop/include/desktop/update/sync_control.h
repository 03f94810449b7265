// What an installation asks of sync: pause and wait until no drive syncs,
// stop within a limit, start again. `sync_control` builds it over the
// desktop's SyncManager, holding it weakly (a gone manager does nothing).
#pragma once

#include <functional>
#include <memory>

#include "drive/core/clock.h"

namespace drive::sync {
class SyncManager;
}

namespace drive::update {

struct SyncControl {
  std::function<void(Duration)> quiesce;
  std::function<void(Duration)> stop_within;
  std::function<void()> start;
};

SyncControl sync_control(const std::shared_ptr<sync::SyncManager>& manager);

}  // namespace drive::update
