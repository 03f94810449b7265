// The runners' reports: each runner's StatusSink records its status, starts
// a removal's completion, signs a refused session out and publishes the
// status. A drive the service removed keeps its binding, so that when the
// service lists it again it resumes in the same folder (attach.cpp).
#include "desktop/sync/sync_manager.h"

namespace drive::sync {

StatusSink SyncManager::sink(std::string ns, GenerationCell generation) {
  std::weak_ptr<SyncManager> weak = weak_from_this();
  return [weak, ns = std::move(ns), generation = std::move(generation)](const NamespaceStatus& report) {
    if (auto self = weak.lock()) self->on_report(ns, generation, report);
  };
}

void SyncManager::on_report(const std::string& ns, const GenerationCell& generation, const NamespaceStatus& report) {
  const std::optional<bool> start_removal = run_.report(ns, generation, report);
  if (!start_removal) return;
  if (*start_removal) {
    auto self = shared_from_this();
    auto thread = starters_.thread("sync-remove", [self, ns] { self->finish_removal(ns); });
    if (thread.ok()) {
      thread->detach();
    } else {
      // Left marked, no later report would start it.
      run_.end_removal(ns);
    }
  }
  if (report.state == SyncState::SignedOut) {
    auto self = shared_from_this();
    const std::string reason = sign_out_reason(report.reason);
    auto thread = starters_.thread("", [self, reason] {
      if (self->session_->retry_locked()) self->session_->signed_out(reason);
    });
    if (!thread.ok()) app_->fatal("failed to spawn thread");
    thread->detach();
  }
  emit();
}

}  // namespace drive::sync
