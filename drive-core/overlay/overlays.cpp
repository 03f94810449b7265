/*
 * Keeps one drive folder with its state table per namespace and turns every change into queued
 * work for a consumer that redraws badges. The folders and tables sit behind drives_mu_, the queue
 * and its flags behind queue_mu_. A change is made under the first lock, which is released before
 * the second is taken, so the two are not nested. Updates end in roots_changed or publish, and
 * next_batch drains what they queued, while locate and its relatives read under a shared lock.
 */
#include "drive/overlay/overlays.h"

#include <utility>

#include "drive/overlay/overlay_paths.h"

namespace drive {

Overlays::Overlays(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

// The caller must hold queue_mu_. Past kQueueLimit the single paths are given up for one reset,
// which bounds the queue.
void Overlays::limit() {
  if (changed_.size() > kQueueLimit) {
    changed_.clear();
    reset_ = true;
  }
}

void Overlays::roots_changed() {
  {
    std::lock_guard lock(queue_mu_);
    roots_ = true;
    limit();
  }
  ready_.notify_all();
}

void Overlays::attach(const NamespaceId& ns, const std::filesystem::path& root) {
  {
    std::unique_lock lock(drives_mu_);
    auto it = drives_.find(ns);
    // Re-attaching the same folder keeps the existing table; a different folder starts with an
    // empty one.
    if (it != drives_.end() && overlay::same_path(it->second.root, root)) return;
    drives_.insert_or_assign(ns, Drive{root, PathStates{}});
  }
  roots_changed();
}

void Overlays::detach(const NamespaceId& ns) {
  {
    std::unique_lock lock(drives_mu_);
    if (drives_.erase(ns) == 0) return;
  }
  roots_changed();
}

void Overlays::clear() {
  {
    std::unique_lock lock(drives_mu_);
    if (drives_.empty()) return;
    drives_.clear();
  }
  roots_changed();
}

void Overlays::replace(const NamespaceId& ns, PathStates states) {
  std::optional<std::vector<std::string>> changes;
  std::filesystem::path root;
  {
    std::unique_lock lock(drives_mu_);
    auto it = drives_.find(ns);
    if (it == drives_.end()) return;
    // The comparison must come before the move below, which empties states.
    changes = PathStates::changed(it->second.states, states);
    it->second.states = std::move(states);
    // Copied because the drive may be detached once the lock is gone.
    root = it->second.root;
  }
  publish(root, changes);
}

void Overlays::settle(const NamespaceId& ns, const std::string& path, std::optional<PathState> state,
                      const IndexDelta& delta) {
  std::vector<std::string> changes;
  std::filesystem::path root;
  {
    std::unique_lock lock(drives_mu_);
    auto it = drives_.find(ns);
    if (it == drives_.end()) return;
    changes = it->second.states.settle(path, state, delta);
    root = it->second.root;
  }
  publish(root, changes);
}

// No list means any badge may differ and becomes a reset; an empty list neither queues nor wakes
// anything.
void Overlays::publish(const std::filesystem::path& root, const std::optional<std::vector<std::string>>& changes) {
  if (changes && changes->empty()) return;
  {
    std::lock_guard lock(queue_mu_);
    if (!changes) {
      reset_ = true;
    } else {
      for (const std::string& rel : *changes) changed_.insert(overlay::absolute(root, rel));
    }
    limit();
  }
  ready_.notify_all();
}

std::optional<Located> Overlays::locate(const std::filesystem::path& path) const {
  std::shared_lock lock(drives_mu_);
  // Points into drives_, so the shared lock has to last until the result is filled in.
  const std::pair<const NamespaceId, Drive>* best = nullptr;
  std::string best_rel;
  for (const auto& entry : drives_) {
    auto rel = overlay::relative(entry.second.root, path);
    if (!rel) continue;
    // Nested folders: the innermost (longest root) wins; ties go to the later id.
    if (best == nullptr || entry.second.root.native().size() >= best->second.root.native().size()) {
      best = &entry;
      best_rel = std::move(*rel);
    }
  }
  if (best == nullptr) return std::nullopt;

  const NamespaceId& ns = best->first;
  const PathStates& table = best->second.states;
  Located out;
  out.path = best_rel;
  out.namespace_id = ns;
  if (best_rel.empty()) {
    out.node = root_of(ns);
    out.kind = NodeKind::Folder;
  } else {
    if (auto it = table.ids().find(best_rel); it != table.ids().end()) {
      out.node = it->second.first;
      out.kind = it->second.second;
    }
    // For "plan/a.txt" the parent is looked up as "plan"; it stays unset if the table does not
    // know that folder.
    auto slash = best_rel.rfind('/');
    if (slash == std::string::npos) {
      out.parent = root_of(ns);
    } else if (auto it = table.ids().find(best_rel.substr(0, slash)); it != table.ids().end()) {
      out.parent = it->second.first;
    }
  }
  out.state = table.state(best_rel);
  if (auto folder = table.excluded_root(best_rel)) {
    if (auto it = table.ids().find(*folder); it != table.ids().end()) out.excluded_folder = it->second.first;
  }
  return out;
}

// None means either that no drive holds the path or that its table does not know it.
std::optional<PathState> Overlays::lookup(const std::filesystem::path& path) const {
  auto located = locate(path);
  if (!located) return std::nullopt;
  return located->state;
}

std::vector<std::filesystem::path> Overlays::roots() const {
  std::shared_lock lock(drives_mu_);
  std::vector<std::filesystem::path> out;
  out.reserve(drives_.size());
  for (const auto& [ns, drive] : drives_) out.push_back(drive.root);
  return out;
}

std::optional<overlay::Batch> Overlays::next_batch(Duration timeout) {
  const Instant deadline = deadline_after(*clock_, timeout);
  {
    std::unique_lock lock(queue_mu_);
    while (!roots_ && !reset_ && changed_.empty()) {
      // Queued changes win over a release, which then stays set for a later wait that finds the
      // queue empty.
      if (std::exchange(released_, false) || clock_->now() >= deadline) return std::nullopt;
      clock_->wait_until(ready_, lock, deadline);
    }
  }
  // Sleeps without the lock so that further changes can join: a first change at 1400 ms is
  // delivered at 1650 ms.
  clock_->sleep_for(kCoalesce);

  overlay::Batch batch;
  std::set<std::filesystem::path> taken;
  {
    std::lock_guard lock(queue_mu_);
    taken.swap(changed_);
    batch.roots = std::exchange(roots_, false);
    batch.reset = std::exchange(reset_, false);
  }
  // A reset already covers every path, so the collected ones are dropped.
  if (!batch.reset) batch.paths.assign(taken.begin(), taken.end());
  return batch;
}

void Overlays::release_consumer() {
  {
    std::lock_guard lock(queue_mu_);
    // Remembered when nobody is waiting, so the release is not lost.
    released_ = true;
  }
  ready_.notify_all();
}

}  // namespace drive
