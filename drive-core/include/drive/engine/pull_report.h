// PullReport: what one SyncEngine::pull did. Plain value.
#pragma once

#include <cstdint>

namespace drive {

struct PullReport {
  // Changes received from the feed over all pages, root changes included.
  std::uint64_t changes = 0;
  // Changes applied as removals from the remote tree (root excluded).
  std::uint64_t removals = 0;
  // Whether this call replaced the remote tree by a snapshot.
  bool bootstrapped = false;
  // Changes that altered the remote tree (apply_changes): none means the
  // tree holds what it held before the call, bootstrap aside.
  std::uint64_t altered = 0;
  friend bool operator==(const PullReport&, const PullReport&) = default;
};

}  // namespace drive
