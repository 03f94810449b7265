/*
 * Confirms a drive's removal only when the listing succeeded and lacks its id; an empty successful
 * listing confirms it too.
 */
#include "drive/runner/removal_check.h"

#include <algorithm>

namespace drive::runner {

bool listing_confirms_removal(const Result<std::vector<ApiNamespace>>& listing, const NamespaceId& ns) {
  if (!listing.ok()) return false;
  return std::none_of(listing->begin(), listing->end(), [&](const ApiNamespace& n) { return n.id == ns; });
}

}  // namespace drive::runner
