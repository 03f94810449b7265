// The cache report and clearing over one snapshot of the configuration
// (Layout): what lies in the "stores" directory sorted into the databases of
// bound drives, unused databases and orphan statistics archives, the kept
// folders measured under a budget, and the streaming and web view caches.
//
// Nothing here fails: unreadable directories, entries and files count as
// empty, databases that cannot be opened count as held. No locks; runs on
// the caller's thread (the commands' blocking pool).
#pragma once

#include <chrono>
#include <functional>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "desktop/cache/cache_kind.h"

namespace drive::cache {

struct Layout {
  // (total bytes, number of streaming drives) while provider entries exist.
  std::optional<std::pair<std::int64_t, std::uint32_t>> stream_caches;
  std::filesystem::path stores_dir;
  // Existing directories, in binding order.
  std::vector<std::filesystem::path> kept_folders;
  std::optional<std::filesystem::path> web_data;
  // "{key}.sqlite" and "{key}.stream.sqlite" of every binding.
  std::set<std::string> known_files;
};

// How much one measuring may walk: entries left and a deadline.
struct Budget {
  static constexpr std::uint32_t kEntries = 200'000;
  static constexpr std::chrono::seconds kTime{2};

  std::uint32_t entries = kEntries;
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + kTime;
};

// Rows "stores", "unusedStores", "statistics", "keptFolders", then
// "downloadedFiles" while streaming caches exist and "webView" with a web
// view data directory. Each kept-folder walk and the web view walk get a
// budget made by `budget()`.
std::vector<CacheEntry> report(const Layout& layout, const std::function<Budget()>& budget = [] { return Budget{}; });
// Destroys every unused store without unsynced changes.
Cleared clear_unused(const Layout& layout);
// Removes every orphan statistics archive.
Cleared clear_statistics(const Layout& layout);

// Regular files (not links) directly in `dir` with UTF-8 names ending in
// `suffix`, sorted by bytes.
std::vector<std::string> names(const std::filesystem::path& dir, std::string_view suffix);
// The sizes of `name`, its "-wal" and its "-shm", links not followed.
std::int64_t store_bytes(const std::filesystem::path& dir, const std::string& name);
// Bytes of the regular files below `root` (links not followed) and whether
// the budget ran out first.
std::pair<std::int64_t, bool> measure(const std::filesystem::path& root, Budget& budget);

}  // namespace drive::cache
