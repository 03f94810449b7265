// The kinds of local storage the settings page shows, one row of the report
// and the result of one clearing. Plain values.
//
// JSON (compact for the page): a CacheKind is one of the texts "stores",
// "unusedStores", "statistics", "keptFolders", "webView", "downloadedFiles";
// CacheEntry is {"kind","bytes","items","partial","clearable","held"} and
// Cleared is {"kind","cleared","held"}, members in these orders.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "drive/core/json.h"

namespace drive::cache {

enum class CacheKind : std::uint8_t {
  Stores = 0,
  UnusedStores = 1,
  Statistics = 2,
  KeptFolders = 3,
  WebView = 4,
  DownloadedFiles = 5,
};

std::string_view to_string(CacheKind kind);

struct CacheEntry {
  CacheKind kind = CacheKind::Stores;
  std::int64_t bytes = 0;
  std::uint32_t items = 0;
  // The measuring stopped early; `bytes` is a lower bound.
  bool partial = false;
  bool clearable = false;
  // Items a clearing would have to leave in place.
  std::uint32_t held = 0;
  friend bool operator==(const CacheEntry&, const CacheEntry&) = default;
};

struct Cleared {
  CacheKind kind = CacheKind::UnusedStores;
  std::uint32_t cleared = 0;
  std::uint32_t held = 0;
  friend bool operator==(const Cleared&, const Cleared&) = default;
};

void to_json(json::Json& j, CacheKind kind);
// Any other text fails the read.
CacheKind drive_read(const json::Json& j, std::type_identity<CacheKind>);
void to_json(json::Json& j, const CacheEntry& entry);
void to_json(json::Json& j, const Cleared& cleared);

}  // namespace drive::cache
