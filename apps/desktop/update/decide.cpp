/*
 * Passes an offer through a fixed chain of checks and returns the first refusal found, or nothing
 * when the offer is taken.
 */
#include "update/decide.h"

#include "update/secure.h"
#include "update/semver.h"

namespace drive::update {

std::string_view to_string(Refusal refusal) {
  switch (refusal) {
    case Refusal::Insecure: return "Insecure";
    case Refusal::BadVersion: return "BadVersion";
    case Refusal::NotNewer: return "NotNewer";
    case Refusal::WrongChannel: return "WrongChannel";
  }
  return "Insecure";
}

std::optional<Refusal> decide(std::string_view current, const Offer& offer, std::string_view package_url,
                              bool user_on_beta) {
  if (!secure(package_url)) return Refusal::Insecure;
  const auto have = parse_version(current);
  if (!have) return Refusal::BadVersion;
  const auto offered = parse_version(offer.version);
  if (!offered) return Refusal::BadVersion;
  if (!user_on_beta && offer.channel == desktop::Channel::Beta) return Refusal::WrongChannel;
  const auto order = compare(*offered, *have);
  // A rollback turns the test round: from 1.2.3, an offer of 1.2.2 gives order < 0, taken with
  // rollback and refused without. Equal versions give 0 and fail both ways.
  const bool taken = offer.rollback ? order < 0 : order > 0;
  if (!taken) return Refusal::NotNewer;
  return std::nullopt;
}

}  // namespace drive::update
