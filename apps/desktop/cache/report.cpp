/*
 * Measures how much disk each kind of local cache takes and deletes the parts that may go. report
 * builds one row per kind, while clear_unused and clear_statistics list the files again, so a
 * clear acts on what is on disk at that moment. Sizing goes through store_bytes and measure, which
 * count a file or folder they cannot read as 0 bytes instead of failing.
 */
#include "desktop/cache/report.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <system_error>

#include "drive/store/store.h"

namespace drive::cache {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStats = ".stats.json";

// Saturates at the largest value, since signed overflow would be undefined. File sizes are not
// negative, so just the upper bound is guarded.
std::int64_t add(std::int64_t a, std::int64_t b) {
  if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b) return std::numeric_limits<std::int64_t>::max();
  return a + b;
}

// lstat describes a symlink itself, so a link gives 0 instead of the size of its target, as does a
// missing file.
std::int64_t own_size(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<std::int64_t>(st.st_size);
}

std::uint32_t count(std::size_t n) {
  return n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                        : static_cast<std::uint32_t>(n);
}

CacheEntry row(CacheKind kind) {
  CacheEntry e;
  e.kind = kind;
  return e;
}

Cleared cleared(CacheKind kind) {
  Cleared c;
  c.kind = kind;
  return c;
}

bool is_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the length: 0xC3 >> 5 is 6, so 2 bytes. A stray
    // continuation byte such as 0x80 matches no case and gives 0.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    i += n;
  }
  return true;
}

// Store names split by whether a binding owns them.
std::pair<std::vector<std::string>, std::vector<std::string>> split_stores(const Layout& layout) {
  std::vector<std::string> known, unused;
  for (auto& n : names(layout.stores_dir, ".sqlite")) (layout.known_files.count(n) ? known : unused).push_back(n);
  return {std::move(known), std::move(unused)};
}

// Archives whose state database is gone.
std::vector<std::string> orphan_archives(const Layout& layout) {
  std::vector<std::string> out;
  for (auto& n : names(layout.stores_dir, kStats)) {
    // Repeated suffixes come off too, so a.stats.json and a.stats.json.stats.json are both checked
    // against a.sqlite.
    std::string stem = n;
    while (stem.size() >= kStats.size() && stem.ends_with(kStats)) stem.resize(stem.size() - kStats.size());
    struct stat st {};
    if (::lstat((layout.stores_dir / (stem + ".sqlite")).c_str(), &st) != 0) out.push_back(n);
  }
  return out;
}

// True when the database holds unsynced changes or cannot be asked.
bool held(const fs::path& path) {
  auto store = Store::open_existing(path);
  if (!store) return true;
  auto unsynced = store->has_unsynced_changes();
  return !unsynced || *unsynced;
}

}  // namespace

// Lists the regular files directly in dir whose names end in suffix, sorted. A missing or
// unreadable dir gives an empty list, and an error midway keeps the names found so far.
std::vector<std::string> names(const fs::path& dir, std::string_view suffix) {
  std::vector<std::string> out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code st_ec;
    const auto st = it->symlink_status(st_ec);
    if (st_ec || st.type() != fs::file_type::regular) continue;
    std::string name = it->path().filename().native();
    if (!is_utf8(name) || !name.ends_with(suffix)) continue;
    out.push_back(std::move(name));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// SQLite may keep pages in -wal and an index in -shm beside the database, so both count; an absent
// one adds 0.
std::int64_t store_bytes(const fs::path& dir, const std::string& name) {
  std::int64_t total = 0;
  for (const char* suffix : {"", "-wal", "-shm"}) total = add(total, own_size(dir / (name + suffix)));
  return total;
}

// Walks the tree with an explicit stack and returns the bytes found and whether the budget ran out
// first. The budget is drained by reference, so successive calls can share one allowance.
std::pair<std::int64_t, bool> measure(const fs::path& root, Budget& budget) {
  std::vector<fs::path> stack{root};
  std::int64_t total = 0;
  while (!stack.empty()) {
    const fs::path dir = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      // With 2 entries left and 3 files in root, two are counted and the third ends the walk with
      // true and the sum so far.
      if (budget.entries == 0 || std::chrono::steady_clock::now() >= budget.deadline) return {total, true};
      --budget.entries;
      struct stat st {};
      // lstat keeps symlinks out of both branches below, so the walk cannot loop through a link.
      if (::lstat(it->path().c_str(), &st) != 0) continue;
      if (S_ISREG(st.st_mode)) total = add(total, static_cast<std::int64_t>(st.st_size));
      else if (S_ISDIR(st.st_mode)) stack.push_back(it->path());
    }
  }
  return {total, false};
}

