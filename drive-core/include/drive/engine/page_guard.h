// Guards of the service's paged listings against answers that would loop for
// ever: a listing whose page token comes back a second time, and a change
// feed that answers "more" without moving its cursor. Either fails the pull
// with Error::Remote, so the runner's back-off applies. Plain values; one
// listing at a time on the calling thread.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "drive/core/result.h"

namespace drive::engine {

class PageTokens {
 public:
  explicit PageTokens(std::string_view listing) : listing_(listing) {}

  // Takes the next page's token; fails when the listing named it before.
  Status next(const std::optional<std::string>& token) {
    if (token && !seen_.insert(*token).second) {
      return Error::remote("the " + std::string(listing_) + " repeated a page token");
    }
    return {};
  }

 private:
  std::string_view listing_;
  std::set<std::string> seen_;
};

// A feed page that says more follows must move the cursor forward.
inline Status feed_advances(std::int64_t before, std::int64_t after, bool has_more) {
  if (has_more && after <= before) {
    return Error::remote("the change feed answered more changes without moving past cursor " + std::to_string(before));
  }
  return {};
}

}  // namespace drive::engine
