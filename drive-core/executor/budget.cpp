/*
 * Counts the bytes used by each drive against one shared limit, and keeps transfer progress and
 * interruption marks per node. Budget sums the drives when asked. Used and wanted bytes have
 * separate mutexes, as progress and marks do, and the methods hold one at a time. A yes from fits
 * reserves nothing; the count moves only through adjust or set_used.
 */
#include "drive/executor/budget.h"

#include <algorithm>
#include <limits>

namespace drive {

namespace budget {
std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
  // Compares with max - b because a + b would wrap before it could be tested.
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}
std::uint64_t sub_sat(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }
}  // namespace budget

using budget::add_sat;
using budget::sub_sat;

std::uint64_t Budget::used() const {
  std::lock_guard lock(used_mu_);
  std::uint64_t sum = 0;
  for (const auto& [drive, bytes] : used_) sum = add_sat(sum, bytes);
  return sum;
}

bool Budget::fits(std::uint64_t old_bytes, std::uint64_t new_bytes) const {
  if (limit_ == 0) return true;
  // The replaced bytes leave first: with 90 used, swapping 40 for 50 needs 100, not 140.
  const std::uint64_t base = sub_sat(used(), old_bytes);
  // An overflowing sum does not fit.
  if (base > std::numeric_limits<std::uint64_t>::max() - new_bytes) return false;
  return base + new_bytes <= limit_;
}

void Budget::want(const NamespaceId& drive, std::uint64_t bytes) {
  std::lock_guard lock(wanted_mu_);
  auto& slot = wanted_[drive];
  // Keeps the largest single request, not their sum.
  slot = std::max(slot, bytes);
}

std::uint64_t Budget::take_wanted(const NamespaceId& drive) {
  std::lock_guard lock(wanted_mu_);
  auto it = wanted_.find(drive);
  if (it == wanted_.end()) return 0;
  std::uint64_t bytes = it->second;
  // Each want is handed out once; the next take gives 0 until someone asks again.
  wanted_.erase(it);
  return bytes;
}

void Budget::adjust(const NamespaceId& drive, std::uint64_t old_bytes, std::uint64_t new_bytes) {
  std::lock_guard lock(used_mu_);
  auto& slot = used_[drive];
  slot = add_sat(sub_sat(slot, old_bytes), new_bytes);
}

void Budget::set_used(const NamespaceId& drive, std::uint64_t bytes) {
  std::lock_guard lock(used_mu_);
  used_[drive] = bytes;
}

void Controls::start(const NodeId& node, const OpId& op, std::uint64_t done, std::uint64_t total) {
  std::lock_guard lock(progress_mu_);
  progress_.insert_or_assign(node, Progress{op, done, total});
}

void Controls::advance(const NodeId& node, std::uint64_t bytes) {
  std::lock_guard lock(progress_mu_);
  auto it = progress_.find(node);
  // A late report after finish is dropped and does not bring the entry back.
  if (it == progress_.end()) return;
  it->second.done = std::min(add_sat(it->second.done, bytes), it->second.total);
}

void Controls::finish(const NodeId& node) {
  std::lock_guard lock(progress_mu_);
  progress_.erase(node);
}

std::optional<Progress> Controls::progress(const NodeId& node) const {
  std::lock_guard lock(progress_mu_);
  auto it = progress_.find(node);
  if (it == progress_.end()) return std::nullopt;
  return it->second;
}

void Controls::interrupt(const NodeId& node) {
  std::lock_guard lock(interrupted_mu_);
  interrupted_.insert(node);
}

bool Controls::interrupted(const NodeId& node) const {
  std::lock_guard lock(interrupted_mu_);
  // Reading leaves the mark set; only clear removes it, not finish.
  return interrupted_.count(node) != 0;
}

void Controls::clear(const NodeId& node) {
  std::lock_guard lock(interrupted_mu_);
  interrupted_.erase(node);
}

}  // namespace drive
