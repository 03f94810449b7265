// The keep-offline budget and the transfer controls that a runner and its
// executor may be given. Both are shared (by shared_ptr) between the runner
// thread and its block workers; each map has its own mutex, never two held
// at once, each held only for one lookup or update. Byte arithmetic
// saturates at 0 and at the largest value. Nothing here fails.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "drive/core/ids.h"

namespace drive {

class Budget {
 public:
  // 0 means unlimited.
  explicit Budget(std::uint64_t limit) : limit_(limit) {}

  std::uint64_t limit() const { return limit_; }
  // Sum over every drive.
  std::uint64_t used() const;
  // Whether replacing `old_bytes` on disk by `new_bytes` stays within the
  // limit. Reads used() and compares after releasing the lock.
  bool fits(std::uint64_t old_bytes, std::uint64_t new_bytes) const;
  // Raises the drive's wanted bytes to at least `bytes`.
  void want(const NamespaceId& drive, std::uint64_t bytes);
  // Removes and returns the drive's wanted bytes (0 when none).
  std::uint64_t take_wanted(const NamespaceId& drive);
  // used := used - old + new for the drive.
  void adjust(const NamespaceId& drive, std::uint64_t old_bytes, std::uint64_t new_bytes);
  void set_used(const NamespaceId& drive, std::uint64_t bytes);

 private:
  const std::uint64_t limit_;
  mutable std::mutex used_mu_;
  std::map<NamespaceId, std::uint64_t> used_;
  std::mutex wanted_mu_;
  std::map<NamespaceId, std::uint64_t> wanted_;
};

// One transfer in flight.
struct Progress {
  OpId op;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  friend bool operator==(const Progress&, const Progress&) = default;
};

class Controls {
 public:
  // Inserts or replaces the node's progress.
  void start(const NodeId& node, const OpId& op, std::uint64_t done, std::uint64_t total);
  // done := min(done + bytes, total); nothing without an entry.
  void advance(const NodeId& node, std::uint64_t bytes);
  void finish(const NodeId& node);
  std::optional<Progress> progress(const NodeId& node) const;

  // Owned by whoever hands the controls to a runner.
  void interrupt(const NodeId& node);
  bool interrupted(const NodeId& node) const;
  void clear(const NodeId& node);

 private:
  mutable std::mutex interrupted_mu_;
  std::set<NodeId> interrupted_;
  mutable std::mutex progress_mu_;
  std::map<NodeId, Progress> progress_;
};

namespace budget {
std::uint64_t add_sat(std::uint64_t a, std::uint64_t b);
std::uint64_t sub_sat(std::uint64_t a, std::uint64_t b);
}  // namespace budget

}  // namespace drive
