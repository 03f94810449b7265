// StreamDrive: the queries the desktop runs on one drive's streaming
// database (files on demand): the size of the local cache, pinning and
// unpinning (keep downloaded), whether an item is pinned (itself or through
// an ancestor), and which cached files to evict to get under a limit.
//
// Tables used (ids are NodeId text):
//   items(id, parent_id, kind, size, removed, change)
//   materialized(node_id, fetched_at)   cached content
//   writes(node_id)                     being written; never evicted
//   pins(node_id UNIQUE, pinned_at)     keep downloaded; covers the subtree
//   stream_state(singleton = 1, change) the change counter
// The schema itself belongs to whoever creates the database.
//
// Every public call holds the StreamStore lock for its whole length; any
// thread. SQLite failures are Error::Database, also for a size or counter
// that is not an integer; rows whose ids are not valid NodeId text are
// skipped (or end an ancestor walk with "not pinned").
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/result.h"
#include "drive/stream/stream_store.h"

namespace drive {

class StreamDrive {
 public:
  explicit StreamDrive(std::shared_ptr<StreamStore> store) : store_(std::move(store)) {}

  // Bytes of every cached, existing file.
  Result<std::int64_t> cache_bytes() const;
  // Pins (keeping the first pin time) or unpins, advances the change counter
  // and stamps the node's existing subtree with it; all or nothing.
  Status pin(const NodeId& node, bool pinned) const;
  Result<bool> is_pinned(const NodeId& node) const;
  // Cached files to evict, oldest fetch first, until the cache would fit
  // `limit`; pinned files and files being written are never chosen.
  Result<std::vector<NodeId>> evictable(std::int64_t limit) const;

  // With the connection locked by the caller.
  using Memo = std::map<NodeId, bool>;
  static Result<std::set<NodeId>> pinned_set(storage::Connection& db);
  // Walks up at most 4096 ancestors.
  static Result<bool> pinned_from(storage::Connection& db, const std::set<NodeId>& pinned, const NodeId& node,
                                  Memo& memo);

 private:
  std::shared_ptr<StreamStore> store_;
};

}  // namespace drive
