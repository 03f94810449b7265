// The folder scan: compares the walked drive folder with the previous local
// index and builds the new local tree and index.
//
// Identity passes from one scan to the next only through `previous`: the same
// path and kind, a moved parent folder, the same inode, or (for a file that
// had to be hashed) a unique match of size and content among the missing
// entries. File systems hand the inode of a deleted file to the next new one,
// so a file found under a missing entry's inode takes that entry only when it
// also kept its name, its size and modification time (a rename or move), or,
// once read, its content; otherwise the entry is gone and the file is new.
// A file is read only when its size, modification time or inode differ from
// its entry; a file changed within 2 s of the scan's start (either way) is
// left for a later scan and keeps its last indexed state, unless that state
// has no hash. A file that cannot be read keeps its entry too. An item whose
// name cannot go to the service (not UTF-8, or refused by valid_name) is left
// out with all below it and listed as refused, so that no folder goes up
// without what it holds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "drive/disk/disk_fs.h"
#include "walk.h"

namespace drive {
namespace {

struct ContentKey {
  std::int64_t size;
  ContentHash hash;
  friend bool operator==(const ContentKey&, const ContentKey&) = default;
};

struct ContentKeyHash {
  std::size_t operator()(const ContentKey& k) const noexcept {
    return std::hash<ContentHash>{}(k.hash) ^ (static_cast<std::uint64_t>(k.size) * 0x9e3779b97f4a7c15ULL);
  }
};

std::int64_t system_now_ns() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return ns < 0 ? 0 : static_cast<std::int64_t>(ns);
}

// `path` is one of `folders` or lies below one.
bool inside_any(std::string_view path, const std::vector<std::string>& folders) {
  for (const std::string& f : folders) {
    if (path == f) return true;
    if (path.size() > f.size() && path[f.size()] == '/' && path.substr(0, f.size()) == f) return true;
  }
  return false;
}

std::size_t slashes(std::string_view s) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), '/')); }

class Scanner {
 public:
  Scanner(const DiskFs& fs, const NodeId& root, const Index& previous, std::int64_t start_ns)
      : fs_(fs), root_(root), previous_(previous), start_ns_(start_ns) {}

  Result<LocalScan> run() {
    DRIVE_ASSIGN(walk_, disk::walk(fs_, start_ns_));
    sort_walk();
    build_sets();
    out_.unreadable = walk_.unreadable;
    out_.refused = walk_.refused;
    // What was indexed before under a folder that cannot be listed, or under
    // a name the scan now refuses, keeps its last state: neither is evidence
    // that the item was deleted.
    held_ = walk_.unreadable;
    for (const auto& refused : walk_.refused) held_.push_back(refused.path);
    placed_.reserve(walk_.entries.size());
    placed_at_.assign(walk_.entries.size(), kNone);
    for (std::size_t i = 0; i < walk_.entries.size(); ++i) {
      const std::size_t before = placed_.size();
      place(walk_.entries[i], same_[i]);
      if (placed_.size() > before) placed_at_[i] = static_cast<std::uint32_t>(before);
    }
    build_index();
    if (!held_.empty()) carry_held();
    return std::move(out_);
  }