std::vector<CacheEntry> report(const Layout& layout, const std::function<Budget()>& budget) {
  std::vector<CacheEntry> rows;
  auto [known, unused] = split_stores(layout);

  CacheEntry stores = row(CacheKind::Stores);
  for (const auto& n : known) stores.bytes = add(stores.bytes, store_bytes(layout.stores_dir, n));
  stores.items = count(known.size());
  rows.push_back(stores);

  CacheEntry spare = row(CacheKind::UnusedStores);
  for (const auto& n : unused) {
    spare.bytes = add(spare.bytes, store_bytes(layout.stores_dir, n));
    if (held(layout.stores_dir / n)) ++spare.held;
  }
  spare.items = count(unused.size());
  // At least one store must be free to go: 3 stores with 3 held give false, and so do no stores.
  spare.clearable = spare.held < spare.items;
  rows.push_back(spare);

  CacheEntry stats = row(CacheKind::Statistics);
  const auto archives = orphan_archives(layout);
  for (const auto& n : archives) stats.bytes = add(stats.bytes, own_size(layout.stores_dir / n));
  stats.items = count(archives.size());
  stats.clearable = stats.items > 0;
  rows.push_back(stats);

  CacheEntry kept = row(CacheKind::KeptFolders);
  // One budget covers all kept folders. Once a large folder has used it up, later folders with
  // entries add nothing and mark the row partial.
  Budget kept_budget = budget();
  for (const auto& folder : layout.kept_folders) {
    auto [bytes, partial] = measure(folder, kept_budget);
    kept.bytes = add(kept.bytes, bytes);
    kept.partial = kept.partial || partial;
  }
  kept.items = count(layout.kept_folders.size());
  rows.push_back(kept);

  if (layout.stream_caches) {
    CacheEntry downloaded = row(CacheKind::DownloadedFiles);
    downloaded.bytes = layout.stream_caches->first;
    downloaded.items = layout.stream_caches->second;
    rows.push_back(downloaded);
  }
  if (layout.web_data) {
    CacheEntry web = row(CacheKind::WebView);
    Budget web_budget = budget();
    for (const char* sub : {"NetworkCache", "CacheStorage"}) {
      auto [bytes, partial] = measure(*layout.web_data / sub, web_budget);
      web.bytes = add(web.bytes, bytes);
      web.partial = web.partial || partial;
    }
    rows.push_back(web);
  }
  return rows;
}

Cleared clear_unused(const Layout& layout) {
  Cleared c = cleared(CacheKind::UnusedStores);
  for (const auto& n : split_stores(layout).second) {
    // Asks the store again instead of relying on an earlier report. An error and a refusal both
    // count as held.
    auto destroyed = Store::discard_if_synced(layout.stores_dir / n);
    if (destroyed.ok() && *destroyed) ++c.cleared;
    else ++c.held;
  }
  return c;
}

Cleared clear_statistics(const Layout& layout) {
  Cleared c = cleared(CacheKind::Statistics);
  for (const auto& n : orphan_archives(layout)) {
    std::error_code ec;
    // remove returns false without an error when the file is already gone, which also counts as
    // held.
    if (fs::remove(layout.stores_dir / n, ec) && !ec) ++c.cleared;
    else ++c.held;
  }
  return c;
}

}  // namespace drive::cache
