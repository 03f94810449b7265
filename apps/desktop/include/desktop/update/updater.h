// Updater: the application's own update. It holds the phase, the pending
// download (the release record with the package's file in the update
// folder; answers are capped, see kManifestCap and kPackageCap), the time of the
// last check and a busy flag under the state lock, and the listeners under
// a second lock. Every `set` publishes "update://status" through the event
// sink, then calls the listeners in the order of registration on the
// calling thread.
//
// Threads: "updater" (the schedule, from `start`), "update-check" (one
// check, `check_soon`), "update-install" (`install_now`); a thread that
// cannot be started is ignored. `install_on_exit` runs on the quit worker.
// Every other member may be called from any thread.
//
// Locks: the state lock is held only for short reads and exchanges, never
// across a request, a verification, an installation, the event sink or a
// listener. The preferences lock may be taken inside the state lock (in
// `status`), never the other way round. Listeners run under the listener
// lock and must not call `on_change`.
//
// A blank public key (after trimming white space) makes the updater
// "disabled" for its whole life: no thread, no request.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/session/prefs.h"
#include "drive/core/clock.h"
#include "drive/core/json.h"
#include "drive/core/thread.h"
#include "desktop/update/offer.h"
#include "desktop/update/package_file.h"
#include "desktop/update/phase.h"
#include "desktop/update/restart.h"
#include "desktop/update/schedule.h"
#include "desktop/update/sync_control.h"

namespace drive::update {

using UpdateListener = std::function<void(const UpdateStatus&)>;
// The shell's event emission to the page; failures are its own to drop.
using EventSink = std::function<void(const std::string& event, const json::Json& payload)>;

struct UpdaterConfig {
  std::string api_base;
  std::string current_version;
  std::string public_key;  // base64 of a minisign public-key file; blank: disabled
  // Where packages are downloaded to; what earlier runs left there is
  // removed when the updater is made.
  std::filesystem::path folder;
};

// The shell's pieces, each replaceable by tests.
struct UpdaterSeams {
  EventSink emit;
  ThreadStarter thread = start_thread;
  std::shared_ptr<Clock> clock = Clock::system();
  Timing timing;
  // Empty: the real restart, without a single-instance name to release.
  Restart restart;
};

// The package waiting to be installed, in its file in the update folder.
struct Pending {
  Release release;
  PackageFile file;
};

class Updater : public std::enable_shared_from_this<Updater> {
 public:
  static constexpr std::chrono::seconds kRequestLimit{60};
  static constexpr std::chrono::seconds kQuiesceLimit{60};
  static constexpr std::chrono::seconds kStopLimit{5};
  // The largest update answer and package that are taken.
  static constexpr std::size_t kManifestCap = std::size_t{16} << 10;
  static constexpr std::size_t kPackageCap = std::size_t{512} << 20;

  static std::shared_ptr<Updater> create(UpdaterConfig config, std::shared_ptr<desktop::Prefs> prefs,
                                         SyncControl sync, UpdaterSeams seams);
  ~Updater();

  // The schedule, unless disabled.
  void start();
  // Ends the schedule's wait and joins its thread (not from that thread).
  void stop();
  void check_soon();
  void install_now();
  // One check on the calling thread, unless busy or the phase is
  // "disabled", "ready" or "installing".
  void check_blocking();
  // Installs the pending download without restart; every failure dropped.
  void install_on_exit();
  void set_channel(desktop::Channel channel);
  std::optional<std::string> ready_version() const;
  void set(Phase phase);
  UpdateStatus status() const;
  void on_change(UpdateListener listener);

  // One check: the phase to show next, or the failure text as an error.
  // Publishes "checking" and "downloading" itself and stores the pending
  // download; touches neither the busy flag nor the time of the last check.
  Result<Phase> check_once();

 private:
  Updater(UpdaterConfig config, std::shared_ptr<desktop::Prefs> prefs, SyncControl sync, UpdaterSeams seams);

  void install_thread();
  // The pending download verified again and written over $APPIMAGE.
  Status install(const Pending& pending) const;
  std::optional<Pending> take_pending();

  const UpdaterConfig config_;
  const bool disabled_;
  std::shared_ptr<desktop::Prefs> prefs_;
  SyncControl sync_;
  UpdaterSeams seams_;

  mutable std::mutex mu_;
  std::optional<std::int64_t> last_checked_;
  std::optional<Pending> pending_;
  Phase phase_;
  bool busy_ = false;

  std::mutex listeners_mu_;
  std::vector<UpdateListener> listeners_;

  ScheduleWait wait_;
  std::mutex schedule_mu_;
  std::thread schedule_;
};

// True when the environment variable APPIMAGE is present, whatever its
// value (empty included).
bool self_updating();

}  // namespace drive::update
