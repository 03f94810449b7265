// The cache report and clearing over a snapshot of the bindings.
#include "desktop/sync/cache_keeper.h"

#include <system_error>

#include "drive/stream/stream_store.h"
#include "drive/store/store.h"

namespace drive::sync {

namespace fs = std::filesystem;

namespace {

// Passing an error_code keeps is_directory from throwing, so a folder that is missing or cannot be
// read counts as no folder.
bool is_dir(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::is_directory(p, ec);
}

}  // namespace

CacheKeeper::CacheKeeper(fs::path data_dir, const SyncSettings& settings, const StreamCache& streams)
    : data_dir_(std::move(data_dir)), settings_(settings), streams_(streams) {}

cache::Layout CacheKeeper::layout(const std::optional<fs::path>& web_data) const {
  cache::Layout layout;
  layout.stores_dir = data_dir_ / "stores";
  layout.web_data = web_data;
  layout.stream_caches = streams_.usage();
  settings_.read([&](const folders::SyncConfig& config) {
    // Drives turned off with their files kept come first. The next loop takes only enabled
    // bindings, so one binding never adds a folder in both.
    for (const auto& b : config.bindings)
      if (!b.enabled && b.kept && is_dir(b.folder)) layout.kept_folders.push_back(b.folder);
    for (const auto& b : config.bindings) {
      if (!b.enabled || !b.copy) continue;
      // A copy folder of its own wins: with folder /a and copy_folder /b, /b is listed; without
      // copy_folder it is /a.
      const fs::path f = b.copy_folder ? *b.copy_folder : b.folder;
      if (is_dir(f)) layout.kept_folders.push_back(f);
    }
    // Turned-off bindings count here too, so their stores stay among the known files. A binding
    // whose ids do not parse adds no names.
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

std::vector<cache::CacheEntry> CacheKeeper::report(const std::optional<fs::path>& web_data) const {
  return cache::report(layout(web_data));
}

bool CacheKeeper::clears(cache::CacheKind kind) {
  return kind == cache::CacheKind::UnusedStores || kind == cache::CacheKind::Statistics;
}

// A kind that clears() refuses gives nullopt before any layout is built. The layout ends its own
// settings_.read before the second one starts, so the two are not nested.
std::optional<cache::Cleared> CacheKeeper::clear(cache::CacheKind kind) const {
  if (!clears(kind)) return std::nullopt;
  const cache::Layout snapshot = layout(std::nullopt);
  return settings_.read([&](const folders::SyncConfig&) {
    return kind == cache::CacheKind::UnusedStores ? cache::clear_unused(snapshot) : cache::clear_statistics(snapshot);
  });
}

}  // namespace drive::sync
