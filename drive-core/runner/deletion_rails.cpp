/*
 * Pure checks that tell when missing local files may not mean real deletions, each with a matching
 * message for the hold.
 */
#include "drive/runner/deletion_rails.h"

namespace drive::runner {

bool folder_suspect(const std::optional<FolderIdentity>& bound, const FolderIdentity& before,
                    const FolderIdentity& after, bool found_nothing, bool had_synced) {
  // A change of identity during the walk is suspect even when nothing is bound yet.
  if (before != after) return true;
  if (bound && *bound != after) return true;
  return found_nothing && had_synced;
}

std::string folder_hold_text(std::string_view folder) {
  return "drive folder is empty or on another disk: " + std::string(folder) +
         "; sync waits until it is back or you retry";
}

bool mass_deletion(std::uint64_t trashed, std::uint64_t synced) {
  // The share must be strictly exceeded: 100 of 200 passes, 100 of 199 holds.
  return trashed >= kMassDeletionItems && trashed * 100 > synced * kMassDeletionPercent;
}

std::string mass_deletion_text(std::uint64_t trashed, std::uint64_t synced) {
  return std::to_string(trashed) + " of " + std::to_string(synced) +
         " synced items would be moved to the trash; retry to go ahead";
}

}  // namespace drive::runner
