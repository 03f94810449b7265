// The cache report and clearing over a snapshot of the bindings.
#include <system_error>

#include "drive/stream/stream_drive.h"
#include "drive/stream/stream_store.h"
#include "sync/sync_manager.h"

namespace drive::sync {

namespace fs = std::filesystem;

namespace {

// An empty path is turned down before the disk is asked, and a failed lookup gives false instead
// of an exception.
bool is_dir(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::is_directory(p, ec);
}

}  // namespace

cache::Layout SyncManager::cache_layout(const std::optional<fs::path>& web_data) const {
  cache::Layout layout;
  layout.stores_dir = data_dir_ / "stores";
  layout.web_data = web_data;
  // With no entries stream_caches keeps its default instead of becoming a pair of zeros.
  if (const auto entries = provider_->entries(); !entries.empty()) {
    std::int64_t bytes = 0;
    // An entry without a stream, or whose cache_bytes fails, adds no bytes but is still counted
    // below: one of 500 bytes, one without a stream and one failing give (500, 3).
    for (const auto& e : entries) {
      if (!e->stream) continue;
      if (auto b = e->stream->cache_bytes(); b.ok()) bytes += *b;
    }
    layout.stream_caches = std::make_pair(bytes, static_cast<std::uint32_t>(entries.size()));
  }
  // Folders and known file names come from a single read, so both describe the same set of
  // bindings.
  settings_.read([&](const folders::SyncConfig& config) {
    for (const auto& b : config.bindings)
      if (!b.enabled && b.kept && is_dir(b.folder)) layout.kept_folders.push_back(b.folder);
    for (const auto& b : config.bindings) {
      if (!b.enabled || !b.copy) continue;
      const fs::path f = b.copy_folder ? *b.copy_folder : b.folder;
      if (is_dir(f)) layout.kept_folders.push_back(f);
    }
    for (const auto& b : config.bindings) {
      auto account = AccountId::from_str(b.account);
      auto ns = NamespaceId::from_str(b.namespace_id);
      if (!account.ok() || !ns.ok()) continue;
      const StoreIdentity id{b.server, *account, *ns};
      layout.known_files.insert(store::file_name(id));
      layout.known_files.insert(stream::file_name(id));
    }
  });
  return layout;
}

std::vector<cache::CacheEntry> SyncManager::cache_report(const std::optional<fs::path>& web_data) const {
  return cache::report(cache_layout(web_data));
}

std::optional<cache::Cleared> SyncManager::clear_cache(cache::CacheKind kind) {
  // Checked before attach_mu_ is taken, so a refused kind returns without waiting for a running
  // attach.
  if (kind != cache::CacheKind::UnusedStores && kind != cache::CacheKind::Statistics) return std::nullopt;
  // No attach may open or bind a store while unused ones are destroyed.
  std::lock_guard attach_lock(attach_mu_);
  // Built only once attach_mu_ is held: a drive bound by an attach that has just finished is then
  // in known_files. Built earlier, the layout could miss it and its store would pass for unused.
  const cache::Layout layout = cache_layout(std::nullopt);
  // Cleared under the configuration lock: no binding changes meanwhile.
  return settings_.read([&](const folders::SyncConfig&) {
    return kind == cache::CacheKind::UnusedStores ? cache::clear_unused(layout) : cache::clear_statistics(layout);
  });
}

}  // namespace drive::sync