 private:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};

  // The walk comes depth first, which is not path order ("a/x" before
  // "a-b"): one sort serves both the match against the previous index and
  // the new index's order.
  void sort_walk() {
    by_path_.resize(walk_.entries.size());
    for (std::uint32_t i = 0; i < by_path_.size(); ++i) by_path_[i] = i;
    const auto& entries = walk_.entries;
    std::sort(by_path_.begin(), by_path_.end(),
              [&entries](std::uint32_t a, std::uint32_t b) { return entries[a].path < entries[b].path; });
  }

  // Matches the walk with the previous index by one pass over both in path
  // order, without a lookup table of the previous index.
  void build_sets() {
    const std::size_t n = walk_.entries.size();
    out_.nodes.reserve(n);
    prev_list_.reserve(previous_.size());
    std::vector<std::string_view> keys;
    keys.reserve(previous_.size());
    for (const auto& [path, entry] : previous_) {
      keys.emplace_back(path);
      prev_list_.push_back(&entry);
    }
    std::vector<char> seen(prev_list_.size(), 0);
    same_.assign(n, kNone);
    std::size_t k = 0;
    for (std::uint32_t i : by_path_) {
      const std::string_view path = walk_.entries[i].path;
      while (k < keys.size() && keys[k] < path) ++k;
      if (k < keys.size() && keys[k] == path) {
        seen[k] = 1;
        same_[i] = static_cast<std::uint32_t>(k);
      }
    }
    for (std::size_t j = 0; j < prev_list_.size(); ++j) {
      const IndexEntry& entry = *prev_list_[j];
      if (seen[j] != 0 || inside_any(entry.path, held_)) continue;
      missing_.emplace(std::string_view(entry.path), &entry);
      if (entry.inode) by_inode_[*entry.inode] = entry.path;
      if (entry.kind == NodeKind::File && entry.content_hash) {
        by_content_[ContentKey{entry.size, *entry.content_hash}].push_back(entry.path);
      }
    }
  }

  // The missing entry at `candidate`, or nothing.
  const IndexEntry* take_if_missing(std::string_view candidate) const {
    auto it = missing_.find(candidate);
    return it == missing_.end() ? nullptr : it->second;
  }

  // A previous entry that the walk entry moved from. A file that only shares
  // the entry's inode is no move yet: it comes back in `unproven` and takes
  // the entry only if its content turns out to be the entry's.
  const IndexEntry* find_move(const disk::Found& f, const IndexEntry*& unproven) {
    const IndexEntry* cand = nullptr;
    bool by_inode = false;
    if (auto m = moved_.find(f.parent()); m != moved_.end()) {
      std::string via_parent = m->second.empty() ? std::string(f.name()) : m->second + "/" + std::string(f.name());
      cand = take_if_missing(via_parent);
    }
    if (cand == nullptr && f.stat.inode) {
      auto i = by_inode_.find(static_cast<std::int64_t>(*f.stat.inode));
      if (i != by_inode_.end()) cand = take_if_missing(i->second);
      by_inode = cand != nullptr;
    }
    if (cand == nullptr || cand->kind != f.stat.kind) return nullptr;
    if (by_inode && f.stat.kind == NodeKind::File && !same_name_or_times(f, *cand)) {
      unproven = cand;
      return nullptr;
    }
    claim(*cand);
    if (f.stat.kind == NodeKind::Folder) moved_.insert_or_assign(f.path, cand->path);
    return cand;
  }

  static bool same_name_or_times(const disk::Found& f, const IndexEntry& e) {
    const std::size_t slash = e.path.rfind('/');
    const std::string_view name = std::string_view(e.path).substr(slash == std::string::npos ? 0 : slash + 1);
    return f.name() == name || (e.size == static_cast<std::int64_t>(f.stat.size) && e.mtime_ns == f.stat.mtime_ns);
  }

  void claim(const IndexEntry& e) { missing_.erase(std::string_view(e.path)); }

  // Only folders can be parents, so only folders go into skipped_ and ids_.
  void skip(const disk::Found& f) {
    if (f.stat.kind == NodeKind::Folder) skipped_.insert(f.path);
  }
  void remember(const disk::Found& f, const NodeId& id) {
    if (f.stat.kind == NodeKind::Folder) ids_.insert_or_assign(std::string_view(f.path), id);
  }

  void place(const disk::Found& f, std::uint32_t same_slot) {
    const std::string_view parent = f.parent();
    if (!parent.empty() && skipped_.count(parent) != 0) {
      skip(f);
      return;
    }
    NodeId parent_id = root_;
    if (!parent.empty()) {
      auto p = ids_.find(parent);
      if (p == ids_.end()) {
        skip(f);
        return;
      }
      parent_id = p->second;
    }
    const bool is_file = f.stat.kind == NodeKind::File;
    std::int64_t age = start_ns_ - f.stat.mtime_ns;
    const bool recent = is_file && age < scan::kSettleNs && age > -scan::kSettleNs;

    const IndexEntry* prev = nullptr;
    const IndexEntry* unproven = nullptr;
    if (same_slot != kNone && prev_list_[same_slot]->kind == f.stat.kind) {
      prev = prev_list_[same_slot];
    } else {
      prev = find_move(f, unproven);
    }

    std::optional<ContentHash> hash;
    if (is_file) {
      const auto size = static_cast<std::int64_t>(f.stat.size);
      bool unchanged = prev != nullptr && prev->kind == NodeKind::File && prev->size == size &&
                       prev->mtime_ns == f.stat.mtime_ns &&
                       (!prev->inode || !f.stat.inode || *prev->inode == static_cast<std::int64_t>(*f.stat.inode)) &&
                       prev->content_hash;
      // An entry without a hash (bytes placed but never verified) has no
      // state to keep while the file settles, and an item left out reads as
      // deleted: such a file is read at once.
      const bool hashless = prev != nullptr && prev->kind == NodeKind::File && !prev->content_hash;
      if (unchanged) {
        hash = prev->content_hash;
      } else if (recent && !hashless) {
        ++out_.unsettled;
        if (prev != nullptr && prev->content_hash) carry(f, parent_id, *prev);
        return;
      } else {
        if (recent) ++out_.unsettled;
        ++out_.hashed;
        auto chunked = fs_.chunk(f.path);
        if (!chunked) {
          if (chunked.error().is_not_found_io()) return;
          out_.unreadable.push_back(f.path);
          if (prev != nullptr && prev->kind == NodeKind::File) carry(f, parent_id, *prev);
          return;
        }
        hash = chunked->content_hash;
        if (unproven != nullptr && unproven->content_hash == hash) {
          claim(*unproven);
          prev = unproven;
        }
        if (prev == nullptr) prev = unique_content_match(size, *hash);
      }
    }

    NodeId id = prev != nullptr ? prev->id : NodeId::generate();
    remember(f, id);
    out_.nodes.push_back(NodeState{id, parent_id, std::string(f.name()), f.stat.kind, hash, std::nullopt, 0});
    IndexEntry e = f.stat.entry(f.path, id, hash);
    if (prev != nullptr) {
      e.conflict_of = prev->conflict_of;
      e.conflict_reason = prev->conflict_reason;
    }
    placed_.push_back(std::move(e));
  }

  // In path order, so that every insertion lands at the end of the map.
  void build_index() {
    for (std::uint32_t i : by_path_) {
      const std::uint32_t slot = placed_at_[i];
      if (slot == kNone) continue;
      out_.index.emplace_hint(out_.index.end(), std::move(placed_[slot]));
    }
    placed_.clear();
  }

  const IndexEntry* unique_content_match(std::int64_t size, const ContentHash& hash) {
    auto list = by_content_.find(ContentKey{size, hash});
    if (list == by_content_.end()) return nullptr;
    const IndexEntry* only = nullptr;
    int count = 0;
    for (std::string_view p : list->second) {
      auto it = missing_.find(p);
      if (it != missing_.end() && ++count == 1) only = it->second;
    }
    if (count != 1) return nullptr;
    claim(*only);
    return only;
  }

  // Keeps the last indexed state of a file that is changing or unreadable.
  void carry(const disk::Found& f, const NodeId& parent_id, const IndexEntry& prev) {
    out_.nodes.push_back(
        NodeState{prev.id, parent_id, std::string(f.name()), NodeKind::File, prev.content_hash, std::nullopt, 0});
    IndexEntry e = prev;
    e.path = f.path;
    placed_.push_back(std::move(e));
  }

  // Items inside folders that could not be listed, or under refused names,
  // stay as they were indexed.
  void carry_held() {
    std::vector<const IndexEntry*> held;
    for (const auto& [path, entry] : previous_) {
      if (inside_any(path, held_) && out_.index.count(path) == 0) held.push_back(&entry);
    }
    std::stable_sort(held.begin(), held.end(), [](const IndexEntry* a, const IndexEntry* b) {
      std::size_t da = slashes(a->path), db = slashes(b->path);
      return da != db ? da < db : a->path < b->path;
    });
    for (const IndexEntry* e : held) {
      const std::size_t slash = e->path.rfind('/');
      NodeId parent_id = root_;
      if (slash != std::string::npos) {
        auto p = ids_.find(std::string_view(e->path).substr(0, slash));
        if (p == ids_.end()) continue;
        parent_id = p->second;
      }
      if (e->kind == NodeKind::Folder) ids_.insert_or_assign(std::string_view(e->path), e->id);
      const std::string name = slash == std::string::npos ? e->path : e->path.substr(slash + 1);
      out_.nodes.push_back(NodeState{e->id, parent_id, name, e->kind, e->content_hash, std::nullopt, 0});
      out_.index.insert_or_assign(*e);
    }
  }

  struct ViewHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  using PathSet = std::unordered_set<std::string_view, ViewHash, std::equal_to<>>;
  template <class V>
  using PathMap = std::unordered_map<std::string_view, V, ViewHash, std::equal_to<>>;

  const DiskFs& fs_;
  const NodeId root_;
  const Index& previous_;
  const std::int64_t start_ns_;
  disk::Walk walk_;
  // Paths whose earlier index entries carry over unchanged (carry_held).
  std::vector<std::string> held_;
  LocalScan out_;
  std::vector<IndexEntry> placed_;  // index entries before they are ordered
  std::vector<std::uint32_t> by_path_;    // walk entries in path order
  std::vector<std::uint32_t> placed_at_;  // walk entry -> its slot in placed_

  // Views into walk_ entries and previous_ keys, both alive for the scan.
  std::vector<const IndexEntry*> prev_list_;  // previous_ in path order
  std::vector<std::uint32_t> same_;           // walk entry -> slot at its path
  PathMap<const IndexEntry*> missing_;  // previous entries not found at their path
  std::unordered_map<std::int64_t, std::string_view> by_inode_;
  std::unordered_map<ContentKey, std::vector<std::string_view>, ContentKeyHash> by_content_;
  std::unordered_map<std::string, std::string, ViewHash, std::equal_to<>> moved_;
  PathSet skipped_;
  PathMap<NodeId> ids_;
};

}  // namespace

Result<LocalScan> DiskFs::scan(const NodeId& root, const Index& previous) const {
  return scan_at(root, previous, system_now_ns());
}

Result<LocalScan> DiskFs::scan_at(const NodeId& root, const Index& previous, std::int64_t start_ns) const {
  return Scanner(*this, root, previous, start_ns).run();
}

}  // namespace drive
