// Installing the pending download: at once with a restart, or at quit
// without one. The package is verified again right before it is written.
#include <cstdlib>

#include "update/minisign.h"
#include "update/package.h"
#include "desktop/update/updater.h"

namespace drive::update {

Status Updater::install(const Pending& pending) const {
  DRIVE_ASSIGN(const MappedFile bytes, MappedFile::open(pending.file.path()));
  DRIVE_ASSIGN(const std::string comment, verify(config_.public_key, pending.release.signature, bytes.bytes()));
  DRIVE_TRY(signed_version_is(comment, pending.release.version));
  const char* appimage = std::getenv("APPIMAGE");
  return install_package(bytes.bytes(), appimage == nullptr ? "" : appimage);
}

void Updater::install_now() {
  auto self = shared_from_this();
  auto started = seams_.thread("update-install", [self] { self->install_thread(); });
  if (started.ok()) started->detach();
}

void Updater::install_thread() {
  const auto version = ready_version();
  if (!version) return;
  set(Phase::installing(*version));
  if (sync_.quiesce) sync_.quiesce(kQuiesceLimit);
  if (sync_.stop_within) sync_.stop_within(kStopLimit);
  const std::optional<Pending> pending = take_pending();
  Status done = pending ? install(*pending) : Status(Error::not_found("no update downloaded"));
  if (done.ok()) {
    const char* appimage = std::getenv("APPIMAGE");
    done = seams_.restart(appimage == nullptr ? "" : appimage);
    // A restart hook that returns success leaves this process running on.
    if (done.ok()) return;
  }
  set(Phase::failed(done.error().text()));
  if (sync_.start) sync_.start();
}

void Updater::install_on_exit() {
  const std::optional<Pending> pending = take_pending();
  if (!pending) return;
  (void)install(*pending);
}

}  // namespace drive::update
