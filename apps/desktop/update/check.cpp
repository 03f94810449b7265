// One update check: manifest URL, request, the two readings of the answer,
// the decision, and for an AppImage the signed download.
#include "desktop/update/updater.h"

#include "update/decide.h"
#include "update/fetch.h"
#include "update/manifest_url.h"
#include "update/minisign.h"

namespace drive::update {

namespace {

bool success(long status) { return status >= 200 && status < 300; }

Error refused_status(long status) {
  return Error::remote("the update server answered HTTP " + std::to_string(status));
}

}  // namespace

// Returns the phase the check ends in; Checking and downloading are set along the way. A refused
// answer or a failed step ends it with an error.
Result<Phase> Updater::check_once() {
  if (disabled_) return Phase::of(Phase::Tag::Disabled);
  const desktop::Preferences prefs = prefs_->get();
  const auto url = manifest_url(config_.api_base, kTarget, config_.current_version, prefs.channel, prefs.install_id);
  if (!url) return Error::invalid_value(std::string(to_string(Refusal::Insecure)));
  set(Phase::of(Phase::Tag::Checking));

  DRIVE_ASSIGN(const PublicKey key, read_public_key(config_.public_key));
  const auto limit = std::chrono::milliseconds(kRequestLimit);
  DRIVE_ASSIGN(Fetched answer, fetch(*url, limit, kManifestCap));
  // Tested before the general success check, because 204 is a 2xx status too but brings no body to
  // parse.
  if (answer.status == 204) return Phase::of(Phase::Tag::UpToDate);
  if (!success(answer.status)) return refused_status(answer.status);
  DRIVE_ASSIGN(const json::Json body, json::parse(answer.body));
  DRIVE_ASSIGN(Release release, read_release(body));
  DRIVE_ASSIGN(const Offer offer, read_offer(body));

  // A value from decide means the offer is not taken, and that is reported as up to date, not as
  // an error.
  if (decide(config_.current_version, offer, release.url, prefs.channel == desktop::Channel::Beta))
    return Phase::of(Phase::Tag::UpToDate);
  if (!self_updating()) return Phase::manual(offer.version, offer.required);

  set(Phase::downloading(offer.version));
  // The package goes to a file of its own, never into memory whole.
  DRIVE_ASSIGN(PackageFile file, PackageFile::create(config_.folder));
  DRIVE_ASSIGN(Fetched package, fetch_to(file.fd(), release.url, limit, kPackageCap));
  DRIVE_TRY(file.close());
  if (!success(package.status)) return refused_status(package.status);
  DRIVE_ASSIGN(const Signature signature, read_signature(release.signature));
  {
    DRIVE_ASSIGN(const MappedFile bytes, MappedFile::open(file.path()));
    DRIVE_ASSIGN(const std::string comment, verify(key, signature, bytes.bytes()));
    // The signature covers the bytes, not which release they are; this ties them to the offered
    // version, so a correctly signed package of another version is refused.
    DRIVE_TRY(signed_version_is(comment, offer.version));
  }

  {
    // Reached only once signature and version have passed, so a failed check leaves the previous
    // pending_ untouched. The mapping above has ended before the file is moved.
    std::lock_guard lock(mu_);
    pending_ = Pending{std::move(release), std::move(file)};
  }
  return Phase::ready(offer.version, offer.notes, offer.required, offer.rollback);
}

}  // namespace drive::update
