// The streaming cache limit and the two per-item actions of the file
// provider (keep downloaded, remove download), each on a one-shot thread.
// No provider entry exists on this desktop, so enforcement finds no cache
// and the actions return at once; evicting an item is a domain operation
// this desktop lacks, which the page hears as "provider.evict".
#include <algorithm>

#include "drive/stream/stream_drive.h"
#include "sync/sync_manager.h"

namespace drive::sync {

namespace {
constexpr auto kAfterUnpin = std::chrono::milliseconds(500);
}

Status SyncManager::set_stream_cache(std::optional<std::int64_t> limit) {
  DRIVE_TRY(settings_.set_stream_cache(limit));
  enforce_cache();
  return ok();
}

void SyncManager::enforce_cache() {
  const std::optional<std::int64_t> limit = settings_.stream_cache_limit();
  if (!limit) return;
  auto self = shared_from_this();
  auto thread = starters_.thread("stream-cache", [self, cap = *limit] {
    const auto entries = self->provider_->entries();
    std::vector<std::int64_t> sizes;
    std::int64_t total = 0;
    for (const auto& e : entries) {
      std::int64_t size = 0;
      if (e->stream) {
        auto bytes = e->stream->cache_bytes();
        if (bytes.ok()) size = *bytes;
      }
      sizes.push_back(size);
      total += size;
    }
    std::int64_t excess = total - cap;
    for (std::size_t i = 0; i < entries.size() && excess > 0; ++i) {
      const std::int64_t target = std::max<std::int64_t>(0, sizes[i] - excess);
      if (!entries[i]->stream) continue;
      auto victims = entries[i]->stream->evictable(target);
      if (!victims.ok()) continue;
      for (std::size_t k = 0; k < victims->size(); ++k) self->report("provider.evict");
      excess -= sizes[i] - target;
    }
  });
  if (thread.ok()) thread->detach();
}

void SyncManager::keep_downloaded(const std::string& ns, const NodeId& node, bool keep) {
  auto entry = provider_->by_namespace(ns);
  if (!entry || !entry->stream) return;
  auto self = shared_from_this();
  auto thread = starters_.thread("stream-pin", [self, entry, node, keep] {
    if (!entry->stream->pin(node, keep).ok()) {
      self->report("provider.pin");
      return;
    }
    self->provider_->signal(entry->domain);
  });
  if (thread.ok()) thread->detach();
}

void SyncManager::remove_download(const std::string& ns, const NodeId& node) {
  auto entry = provider_->by_namespace(ns);
  if (!entry || !entry->stream) return;
  auto self = shared_from_this();
  auto thread = starters_.thread("stream-evict", [self, entry, node] {
    auto pinned = entry->stream->is_pinned(node);
    if (pinned.ok() && *pinned) {
      (void)entry->stream->pin(node, false);
      self->provider_->signal(entry->domain);
      self->starters_.clock->sleep_for(kAfterUnpin);
    }
    self->report("provider.evict");
  });
  if (thread.ok()) thread->detach();
}

}  // namespace drive::sync
