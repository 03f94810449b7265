// The status publication.
#include "desktop/sync/status_feed.h"

namespace drive::sync {

StatusFeed::StatusFeed(std::shared_ptr<AppHandle> app, std::function<SyncStatus()> snapshot)
    : app_(std::move(app)), snapshot_(std::move(snapshot)) {}

void StatusFeed::emit() {
  // One publisher at a time. A request made while another thread publishes
  // is folded into that thread's next round, which takes a fresh snapshot:
  // a burst of reports publishes the latest state once, not once each.
  {
    std::lock_guard lock(emit_mu_);
    if (emitting_) {
      emit_again_ = true;
      return;
    }
    emitting_ = true;
  }
  for (;;) {
    const SyncStatus s = snapshot_();
    json::Json payload = s;
    (void)app_->emit("sync://status", payload);
    {
      std::lock_guard lock(listeners_mu_);
      for (const auto& listener : listeners_) listener(s);
    }
    std::lock_guard lock(emit_mu_);
    if (!emit_again_) {
      emitting_ = false;
      return;
    }
    emit_again_ = false;
  }
}

void StatusFeed::on_status(StatusListener listener) {
  std::lock_guard lock(listeners_mu_);
  listeners_.push_back(std::move(listener));
}

}  // namespace drive::sync
