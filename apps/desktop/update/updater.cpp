// The updater's state, publishing, channel change and schedule.
#include "desktop/update/updater.h"

#include <cstdlib>

#include "drive/core/time.h"

namespace drive::update {

namespace {

bool blank(const std::string& key) { return key.find_first_not_of(" \t\r\n\f\v") == std::string::npos; }

}  // namespace

// A variable that is set but empty counts too, since its presence alone is tested.
bool self_updating() { return std::getenv("APPIMAGE") != nullptr; }

// start() and check_soon() call shared_from_this(), which needs an owning shared_ptr, so the
// object is made inside one.
std::shared_ptr<Updater> Updater::create(UpdaterConfig config, std::shared_ptr<desktop::Prefs> prefs,
                                         SyncControl sync, UpdaterSeams seams) {
  return std::shared_ptr<Updater>(new Updater(std::move(config), std::move(prefs), std::move(sync), std::move(seams)));
}

Updater::Updater(UpdaterConfig config, std::shared_ptr<desktop::Prefs> prefs, SyncControl sync, UpdaterSeams seams)
    : config_(std::move(config)),
      disabled_(blank(config_.public_key)),
      prefs_(std::move(prefs)),
      sync_(std::move(sync)),
      seams_(std::move(seams)),
      phase_(Phase::of(disabled_ ? Phase::Tag::Disabled : Phase::Tag::Idle)),
      wait_(seams_.clock) {
  if (!seams_.restart) seams_.restart = process_restart({});
  // Done before a check can run, so no earlier download is in the folder when a new one arrives.
  PackageFile::clear_folder(config_.folder);
}

Updater::~Updater() { stop(); }

void Updater::start() {
  {
    std::lock_guard lock(mu_);
    if (phase_.tag == Phase::Tag::Disabled) return;
  }
  // For example, a period of 21600 s and an install delay of 7 s give 21607 s between checks; the
  // first check waits for timing.first instead.
  const Duration after = seams_.timing.period + install_delay(prefs_->get().install_id);
  std::lock_guard lock(schedule_mu_);
  if (schedule_.joinable()) return;
  auto self = shared_from_this();
  auto started = seams_.thread("updater", [self, after] {
    if (!self->wait_.wait(self->seams_.timing.first)) return;
    do {
      // A check that throws ends only that check; the schedule goes on.
      try {
        self->check_blocking();
      } catch (...) {
      }
    } while (self->wait_.wait(after));
  });
  // A thread that could not be started leaves schedule_ empty, so a later start() can try again.
  if (started.ok()) schedule_ = std::move(*started);
}

void Updater::stop() {
  wait_.stop();
  std::lock_guard lock(schedule_mu_);
  if (!schedule_.joinable()) return;
  // The schedule thread holds a reference to the updater, so the destructor may run on it; a
  // thread cannot join itself.
  if (schedule_.get_id() == std::this_thread::get_id()) {
    schedule_.detach();
  } else {
    schedule_.join();
  }
}

void Updater::check_soon() {
  auto self = shared_from_this();
  auto started = seams_.thread("update-check", [self] { self->check_blocking(); });
  if (started.ok()) started->detach();
}

void Updater::check_blocking() {
  {
    std::lock_guard lock(mu_);
    const auto t = phase_.tag;
    // Ready returns here so that a downloaded package is kept until it is installed or the channel
    // changes.
    if (busy_ || t == Phase::Tag::Disabled || t == Phase::Tag::Ready || t == Phase::Tag::Installing) return;
    busy_ = true;
  }
  // Clears the busy flag and records the time, also when the check throws.
  struct Done {
    Updater& u;
    ~Done() {
      std::lock_guard lock(u.mu_);
      u.busy_ = false;
      u.last_checked_ = u.seams_.clock->wall_ms();
    }
  };
  // The guard's scope ends before the outcome is published, so the status sent out carries the new
  // check time.
  Result<Phase> outcome = [&] {
    Done done{*this};
    return check_once();
  }();
  if (!outcome.ok()) {
    set(Phase::failed(outcome.error().text()));
    return;
  }
  const bool install = outcome->tag == Phase::Tag::Ready && outcome->required;
  set(std::move(*outcome));
  if (install) install_now();
}

void Updater::set_channel(desktop::Channel channel) {
  (void)prefs_->update(desktop::SetChannel{channel});
  {
    std::lock_guard lock(mu_);
    // Ready must go back to Idle, or the check started below would return at once.
    if (phase_.tag != Phase::Tag::Disabled && phase_.tag != Phase::Tag::Installing) {
      pending_.reset();
      phase_ = Phase::of(Phase::Tag::Idle);
    }
  }
  set(status().phase);
  check_soon();
}

std::optional<std::string> Updater::ready_version() const {
  std::lock_guard lock(mu_);
  if (phase_.tag != Phase::Tag::Ready) return std::nullopt;
  return phase_.version;
}

// mu_ is released before anyone is told, because status() locks it again. Listeners run under
// listeners_mu_, so one must not call set() or on_change(); one that throws keeps the later ones
// from running.
void Updater::set(Phase phase) {
  {
    std::lock_guard lock(mu_);
    phase_ = std::move(phase);
  }
  const UpdateStatus now = status();
  if (seams_.emit) {
    try {
      seams_.emit("update://status", json::Json(now));
    } catch (...) {
      // The page not getting the event leaves the listeners to run.
    }
  }
  std::lock_guard lock(listeners_mu_);
  for (const auto& listener : listeners_) listener(now);
}

UpdateStatus Updater::status() const {
  std::lock_guard lock(mu_);
  return UpdateStatus{config_.current_version, prefs_->get().channel, last_checked_, phase_};
}

void Updater::on_change(UpdateListener listener) {
  std::lock_guard lock(listeners_mu_);
  listeners_.push_back(std::move(listener));
}

std::optional<Pending> Updater::take_pending() {
  std::lock_guard lock(mu_);
  std::optional<Pending> out = std::move(pending_);
  // A moved-from optional still holds a value, so without the reset a second call would return an
  // emptied package.
  pending_.reset();
  return out;
}

}  // namespace drive::update
