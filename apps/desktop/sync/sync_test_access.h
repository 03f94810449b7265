// SyncManagerTestAccess: the sync tests' way to file a streaming worker in
// the run state, which nothing in the application does (no platform entry
// serves streaming drives here). Tests only.
#pragma once

#include <mutex>
#include <string>
#include <utility>

#include "desktop/sync/sync_manager.h"

namespace drive::sync {

class SyncManagerTestAccess {
 public:
  explicit SyncManagerTestAccess(SyncManager& manager) : m_(manager) {}

  void add_streaming(const std::string& ns, StreamHandle handle) {
    std::lock_guard lock(m_.run_.mu_);
    m_.run_.streaming_.insert_or_assign(ns, Streaming{std::move(handle), ns});
  }
  bool streaming(const std::string& ns) const {
    std::lock_guard lock(m_.run_.mu_);
    return m_.run_.streaming_.count(ns) != 0;
  }

 private:
  SyncManager& m_;
};

}  // namespace drive::sync
