/*
 * Decides whether a notice from the service may be shown and returns its tidied title and body.
 * Recent ids are kept oldest first in `ids_`, so a repeat is refused until newer ones have pushed
 * its id out.
 */
#include "desktop/alerts/server_notices.h"

#include <algorithm>

#include "alerts/clean.h"

namespace drive::alerts {

std::optional<std::pair<std::string, std::string>> ServerNotices::accept(const folders::Switches& switches,
                                                                         const std::string& id,
                                                                         const std::string& title,
                                                                         const std::string& body) {
  if (id.empty() || id.size() > 64 || !switches.server) return std::nullopt;
  if (std::find(ids_.begin(), ids_.end(), id) != ids_.end()) return std::nullopt;
  std::string t = clean(title, 120);
  // Returning before the id is stored leaves it free for a later notice with a usable title.
  if (t.empty()) return std::nullopt;
  if (ids_.size() >= kKept) ids_.pop_front();
  ids_.push_back(id);
  return std::pair{std::move(t), clean(body, 300)};
}

}  // namespace drive::alerts
