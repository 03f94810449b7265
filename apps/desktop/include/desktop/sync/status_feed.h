// StatusFeed: publishes the sync status to the page ("sync://status") and to
// the listeners, one publisher at a time. Holds the listeners and the
// publisher's state, each under a lock of its own.
//
// It calls the snapshot function it was given with none of its locks held,
// and the listeners under the listeners' lock only; so the snapshot may call
// any other part, and neither may be called with another part's lock held.
// Any thread may call; a listener may call `emit` (its request is folded
// into the round under way).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "desktop/sync/session.h"
#include "desktop/sync/sync_status.h"

namespace drive::sync {

using StatusListener = std::function<void(const SyncStatus&)>;

class StatusFeed {
 public:
  StatusFeed(std::shared_ptr<AppHandle> app, std::function<SyncStatus()> snapshot);

  // Publishes a fresh snapshot; while another thread publishes, leaves the
  // publishing to it (it takes one more snapshot before it returns).
  void emit();
  void on_status(StatusListener listener);

 private:
  std::shared_ptr<AppHandle> app_;
  std::function<SyncStatus()> snapshot_;
  std::mutex listeners_mu_;
  std::vector<StatusListener> listeners_;
  // The publisher and the request folded into its next round.
  std::mutex emit_mu_;
  bool emitting_ = false;
  bool emit_again_ = false;
};

}  // namespace drive::sync
