// CacheKeeper: what the desktop keeps on disk besides the synced files (the
// drives' stores, the streaming caches, kept folders), reported and cleared
// over a snapshot of the bindings.
//
// No lock of its own. It reads the configuration and the streaming caches,
// and clears under the configuration lock so that no binding changes
// meanwhile; the caller keeps attaches from opening or binding a store
// while unused ones go. Blocking workers only; a clear of another kind
// returns none.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "desktop/cache/cache_kind.h"
#include "desktop/cache/report.h"
#include "desktop/sync/stream_cache.h"
#include "desktop/sync/sync_settings.h"

namespace drive::sync {

class CacheKeeper {
 public:
  CacheKeeper(std::filesystem::path data_dir, const SyncSettings& settings, const StreamCache& streams);

  cache::Layout layout(const std::optional<std::filesystem::path>& web_data) const;
  std::vector<cache::CacheEntry> report(const std::optional<std::filesystem::path>& web_data) const;
  // Whether `clear` clears `kind`: "unusedStores" and "statistics".
  static bool clears(cache::CacheKind kind);
  // A result for the kinds `clears` accepts only.
  std::optional<cache::Cleared> clear(cache::CacheKind kind) const;

 private:
  std::filesystem::path data_dir_;
  const SyncSettings& settings_;
  const StreamCache& streams_;
};

}  // namespace drive::sync
