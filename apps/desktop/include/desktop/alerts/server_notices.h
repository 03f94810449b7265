// The ids of the service's notices already shown (the last 500 accepted),
// so that the page may forward a notice more than once and it shows once.
// Plain value; the hub holds one under its own lock.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "desktop/folders/sync_config.h"

namespace drive::alerts {

class ServerNotices {
 public:
  static constexpr std::size_t kKept = 500;

  // The cleaned title (at most 120 characters) and body (at most 300), or
  // none: an empty id or one over 64 bytes, the "server" switch off, an id
  // already shown, or a title that cleans to nothing (its id stays unused).
  std::optional<std::pair<std::string, std::string>> accept(const folders::Switches& switches, const std::string& id,
                                                            const std::string& title, const std::string& body);

 private:
  std::deque<std::string> ids_;
};

}  // namespace drive::alerts
