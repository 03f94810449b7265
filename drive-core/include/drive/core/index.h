// The local index: what the engine last recorded about each file and folder
// of a drive folder, keyed by path. The scan compares the disk against it and
// the store keeps it. Plain values; callable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "drive/core/hash.h"
#include "drive/core/ids.h"
#include "drive/core/model.h"
#include "drive/core/slab_allocator.h"

namespace drive {

// What the engine last recorded about one local file or folder.
struct IndexEntry {
  std::string path;
  NodeId id;
  NodeKind kind = NodeKind::File;
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::optional<std::int64_t> inode;
  std::optional<ContentHash> content_hash;
  std::optional<NodeId> conflict_of;
  std::optional<std::string> conflict_reason;  // "edit" or "name", kept as stored
  friend bool operator==(const IndexEntry&, const IndexEntry&) = default;
};

// Entries keyed by their own path, ordered by the bytes of the path. Reads
// look like those of a `std::map<std::string, IndexEntry>` whose key is a
// view: iteration yields (path, entry) pairs in path order. Each key views
// the path of the entry beside it, so a path is held once; for that reason
// entries are changed only through the index's own calls, and the views
// stay valid as long as the entry stays. Iterators and references stay
// valid across other entries' inserts and erases, as a std::map's do.
class Index {
  // Nodes live as long as the view that holds them, so they come from
  // blocks of their own rather than the general heap.
  using Map = std::map<std::string_view, IndexEntry, std::less<>,
                       SlabAllocator<std::pair<const std::string_view, IndexEntry>>>;
  // A node holding `entry` under a key that views the node's own path.
  static Map::node_type node_of(IndexEntry entry);

 public:
  using key_type = std::string_view;
  using mapped_type = IndexEntry;
  using value_type = Map::value_type;
  using size_type = std::size_t;
  using const_iterator = Map::const_iterator;
  using iterator = const_iterator;
  using const_reverse_iterator = Map::const_reverse_iterator;

  Index() = default;
  // The map forms, for callers that name the key: each `path` must be the
  // entry's own. Of a repeated path the first stays.
  Index(std::initializer_list<std::pair<std::string_view, IndexEntry>> entries);
  // A copy builds keys that view its own entries.
  Index(const Index& other);
  Index& operator=(const Index& other);
  // A move keeps the entries, and so the keys, where they are.
  Index(Index&&) noexcept = default;
  Index& operator=(Index&&) noexcept = default;

  size_type size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }
  const_iterator begin() const { return map_.begin(); }
  const_iterator end() const { return map_.end(); }
  const_reverse_iterator rbegin() const { return map_.rbegin(); }
  const_reverse_iterator rend() const { return map_.rend(); }
  const_iterator find(std::string_view path) const { return map_.find(path); }
  size_type count(std::string_view path) const { return map_.count(path); }
  bool contains(std::string_view path) const { return map_.contains(path); }
  const_iterator lower_bound(std::string_view path) const { return map_.lower_bound(path); }
  const_iterator upper_bound(std::string_view path) const { return map_.upper_bound(path); }
  // The entry of `path`; throws std::out_of_range when absent, as map::at.
  const IndexEntry& at(std::string_view path) const;

  // Stores `entry` under its own path, replacing any entry of that path.
  std::pair<const_iterator, bool> insert_or_assign(IndexEntry entry);
  // Stores `entry` under its own path unless that path is present; `hint`
  // as std::map's (the end for entries added in path order).
  const_iterator emplace_hint(const_iterator hint, IndexEntry entry);
  std::pair<const_iterator, bool> emplace(std::string_view path, IndexEntry entry);
  size_type erase(std::string_view path);
  const_iterator erase(const_iterator at) { return map_.erase(at); }
  void clear() { map_.clear(); }

  friend bool operator==(const Index& a, const Index& b);

 private:
  Map map_;
};

}  // namespace drive
