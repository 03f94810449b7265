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

#include "drive/core/result.h"
#include "drive/runner/thread.h"

namespace drive::watch {

struct Event {
  // Empty: something changed that no path names (overflow, out of watches).
  std::vector<std::string> names;
};

using Callback = std::function<void(const Event&)>;

class FolderWatcher {
 public:
  // Error::Io when inotify, the eventfd, the folder's own watch or the
  // thread cannot be had.
  static Result<std::unique_ptr<FolderWatcher>> start(const std::filesystem::path& folder, Callback callback,
                                                      const runner::ThreadStarter& starter = runner::start_thread);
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
