// FolderWatcher: reports changes anywhere below one drive folder, through
// inotify: one instance and one thread per folder, one watch per folder
// below it (IN_ONLYDIR | IN_DONT_FOLLOW), found by an openat/fstatat walk
// that never descends into a symbolic link and skips a folder whose (device,
// inode) it already watches (the kernel gives such a folder its existing
// watch). Folders created or moved in later are walked and watched as they
// appear; a folder moved within the tree keeps its watches, below it too.
//
// The callback runs on the watcher's thread, once per read of events, with
// the last components of the paths those events name. A queue overflow or
// running out of watches (ENOSPC) gives one call with no names.
//
// With a WatchLink, an event that made an item appear (created or moved in)
// is left out when the link's placements claim it as the runner's own; so
// is the creation of an own folder, unless the walk that watches it finds
// something in it the runner did not place there (made before its watch
// was added). A read left without names makes no call. Out of watches, the
// watcher sets the link's flag and, every `retry`, tries to watch the
// folders it is missing and makes a call with no names (a rescan); once
// every folder is watched it clears the flag and makes one last such call.
//
// Destroying the watcher ends its thread through an eventfd and joins it;
// the callback is not called after the destructor returns.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "drive/core/clock.h"
#include "drive/core/result.h"
#include "drive/core/thread.h"
#include "drive/runner/watch_link.h"

namespace drive::watch {

struct Event {
  // Empty: something changed that no path names (overflow, out of watches).
  std::vector<std::string> names;
};

using Callback = std::function<void(const Event&)>;

// inotify_add_watch's shape: a test puts one in that fails.
using AddWatch = std::function<int(int fd, const char* path, std::uint32_t mask)>;

struct WatchOptions {
  std::shared_ptr<WatchLink> link;  // none: every event is reported
  AddWatch add_watch;               // empty: inotify_add_watch
  Duration retry = kShortOfWatchesPeriod;
};

class FolderWatcher {
 public:
  // Error::Io when inotify, the eventfd, the folder's own watch (unless
  // out of watches with a link: then it starts short of watches) or the
  // thread cannot be had.
  static Result<std::unique_ptr<FolderWatcher>> start(const std::filesystem::path& folder, Callback callback,
                                                      const ThreadStarter& starter = start_thread,
                                                      WatchOptions options = {});
  ~FolderWatcher();
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  // Folders watched now (for tests and measurements).
  std::size_t watched() const { return watched_.load(); }

  struct State;

 private:
  FolderWatcher() = default;
  std::unique_ptr<State> state_;
  std::thread thread_;
  int stop_fd_ = -1;
  std::atomic<std::size_t> watched_{0};
};

}  // namespace drive::watch
