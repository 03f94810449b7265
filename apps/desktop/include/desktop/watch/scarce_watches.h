// ScarceWatches: an add-watch for FolderWatcher that fails with ENOSPC (out
// of inotify watches) for every folder named "unwatched" while `full` is
// set, and otherwise calls inotify_add_watch. Only the watcher it is given
// to is short of watches; the system's limit is left alone, so tests that
// run beside it are not. Tests only.
#pragma once

#include <sys/inotify.h>

#include <atomic>
#include <cerrno>
#include <string_view>

#include "desktop/watch/folder_watcher.h"

namespace drive::watch {

struct ScarceWatches {
  std::atomic<bool> full{true};
  AddWatch add_watch() {
    return [this](int fd, const char* path, std::uint32_t mask) {
      if (full.load() && std::string_view(path).ends_with("/unwatched")) {
        errno = ENOSPC;
        return -1;
      }
      return ::inotify_add_watch(fd, path, mask);
    };
  }
};

}  // namespace drive::watch
