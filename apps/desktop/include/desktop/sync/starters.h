// How the sync manager starts threads, runners and folder watchers and
// waits: each replaceable, so that tests can hold or fail a start and move
// time by hand. The defaults are the real ones.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "drive/core/clock.h"
#include "drive/remote/http_remote.h"
#include "drive/runner/runner.h"
#include "drive/runner/runner_config.h"
#include "drive/runner/runner_handle.h"
#include "drive/core/thread.h"
#include "drive/runner/wake_channel.h"
#include "drive/runner/watch_link.h"
#include "drive/store/store.h"
#include "desktop/watch/folder_watcher.h"

namespace drive::sync {

using RunnerStarter =
    std::function<Result<RunnerHandle>(RunnerConfig, Store, HttpRemote, StatusSink, bool paused)>;
using WatcherStarter = std::function<Result<std::unique_ptr<watch::FolderWatcher>>(
    const std::filesystem::path&, WakeSender, std::shared_ptr<WatchLink>)>;

struct Starters {
  ThreadStarter thread = start_thread;
  RunnerStarter runner = [](RunnerConfig c, Store s, HttpRemote r, StatusSink k, bool p) {
    return runner::spawn(std::move(c), std::move(s), std::move(r), std::move(k), p);
  };
  // The real one: a FolderWatcher whose callback is sync::watch.
  WatcherStarter watcher;
  std::shared_ptr<Clock> clock = Clock::system();
  std::function<std::string()> hostname;
};

}  // namespace drive::sync
