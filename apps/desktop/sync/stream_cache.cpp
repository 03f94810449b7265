// The streaming caches' size, limit and per-item actions.
#include "desktop/sync/stream_cache.h"

#include <algorithm>
#include <vector>

#include "drive/stream/stream_drive.h"

namespace drive::sync {

namespace {
// How long `remove_download` waits after signalling an unpin before it goes on.
constexpr auto kAfterUnpin = std::chrono::milliseconds(500);
}

void report_native(AppHandle& app, const std::string& code) { (void)app.emit("native-error", json::Json(code)); }

StreamCache::StreamCache(std::shared_ptr<provider::ProviderServer> provider, std::shared_ptr<AppHandle> app,
                         ThreadStarter thread, std::shared_ptr<Clock> clock)
    : provider_(std::move(provider)), app_(std::move(app)), thread_(std::move(thread)), clock_(std::move(clock)) {}

// No entries at all gives nullopt, not zero bytes. An entry without a stream, or whose size cannot
// be read, still counts as an entry but adds no bytes.
std::optional<std::pair<std::int64_t, std::uint32_t>> StreamCache::usage() const {
  const auto entries = provider_->entries();
  if (entries.empty()) return std::nullopt;
  std::int64_t bytes = 0;
  for (const auto& e : entries) {
    if (!e->stream) continue;
    if (auto b = e->stream->cache_bytes(); b.ok()) bytes += *b;
  }
  return std::make_pair(bytes, static_cast<std::uint32_t>(entries.size()));
}

// The thread gets copies of the shared pointers and the limit instead of `this`, so it does not
// depend on this object living on.
void StreamCache::enforce(std::int64_t limit) const {
  auto thread = thread_("stream-cache", [provider = provider_, app = app_, cap = limit] {
    const auto entries = provider->entries();
    std::vector<std::int64_t> sizes;
    std::int64_t total = 0;
    for (const auto& e : entries) {
      std::int64_t size = 0;
      if (e->stream) {
        auto bytes = e->stream->cache_bytes();
        if (bytes.ok()) size = *bytes;
      }
      // Pushed for every entry, with 0 for an unknown size, so that `sizes[i]` always belongs to
      // `entries[i]`.
      sizes.push_back(size);
      total += size;
    }
    std::int64_t excess = total - cap;
    for (std::size_t i = 0; i < entries.size() && excess > 0; ++i) {
      // The excess is taken from the entries in order. With sizes 100 and 500 and a cap of 400 it
      // is 200: the first target is 0 and covers 100, the second is 400 and covers the rest. An
      // entry that is skipped leaves its share to the next.
      const std::int64_t target = std::max<std::int64_t>(0, sizes[i] - excess);
      if (!entries[i]->stream) continue;
      auto victims = entries[i]->stream->evictable(target);
      if (!victims.ok()) continue;
      for (std::size_t k = 0; k < victims->size(); ++k) report_native(*app, "provider.evict");
      excess -= sizes[i] - target;
    }
  });
  if (thread.ok()) thread->detach();
}

void StreamCache::keep_downloaded(const std::string& ns, const NodeId& node, bool keep) const {
  auto entry = provider_->by_namespace(ns);
  if (!entry || !entry->stream) return;
  auto thread = thread_("stream-pin", [provider = provider_, app = app_, entry, node, keep] {
    if (!entry->stream->pin(node, keep).ok()) {
      report_native(*app, "provider.pin");
      return;
    }
    // Signalled only once the pin has been changed; a failed change is reported and ends the
    // thread.
    provider->signal(entry->domain);
  });
  if (thread.ok()) thread->detach();
}

void StreamCache::remove_download(const std::string& ns, const NodeId& node) const {
  auto entry = provider_->by_namespace(ns);
  if (!entry || !entry->stream) return;
  auto thread = thread_("stream-evict", [provider = provider_, app = app_, clock = clock_, entry, node] {
    auto pinned = entry->stream->is_pinned(node);
    // A failed look-up is treated like an item that is not pinned.
    if (pinned.ok() && *pinned) {
      (void)entry->stream->pin(node, false);
      // The signal comes before the wait, which gives the provider time to take in the unpin.
      provider->signal(entry->domain);
      clock->sleep_for(kAfterUnpin);
    }
    report_native(*app, "provider.evict");
  });
  if (thread.ok()) thread->detach();
}

}  // namespace drive::sync
