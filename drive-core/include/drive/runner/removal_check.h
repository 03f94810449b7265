// Whether a drive that answered 404 is really gone. A 404 alone proves
// nothing: a proxy, a deploy or a wrong route answers it too, and acting on
// it destroys the drive's state. Only the service's own listing of the
// account's drives, read whole, that no longer holds the drive confirms it;
// a listing that failed confirms nothing. Pure function; any thread.
#pragma once

#include <vector>

#include "drive/core/ids.h"
#include "drive/core/result.h"
#include "drive/remote/account_records.h"

namespace drive::runner {

bool listing_confirms_removal(const Result<std::vector<ApiNamespace>>& listing, const NamespaceId& ns);

}  // namespace drive::runner
