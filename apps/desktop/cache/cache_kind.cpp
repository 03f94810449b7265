/*
 * Writes cache kinds and the two result records as JSON and reads a kind back from its name. One
 * table serves both directions, so a written name reads back as the same kind.
 */
#include "desktop/cache/cache_kind.h"

#include <array>
#include <string>

namespace drive::cache {

namespace {
// Indexed by the enum's numeric value, so the order has to follow CacheKind's.
constexpr std::array<std::string_view, 6> kNames = {"stores",     "unusedStores", "statistics",
                                                    "keptFolders", "webView",      "downloadedFiles"};
}

std::string_view to_string(CacheKind kind) { return kNames[static_cast<std::size_t>(kind)]; }

void to_json(json::Json& j, CacheKind kind) { j = std::string(to_string(kind)); }

CacheKind drive_read(const json::Json& j, std::type_identity<CacheKind>) {
  const std::string text = json::as_string(j);
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == text) return static_cast<CacheKind>(i);
  // Reached when no name matches exactly; case counts.
  json::fail("unknown cache kind");
}

void to_json(json::Json& j, const CacheEntry& e) {
  j = json::Json::object();
  j["kind"] = e.kind;
  j["bytes"] = e.bytes;
  j["items"] = e.items;
  j["partial"] = e.partial;
  j["clearable"] = e.clearable;
  j["held"] = e.held;
}

void to_json(json::Json& j, const Cleared& c) {
  j = json::Json::object();
  j["kind"] = c.kind;
  j["cleared"] = c.cleared;
  j["held"] = c.held;
}

}  // namespace drive::cache
