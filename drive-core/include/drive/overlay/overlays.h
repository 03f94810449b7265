// Overlays: the one registry of per-path sync states of every attached drive
// folder in the process. Runners attach their folder, replace their table
// after every status publish, settle single paths, and detach; one consumer
// (the overlay relay) takes batches of changed absolute paths and looks up
// their states.
//
// Changes are coalesced: a path is queued once however often it changes, a
// batch is taken 250 ms after the first change that woke the consumer, and
// more than 512 queued paths collapse into one reset.
//
// Locks: a reader-writer lock over the drives and a mutex with a condition
// variable over the queue, never held together (every change releases the
// drives lock before it publishes). All members may be called from any
// thread; next_batch by one consumer at a time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/model.h"
#include "drive/core/clock.h"
#include "drive/overlay/path_state.h"
#include "drive/overlay/path_states.h"

namespace drive {

namespace overlay {

// One batch of changes for the relay.
struct Batch {
  // Changed absolute paths in path order (component by component); empty
  // when `reset` is set.
  std::vector<std::filesystem::path> paths;
  bool roots = false;  // the set of drive folders changed
  bool reset = false;  // treat every path as changed
  friend bool operator==(const Batch&, const Batch&) = default;
};

}  // namespace overlay

// What the registry knows of one absolute path.
struct Located {
  std::string path;  // relative to the drive folder; "" for the folder itself
  NamespaceId namespace_id;
  std::optional<NodeId> node;
  std::optional<NodeId> parent;
  std::optional<NodeId> excluded_folder;
  std::optional<NodeKind> kind;
  std::optional<PathState> state;
  friend bool operator==(const Located&, const Located&) = default;
};

class Overlays {
 public:
  static constexpr std::size_t kQueueLimit = 512;
  static constexpr Duration kCoalesce = std::chrono::milliseconds(250);

  explicit Overlays(std::shared_ptr<Clock> clock = Clock::system());

  // Registers a drive folder with an empty table; the same folder again
  // changes nothing (its table stays). Queues a roots change.
  void attach(const NamespaceId& ns, const std::filesystem::path& root);
  // Removes a drive; queues a roots change when it was attached.
  void detach(const NamespaceId& ns);
  // Removes every drive; queues a roots change when there were any.
  void clear();
  // Installs a freshly built table and queues the paths whose badge changed
  // (a reset when the excluded folders differ). Nothing for a drive that is
  // not attached.
  void replace(const NamespaceId& ns, PathStates states);
  // PathStates::settle on the drive's table; queues the changed paths.
  void settle(const NamespaceId& ns, const std::string& path, std::optional<PathState> state,
              const IndexDelta& delta);
  // Queues changed relative paths of the drive folder `root`, or a reset
  // when `changes` is none; an empty list queues nothing.
  void publish(const std::filesystem::path& root, const std::optional<std::vector<std::string>>& changes);

  // The innermost attached drive folder holding `path`; none outside all.
  std::optional<Located> locate(const std::filesystem::path& path) const;
  std::optional<PathState> lookup(const std::filesystem::path& path) const;
  // Every drive folder, in namespace id order.
  std::vector<std::filesystem::path> roots() const;

  // Waits up to `timeout` (Duration::max(): no limit) for a change, then
  // 250 ms more so that a burst arrives whole, and takes everything queued;
  // none when nothing came or release_consumer ended the wait.
  std::optional<overlay::Batch> next_batch(Duration timeout);
  // Ends the consumer's wait in next_batch at once, or its next wait when
  // it is not waiting now, so that a consumer that waits without a limit
  // can still be stopped.
  void release_consumer();

 private:
  struct Drive {
    std::filesystem::path root;
    PathStates states;
  };
  // Queue mutex held.
  void limit();
  void roots_changed();

  std::shared_ptr<Clock> clock_;

  mutable std::shared_mutex drives_mu_;
  std::map<NamespaceId, Drive> drives_;

  std::mutex queue_mu_;
  std::condition_variable ready_;
  std::set<std::filesystem::path> changed_;
  bool roots_ = false;
  bool reset_ = false;
  bool released_ = false;
};

}  // namespace drive
